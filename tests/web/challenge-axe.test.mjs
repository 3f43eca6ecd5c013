// The challenge's panels checked by axe-core (no violation: names, roles, contrast) and kept as
// screenshots, at a phone held sideways (844x390) and a desktop (1280x800), in chromium: the corner's
// control, today's panel, the post panel, the posted rank with the top 10, the table with the
// player's row and the question before a round is left. The API is the stand-in (tests/web/challenge-standin.mjs), whose other players fill
// the table: what is checked is the page's markup, not the verification.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { devices, virtualClock } from './engines.mjs';
import { launch, pagePoint, shotPath, waitForFrames } from './harness.mjs';
import { startFront } from './challenge-front.mjs';
import { startStandin } from './challenge-standin.mjs';
import { findBall, runClock, throwBall } from './challenge-play.mjs';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

let browser, standin, front;
before(async () => {
  standin = await startStandin();
  standin.seed([{ name: 'Rosa', score: 120 }, { name: 'Kofi', score: 80 }, { name: 'Mei-Lin', score: 30 }]);
  front = await startFront(standin.url, [virtualClock]);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await front?.stop();
  await standin?.stop();
});

// axe waits on setTimeout, which the paused page clock holds: it runs with a frame's real one.
async function violations(page, selector) {
  await page.addScriptTag({ path: axePath });
  const result = await page.evaluate(async (s) => {
    const frame = document.body.appendChild(document.createElement('iframe'));
    const held = window.setTimeout;
    window.setTimeout = frame.contentWindow.setTimeout.bind(frame.contentWindow);
    try {
      return await window.axe.run(s, { resultTypes: ['violations'] });
    } finally {
      window.setTimeout = held;
      frame.remove();
    }
  }, selector);
  return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

async function check(page, name, selector, size) {
  assert.deepEqual(await violations(page, selector), [], name);
  await page.screenshot({ path: shotPath(`challenge-${name}-${size}.png`) });
}

for (const [size, device] of [['844x390', devices.phoneLandscape], ['1280x800', devices.desktop]]) {
  test(`the panels at ${size} have no axe violation`, async () => {
    const context = await browser.newContext({ viewport: { width: device.width, height: device.height },
      deviceScaleFactor: device.scale, hasTouch: device.touch, isMobile: device.touch });
    try {
      const page = await context.newPage();
      await page.goto(front.url);
      await waitForFrames(page);
      await page.waitForSelector('#challenge-today');
      await check(page, 'today', '#corner', size);

      // Today's panel: the day's table so far and the button that starts the round.
      await page.click('#challenge-today');
      await page.waitForSelector('#challenge-table .challenge-rows li');
      await check(page, 'today-panel', '#challenge-table', size);
      await page.click('#challenge-play');
      await page.waitForURL(/today=1/);
      await waitForFrames(page);
      await page.evaluate(() => window.testClock.pause());
      await runClock(page, 1000, 100);
      await throwBall(page, await findBall(page));
      await runClock(page, 101000);
      await page.waitForSelector('#challenge-post:not([hidden])');
      await check(page, 'post', '#challenge-post', size);

      // A name the server would refuse is caught before it is sent.
      await page.fill('#challenge-name', 'ab');
      await page.click('#challenge-post .primary');
      assert.match(await page.textContent('#challenge-name-problem'), /3 to 24 characters/);
      await page.fill('#challenge-name', 'Ann B');
      await page.click('#challenge-post .primary');
      await page.waitForSelector('#challenge-post .challenge-rows li.own');
      await check(page, 'posted', '#challenge-post', size);

      // The table opened and worked with keys alone.
      await page.click('#challenge-post .close');
      await page.focus('#challenge-today');
      await page.keyboard.press('Enter');
      await page.waitForSelector('#challenge-table .challenge-rows li.own');
      await check(page, 'table', '#challenge-table', size);
      await page.keyboard.press('Escape');
      assert.equal(await page.isHidden('#challenge-table'), true);

      // Play again, a throw, then Today: the page asks first.
      await page.mouse.click(...await pagePoint(page, 547, 341));
      await runClock(page, 3000, 100);
      await throwBall(page, await findBall(page));
      await runClock(page, 500, 100);
      await page.click('#challenge-today');
      await page.click('#challenge-play');
      await page.waitForSelector('#challenge-confirm:not([hidden])');
      await check(page, 'confirm', '#challenge-confirm', size);
    } finally {
      await context.close();
    }
  });
}
