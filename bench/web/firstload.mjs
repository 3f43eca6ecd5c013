// A phone's first and repeat visits under the throttling of Lighthouse's mobile profile (1.6 Mbit/s
// down, 150 ms round trip, the processor slowed 4x): the time from navigation to the first frame and
// to the first throw the game takes (a drag from the ball made as soon as the first frame is there;
// the time is that of the first frame showing the ball off its spot), and the bytes that went over the
// wire before the first frame and in all. The processor is slowed through chromium's DevTools
// protocol. The network is slowed by a proxy in front of the server, shared by every connection, so
// that a service worker's fetches share the phone's network too (DevTools' network emulation leaves
// them out); SWISHMO_THROTTLE=devtools uses that emulation instead (Network.emulateNetworkConditions,
// also 750 kbit/s up), for the page's own requests only. The built site (served by scripts/serve-web,
// which sends the build's brotli files) is measured beside a site given as SWISHMO_BASE_SITE (today's
// site built from an earlier commit; served with gzip, as a static host that compresses sends it),
// the first visit on a fresh profile, SWISHMO_RUNS times (3 by default).
// Usage: node bench/web/firstload.mjs   (after make web; SWISHMO_WEB_SITE names another site)
import { spawn } from 'node:child_process';
import http from 'node:http';
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, root, site } from '../../tests/web/harness.mjs';

