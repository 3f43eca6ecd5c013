// The web build in a real browser: Debian's chromium, headless, against the built site on 127.0.0.1.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  cdpTouchDrag, changesWithin, click, freshRound, launch, mouseDrag, orangeAround, pagePoint, pixel, regionDigest, root,
  serve, shotPath, waitForFrames, watchErrors,
} from './harness.mjs';

const kDesktop = { viewport: { width: 1280, height: 800 } };
const kPhone = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
// The replay recording's first throw is a basket from start spot 18 of 19, (530, 380): the spot a
// fresh round draws with seed 7, in the browser as on the desktop (one random generator for both).
const kSeededSpot = [530, 380];
const kSeedForBasketSpot = 7;
const kBasketThrowEnd = [330, 230];
// Regions of the field: the round clock, and a stretch of wall that no ball spot or text covers.
const kClock = [520, 10, 120, 60];
const kWall = [300, 95, 180, 20];
const kScore = [660, 10, 140, 60];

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

async function open(options = kDesktop, query = '') {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.goto(server.url + query);
  await waitForFrames(page);
  return { context, page, errors };
}

function storeRows(dbBytes) {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'swishmo-web-'));
  const file = path.join(dir, 'Swishmo.Db');
  writeFileSync(file, Buffer.from(dbBytes));
  const out = execFileSync('sqlite3', [file, 'SELECT type, value FROM Score ORDER BY keyId'], { encoding: 'utf8' });
  return out.trim().split('\n').filter(Boolean).map((line) => line.split('|').map(Number));
}

const readStore = (page) => page.evaluate(() => Array.from(Module.FS.readFile('/persistent/Swishmo.Db')));

