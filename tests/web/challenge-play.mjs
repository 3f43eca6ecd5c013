// Playing a round in the page for the challenge's tests: finding the waiting ball by its colour,
// throwing it (mouse or touch), and running the page's clock (virtualClock) to the results screen.
import { pagePoint } from './harness.mjs';

// The waiting ball's centre in form coordinates: the middle of the ball-orange pixels on the floor
// and in the air below the rim (y 240..470), or null.
export function findBall(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const k = c.width / 800;
    const top = Math.round(240 * k), h = Math.round(230 * k);
    const d = c.getContext('2d').getImageData(0, top, c.width, h).data;
    let n = 0, sx = 0, sy = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (d[i] > 170 && d[i + 1] > 60 && d[i + 1] < 150 && d[i + 2] < 90) {
        const p = i / 4;
        sx += p % c.width; sy += Math.floor(p / c.width); n++;
      }
    }
    return n < 20 ? null : [Math.round(sx / n / k), Math.round((top + sy / n) / k)];
  });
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
