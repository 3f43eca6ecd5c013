// Measures the web build in headless chromium: the site's transfer size (gzip and brotli, as a static
// host sends it), the time from navigation to the first frame, and the cost of one play frame with
// ten balls thrown and the aiming preview on, beside one full-canvas picture draw timed the same way
// (?measure=1: each timed draw waits until the browser has really drawn it) in the same page: once
// per display frame, as the program draws, and back to back. Each profile is measured with damage
// tracking and with every frame drawn in full (?fullredraw=1); SWISHMO_CPU_SLOWDOWN=N slows the
// processor N times (chromium's throttling), as on a low-end phone. Then, in each engine the browser
// tests drive (chromium, firefox-esr, WebKitGTK; SWISHMO_ENGINES picks some), the time to the first
// frame and the field's share of a phone's screen held sideways and upright.
// Usage: node bench/web/measure.mjs   (after make web; SWISHMO_WEB_SITE names another site;
// SWISHMO_PROFILES=phone measures only the profiles whose name or mode holds one of the words given)
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, pagePoint, root, serve, site, waitForFrames } from '../../tests/web/harness.mjs';
import { devices, engineNames, engines, siteServer } from '../../tests/web/engines.mjs';

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const p = path.join(dir, name);
    return statSync(p).isDirectory() ? files(p) : [p];
  });
}

const kb = (n) => (n / 1024).toFixed(0) + ' KiB';
// A file's precompressed siblings (name.br, name.gz) are what a server sends instead of it.
const sent = (f, suffix, compress) => {
  try { return statSync(f + suffix).size; } catch (e) { return Math.min(statSync(f).size, compress(readFileSync(f)).length); }
};
let raw = 0, gzip = 0, brotli = 0;
for (const f of files(site).filter((f) => !/\.(br|gz)$/.test(f))) {
  raw += statSync(f).size;
  gzip += sent(f, '.gz', (b) => zlib.gzipSync(b, { level: 9 }));
  brotli += sent(f, '.br', (b) => zlib.brotliCompressSync(b));
}
console.log(`site: ${kb(raw)} as files, ${kb(gzip)} gzip, ${kb(brotli)} brotli (the smaller of each file and its encoding)`);

// The game's start spots, read from its source so that the throws start where a ball waits.
const source = readFileSync(path.join(root, 'game/SwishmoGame.cpp'), 'utf8');
const spots = [...source.matchAll(/BallPoses\d\[\d+\]\[2\] = \{([^;]*)\};/g)]
  .flatMap((m) => [...m[1].matchAll(/\{(\d+), (\d+)\}/g)].map((p) => [Number(p[1]), Number(p[2])]));

const slowdown = Number(process.env.SWISHMO_CPU_SLOWDOWN || 1);
const wanted = (process.env.SWISHMO_PROFILES || '').split(',').filter(Boolean);
const profiles = [
  ['desktop 1280x800', { viewport: { width: 1280, height: 800 } }, 'full redraw', '&fullredraw=1'],
  ['desktop 1280x800', { viewport: { width: 1280, height: 800 } }, 'damage tracked', ''],
  ['phone 844x390 at 3x', { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3 }, 'full redraw', '&fullredraw=1'],
  ['phone 844x390 at 3x', { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3 }, 'damage tracked', ''],
].filter(([name, , mode]) => !wanted.length || wanted.some((w) => `${name} ${mode}`.includes(w)));

