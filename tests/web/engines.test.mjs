// The page in every engine (chromium, firefox-esr, WebKitGTK), as a new player meets it on a desktop
// and on a phone: a clean load that fills the screen, throws by mouse and finger, sound after the
// first release, the prompt to turn an upright phone, a background kept over a reload, offline play.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { devices, forEachEngine } from './engines.mjs';
import {
  basketThrow, changesWithin, click, freshRound, mouseDrag, pagePoint, regionDigest, shotPath, waitForFrames,
} from './harness.mjs';

// Regions of the field: the round clock, and a stretch of wall that no ball spot or text covers.
const kClock = [520, 10, 120, 60];
const kWall = [300, 95, 180, 20];
const kFingerWords = /finger/;
const kKeyWords = /Up\/Down/;

async function touchDrag(page, from, to) {
  await page.touchDrag(await pagePoint(page, ...from), await pagePoint(page, ...to));
}

// The boxes of the field, the full-screen icon (null when hidden), the turn prompt and the viewport.
function boxes(page) {
  return page.evaluate(() => {
    const rect = (el) => {
      if (!el || el.hidden || getComputedStyle(el).display === 'none') return null;
      const r = el.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    };
    const canvas = document.getElementById('screen');
    return {
      field: rect(canvas), icon: rect(document.getElementById('fullscreen')), turn: rect(document.getElementById('turn')),
      corner: rect(document.getElementById('corner')),
      view: { width: innerWidth, height: innerHeight }, backing: canvas.width, ratio: devicePixelRatio,
    };
  });
}

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

const howto = (page) => page.evaluate(() => {
  const el = document.getElementById('howto');
  const style = getComputedStyle(el);
  return { text: el.textContent, shown: style.visibility === 'visible' && Number(style.opacity) > 0.5,
    gone: style.visibility === 'hidden' && Number(style.opacity) === 0 };
});