describe('the page', () => {
  test('loads with no console error and draws the field at the device pixel ratio', async () => {
    for (const [name, options] of [['desktop-1280x800.png', kDesktop], ['phone-844x390@3.png', kPhone]]) {
      const { context, page, errors } = await open(options);
      const box = await page.evaluate(() => {
        const c = document.getElementById('screen');
        const r = c.getBoundingClientRect();
        return { w: r.width, h: r.height, backing: c.width, scale: window.swishmo.outputScale };
      });
      assert.ok(Math.abs(box.w / box.h - 800 / 480) < 0.01, `aspect kept (${box.w}x${box.h})`);
      assert.equal(box.backing, Math.round(box.w * (options.deviceScaleFactor || 1)), 'backing store at the pixel ratio');
      assert.equal(box.scale, box.backing / 800);
      assert.ok(await page.evaluate(() => [...document.fonts].some((f) => f.family === 'HostSans' && f.status === 'loaded')),
        'the text face from the font file is loaded');
      const [r, g, b] = await pixel(page, 400, 200);
      assert.ok(r + g + b > 60, 'the wall is drawn, not a black canvas');
      await page.screenshot({ path: shotPath(name) });
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  // A stand-in for the picture of the density that fits (left half red, right half blue), put in place
  // of the decoded one before the program starts. Density 2 is picked from output scale 1.01 up, 3 from
  // 2.01 up; the picture keeps its 1x size (the halves split at x = 400).
  test('pictures come at the density that fits the output scale, at their logical size', async () => {
    const cases = [
      [{ viewport: { width: 800, height: 520 }, deviceScaleFactor: 1 }, 1],
      [kDesktop, 2],
      [kPhone, 3],
    ];
    for (const [options, density] of cases) {
      const context = await browser.newContext(options);
      await context.addInitScript((density) => {
        let module;
        Object.defineProperty(window, 'Module', {
          configurable: true,
          get: () => module,
          set: (m) => {
            module = m;
            const monitor = m.monitorRunDependencies;
            m.monitorRunDependencies = (left) => {
              if (!left && m.preloadedImages) {
                const c = document.createElement('canvas');
                c.width = 800 * density;
                c.height = 480 * density;
                const ctx = c.getContext('2d');
                ctx.fillStyle = '#f00';
                ctx.fillRect(0, 0, 400 * density, c.height);
                ctx.fillStyle = '#00f';
                ctx.fillRect(400 * density, 0, 400 * density, c.height);
                m.preloadedImages[`/Res/${density}x/background1.png`] = c;
              }
              if (monitor) monitor(left);
            };
          },
        });
      }, density);
      const page = await context.newPage();
      await page.goto(server.url);
      await waitForFrames(page);
      const scale = await page.evaluate(() => window.swishmo.outputScale);
      const left = await pixel(page, 250, 120), right = await pixel(page, 650, 120);
      if (density === 1) {
        assert.ok(scale <= 1.01, `scale ${scale}`);
        assert.notDeepEqual(left.slice(0, 3), [255, 0, 0], 'the 1x picture at scale 1');
      } else {
        assert.ok(scale > 1.01, `scale ${scale}`);
        assert.deepEqual([left.slice(0, 3), right.slice(0, 3)], [[255, 0, 0], [0, 0, 255]], `scale ${scale}`);
      }
      await context.close();
    }
  });

  test('a browser without WebAssembly gets a plain message', async () => {
    const context = await browser.newContext(kDesktop);
    await context.addInitScript(() => { delete window.WebAssembly; });
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => /no WebAssembly/.test(document.getElementById('status').textContent));
    await context.close();
  });

  // A load that fails (the server refuses the module's code or the first frame's pictures) says so
  // instead of leaving "Loading…" or a black canvas.
  for (const [what, files] of [['the module\'s code', '**/swishmo.*.wasm'], ['a picture', '**/res/**/ball.*']]) {
    test(`a failed load of ${what} gets a plain message`, async () => {
      const context = await browser.newContext({ ...kDesktop, serviceWorkers: 'block' });
      await context.route(files, (route) => route.abort());
      const page = await context.newPage();
      await page.goto(server.url);
      await page.waitForFunction(() => /could not be loaded/.test(document.getElementById('status').textContent),
        null, { timeout: 15000 });
      assert.equal(await page.locator('#status').isVisible(), true);
      await context.close();
    });
  }
});

describe('a phone\'s screen', () => {
  // A notch on the left and the rounded corners of a landscape phone: the field and the icon stay
  // inside the safe area, and what lies outside it is black.
  test('the field keeps inside the safe area; the margins are black', async () => {
    const context = await browser.newContext(kPhone);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: { left: 47, right: 20, top: 0, bottom: 21 } });
    await page.goto(server.url);
    await waitForFrames(page);
    const box = await page.evaluate(() => {
      const r = (el) => { const b = el.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; };
      return { field: r(document.getElementById('screen')), icon: r(document.getElementById('fullscreen')) };
    });
    const [left, top, right, bottom] = box.field;
    assert.ok(left >= 47 && right <= 844 - 20 && top >= 0 && bottom <= 390 - 21, JSON.stringify(box));
    assert.ok(bottom - top >= 0.97 * (390 - 21), `the field fills the safe area's height (${bottom - top})`);
    assert.ok(box.icon[2] <= 844 - 20 && box.icon[0] >= right, `the icon in the right margin: ${box.icon}`);
    const shot = await page.screenshot({ clip: { x: 0, y: 0, width: 47, height: 390 } });
    const { execFileSync: run } = await import('node:child_process');
    const mean = Number(run('convert', ['png:-', '-format', '%[fx:mean]', 'info:'], { input: shot }).toString());
    assert.ok(mean < 0.01, `the notch's side is black (mean ${mean})`);
    await context.close();
  });
});

