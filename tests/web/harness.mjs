// What the browser tests share: the built site served on 127.0.0.1 (scripts/serve-web on a free port),
// Debian's chromium driven by playwright-core, and small helpers that read the page's canvas and its
// status hook (window.swishmo). SWISHMO_WEB_SITE names another built site, CHROMIUM another browser.
//
// A test for every engine (chromium, firefox-esr, WebKitGTK) is written against engines.mjs instead:
//   forEachEngine({ describe, before, after, afterEach }, ({ open, engine, server }) => {
//     test('...', async () => { const page = await open(devices.phoneLandscape, '?seed=1'); ... });
//   });
// open() gives a session with the page loaded; the helpers below (waitForFrames, pagePoint, pixel,
// regionDigest, mouseDrag, click) take a session as they take a playwright page. Use only what
// engines.mjs lists (no playwright-only calls such as page.clock or context.route: the init script
// virtualClock stands in for page.clock); a session's errors() replaces watchErrors; launchOn(dir)
// gives a browser on a profile folder of its own. SWISHMO_ENGINES=firefox,webkit runs some engines only.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const site = process.env.SWISHMO_WEB_SITE || path.join(root, 'build-web/site');
export const screenshots = path.join(path.dirname(site), 'screenshots');

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch (e) { /* try the next name */ }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to its path)');
}

// Serves the site; resolves once the server prints its address.
export function serve() {
  if (!existsSync(path.join(site, 'index.html'))) throw new Error(`no built site in ${site} (make web)`);
  const child = spawn('python3', [path.join(root, 'scripts/serve-web'), site, '--port', '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  // No server outlives its run, however the run ends.
  const orphan = () => child.kill('SIGTERM');
  process.once('exit', orphan);
  child.once('exit', () => process.removeListener('exit', orphan));
  return new Promise((resolve, reject) => {
    let text = '';
    child.on('exit', (code) => reject(new Error(`serve-web ended with ${code}`)));
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const m = /Serving (http:\/\/127\.0\.0\.1:\d+\/)/.exec(text);
      if (m) {
        child.removeAllListeners('exit');
        resolve({
          url: m[1],
          stop: () => new Promise((done) => { child.once('exit', done); child.kill('SIGTERM'); }),
        });
      }
    });
  });
}

export function launch() {
  // This machine's closed network and missing GPU make these switches necessary; playwright adds
  // --no-sandbox for root by itself, asked here too so that it is plain.
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

// Console errors and uncaught exceptions of a page.
export function watchErrors(page) {
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  return errors;
}

export async function waitForFrames(page, count = 3, timeout = 20000) {
  const start = await page.evaluate(() => (window.swishmo ? window.swishmo.framesDrawn : 0));
  await page.waitForFunction((n) => window.swishmo && window.swishmo.framesDrawn >= n, start + count, { timeout });
}

// Page coordinates of a form point (800x480) on the laid-out canvas.
export async function pagePoint(page, x, y) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('screen').getBoundingClientRect();
    return { left: b.left, top: b.top, width: b.width, height: b.height };
  });
  return [r.left + (x + 0.5) * r.width / 800, r.top + (y + 0.5) * r.height / 480];
}

// A digest of every canvas pixel, the form rectangles in `without` left out.
export function canvasDigest(page, without = []) {
  return page.evaluate((without) => {
    const c = document.getElementById('screen');
    const k = c.width / 800;
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const skip = without.map(([x, y, w, h]) => [Math.floor(x * k), Math.floor(y * k), Math.ceil((x + w) * k),
      Math.ceil((y + h) * k)]);
    let hash = 2166136261;
    for (let py = 0; py < c.height; py++) {
      for (let px = 0; px < c.width; px++) {
        if (skip.some(([l, t, r, b]) => px >= l && px < r && py >= t && py < b)) continue;
        const i = (py * c.width + px) * 4;
        for (let j = 0; j < 4; j++) hash = Math.imul(hash ^ data[i + j], 16777619) >>> 0;
      }
    }
    return { hash, width: c.width, height: c.height };
  }, without);
}

// A digest of the canvas's pixels over a form rectangle.
export function regionDigest(page, x, y, w, h) {
  return page.evaluate(([x, y, w, h]) => {
    const c = document.getElementById('screen');
    const k = c.width / 800;
    const data = c.getContext('2d').getImageData(Math.round(x * k), Math.round(y * k),
      Math.max(1, Math.round(w * k)), Math.max(1, Math.round(h * k))).data;
    let hash = 2166136261;
    for (let i = 0; i < data.length; i++) hash = Math.imul(hash ^ data[i], 16777619) >>> 0;
    return hash;
  }, [x, y, w, h]);
}

// Straight RGBA of one form pixel of the canvas.
export function pixel(page, x, y) {
  return page.evaluate(([x, y]) => {
    const c = document.getElementById('screen');
    const k = c.width / 800;
    return Array.from(c.getContext('2d').getImageData(Math.floor((x + 0.5) * k), Math.floor((y + 0.5) * k), 1, 1).data);
  }, [x, y]);
}

export async function mouseDrag(page, from, to, steps = 5) {
  const [x0, y0] = await pagePoint(page, ...from);
  const [x1, y1] = await pagePoint(page, ...to);
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await page.mouse.move(x1, y1, { steps });
  await page.mouse.up();
}

export async function click(page, x, y) {
  const [px, py] = await pagePoint(page, x, y);
  await page.mouse.click(px, py);
}

export function shotPath(name) {
  mkdirSync(screenshots, { recursive: true });
  return path.join(screenshots, name);
}

// The replay recording's first throw is a basket from start spot 18 of 19, (530, 380), where seed 7
// puts the first ball: every backend draws its random numbers from the same generator.
export const basketThrow = { from: [530, 380], to: [330, 230], seed: 7 };

// Settings and back: a fresh round, whose spot follows from the seed.
export async function freshRound(page) {
  await click(page, 50, 25);
  await waitForFrames(page);
  await click(page, 90, 450);
  await waitForFrames(page);
}

// True when the region's pixels change within the time given.
export async function changesWithin(page, region, ms) {
  const before = await regionDigest(page, ...region);
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    await page.waitForTimeout(100);
    if (await regionDigest(page, ...region) !== before) return true;
  }
  return false;
}

// Chromium's own touch input (CDP), which the page sees as pointer events of type "touch"; pauseMs
// between the moves lets frames pass during the drag.
export async function cdpTouchDrag(page, from, to, { steps = 5, pauseMs = 0 } = {}) {
  const cdp = await page.context().newCDPSession(page);
  const [x0, y0] = await pagePoint(page, ...from);
  const [x1, y1] = await pagePoint(page, ...to);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: x0, y: y0 }] });
  for (let i = 1; i <= steps; i++) {
    if (pauseMs) await page.waitForTimeout(pauseMs);
    const x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y }] });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// How many ball-orange pixels a 24x24 box around a form point holds.
export function orangeAround(page, x, y) {
  return page.evaluate(([x, y]) => {
    const c = document.getElementById('screen');
    const k = c.width / 800;
    const d = c.getContext('2d').getImageData(Math.round((x - 12) * k), Math.round((y - 12) * k),
      Math.round(24 * k), Math.round(24 * k)).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] > 170 && d[i + 1] > 60 && d[i + 1] < 150 && d[i + 2] < 90) n++;
    return n;
  }, [x, y]);
}
