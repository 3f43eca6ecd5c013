// How the site loads, in chromium: what a 3x phone's first visit sends over the wire before the first
// frame (read from the DevTools protocol's network log, served as scripts/serve-web serves the
// build's brotli files), what comes after it, a picture that comes after the program drew it, play
// offline after one visit, and a new version of the site taking over from the one a visit kept.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { changesWithin, click, launch, mouseDrag, regionDigest, root, serve, site, waitForFrames, watchErrors } from './harness.mjs';

const kPhone = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const kDesktop = { viewport: { width: 1280, height: 800 } };
// The round's clock, which runs from the first throw.
const kClock = [520, 10, 120, 60];
const kBudget = 1024 * 1024;
// The settings button, and the preview of the second background on the settings screen.
const kSettings = [50, 24];
const kSecondPreview = [408, 8, 376, 188];

let browser, server;
before(async () => {
  browser = await launch();
  server = await serve();
});
after(async () => {
  await browser.close();
  await server.stop();
});

// The requests of a page as the DevTools protocol logs them: address (relative to base), content
// coding and bytes over the wire (headers and encoded body); started(page) adds when the page sent
// each (ms on the page's clock, from its resource timing).
async function networkLog(context, page, base) {
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  const byId = new Map();
  cdp.on('Network.requestWillBeSent', (e) => {
    if (e.request.url.startsWith(base)) byId.set(e.requestId, { url: e.request.url.slice(base.length) });
  });
  cdp.on('Network.responseReceived', (e) => {
    const r = byId.get(e.requestId);
    if (!r) return;
    r.encoding = e.response.headers['content-encoding'] || e.response.headers['Content-Encoding'] || '';
    // The head's bytes, until the whole answer is counted: a HEAD request (the page asking its own
    // server's name) may end without a loadingFinished event.
    r.bytes = e.response.encodedDataLength;
  });
  cdp.on('Network.loadingFinished', (e) => {
    const r = byId.get(e.requestId);
    if (r) r.bytes = e.encodedDataLength;
  });
  return async () => {
    const sent = new Map(await page.evaluate((base) => performance.getEntriesByType('resource')
      .filter((e) => e.name.startsWith(base)).map((e) => [e.name.slice(base.length), e.startTime]), base));
    sent.set('', 0);  // the page itself, at navigation
    return [...byId.values()].map((r) => ({ ...r, at: sent.has(r.url) ? sent.get(r.url) : Infinity }));
  };
}

const firstFrameTime = (page) => page.evaluate(() => window.swishmo.firstFrameAt);
const untilLoaded = (page) => page.waitForFunction(() => window.swishmo && window.swishmo.loaded, null, { timeout: 30000 });

async function untilWorkerControls(page) {
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await page.waitForFunction(() => !!navigator.serviceWorker.controller, null, { timeout: 30000 });
}

describe('a first visit', () => {
  test('a 3x phone gets within 1 MiB, brotli, before the first frame: what the frame draws and no more', async () => {
    const context = await browser.newContext(kPhone);
    const page = await context.newPage();
    const requests = await networkLog(context, page, server.url);
    await page.goto(server.url);
    await waitForFrames(page, 1);
    const firstFrame = await firstFrameTime(page);
    await untilLoaded(page);
    const all = await requests();
    const early = all.filter((r) => r.at < firstFrame);
    const late = all.filter((r) => r.at >= firstFrame);
    const bytes = early.reduce((a, r) => a + r.bytes, 0);
    assert.ok(bytes <= kBudget, `${(bytes / 1024).toFixed(0)} KiB before the first frame`);
    // Every file that compresses came compressed with brotli.
    const plain = early.filter((r) => !/\.(webp|png)$/.test(r.url) && r.encoding !== 'br');
    assert.deepEqual(plain.map((r) => r.url), []);
    // Pictures at the density of a 3x phone only, one background; no clip.
    const earlyPictures = early.filter((r) => r.url.startsWith('res/')).map((r) => r.url);
    assert.ok(earlyPictures.length > 0);
    assert.deepEqual(earlyPictures.filter((u) => !u.startsWith('res/3x/') || /background[2-4]\./.test(u)), []);
    assert.ok(earlyPictures.some((u) => /background1\./.test(u)));
    // After the first frame: the other backgrounds at that density, and the clips.
    const lateFiles = late.map((r) => r.url);
    for (const n of [2, 3, 4]) assert.ok(lateFiles.some((u) => u.startsWith(`res/3x/background${n}.`)), `background${n}`);
    assert.equal(lateFiles.filter((u) => /\.mp3$/i.test(u)).length, 6);
    await context.close();
  });

  // The settings screen opened while the second background is still on its way: its preview shows
  // once the file comes, as a page that had it from the start shows it.
  test('a picture that comes after the program drew it shows when it comes', async () => {
    const settingsScreen = async (hold) => {
      const context = await browser.newContext(kDesktop);
      let release = () => {};
      if (hold) {
        const held = new Promise((resolve) => { release = resolve; });
        await context.route('**/res/**/background2.*.webp', async (route) => { await held; await route.continue(); });
      }
      const page = await context.newPage();
      const errors = watchErrors(page);
      await page.goto(server.url + '?seed=1');
      await waitForFrames(page, 3);
      await click(page, ...kSettings);
      await waitForFrames(page, 3);
      const whileHeld = await regionDigest(page, ...kSecondPreview);
      release();
      await untilLoaded(page);
      await waitForFrames(page, 3);
      const shown = await regionDigest(page, ...kSecondPreview);
      assert.deepEqual(errors, []);
      await context.close();
      return { whileHeld, shown };
    };
    const late = await settingsScreen(true);
    const onTime = await settingsScreen(false);
    assert.notEqual(late.whileHeld, onTime.shown, 'the preview is missing while its file is held');
    assert.equal(late.shown, onTime.shown);
  });
});

