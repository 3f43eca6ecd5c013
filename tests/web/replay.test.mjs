// Recordings across the desktop and the browser: the same seed draws the same spots; a desktop
// recording verifies in the page (?replay=...&verify=1) to the desktop's final state; a round played
// in chromium with touch drags, saved from the page, replays on the desktop headless to the state the
// page ended in; a dropped file plays; bad replay addresses and files get a plain message.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  cdpTouchDrag, click, launch, orangeAround, pagePoint, root, serve, site, waitForFrames, watchErrors,
} from './harness.mjs';

const kDesktop = { viewport: { width: 1280, height: 800 } };
const kPhone = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };
const launcher = path.join(root, 'build/swishmo');
const roundScript = path.join(root, 'tests/app/replay/round.script');
// Recordings the page fetches are served from the site itself, in a folder of their own.
const served = path.join(site, 'test-replays');

let server;
let browser;
let work;

before(async () => {
  work = mkdtempSync(path.join(os.tmpdir(), 'swishmo-replay-web-'));
  mkdirSync(served, { recursive: true });
  server = await serve();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  rmSync(served, { recursive: true, force: true });
  rmSync(work, { recursive: true, force: true });
});

// The desktop launcher headless with its own data folder; returns its final state and recording.
function desktop(args, name) {
  const home = path.join(work, name);
  const state = path.join(work, name + '.state');
  execFileSync(launcher, ['--home', home, ...args], {
    cwd: work,  // a script's screenshots land there
    env: { ...process.env, SDL_AUDIODRIVER: 'dummy', SWISHMO_SILENT_MODE: '0', SWISHMO_DUMP_STATE: state },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let recording = '';
  try { recording = readFileSync(path.join(home, 'last-round.replay'), 'utf8'); } catch (e) { /* none kept */ }
  return { state: readFileSync(state, 'utf8'), recording };
}

function serveFile(name, text) {
  writeFileSync(path.join(served, name), text);
  return 'test-replays/' + name;
}

// Opens the page with query; resolves when #replay-result says how it went.
async function verifyInPage(query) {
  const context = await browser.newContext(kDesktop);
  const page = await context.newPage();
  await page.goto(server.url + query);
  await page.waitForFunction(() => document.getElementById('replay-result').dataset.outcome, null, { timeout: 60000 });
  const outcome = await page.evaluate(() => {
    const r = document.getElementById('replay-result');
    return { outcome: r.dataset.outcome, text: r.textContent, ms: Number(r.dataset.ms || 0),
      status: document.getElementById('status').textContent };
  });
  await context.close();
  return outcome;
}

// A fresh round (settings, back) and throws from wherever the ball waits: each throw draws a spot.
const kSpotsScript = [
  '200 press 50 25', '250 release 50 25', '300 press 90 450', '350 release 90 450',
  '500 press 400 300', '534 move 150 150', '568 release 150 150',
  '900 press 400 300', '934 move 120 110', '968 release 120 110',
  '1300 press 400 300', '1334 move 140 160', '1368 release 140 160',
  '1700 quit',
].join('\n') + '\n';

describe('one game on every backend', () => {
  test('seed 7 draws the desktop\'s spots: the live page\'s fresh round and a verified run of throws', async () => {
    const fresh = desktop(['--seed', '7', '--script', serveFileAndPath('fresh.script', '200 press 50 25\n250 release 50 25\n300 press 90 450\n350 release 90 450\n400 quit\n')], 'fresh');
    const [, x, y] = /^waiting_ball (\S+) (\S+)/m.exec(fresh.state).map(Number);
    const context = await browser.newContext(kDesktop);
    const page = await context.newPage();
    const errors = watchErrors(page);
    await page.goto(server.url + '?seed=7');
    await waitForFrames(page);
    await click(page, 50, 25);
    await waitForFrames(page);
    await click(page, 90, 450);
    await waitForFrames(page);
    assert.ok(await orangeAround(page, x, y) > 100, `the ball waits at the desktop's (${x}, ${y})`);
    assert.deepEqual(errors, []);
    await context.close();

    const throws = desktop(['--seed', '7', '--script', serveFileAndPath('spots.script', kSpotsScript)], 'spots');
    const inPage = await verifyInPage('?seed=7&replay=test-replays/spots.script&verify=1');
    assert.equal(inPage.outcome, 'verified', inPage.status);
    assert.equal(inPage.text, throws.state);
  });

  test('a desktop recording of a whole round verifies in the page to the desktop\'s final state', async (t) => {
    const round = desktop(['--seed', '7', '--script', roundScript], 'round');
    assert.match(round.recording, /^replay-format 1\n0 start\n/);
    const address = serveFile('round.replay', round.recording);
    const inPage = await verifyInPage(`?replay=${address}&verify=1`);
    assert.equal(inPage.outcome, 'verified', inPage.status);
    assert.equal(inPage.text, round.state);
    t.diagnostic(`a ${round.recording.length}-byte recording of a 101-second round verified in the page in ${inPage.ms} ms`);
  });

  test('a round played with touch drags, saved from the page, replays on the desktop to the page\'s state', async () => {
    const context = await browser.newContext({ ...kPhone, acceptDownloads: true });
    const page = await context.newPage();
    const errors = watchErrors(page);
    await page.goto(server.url + '?seed=7');
    await waitForFrames(page);
    for (const [from, to] of [[[400, 300], [150, 150]], [[500, 250], [120, 100]], [[450, 350], [160, 140]]]) {
      await cdpTouchDrag(page, from, to, { steps: 6, pauseMs: 25 });
      await waitForFrames(page, 10);
    }
    await waitForFrames(page, 20);
    // Ended as a closed window ends it: the final state and the closed recording are written.
    await page.evaluate(() => window.swishmo.end());
    await page.waitForFunction(() => window.swishmo.ended);
    const pageState = await page.evaluate(() => FS.readFile('/tmp/replay-state.txt', { encoding: 'utf8' }));
    assert.match(pageState, /^shots 3$/m);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-last')]);
    assert.equal(download.suggestedFilename(), 'last-round.replay');
    const saved = path.join(work, 'from-page.replay');
    await download.saveAs(saved);
    const recording = readFileSync(saved, 'utf8');
    assert.match(recording, / press /);
    assert.match(recording, / move /);
    const replayed = desktop(['--headless', '--replay', saved], 'from-page');
    assert.equal(replayed.state, pageState);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a replay file dropped onto the page plays on it', async () => {
    const short = desktop(['--seed', '7', '--script', serveFileAndPath('short.script', kSpotsScript)], 'short');
    const context = await browser.newContext(kDesktop);
    const page = await context.newPage();
    await page.goto(server.url);
    await waitForFrames(page);
    await Promise.all([
      page.waitForURL(/[?&]dropped=1/),
      page.evaluate((text) => {
        const data = new DataTransfer();
        data.items.add(new File([text], 'short.replay', { type: 'text/plain' }));
        window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
      }, short.recording),
    ]);
    // The recording's 1.7 seconds at real speed, then the program ends as it did.
    await page.waitForFunction(() => window.swishmo && window.swishmo.ended, null, { timeout: 20000 });
    const frames = await page.evaluate(() => window.swishmo.framesDrawn);
    const recordedFrames = (short.recording.match(/ draw\n/g) || []).length;
    assert.equal(frames, recordedFrames);
    assert.equal(await page.evaluate(() => document.getElementById('replay-result').dataset.outcome), undefined);
    await context.close();
  });

  test('bad replay addresses and files get a plain message naming what is wrong', async () => {
    const round = desktop(['--seed', '7', '--script', roundScript], 'bad-source');
    const lines = round.recording.split('\n');
    serveFile('cut.replay', lines.slice(0, 300).join('\n') + '\n');
    serveFile('newer.replay', ['replay-format 9', ...lines.slice(1)].join('\n'));
    lines[5] = '5 fly';
    serveFile('damaged.replay', lines.join('\n'));
    const cases = [
      ['../index.html', 'relative path on this site'],
      ['//example.com/x.replay', 'relative path on this site'],
      ['http://example.com/x.replay', 'relative path on this site'],
      ['/etc/passwd', 'relative path on this site'],
      ['test-replays/missing.replay', 'the site answered 404'],
      ['test-replays/cut.replay', 'line 300: the recording stops here'],
      ['test-replays/newer.replay', 'line 1: this recording is in replay format version 9'],
      ['test-replays/damaged.replay', 'line 6: unknown action \'fly\''],
    ];
    for (const [address, part] of cases) {
      const got = await verifyInPage(`?replay=${encodeURIComponent(address)}&verify=1`);
      assert.equal(got.outcome, 'refused', address);
      assert.ok(got.status.includes(part), `${address}: ${got.status}`);
    }
  });
});

// Writes a script into the work folder and returns its path (the desktop reads it from there).
function serveFileAndPath(name, text) {
  const file = path.join(work, name);
  writeFileSync(file, text);
  serveFile(name, text);
  return file;
}
