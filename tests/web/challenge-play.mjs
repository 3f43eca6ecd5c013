// Playing a round in the page for the challenge's tests: finding the waiting ball on its spot,
// throwing it (mouse or touch), and running the page's clock (virtualClock) to the results screen.
import { orangeAround, pagePoint } from './harness.mjs';

// The game's 19 start spots (form coordinates): the waiting ball is on one of them.
export const kSpots = [[580, 318], [684, 248], [760, 254], [710, 318], [596, 372], [648, 334], [564, 256],
  [382, 342], [198, 372], [198, 240], [376, 226], [268, 352], [496, 282], [268, 372], [364, 270], [440, 348],
  [534, 268], [536, 328], [530, 380]];

// The spot where the ball waits: the one with the most ball-orange pixels around it.
export async function findBall(page) {
  let best = null, most = 0;
  for (const spot of kSpots) {
    const n = await orangeAround(page, ...spot);
    if (n > most) { most = n; best = spot; }
  }
  return best;
}

// Drags the ball up and towards the hoop and lets go: a throw, basket or not.
export async function throwBall(page, ball, { touch = false } = {}) {
  const to = [Math.max(20, ball[0] - 150), Math.max(20, ball[1] - 120)];
  const [x0, y0] = await pagePoint(page, ...ball);
  const [x1, y1] = await pagePoint(page, ...to);
  if (touch && page.touchDrag) { await page.touchDrag([x0, y0], [x1, y1], 6); return; }
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  for (let i = 1; i <= 6; i++) await page.mouse.move(x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6);
  await page.mouse.up();
}

// Runs the page's paused clock by ms, in steps so that frames are drawn on the way.
export async function runClock(page, ms, step = 1000) {
  for (let left = ms; left > 0; left -= step) await page.evaluate((n) => window.testClock.runFor(n), Math.min(step, left));
}