describe('the service worker', () => {
  test('after one visit the game plays offline, every background included', async () => {
    const context = await browser.newContext(kPhone);
    const page = await context.newPage();
    await page.goto(server.url);
    await waitForFrames(page, 1);
    await untilLoaded(page);
    await untilWorkerControls(page);
    await context.setOffline(true);
    try {
      await page.reload();
      await waitForFrames(page, 5);
      const ball = await ballSpot(page);
      assert.ok(ball, 'a ball waits on its spot');
      await mouseDrag(page, ball, [ball[0] - 200, ball[1] - 150], 3);
      // The throw starts the round's clock (the next ball may wait on the same spot: the spot alone
      // does not tell).
      assert.ok(await changesWithin(page, kClock, 10000), 'the throw starts the clock');
      // The backgrounds fetched after the first frame came from the worker's cache too.
      await page.waitForFunction(() => window.swishmo.loaded, null, { timeout: 10000 });
      const missing = await page.evaluate(async () => {
        const table = Module.hostAssets.table();
        const cache = await caches.open((await caches.keys())[0]);
        const files = Object.values(table.pictures).flatMap((v) => Object.values(v).map((x) => x[2]))
          .concat(Object.values(table.clips).map((c) => c[0]), [table.wasm, table.font]);
        const absent = [];
        for (const f of files) if (!(await cache.match(f))) absent.push(f);
        return absent;
      });
      assert.deepEqual(missing, []);
    } finally {
      await context.setOffline(false);
      await context.close();
    }
  });

  test('a new version of the site takes over from the one a visit kept', async () => {
    const copy = mkdtempSync(path.join(os.tmpdir(), 'swishmo-site-'));
    cpSync(site, copy, { recursive: true });
    const own = await serveDir(copy);
    const context = await browser.newContext(kDesktop);
    try {
      const page = await context.newPage();
      await page.goto(own.url);
      await waitForFrames(page, 1);
      await untilLoaded(page);
      await untilWorkerControls(page);
      const [before] = await page.evaluate(() => caches.keys());
      // The next version: another page and worker (a new version string). The precompressed copies
      // go, so that the server sends the files as they are now.
      const index = path.join(copy, 'index.html');
      writeFileSync(index, readFileSync(index, 'utf8').replace('<title>', '<meta name="site-mark" content="2">\n<title>'));
      const worker = path.join(copy, 'sw.js');
      writeFileSync(worker, readFileSync(worker, 'utf8').replace(/const VERSION = '([0-9a-f]+)'/, "const VERSION = 'next$1'"));
      for (const f of ['index.html', 'sw.js']) for (const s of ['.br', '.gz']) rmSync(path.join(copy, f + s), { force: true });
      await page.reload();
      // The new worker has taken over once its cache is the only one.
      await pollUntil(page, async () => {
        const names = await caches.keys();
        return names.length === 1 && names[0].startsWith('swishmo-next');
      });
      await page.reload();
      await waitForFrames(page, 1);
      assert.equal(await page.evaluate(() => document.querySelector('meta[name=site-mark]')?.content), '2');
      const [now] = await page.evaluate(() => caches.keys());
      assert.notEqual(now, before);
    } finally {
      await context.close();
      await own.stop();
      rmSync(copy, { recursive: true, force: true });
    }
  });
});

// Evaluates check (which may be async) in the page until it gives true, for at most 30 s.
async function pollUntil(page, check) {
  const source = check.toString();
  for (const end = Date.now() + 30000; Date.now() < end; await page.waitForTimeout(200)) {
    if (await page.evaluate((text) => new Function('return (' + text + ')()')(), source)) return;
  }
  throw new Error('timed out waiting for ' + source);
}

// The spot where the ball waits (most ball-coloured pixels there) with the count, or null.
function ballSpot(page) {
  const source = readFileSync(path.join(root, 'game/SwishmoGame.cpp'), 'utf8');
  const spots = [...source.matchAll(/BallPoses\d\[\d+\]\[2\] = \{([^;]*)\};/g)]
    .flatMap((m) => [...m[1].matchAll(/\{(\d+), (\d+)\}/g)].map((p) => [Number(p[1]), Number(p[2])]));
  return page.evaluate((spots) => {
    const c = document.getElementById('screen');
    const ctx = c.getContext('2d');
    const k = c.width / 800;
    let best = null, most = 0;
    for (const [x, y] of spots) {
      const d = ctx.getImageData(Math.round((x - 10) * k), Math.round((y - 10) * k), Math.round(20 * k), Math.round(20 * k)).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] > 170 && d[i + 1] > 60 && d[i + 1] < 150 && d[i + 2] < 90) n++;
      if (n > most) { most = n; best = [x, y, n]; }
    }
    return best;
  }, spots);
}

// scripts/serve-web on another folder, on a free port.
function serveDir(dir) {
  const child = spawn('python3', [path.join(root, 'scripts/serve-web'), dir, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const orphan = () => child.kill('SIGTERM');
  process.once('exit', orphan);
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
          stop: () => new Promise((done) => { process.removeListener('exit', orphan); child.once('exit', done); child.kill('SIGTERM'); }),
        });
      }
    });
  });
}