describe('the home screen', () => {
  // Home screens cut their own shape: the apple-touch-icon and the maskable icon are opaque to the
  // corners (iOS would fill transparency with black), at the sizes they are named for.
  test('the page and its manifest name full-bleed home-screen icons of the right sizes', async () => {
    const context = await browser.newContext(kPhone);
    const page = await context.newPage();
    await page.goto(server.url);
    const icons = await page.evaluate(async () => {
      const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
      const wanted = [{ src: document.querySelector('link[rel=apple-touch-icon]').getAttribute('href'), sizes: '180x180' },
        ...manifest.icons.filter((i) => i.purpose === 'maskable')];
      return Promise.all(wanted.map(async ({ src, sizes }) => {
        const bitmap = await createImageBitmap(await (await fetch(src)).blob());
        const c = new OffscreenCanvas(bitmap.width, bitmap.height);
        const ctx = c.getContext('2d');
        ctx.drawImage(bitmap, 0, 0);
        const corners = [[0, 0], [bitmap.width - 1, 0], [0, bitmap.height - 1], [bitmap.width - 1, bitmap.height - 1]]
          .map(([x, y]) => ctx.getImageData(x, y, 1, 1).data[3]);
        return { src, sizes, size: `${bitmap.width}x${bitmap.height}`, corners };
      }));
    });
    assert.equal(icons.length, 2, JSON.stringify(icons));
    for (const icon of icons) {
      assert.equal(icon.size, icon.sizes, icon.src);
      assert.deepEqual(icon.corners, [255, 255, 255, 255], icon.src);
    }
    await context.close();
  });
});

