// The page on a phone without rough edges, in every engine (chromium, firefox-esr, WebKitGTK): sharp
// after the phone was turned upright and back, a sound control that mutes, steps the volume and keeps
// its mute over a reload, a how-to line that covers no control of any screen, the page's controls and
// texts large enough at every size without covering the field, the field in place at the first
// paint, the address's on/off flags read alike, and no accessibility violation that axe-core finds.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { devices, forEachEngine } from './engines.mjs';
import { basketThrow, canvasDigest, click, freshRound, pagePoint, shotPath, waitForFrames } from './harness.mjs';

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// The round clock, which runs on: left out where two pages are compared.
const kClock = [500, 0, 150, 64];

// The controls of the game's screens, as form rectangles [left, top, width, height].
const kControls = {
  play: { settings: [32, 6, 44, 44], ball: [basketThrow.from[0] - 16, basketThrow.from[1] - 16, 32, 32] },
  settings: {
    mark1: [188, 204, 32, 32], mark2: [580, 204, 32, 32], mark3: [248, 440, 32, 32], mark4: [580, 440, 32, 32],
    back: [30, 428, 120, 48],
  },
  results: { playAgain: [438, 310, 220, 64] },
};

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// A form rectangle as a page box.
async function formBox(page, [x, y, w, h]) {
  const [left, top] = await pagePoint(page, x - 0.5, y - 0.5);
  const [right, bottom] = await pagePoint(page, x + w - 0.5, y + h - 0.5);
  return { left, top, right, bottom };
}

// The page boxes of the how-to line, the field, the shown corner controls and the viewport; every
// shown text's font size.
function pageBoxes(page) {
  return page.evaluate(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    };
    const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility === 'visible';
    const howto = document.getElementById('howto');
    const texts = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const el = n.parentElement;
      if (n.textContent.trim() && el.tagName !== 'SCRIPT' && shown(el)) {
        texts.push({ text: n.textContent.trim().slice(0, 20), size: parseFloat(getComputedStyle(el).fontSize) });
      }
    }
    return {
      howto: box(howto), howtoShown: shown(howto),
      field: box(document.getElementById('screen')),
      controls: Array.from(document.querySelectorAll('#corner button')).filter(shown).map((b) => ({ id: b.id, ...box(b) })),
      view: { width: innerWidth, height: innerHeight },
      texts,
    };
  });
}

async function touchThrow(page) {
  await page.touchDrag(await pagePoint(page, ...basketThrow.from), await pagePoint(page, ...basketThrow.to));
}

// Throws a basket in a fresh round, waits until the ball and its pop-up are gone, and gives the field's digest (clock left out).
async function afterThrow(page, turn) {
  await waitForFrames(page);
  await freshRound(page);
  await touchThrow(page);
  // The ball flies and its pop-up fades frame by frame: counted in frames (about five seconds), a
  // loaded machine that draws fewer frames a second still waits for them all.
  await waitForFrames(page, 150, 60000);
  if (turn) await turn();
  await waitForFrames(page, 5);
  return canvasDigest(page, [kClock]);
}

// axe-core's violations on the page as it stands, as "rule: targets" lines.
async function axeViolations(page) {
  const found = await page.evaluate(async (source) => {
    if (!window.axe) (0, eval)(source);
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  }, axeSource);
  return found;
}

// The sound as the page's hooks see it: the mute, the players' volumes and the control's state.
function sound(page) {
  return page.evaluate(() => {
    const audio = window.swishmo.audio;
    const button = document.getElementById('sound');
    return { muted: audio.muted, masterGain: audio.masterGain, volumes: audio.players.map((p) => p.volume),
      pressed: button.getAttribute('aria-pressed'), level: button.dataset.level };
  });
}

async function tapControl(page, id) {
  const [x, y] = await page.evaluate((id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  }, id);
  await page.mouse.click(x, y);
}

// Before the page's own scripts: the field's box at the first animation frame (before the first
// paint), and the console's warnings counted.
function watchFirstPaint() {
  window.__warnings = [];
  const warn = console.warn.bind(console);
  console.warn = (...args) => { window.__warnings.push(args.map(String).join(' ')); warn(...args); };
  requestAnimationFrame(() => {
    const r = document.getElementById('field').getBoundingClientRect();
    window.__firstPaintField = [r.left, r.top, r.width, r.height];
  });
}