forEachEngine({ describe, before, after, afterEach }, ({ open, engine, server }) => {
  // The field as large as the screen allows, centred, sharp at the pixel ratio; the full-screen icon
  // beside it in the margin, never over it.
  // On a desktop window the field may give way to the controls' band (52 pixels) and be centred beside it.
  const layouts = [['desktop', devices.desktop, 0.93, 26], ['landscape phone', devices.phoneLandscape, 0.97, 1]];
  for (const [name, device, heightShare, offCentre] of layouts) {
    test(`a ${name} loads clean, the field fills ${heightShare * 100}% of the height and the icon sits in the margin`, async () => {
      const page = await open(device);
      await waitForFrames(page);
      const b = await boxes(page);
      assert.ok(Math.abs(b.field.width / b.field.height - 800 / 480) < 0.01, `aspect kept (${b.field.width}x${b.field.height})`);
      assert.ok(b.field.height >= heightShare * b.view.height, `field ${b.field.height} of ${b.view.height}`);
      assert.ok(Math.abs((b.field.left + b.field.right) / 2 - b.view.width / 2) <= offCentre, 'centred');
      assert.ok(Math.abs((b.field.top + b.field.bottom) / 2 - b.view.height / 2) <= offCentre, 'centred');
      assert.equal(b.backing, Math.round(b.field.width * b.ratio), 'backing store at the pixel ratio');
      assert.equal(b.ratio, device.scale);
      assert.ok(b.icon, 'the full-screen icon shows where the API works');
      assert.equal(overlaps(b.icon, b.field), false, JSON.stringify(b));
      assert.equal(overlaps(b.corner, b.field), false, 'the save buttons stay off the field');
      assert.ok(b.icon.left >= 0 && b.icon.top >= 0 && b.icon.right <= b.view.width && b.icon.bottom <= b.view.height);
      assert.equal(b.turn, null, 'no turn prompt held sideways');
      const words = await howto(page);
      assert.ok(words.shown);
      assert.match(words.text, device.touch ? kFingerWords : kKeyWords);
      if (device.touch) await page.screenshot({ path: shotPath(`${engine.name}-phone-844x390@3.png`) });
      assert.deepEqual(await page.errors(), []);
    });
  }

  // An iPhone's Safari has no element full screen: no icon; the save buttons keep the corner.
  test('without the Fullscreen API there is no full-screen control', async () => {
    const noFullscreen = () => {
      Object.defineProperty(Document.prototype, 'fullscreenEnabled', { configurable: true, get: () => false });
    };
    const page = await open(devices.desktop, '', [noFullscreen]);
    await waitForFrames(page);
    const b = await boxes(page);
    assert.equal(b.icon, null);
    assert.equal(overlaps(b.corner, b.field), false, JSON.stringify(b));
    assert.ok(b.field.height >= 0.93 * b.view.height, `field ${b.field.height} of ${b.view.height}`);
    assert.deepEqual(await page.errors(), []);
  });

  // A throw starts the clock and fades the how-to line; the taps on the menu before it do not.
  for (const [kind, device, drag] of [['mouse', devices.desktop, mouseDrag], ['touch', devices.phoneLandscape, touchDrag]]) {
    test(`a ${kind} throw starts the clock, fades the how-to line and sounds once released`, async () => {
      const page = await open(device, `?seed=${basketThrow.seed}`);
      await waitForFrames(page);
      await freshRound(page);
      assert.ok((await howto(page)).shown, 'taps leave the how-to line');
      assert.equal(await changesWithin(page, kClock, 600), false, 'the clock waits for the first throw');
      await drag(page, basketThrow.from, basketThrow.to);
      assert.ok(await changesWithin(page, kClock, 2500), 'the clock runs after the throw');
      await page.waitForFunction(() => getComputedStyle(document.getElementById('howto')).visibility === 'hidden',
        undefined, { timeout: 3000 });
      assert.ok((await howto(page)).gone);
      // WebKitWebDriver has no touch of its own: a touch made in the page grants no activation, so
      // there the sound after a finger's release cannot be shown (a mouse's is).
      if (kind === 'touch' && engine.name === 'webkit') return;
      await page.waitForFunction(() => {
        const audio = window.swishmo.audio;
        return audio.context === 'running' && audio.players.some((p) => p.heard > 0);
      }, undefined, { timeout: 4000 });
      if (kind === 'touch') await page.screenshot({ path: shotPath(`${engine.name}-phone-after-throw.png`) });
      assert.deepEqual(await page.errors(), []);
    });
  }

  // The system took the output away (a call; Safari says "interrupted", a suspend stands in for it
  // here): the next touch of the field brings the sound back.
  test('sound taken away by the system comes back at the next touch', async () => {
    const keepContext = () => {
      const Context = window.AudioContext || window.webkitAudioContext;
      window.AudioContext = class extends Context {
        constructor(...args) { super(...args); window.audioContextUnderTest = this; }
      };
    };
    const page = await open(devices.desktop, '', [keepContext]);
    await waitForFrames(page);
    const context = () => page.evaluate(() => window.swishmo.audio.context);
    await click(page, 400, 300);
    await page.waitForFunction(() => window.swishmo.audio.context === 'running', undefined, { timeout: 4000 });
    await page.evaluate(() => window.audioContextUnderTest.suspend());
    assert.equal(await context(), 'suspended');
    await page.waitForTimeout(300);
    assert.equal(await context(), 'suspended', 'nothing resumes it by itself');
    await click(page, 400, 300);
    await page.waitForFunction(() => window.swishmo.audio.context === 'running', undefined, { timeout: 4000 });
    assert.deepEqual(await page.errors(), []);
  });

  // Upright, the field is dimmed under the prompt and the game waits as when hidden; turned, it goes on.
  test('an upright phone shows the turn prompt and waits; turned sideways it plays on', async () => {
    const page = await open(devices.phonePortrait);
    await page.waitForFunction(() => window.swishmo && window.swishmo.started);
    const b = await boxes(page);
    assert.ok(b.turn && b.turn.width === b.view.width && b.turn.height === b.view.height, 'the prompt covers the screen');
    assert.ok(overlaps(b.turn, b.field));
    assert.equal(await page.evaluate(() => window.swishmo.foreground), false);
    await page.screenshot({ path: shotPath(`${engine.name}-phone-390x844@3.png`) });
    const drawn = await page.evaluate(() => window.swishmo.framesDrawn);
    await page.waitForTimeout(1000);
    assert.ok(await page.evaluate(() => window.swishmo.framesDrawn) <= drawn + 1, 'no frames while upright');
    await page.resize(844, 390);
    await page.waitForFunction(() => window.swishmo.foreground);
    await waitForFrames(page, 3);
    const turned = await boxes(page);
    assert.equal(turned.turn, null);
    assert.ok(turned.field.height >= 0.97 * turned.view.height);
    assert.deepEqual(await page.errors(), []);
  });

  test('a chosen background is still there after a reload', async () => {
    const page = await open(devices.desktop);
    await waitForFrames(page);
    const before = await regionDigest(page, ...kWall);
    await click(page, 50, 25);
    await waitForFrames(page);
    await click(page, 595, 215);  // the second background's mark
    await waitForFrames(page);
    await click(page, 90, 450);
    await waitForFrames(page);
    const chosen = await regionDigest(page, ...kWall);
    assert.notEqual(chosen, before, 'another background shows');
    await page.waitForFunction(() => !window.swishmo.storage.pending && window.swishmo.storage.writes > 0);
    await page.reload();
    await waitForFrames(page);
    assert.equal(await regionDigest(page, ...kWall), chosen);
  });

  test('with the server stopped, a reload still plays from the service worker', async () => {
    const page = await open(devices.desktop);
    await waitForFrames(page);
    await page.waitForFunction(async () => !!(await navigator.serviceWorker.ready) && !!navigator.serviceWorker.controller,
      undefined, { timeout: 20000 });
    await page.waitForFunction(async () => {
      const names = await caches.keys();
      return names.length > 0 && !!(await (await caches.open(names[0])).match('index.html'));
    }, undefined, { timeout: 20000 });
    await server.stop();
    try {
      await page.reload();
      await waitForFrames(page, 5);
    } finally {
      await server.start();
    }
    assert.deepEqual(await page.errors(), []);
  });

  // One-pixel stripes shrunk to a quarter are an even grey (each device pixel the average of four
  // source columns), not stripes picked out of them; grown, bilinear steps, the same in every engine.
  test('scaled pictures come out the same in every engine', async () => {
    const page = await open(devices.desktop);
    await waitForFrames(page);
    const rows = await page.evaluate(() => {
      const stripes = document.createElement('canvas');
      stripes.width = 240;
      stripes.height = 16;
      const c = stripes.getContext('2d');
      for (let x = 0; x < 240; x++) { c.fillStyle = x % 2 ? '#fff' : '#000'; c.fillRect(x, 0, 1, 16); }
      Module.preloadedImages['/Res/stripes-under-test.png'] = stripes;
      const s = Module.hostSurfaces;
      const src = s.adoptDecoded('/Res/stripes-under-test.png', 240, 16, false);
      const read = (width) => {
        const dst = s.create(width, 8, 1, true);
        s.drawBitmap(dst, src, 0, 0, width, 8);
        const row = [];
        for (let x = 8; x < 20; x++) row.push(s.readPixel(dst, x, 4) & 0xFF);
        s.unref(dst);
        return row;
      };
      const out = { quarter: read(60), larger: read(600) };
      s.unref(src);
      return out;
    });
    for (const v of rows.quarter) assert.ok(Math.abs(v - 128) <= 2, `quarter: ${rows.quarter}`);
    const bilinear = [223, 191, 79, 15, 127, 223, 191, 79, 15, 127, 223, 191];
    rows.larger.forEach((v, i) => assert.ok(Math.abs(v - bilinear[i]) <= 2, `larger: ${rows.larger}`));
  });
});