const kPhone = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const kNetwork = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 };
const kCpuSlowdown = 4;
const runs = Number(process.env.SWISHMO_RUNS || 3);
const devtoolsThrottling = process.env.SWISHMO_THROTTLE === 'devtools';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A proxy to upstream on 127.0.0.1 that answers each request a round trip late and sends every
// answer's bytes through one shared budget of the down rate; it logs each request's wall time and
// bytes (headers and body).
function throttlingProxy(upstream) {
  const rate = kNetwork.downloadThroughput;
  let tokens = 0, last = Date.now();
  const take = async (n) => {
    for (;;) {
      const now = Date.now();
      tokens = Math.min(tokens + (now - last) * rate / 1000, Math.max(n, rate * 0.02));
      last = now;
      if (tokens >= n) { tokens -= n; return; }
      await sleep(Math.max(1, (n - tokens) * 1000 / rate));
    }
  };
  const log = [];
  const server = http.createServer(async (req, res) => {
    const entry = { at: Date.now(), bytes: 0 };
    log.push(entry);
    const body = [];
    for await (const chunk of req) body.push(chunk);
    await sleep(kNetwork.latency);
    const up = http.request(new URL(req.url, upstream), { method: req.method, headers: req.headers }, async (answer) => {
      const head = Object.entries(answer.headers).reduce((a, [k, v]) => a + k.length + String(v).length + 4, 20);
      await take(head);
      entry.bytes += head;
      res.writeHead(answer.statusCode, answer.headers);
      for await (const chunk of answer) {
        for (let i = 0; i < chunk.length; i += 4096) {
          const piece = chunk.subarray(i, i + 4096);
          await take(piece.length);
          entry.bytes += piece.length;
          if (!res.write(piece)) await new Promise((resolve) => res.once('drain', resolve));
        }
      }
      res.end();
    });
    up.on('error', () => res.destroy());
    up.end(Buffer.concat(body));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`,
    log,
    stop: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  })));
}

// The game's start spots, read from its source, as bench/web/measure.mjs does.
const source = readFileSync(path.join(root, 'game/SwishmoGame.cpp'), 'utf8');
const spots = [...source.matchAll(/BallPoses\d\[\d+\]\[2\] = \{([^;]*)\};/g)]
  .flatMap((m) => [...m[1].matchAll(/\{(\d+), (\d+)\}/g)].map((p) => [Number(p[1]), Number(p[2])]));

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const p = path.join(dir, name);
    return statSync(p).isDirectory() ? files(p) : [p];
  });
}

// A copy of a site with a gzip sibling of every file it makes smaller.
function gzippedCopy(dir) {
  const copy = mkdtempSync(path.join(os.tmpdir(), 'swishmo-base-'));
  cpSync(dir, copy, { recursive: true });
  for (const f of files(copy)) {
    if (/\.(br|gz)$/.test(f)) continue;
    const bytes = readFileSync(f);
    const packed = zlib.gzipSync(bytes, { level: 9 });
    if (packed.length < bytes.length) writeFileSync(f + '.gz', packed);
  }
  return copy;
}

function serveSite(dir) {
  const child = spawn('python3', [path.join(root, 'scripts/serve-web'), dir, '--port', '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  process.once('exit', () => child.kill('SIGTERM'));
  return new Promise((resolve, reject) => {
    let text = '';
    child.on('exit', (code) => reject(new Error(`serve-web ended with ${code}`)));
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const m = /Serving (http:\/\/127\.0\.0\.1:\d+\/)/.exec(text);
      if (m) {
        child.removeAllListeners('exit');
        resolve({ url: m[1], stop: () => new Promise((done) => { child.once('exit', done); child.kill('SIGTERM'); }) });
      }
    });
  });
}

// Sums the bytes over the wire (headers and encoded bodies) of the page's requests, by the wall
// time each was sent.
function networkLog(cdp) {
  const sent = new Map();
  const done = [];
  cdp.on('Network.requestWillBeSent', (e) => sent.set(e.requestId, e.wallTime * 1000));
  cdp.on('Network.loadingFinished', (e) => {
    if (sent.has(e.requestId)) done.push({ at: sent.get(e.requestId), bytes: e.encodedDataLength });
  });
  return {
    bytesSentBefore: (wallMs) => done.filter((r) => r.at < wallMs).reduce((a, r) => a + r.bytes, 0),
    bytesInAll: () => done.reduce((a, r) => a + r.bytes, 0),
  };
}

// The same sums from the proxy's log of one visit (the requests logged from now on).
function proxyLog(entries) {
  const from = entries.length;
  const mine = () => entries.slice(from);
  return {
    bytesSentBefore: (wallMs) => mine().filter((r) => r.at < wallMs).reduce((a, r) => a + r.bytes, 0),
    bytesInAll: () => mine().reduce((a, r) => a + r.bytes, 0),
  };
}

// In the page: the spot where the ball waits (most ball-coloured pixels), or null.
function ballSpotIn(spots) {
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
}

async function pagePoint(page, x, y) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('screen').getBoundingClientRect();
    return [b.left, b.top, b.width, b.height];
  });
  return [r[0] + (x + 0.5) * r[2] / 800, r[1] + (y + 0.5) * r[3] / 480];
}

// A throw made as soon as the first frame is shown; resolves to the page time (ms since navigation)
// of the first frame that shows the ball off its spot.
async function firstThrow(page) {
  await page.waitForFunction(() => window.swishmo && window.swishmo.framesDrawn > 0, null, { timeout: 120000, polling: 20 });
  const spot = await page.evaluate(ballSpotIn, spots);
  const [x0, y0] = await pagePoint(page, spot[0], spot[1]);
  const [x1, y1] = await pagePoint(page, spot[0] - 200, spot[1] - 150);
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await page.mouse.move(x1, y1, { steps: 2 });
  await page.mouse.up();
  return page.evaluate(([spot, find]) => new Promise((resolve) => {
    const ballSpot = new Function('return ' + find)();
    const look = () => {
      const now = ballSpot([spot]);
      if (!now || now[2] < spot[2] / 4) resolve(performance.now());
      else requestAnimationFrame(look);
    };
    look();
  }), [spot, ballSpotIn.toString()]);
}

async function visit(page, cdp, url, proxy) {
  const log = proxy ? proxyLog(proxy.log) : networkLog(cdp);
  await page.goto(url, { waitUntil: 'commit' });
  const thrown = await firstThrow(page);
  if (process.env.SWISHMO_VERBOSE) console.error(`  first throw at ${thrown.toFixed(0)} ms`);
  const [firstFrame, origin] = await page.evaluate(() => [window.swishmo.firstFrameAt, performance.timeOrigin]);
  const before = log.bytesSentBefore(origin + firstFrame);
  // Everything the page and its service worker fetch, once it is all there (today's site has no
  // "loaded" in its status hook: its files come before the first frame).
  await page.waitForFunction(() => window.swishmo.loaded !== false, null, { timeout: 120000, polling: 100 });
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await page.waitForFunction(() => !!navigator.serviceWorker.controller, null, { timeout: 120000, polling: 100 });
  return { firstFrame, thrown, before, all: log.bytesInAll() };
}

async function measureSite(browser, name, upstream) {
  const results = { first: [], repeat: [] };
  const proxy = devtoolsThrottling ? null : await throttlingProxy(upstream);
  const url = proxy ? proxy.url : upstream;
  for (let run = 0; run < runs; run++) {
    const context = await browser.newContext(kPhone);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    if (!proxy) await cdp.send('Network.emulateNetworkConditions', kNetwork);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: kCpuSlowdown });
    results.first.push(await visit(page, cdp, url, proxy));
    results.repeat.push(await visit(page, cdp, url, proxy));
    await context.close();
  }
  if (proxy) await proxy.stop();
  const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
  const kib = (n) => (n / 1024).toFixed(0) + ' KiB';
  for (const kind of ['first', 'repeat']) {
    const r = results[kind];
    console.log(`${name}, ${kind} visit: first frame ${median(r.map((x) => x.firstFrame)).toFixed(0)} ms, ` +
      `first throw ${median(r.map((x) => x.thrown)).toFixed(0)} ms; over the wire ${kib(median(r.map((x) => x.before)))} ` +
      `before the first frame, ${kib(median(r.map((x) => x.all)))} in all ` +
      `(runs: ${r.map((x) => x.firstFrame.toFixed(0) + '/' + x.thrown.toFixed(0)).join(', ')} ms)`);
  }
  return results;
}

const sites = [['this site', site]];
if (process.env.SWISHMO_BASE_SITE) sites.push(['base site', process.env.SWISHMO_BASE_SITE]);
else console.log('(SWISHMO_BASE_SITE unset: the site is measured alone)');
console.log(`phone 844x390 at 3x; ${kNetwork.downloadThroughput * 8 / 1e6} Mbit/s down, ${kNetwork.latency} ms ` +
  `round trip (${devtoolsThrottling ? 'DevTools emulation, the page\'s requests only' : 'a proxy, every request'}), ` +
  `processor slowed ${kCpuSlowdown}x; median of ${runs} runs`);
const browser = await launch();
const copies = [];
try {
  for (const [name, dir] of sites) {
    if (!existsSync(path.join(dir, 'index.html'))) throw new Error(`no built site in ${dir}`);
    const hasSiblings = files(dir).some((f) => f.endsWith('.br'));
    const served = hasSiblings ? dir : gzippedCopy(dir);
    if (served !== dir) copies.push(served);
    const server = await serveSite(served);
    try {
      await measureSite(browser, name, server.url);
    } finally {
      await server.stop();
    }
  }
} finally {
  await browser.close();
  for (const dir of copies) rmSync(dir, { recursive: true, force: true });
}