forEachEngine({ describe, before, after, afterEach }, ({ open, engine }) => {
  // Turned upright no frame is drawn and the canvas changes size twice: the next frame must repaint
  // everything, not build on the resampled picture.
  test('turned upright and back after a throw, the field is the one a page never turned shows', async () => {
    const turned = await open(devices.phoneLandscape, `?seed=${basketThrow.seed}`);
    const sharp = await afterThrow(turned, async () => {
      await turned.resize(devices.phonePortrait.width, devices.phonePortrait.height);
      await turned.waitForFunction(() => !window.swishmo.foreground);
      await turned.waitForTimeout(500);
      await turned.resize(devices.phoneLandscape.width, devices.phoneLandscape.height);
      await turned.waitForFunction(() => window.swishmo.foreground);
    });
    await turned.screenshot({ path: shotPath(`${engine.name}-phone-after-turn.png`) });
    await turned.close();
    const fresh = await open(devices.phoneLandscape, `?seed=${basketThrow.seed}&fullredraw=1`);
    const expected = await afterThrow(fresh);
    assert.deepEqual(sharp, expected);
    assert.deepEqual(await fresh.errors(), []);
  });

  test('the sound control mutes and steps the volume, the keys still work, and the mute outlives a reload', async () => {
    const page = await open(devices.phoneLandscape);
    await waitForFrames(page);
    const start = await sound(page);
    assert.equal(start.muted, false);
    assert.equal(start.pressed, 'false');
    assert.ok(start.volumes.length > 0 && start.volumes.every((v) => v === start.volumes[0]), JSON.stringify(start));

    // The program's own steps: 5 down while above 4, 5 up while at 90 or below.
    const stepDown = (v) => (v > 4 ? v - 5 : v), stepUp = (v) => (v <= 90 ? v + 5 : v);
    let expected = start.volumes;
    for (let i = 0; i < 3; i++) {
      await tapControl(page, 'volume-down');
      expected = expected.map(stepDown);
      assert.deepEqual((await sound(page)).volumes, expected, 'a step down, as the Down key makes');
    }
    await page.keyboard.press('ArrowUp');
    expected = expected.map(stepUp);
    await page.waitForFunction((v) => window.swishmo.audio.players.every((p) => p.volume === v), expected[0]);
    await tapControl(page, 'volume-up');
    expected = expected.map(stepUp);
    assert.deepEqual((await sound(page)).volumes, expected, 'a step up, as the Up key makes');
    assert.notDeepEqual(expected, start.volumes.map(stepDown).map(stepDown).map(stepDown));

    await tapControl(page, 'sound');
    const muted = await sound(page);
    assert.equal(muted.muted, true);
    assert.equal(muted.masterGain, 0);
    assert.equal(muted.pressed, 'true', 'the icon shows the mute');
    assert.deepEqual(muted.volumes, expected, 'the players keep their volume');

    await page.reload();
    await waitForFrames(page);
    const reloaded = await sound(page);
    assert.equal(reloaded.muted, true, 'kept over the reload');
    assert.equal(reloaded.pressed, 'true');
    await tapControl(page, 'sound');
    assert.equal((await sound(page)).muted, false, 'one tap unmutes');
    // The M key toggles the same mute, and the icon follows it.
    await page.keyboard.press('m');
    await page.waitForFunction(() => window.swishmo.audio.muted);
    assert.equal((await sound(page)).pressed, 'true');
    assert.deepEqual(await page.errors(), []);
  });

  test('the how-to line meets no control of any screen', async () => {
    const page = await open(devices.phoneLandscape, `?seed=${basketThrow.seed}`);
    await waitForFrames(page);
    const check = async (screen, controls) => {
      const b = await pageBoxes(page);
      assert.ok(b.howtoShown, `${screen}: the how-to line shows`);
      for (const control of b.controls) assert.equal(overlaps(b.howto, control), false, `${screen}: ${control.id}`);
      for (const [name, rect] of Object.entries(controls)) {
        const box = await formBox(page, rect);
        assert.equal(overlaps(b.howto, box), false, `${screen}: ${name} ${JSON.stringify({ howto: b.howto, box })}`);
      }
    };
    // The results come only after a throw, once the line is gone; its box is the same on every screen.
    await check('play', { ...kControls.play, ...kControls.results });
    await click(page, 50, 25);
    await waitForFrames(page);
    await check('settings', kControls.settings);
    await page.screenshot({ path: shotPath(`${engine.name}-phone-settings-844x390@3.png`) });
    await page.resize(devices.phonePortrait.width, devices.phonePortrait.height);
    await page.waitForFunction(() => !window.swishmo.foreground);
    assert.equal((await pageBoxes(page)).howtoShown, false, 'the turn prompt shows alone');
    assert.deepEqual(await page.errors(), []);
  });

  // From an upright phone to a desktop: controls of 44x44 or more in the margin, texts of 12 CSS
  // pixels or more, the field inside the view with its aspect kept.
  test('at every size the controls and texts are large enough and stay off the field', async () => {
    const page = await open(devices.phoneLandscape);
    await page.waitForFunction(() => window.swishmo && window.swishmo.started);
    const sizes = [[844, 390], [667, 375], [568, 320], [390, 844], [768, 1024], [800, 480], [1000, 600],
      [1280, 800], [1920, 1080]];
    for (const [width, height] of sizes) {
      await page.resize(width, height);
      await page.waitForFunction(([w, h]) => innerWidth === w && innerHeight === h || innerWidth > w, [width, height]);
      await page.waitForTimeout(100);
      const b = await pageBoxes(page);
      const at = `${b.view.width}x${b.view.height}`;
      assert.ok(Math.abs(b.field.width / b.field.height - 800 / 480) < 0.01, `${at}: aspect ${b.field.width}x${b.field.height}`);
      assert.ok(b.field.left >= 0 && b.field.top >= 0 && b.field.right <= b.view.width && b.field.bottom <= b.view.height,
        `${at}: the field in view ${JSON.stringify(b.field)}`);
      assert.ok(b.controls.length >= 5, `${at}: ${b.controls.map((c) => c.id)}`);
      for (const c of b.controls) {
        assert.ok(c.width >= 44 && c.height >= 44, `${at}: ${c.id} is ${c.width}x${c.height}`);
        assert.equal(overlaps(c, b.field), false, `${at}: ${c.id} covers the field`);
        assert.ok(c.left >= 0 && c.top >= 0 && c.right <= b.view.width && c.bottom <= b.view.height, `${at}: ${c.id} in view`);
      }
      for (const t of b.texts) assert.ok(t.size >= 12, `${at}: "${t.text}" at ${t.size}px`);
      if (b.howtoShown) {
        assert.ok(b.howto.left >= b.field.left && b.howto.right <= b.field.right && b.howto.top >= b.field.top &&
          b.howto.bottom <= b.field.bottom, `${at}: the how-to line inside the field`);
      }
    }
    assert.deepEqual(await page.errors(), []);
  });

  for (const device of [devices.phoneLandscape, devices.phonePortrait, devices.desktop]) {
    test(`at ${device.width}x${device.height} the field is in place at the first paint`, async () => {
      const page = await open(device, '', [watchFirstPaint]);
      // Loaded again in a window already of the device's size (WebKitGTK's is sized after a load).
      await page.reload();
      await page.waitForFunction(() => window.swishmo && window.swishmo.started);
      const [first, last] = await page.evaluate(() => {
        const r = document.getElementById('field').getBoundingClientRect();
        return [window.__firstPaintField, [r.left, r.top, r.width, r.height]];
      });
      assert.deepEqual(first, last);
      assert.ok(last[2] > 0 && last[3] > 0);
    });
  }

  test('the address\'s on/off flags read 1, true, yes and 0, false, no alike; anything else warns once', async () => {
    const cases = [
      ['?silent=yes&fullredraw=TRUE', '1', '1', 0],
      ['?silent=No&fullredraw=0', '0', '0', 0],
      ['?silent=maybe&fullredraw=2', '0', '0', 2],
    ];
    for (const [query, silent, fullRedraw, warnings] of cases) {
      const page = await open(devices.desktop, query, [watchFirstPaint]);
      await page.waitForFunction(() => window.swishmo && window.swishmo.started);
      const seen = await page.evaluate(() => {
        Module.pageFlag('silent');  // asked again: no second warning
        return { silent: Module.ENV.SWISHMO_SILENT_MODE, fullRedraw: Module.ENV.SWISHMO_FULL_REDRAW,
          warnings: window.__warnings.filter((w) => /neither 1, true, yes nor 0, false, no/.test(w)).length };
      });
      assert.deepEqual(seen, { silent, fullRedraw, warnings }, query);
      await page.close();  // one browser at a time (WebKitWebDriver allows few sessions)
    }
  });

  const audits = [
    ['844x390', devices.phoneLandscape, false],
    ['390x844', devices.phonePortrait, false],
    ['1280x800', devices.desktop, false],
    ['the settings screen at 844x390', devices.phoneLandscape, true],
  ];
  for (const [name, device, settings] of audits) {
    test(`axe-core finds no violation at ${name}`, async () => {
      const page = await open(device);
      await page.waitForFunction(() => window.swishmo && window.swishmo.started);
      if (device.width > device.height) await waitForFrames(page);
      if (settings) {
        await click(page, 50, 25);
        await waitForFrames(page);
      }
      assert.deepEqual(await axeViolations(page), []);
    });
  }
});