describe('drawing', () => {
  // A clear waits for the next drawing; lines stroked after it must land on it, not under it.
  test('lines drawn after a clear survive it', async () => {
    const { context, page } = await open();
    for (const scale of [1, 2]) {
      const [thin, thick, ground] = await page.evaluate((scale) => {
        const s = Module.hostSurfaces;
        const id = s.create(100, 60, scale, true);
        s.clear(id, 0xFF203040);
        s.strokeLines(id, [10, 10, 90, 10], 1, 0xFFFFFFFF);
        s.strokeLines(id, [10, 40, 90, 40], 3, 0xFFFF0000);
        const read = [s.readPixel(id, 50, 10), s.readPixel(id, 50, 40), s.readPixel(id, 50, 25)];
        s.unref(id);
        return read;
      }, scale);
      assert.deepEqual([thin, thick, ground].map((c) => c.toString(16)), ['ffffffff', 'ffff0000', 'ff203040'],
        `scale ${scale}`);
    }
    await context.close();
  });

  // Drawing again under a clip repaints the clipped pixels exactly as drawing everything would, leaves
  // the rest alone, and leaves the surface drawing as before once the clip is gone: a clip of two
  // rectangles (kept by the surface) and of one (set in the canvas's context).
  test('a frame drawn again under a clip repaints exactly the clipped pixels', async () => {
    const { context, page } = await open();
    for (const [scale, one] of [[1, false], [2, false], [1, true], [2, true]]) {
      const got = await page.evaluate(([k, one]) => {
        const s = Module.hostSurfaces;
        const opaque = s.create(30, 20, 1, true), translucent = s.create(24, 24, 1, false);
        s.clear(opaque, 0xFF20A040);
        s.clear(translucent, 0x80FF2000);
        const frame = (id) => {
          s.clear(id, 0xFF0A141E);
          s.drawBitmap(id, opaque, 7, 5, 30, 20);
          s.drawBitmap(id, translucent, 20, 12, 24, 24);
          s.drawBitmap(id, translucent, 50, 30, 37, 15);
          s.drawText(id, 12, 40, '12.34', 2, 18, 0xFFFAD228);
          s.strokeLines(id, [5, 70, 40, 60, 40, 60, 90, 75], 3, 0xC8FFFFFF);
        };
        const after = (id) => s.drawText(id, 0, 45, 'W', 2, 18, 0xFFFFFFFF);
        // A frame drawn before: the picture kept of its lines is in use when they are drawn again.
        const warm = s.create(100, 80, k, true);
        for (let i = 0; i < 2; i++) { frame(warm); after(warm); }
        const full = s.create(100, 80, k, true), patched = s.create(100, 80, k, true), fresh = s.create(100, 80, k, true);
        frame(full);
        s.clear(patched, 0xFFC80000);
        // Each cuts pictures, the text and the lines, and keeps clear of the text drawn after.
        const rects = one ? [22 * k, 30 * k, 58 * k, 42 * k] : [15 * k, 8 * k, 20 * k, 30 * k, 55 * k, 35 * k, 30 * k, 40 * k];
        s.setClip(patched, rects);
        frame(patched);
        s.setClip(patched, null);
        after(patched);
        s.clear(fresh, 0xFFC80000);
        after(fresh);
        const width = 100 * k, height = 80 * k;
        const data = (id) => s.get(id).ctx.getImageData(0, 0, width, height).data;
        const a = data(full), b = data(patched), c = data(fresh);
        const inside = (x, y) => (one ? [0] : [0, 4]).some((i) => x >= rects[i] && x < rects[i] + rects[i + 2] &&
          y >= rects[i + 1] && y < rects[i + 1] + rects[i + 3]);
        let differing = 0, outsideTouched = 0;
        for (let y = 0; y < height; y++) {
          for (let x = 0; x < width; x++) {
            const o = 4 * (y * width + x);
            const same = (p, q) => p[o] === q[o] && p[o + 1] === q[o + 1] && p[o + 2] === q[o + 2] && p[o + 3] === q[o + 3];
            if (inside(x, y)) differing += same(a, b) ? 0 : 1;
            else outsideTouched += same(b, c) ? 0 : 1;
          }
        }
        [opaque, translucent, warm, full, patched, fresh].forEach((id) => s.unref(id));
        return { differing, outsideTouched };
      }, [scale, one]);
      assert.deepEqual(got, { differing: 0, outsideTouched: 0 }, `scale ${scale}, ${one ? 'one rectangle' : 'two'}`);
    }
    await context.close();
  });

  // A large opaque picture is drawn from a copy of it without alpha: what lands on the page must be
  // the picture's own pixels, scaled or not, whole or under a clip of one rectangle or of two.
  test('a large opaque picture draws the same pixels as a copy of it drawn into', async () => {
    const { context, page } = await open();
    const got = await page.evaluate(() => {
      const s = Module.hostSurfaces;
      // The densest variant the page has: at its own scale it is drawn as it is, else scaled.
      const path = ['/Res/3x/', '/Res/2x/', '/Res/'].map((d) => d + 'background1.png').find((p) => s.decodedSize(p));
      const [w] = s.decodedSize(path);
      const width = 800, height = 480;
      // The same picture twice: one as decoded, one that has been drawn into (with nothing).
      const decoded = s.adoptDecoded(path, width, height, false), own = s.adoptDecoded(path, width, height, false);
      s.setClip(own, []);
      s.clear(own, 0xFF000000);
      s.setClip(own, null);
      const results = [];
      for (const scale of [...new Set([w / width, 1, 1.5, 2.4375])]) {
        for (const rects of [null, [40, 30, 300, 200], [10, 10, 120, 90, 200, 150, 260, 100]]) {
          const read = (picture) => {
            const id = s.create(width, height, scale, true);
            s.clear(id, 0xFFC80000);
            if (rects) s.setClip(id, rects);
            s.drawBitmap(id, picture, 0, 0, width, height);
            s.drawBitmap(id, picture, 400, 240, width / 2, height / 2);
            s.setClip(id, null);
            const c = s.get(id).canvas;
            const data = s.get(id).ctx.getImageData(0, 0, c.width, c.height).data;
            s.unref(id);
            return data;
          };
          const a = read(decoded), b = read(own);
          let differing = 0;
          for (let i = 0; i < a.length; i++) differing += a[i] === b[i] ? 0 : 1;
          results.push(`scale ${scale}, clip ${rects ? rects.length / 4 : 0}: ${differing}`);
        }
      }
      s.unref(decoded);
      s.unref(own);
      return results;
    });
    assert.deepEqual(got, got.map((r) => r.replace(/\d+$/, '0')));
    await context.close();
  });

  // A decoded picture is held once: the preload table lets go of it, and the surfaces made from it
  // share its canvas until one of them is drawn into.
  test('a picture taken twice is drawn into on its own, and the preload table lets go of it', async () => {
    const { context, page } = await open();
    const got = await page.evaluate(() => {
      const s = Module.hostSurfaces;
      const path = ['/Res/3x/', '/Res/2x/', '/Res/'].map((d) => d + 'ball.png').find((p) => s.decodedSize(p));
      const [w, h] = s.decodedSize(path);
      const a = s.adoptDecoded(path, w, h, false), b = s.adoptDecoded(path, w, h, false);
      const x = w >> 1, y = h >> 1;
      const before = s.readPixel(b, x, y);
      s.clear(a, 0xFF00FF00);
      s.strokeLines(b, [0, y, w, y], 1, 0xFF0000FF);
      const c = s.adoptDecoded(path, w, h, false);
      const read = { before, a: s.readPixel(a, x, y), b: s.readPixel(b, x, y), c: s.readPixel(c, x, y),
        held: path in Module.preloadedImages };
      [a, b, c].forEach((id) => s.unref(id));
      return read;
    });
    assert.ok(got.before >>> 24 === 255, 'the ball\'s middle is opaque');
    assert.deepEqual([got.a, got.b, got.c].map((c) => c.toString(16)), ['ff00ff00', 'ff0000ff', got.before.toString(16)]);
    assert.equal(got.held, false);
    await context.close();
  });
});

