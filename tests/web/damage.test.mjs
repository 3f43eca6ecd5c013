// Frames repainted only where they changed, in the browser: at a few points of a round the page's
// canvas holds, pixel for pixel, what it holds with every frame drawn in full (?fullredraw=1): a fresh
// round, the aim preview held, the field after a basket (the running clock left out), and the
// settings after a change of background. Debian's chromium, headless, on a desktop and a phone.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { basketThrow, canvasDigest, click, launch, pagePoint, serve, waitForFrames, watchErrors } from './harness.mjs';

const kDesktop = { viewport: { width: 1280, height: 800 } };
const kPhone = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const kClock = [500, 0, 150, 64];

let server;
let browser;

before(async () => {
  server = await serve();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// The round's points, as digests, on a page opened with query.
async function playRound(options, query) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.goto(server.url + query);
  await waitForFrames(page);
  const points = {};
  // A fresh round: settings and back.
  await click(page, 50, 25);
  await waitForFrames(page);
  await click(page, 90, 450);
  await waitForFrames(page, 5);
  points.fresh = await canvasDigest(page);
  // Aiming, held: the arc preview.
  const [x0, y0] = await pagePoint(page, ...basketThrow.from);
  const [x1, y1] = await pagePoint(page, ...basketThrow.to);
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await page.mouse.move(x1, y1, { steps: 5 });
  await waitForFrames(page, 5);
  points.aiming = await canvasDigest(page);
  // The throw, and the field once the ball and its pop-up are gone; the clock runs on.
  await page.mouse.up();
  await page.waitForTimeout(5000);
  await waitForFrames(page);
  points.afterBasket = await canvasDigest(page, [kClock]);
  // The settings, with the second background chosen.
  await click(page, 50, 25);
  await waitForFrames(page);
  await click(page, 590, 214);
  await waitForFrames(page, 5);
  points.settings = await canvasDigest(page);
  assert.deepEqual(errors, []);
  await context.close();
  return points;
}

describe('damage tracking', () => {
  for (const [device, options] of [['desktop', kDesktop], ['phone', kPhone]]) {
    test(`on a ${device}, the canvas equals the one drawn in full at each point of a round`, async () => {
      const tracked = await playRound(options, `?seed=${basketThrow.seed}`);
      const full = await playRound(options, `?seed=${basketThrow.seed}&fullredraw=1`);
      for (const point of Object.keys(full)) assert.deepEqual(tracked[point], full[point], point);
      assert.notEqual(tracked.fresh.hash, tracked.aiming.hash, 'the preview shows');
      assert.notEqual(tracked.fresh.hash, tracked.settings.hash, 'the settings show');
    });
  }
});