const server = await serve();
const browser = await launch();
try {
  for (const [name, options, mode, query] of profiles) {
    console.log(`-- ${name}, ${mode}${slowdown > 1 ? `, processor slowed ${slowdown}x` : ''}`);
    const context = await browser.newContext(options);
    const page = await context.newPage();
    if (slowdown > 1) {
      const cdp = await context.newCDPSession(page);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: slowdown });
    }
    await page.goto(server.url + '?measure=1' + query);
    await waitForFrames(page, 5);
    const firstFrame = await page.evaluate(() => window.swishmo.firstFrameAt);
    console.log(`load to first frame: ${firstFrame.toFixed(0)} ms (navigation start to the first frame shown)`);

    const ballSpot = () => page.evaluate((spots) => {
      const c = document.getElementById('screen');
      const ctx = c.getContext('2d');
      const k = c.width / 800;
      let best = null, most = 0;
      for (const [x, y] of spots) {
        const d = ctx.getImageData(Math.round((x - 10) * k), Math.round((y - 10) * k), Math.round(20 * k), Math.round(20 * k)).data;
        let n = 0;
        for (let i = 0; i < d.length; i += 4) if (d[i] > 170 && d[i + 1] > 60 && d[i + 1] < 150 && d[i + 2] < 90) n++;
        if (n > most) { most = n; best = [x, y]; }
      }
      return best;
    }, spots);

    // Ten throws in quick succession (high arcs, so they stay in the air), then a held aim.
    for (let i = 0; i < 10; i++) {
      const spot = await ballSpot();
      if (!spot) break;
      const [x0, y0] = await pagePoint(page, ...spot);
      const [x1, y1] = await pagePoint(page, spot[0] - 200 + 12 * i, spot[1] - 150);
      await page.mouse.move(x0, y0);
      await page.mouse.down();
      await page.mouse.move(x1, y1, { steps: 2 });
      await page.mouse.up();
      await page.waitForTimeout(40);
    }
    const spot = await ballSpot();
    const [x0, y0] = await pagePoint(page, ...spot);
    const [x1, y1] = await pagePoint(page, spot[0] - 180, spot[1] - 140);
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    await page.mouse.move(x1, y1, { steps: 3 });
    const before = await page.evaluate(() => window.swishmo.frameTimes().length);
    await page.waitForTimeout(3000);
    const frames = await page.evaluate((n) => window.swishmo.frameTimes().slice(n), before);
    await page.screenshot({ path: path.join(path.dirname(site), 'screenshots', `measure-${name.split(' ')[0]}.png`) });
    await page.mouse.up();
    const frame = frames.reduce((a, b) => a + b, 0) / frames.length;
    const shown = await page.evaluate(() => window.swishmo.timePictureDraw('/Res/background1.png', 120, true));
    const backToBack = await page.evaluate(() => window.swishmo.timePictureDraw('/Res/background1.png', 1000, false));
    const scale = await page.evaluate(() => window.swishmo.outputScale);
    console.log(`play frame (10 balls thrown, preview on): ${frame.toFixed(3)} ms, average of ${frames.length} frames`);
    console.log(`full-canvas picture draw, one per display frame like the program's: ${shown.toFixed(3)} ms (120 draws)`);
    console.log(`full-canvas picture draw, back to back: ${backToBack.toFixed(3)} ms (1000 draws)`);
    console.log(`ratio: ${(frame / shown).toFixed(2)}x (${(frame / backToBack).toFixed(2)}x to back-to-back draws) at output scale ${scale}`);
    await context.close();
  }
} finally {
  await browser.close();
  await server.stop();
}

// The field's share of the screen: of its height, and of its area.
const fieldShare = (page) => page.evaluate(() => {
  const r = document.getElementById('screen').getBoundingClientRect();
  return { height: r.height / innerHeight, area: (r.width * r.height) / (innerWidth * innerHeight),
    screen: `${innerWidth}x${innerHeight}` };
});
const percent = (x) => (100 * x).toFixed(1) + '%';

for (const name of engineNames) {
  const engine = engines[name];
  const pages = siteServer();
  await pages.start();
  await engine.start();
  try {
    console.log(`-- ${name}`);
    const page = await engine.open(pages.register([]), devices.phoneLandscape);
    await page.goto('?measure=1');
    await waitForFrames(page, 3);
    const firstFrame = await page.evaluate(() => window.swishmo.firstFrameAt);
    const sideways = await fieldShare(page);
    await page.close();
    const upright = await engine.open(pages.register([]), devices.phonePortrait);
    await upright.goto('');
    await upright.waitForFunction(() => window.swishmo && window.swishmo.started);
    const tall = await fieldShare(upright);
    await upright.close();
    console.log(`load to first frame (phone 844x390 at 3x): ${firstFrame.toFixed(0)} ms`);
    console.log(`field, phone sideways (${sideways.screen}): ${percent(sideways.height)} of the height, ${percent(sideways.area)} of the screen`);
    console.log(`field, phone upright (${tall.screen}, under the turn prompt): ${percent(tall.area)} of the screen`);
  } finally {
    await engine.stop();
    await pages.stop();
  }
}