describe('input', () => {
  for (const [kind, options, drag] of [['mouse', kDesktop, mouseDrag], ['touch', kPhone, cdpTouchDrag]]) {
    test(`a ${kind} drag throws a ball: the clock starts and the picture changes`, async () => {
      const { context, page, errors } = await open(options, `?seed=${kSeedForBasketSpot}`);
      await freshRound(page);
      assert.equal(await changesWithin(page, kClock, 700), false, 'the clock waits for the first throw');
      const field = await regionDigest(page, 0, 100, 800, 330);
      await drag(page, kSeededSpot, kBasketThrowEnd);
      assert.ok(await changesWithin(page, kClock, 2000), 'the clock runs after the throw');
      assert.notEqual(await regionDigest(page, 0, 100, 800, 330), field);
      if (kind === 'touch') await page.screenshot({ path: shotPath('phone-in-flight.png') });
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  // Each volume key alone moves every player's volume one step (5 of 100) its way, and the gain that
  // reaches the output follows.
  test('each volume key steps every player\'s volume by one step, and M mutes the whole output', async () => {
    const { context, page } = await open();
    const players = () => page.evaluate(() => window.swishmo.audio.players.map(({ volume, gain }) => ({ volume, gain })));
    const master = () => page.evaluate(() => window.swishmo.audio.masterGain);
    assert.equal((await players()).length, 6);
    // The players start at full volume: two steps down make room for a step either way.
    for (let i = 0; i < 2; i++) {
      await page.keyboard.press('ArrowDown');
      await waitForFrames(page, 2);
    }
    const keys = [['ArrowUp', 1], ['PageUp', 1], ['+', 1], ['=', 1], ['ArrowDown', -1], ['PageDown', -1], ['-', -1]];
    for (const [key, direction] of keys) {
      // Back to the middle of the range first, so that no step is held at either end.
      const start = await players();
      for (const [i, p] of start.entries()) {
        assert.ok(p.volume >= 10 && p.volume <= 90, `${key}: player ${i} starts at ${p.volume}`);
      }
      await page.keyboard.press(key);
      await waitForFrames(page, 2);
      const after = await players();
      after.forEach((p, i) => {
        assert.equal(p.volume, start[i].volume + 5 * direction, `${key}: player ${i}'s volume`);
        assert.ok(Math.abs(p.gain - p.volume / 100) < 1e-6, `${key}: player ${i}'s gain ${p.gain}`);
      });
      await page.keyboard.press(direction > 0 ? 'ArrowDown' : 'ArrowUp');
      await waitForFrames(page, 2);
      assert.deepEqual((await players()).map((p) => p.volume), start.map((p) => p.volume), `${key}: back`);
    }
    assert.equal(await master(), 1);
    await page.keyboard.press('m');
    assert.equal(await master(), 0);
    assert.ok((await players()).every((p) => p.gain > 0), 'mute leaves the players\' own volumes');
    await page.keyboard.press('M');
    assert.equal(await master(), 1);
    await context.close();
  });

  // A second finger lands, moves away and lifts while the first one aims: only the first one throws,
  // so the throw is the basket it aims (the score changes) and not a throw towards the second finger.
  test('only the first pointer counts until it lifts', async () => {
    const { context, page } = await open(kPhone, `?seed=${kSeedForBasketSpot}`);
    await freshRound(page);
    const cdp = await context.newCDPSession(page);
    const [ax, ay] = await pagePoint(page, ...kSeededSpot);
    const [tx, ty] = await pagePoint(page, ...kBasketThrowEnd);
    const [bx, by] = await pagePoint(page, 700, 420);
    const [cx, cy] = await pagePoint(page, 780, 470);
    const send = (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
    const score = await regionDigest(page, ...kScore);
    await send('touchStart', [{ x: ax, y: ay, id: 1 }]);
    await send('touchStart', [{ x: ax, y: ay, id: 1 }, { x: bx, y: by, id: 2 }]);
    await send('touchMove', [{ x: tx, y: ty, id: 1 }, { x: cx, y: cy, id: 2 }]);
    await send('touchEnd', [{ x: tx, y: ty, id: 1 }]);
    await send('touchEnd', []);
    assert.ok(await changesWithin(page, kScore, 3000), 'the first finger\'s throw scores');
    assert.notEqual(await regionDigest(page, ...kScore), score);
    await context.close();
  });

  // Silent mode comes from the address: the game then turns its players down to nothing.
  for (const [query, audible] of [['', true], ['&silent=1', false]]) {
    test(`a basket throw's sound effects are ${audible ? 'heard' : 'silent'} with '${query || 'no silent mode'}'`, async () => {
      const { context, page } = await open(kDesktop, `?seed=${kSeedForBasketSpot}${query}`);
      await freshRound(page);
      await mouseDrag(page, kSeededSpot, kBasketThrowEnd);
      await page.waitForTimeout(2500);
      const players = await page.evaluate(() => window.swishmo.audio.players);
      const started = players.filter((p) => p.plays > 0);
      assert.ok(started.length > 0, 'the throw starts clips');
      assert.equal(started.every((p) => p.gain > 0), audible, JSON.stringify(started));
      await context.close();
    });
  }

  // Headless chromium never hides a page by itself, so the page is told the way a browser tells it
  // when the tab goes to the background: document.hidden and a visibilitychange event.
  test('a hidden page draws no frames, and draws again when shown', async () => {
    const { context, page } = await open();
    const setHidden = (hidden) => page.evaluate((hidden) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    assert.equal(await page.evaluate(() => window.swishmo.foreground), false);
    const drawn = await page.evaluate(() => window.swishmo.framesDrawn);
    await page.waitForTimeout(1500);
    assert.equal(await page.evaluate(() => window.swishmo.framesDrawn), drawn);
    await setHidden(false);
    await waitForFrames(page);
    await context.close();
  });
});

describe('full screen', () => {
  // The icon's symbol turns from "enter" to "leave"; a phone is asked to hold landscape once in.
  test('the page\'s icon and F11 switch full screen, which asks for landscape', async () => {
    const context = await browser.newContext(kDesktop);
    await context.addInitScript(() => {
      window.orientationLocks = [];
      if (screen.orientation) screen.orientation.lock = (o) => { window.orientationLocks.push(o); return Promise.resolve(); };
    });
    const page = await context.newPage();
    await page.goto(server.url);
    await waitForFrames(page);
    const state = () => page.evaluate(() => ({
      full: !!document.fullscreenElement,
      symbol: [...document.querySelectorAll('#fullscreen svg')].filter((s) => getComputedStyle(s).display !== 'none')
        .map((s) => s.getAttribute('class')).join(),
    }));
    assert.deepEqual(await state(), { full: false, symbol: 'enter' });
    await page.click('#fullscreen');
    await page.waitForFunction(() => !!document.fullscreenElement);
    assert.deepEqual(await state(), { full: true, symbol: 'leave' });
    await page.waitForFunction(() => window.orientationLocks.length === 1);
    assert.deepEqual(await page.evaluate(() => window.orientationLocks), ['landscape']);
    await page.keyboard.press('F11');
    await page.waitForFunction(() => !document.fullscreenElement);
    assert.deepEqual(await state(), { full: false, symbol: 'enter' });
    await context.close();
  });
});

describe('the store', () => {
  test('a chosen background is still there after a reload and in a new tab', async () => {
    const { context, page } = await open();
    const before = await regionDigest(page, ...kWall);
    await click(page, 50, 25);
    await waitForFrames(page);
    await page.screenshot({ path: shotPath('settings.png') });
    await click(page, 595, 215);  // the second background's mark
    await waitForFrames(page);
    await click(page, 90, 450);
    await waitForFrames(page);
    const chosen = await regionDigest(page, ...kWall);
    assert.notEqual(chosen, before, 'another background shows');
    await page.waitForFunction(() => !window.swishmo.storage.pending);
    await page.reload();
    await waitForFrames(page);
    assert.equal(await regionDigest(page, ...kWall), chosen);
    assert.deepEqual(storeRows(await readStore(page)).find(([type]) => type === 2), [2, 1]);
    // The tab closed and the site opened again in a new one.
    await page.close();
    const again = await context.newPage();
    await again.goto(server.url);
    await waitForFrames(again);
    assert.equal(await regionDigest(again, ...kWall), chosen);
    await context.close();
  });

  test('the best score of a round played to its end survives a reload, as the desktop scores it', async () => {
    const context = await browser.newContext(kDesktop);
    const page = await context.newPage();
    await page.clock.install();
    await page.goto(server.url + `?seed=${kSeedForBasketSpot}`);
    await page.waitForFunction(() => window.swishmo && window.swishmo.framesDrawn > 0);
    // A moment ahead; on a busy machine it may have passed when the call arrives: then the next one.
    for (let paused = false; !paused;) {
      paused = await page.clock.pauseAt(await page.evaluate(() => Date.now() + 50)).then(() => true, (e) => {
        if (!/to the past/.test(String(e))) throw e;
        return false;
      });
    }
    const t0 = await page.evaluate(() => window.swishmo.startTicks);
    const now = () => page.evaluate(() => performance.now());
    const at = async (ms) => { const left = t0 + ms - await now(); if (left > 0) await page.clock.runFor(left); };
    // The replay recording's round (tests/app/replay/round.script), at its exact times.
    const script = readFileSync(path.join(root, 'tests/app/replay/round.script'), 'utf8')
      .split('\n').map((l) => l.replace(/#.*/, '').trim().split(/\s+/)).filter((w) => w.length >= 2);
    for (const [ms, what, x, y] of script) {
      await at(Number(ms));
      if (Number(ms) === 500) {
        assert.ok(await orangeAround(page, ...kSeededSpot) > 100, `the ball waits at ${kSeededSpot} (seed ${kSeedForBasketSpot})`);
      }
      if (what === 'press') { const [px, py] = await pagePoint(page, +x, +y); await page.mouse.move(px, py); await page.mouse.down(); }
      if (what === 'move') { const [px, py] = await pagePoint(page, +x, +y); await page.mouse.move(px, py); }
      if (what === 'release') { const [px, py] = await pagePoint(page, +x, +y); await page.mouse.move(px, py); await page.mouse.up(); }
    }
    await page.screenshot({ path: shotPath('results.png') });
    const expected = Number(/^score (\d+)$/m.exec(readFileSync(path.join(root, 'tests/app/replay/round.expected'), 'utf8'))[1]);
    await page.waitForFunction(() => !window.swishmo.storage.pending && window.swishmo.storage.writes > 0);
    await page.reload();
    await page.waitForFunction(() => window.swishmo && window.swishmo.started);
    const best = storeRows(await readStore(page)).find(([type]) => type === 1);
    assert.deepEqual(best, [1, expected]);
    await context.close();
  });

  // Two ways a browser refuses: no IndexedDB at all, and (private windows) an open request whose
  // error event fires after the call has returned.
  const refusals = {
    'no IndexedDB': () => { Object.defineProperty(window, 'indexedDB', { get() { return undefined; } }); },
    'an open request that fails': () => {
      IDBFactory.prototype.open = function () {
        const request = new EventTarget();
        Object.defineProperties(request, {
          error: { value: new DOMException('A mutation operation was attempted on a database that did not allow mutations.', 'InvalidStateError') },
          result: { get() { throw new DOMException('The request has not finished.', 'InvalidStateError'); } },
          readyState: { value: 'done' },
        });
        setTimeout(() => {
          const event = new Event('error', { cancelable: true });
          if (typeof request.onerror === 'function') request.onerror.call(request, event);
          request.dispatchEvent(event);
        }, 20);
        return request;
      };
    },
  };
  for (const [how, refuse] of Object.entries(refusals)) {
    test(`storage the browser refuses (${how}): the game plays, keeps nothing and says so once`, async () => {
      const context = await browser.newContext(kDesktop);
      await context.addInitScript(refuse);
      // Every time the notice is given, counted from the page's first moment.
      await context.addInitScript(() => {
        window.noticesGiven = [];
        document.addEventListener('DOMContentLoaded', () => {
          const notice = document.getElementById('notice');
          new MutationObserver((records) => {
            for (const r of records) if (r.type === 'characterData' || r.addedNodes.length) window.noticesGiven.push(notice.textContent);
          }).observe(notice, { childList: true, characterData: true, subtree: true });
        });
      });
      const page = await context.newPage();
      const errors = watchErrors(page);
      await page.goto(server.url + `?seed=${kSeedForBasketSpot}`);
      await waitForFrames(page);
      assert.equal(await page.evaluate(() => window.swishmo.storage.refused), true);
      // A throw, then a background chosen: the round plays and the game asks to keep a setting.
      await freshRound(page);
      await mouseDrag(page, kSeededSpot, kBasketThrowEnd);
      assert.ok(await changesWithin(page, kClock, 2000), 'the clock runs after the throw');
      const wall = await regionDigest(page, ...kWall);
      await click(page, 50, 25);
      await waitForFrames(page);
      await click(page, 595, 215);
      await waitForFrames(page);
      await click(page, 90, 450);
      await waitForFrames(page, 10);
      assert.notEqual(await regionDigest(page, ...kWall), wall, 'the chosen background shows');
      const given = await page.evaluate(() => window.noticesGiven);
      assert.equal(given.length, 1, JSON.stringify(given));
      assert.match(given[0], /does not let the game keep anything/);
      assert.deepEqual(await page.evaluate(() => window.swishmo.storage), { refused: true, writes: 0, pending: false });
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  // The game refuses a file it cannot read and leaves it as it is, also when it keeps a setting later.
  test('a damaged stored file is refused and kept', async () => {
    const { context, page } = await open();
    const garbage = Array.from({ length: 4096 }, (_, i) => (i * 37 + 11) & 255);
    await page.evaluate((bytes) => new Promise((done) => {
      Module.FS.writeFile('/persistent/Swishmo.Db', new Uint8Array(bytes));
      Module.FS.syncfs(false, done);
    }), garbage);
    await page.reload();
    await waitForFrames(page);
    await click(page, 50, 25);
    await waitForFrames(page);
    await click(page, 595, 215);
    await waitForFrames(page);
    await click(page, 90, 450);
    await waitForFrames(page);
    await page.waitForFunction(() => !window.swishmo.storage.pending);
    await page.reload();
    await waitForFrames(page);
    assert.deepEqual(await readStore(page), garbage);
    await waitForFrames(page, 5);
    await context.close();
  });
});

describe('offline', () => {
  test('with the server stopped, a reload still plays from the service worker', async () => {
    const { context, page } = await open();
    await page.waitForFunction(async () => {
      await navigator.serviceWorker.ready;
      return !!navigator.serviceWorker.controller;
    });
    await page.waitForFunction(async () => {
      const names = await caches.keys();
      if (!names.length) return false;
      const cache = await caches.open(names[0]);
      return !!(await cache.match('index.html'));
    });
    await server.stop();
    try {
      await page.reload();
      await waitForFrames(page, 5);
    } finally {
      server = await serve();
    }
    await context.close();
  });
});
