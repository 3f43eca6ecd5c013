// A committed save in the browser outlives the page: closed or killed in the very task that commits
// it, the page is cut off from storage first (nothing it would start later reaches IndexedDB or
// localStorage), then closed or its browser killed, and the save must be there on the next load.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import {
  chromiumPath, click, launch, pagePoint, regionDigest, root, serve, waitForFrames, watchErrors,
} from './harness.mjs';

const kDesktop = { viewport: { width: 1280, height: 800 } };
// The seed that puts the first ball on the replay recording's basket spot, as on the desktop.
const kSeedForBasketSpot = 7;
// A stretch of wall that no ball spot or text covers: it shows which background is chosen.
const kWall = [300, 95, 180, 20];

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

// The (type, value) rows of the page's stored database, read with the sqlite3 tool.
async function storedRows(page) {
  const bytes = await page.evaluate(() => Array.from(Module.FS.readFile('/persistent/Swishmo.Db')));
  const dir = mkdtempSync(path.join(os.tmpdir(), 'swishmo-save-'));
  try {
    const file = path.join(dir, 'Swishmo.Db');
    writeFileSync(file, Buffer.from(bytes));
    const out = execFileSync('sqlite3', [file, 'SELECT type, value FROM Score ORDER BY keyId'], { encoding: 'utf8' });
    return out.trim().split('\n').filter(Boolean).map((line) => line.split('|').map(Number));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// From the next committed change on, the page reaches storage only with what it queues in that
// change's own task: afterwards every new IndexedDB transaction and localStorage write fails, as if
// the tab had gone. window.cutOff says when it happened.
function cutOffAfterNextCommit(page) {
  return page.evaluate(() => {
    const home = Module.hostHome;
    const writeBack = home.writeBack;
    home.writeBack = function () {
      writeBack.call(this);
      const gone = () => { throw new DOMException('The page is gone.', 'InvalidStateError'); };
      IDBDatabase.prototype.transaction = gone;
      IDBFactory.prototype.open = gone;
      Storage.prototype.setItem = gone;
      Storage.prototype.removeItem = gone;
      window.cutOff = true;
    };
  });
}

// Settings, a background's mark, back: the back button commits the choice.
const kSecondMark = [595, 215];
const kFourthMark = [595, 451];
async function chooseBackground(page, mark, beforeCommit = async () => {}) {
  await click(page, 50, 25);
  await waitForFrames(page);
  await click(page, ...mark);
  await waitForFrames(page);
  await beforeCommit();
  await click(page, 90, 450);
}
const chooseSecondBackground = (page, beforeCommit) => chooseBackground(page, kSecondMark, beforeCommit);

// Waits until the write-back has kept everything and cleared the journal.
async function settled(page) {
  await page.waitForFunction(() => !window.swishmo.storage.pending && localStorage.length === 0);
}

const backgroundRow = async (page) => (await storedRows(page)).find(([type]) => type === 2);

// Stops the page's installed clock a moment ahead; on a busy machine that moment may have passed by
// the time the call arrives, and then the next one is taken.
async function pauseClock(page) {
  for (;;) {
    try {
      await page.clock.pauseAt(await page.evaluate(() => Date.now() + 50));
      return;
    } catch (e) {
      if (!/to the past/.test(String(e))) throw e;
    }
  }
}

async function openGame(context) {
  const page = await context.newPage();
  await page.goto(server.url);
  await waitForFrames(page);
  return page;
}

// Chromium on a profile folder of its own, so that its storage outlives the process; kill() ends
// the browser process with SIGKILL.
async function startProfileBrowser(profile) {
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--remote-debugging-port=0',
    'about:blank'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const child = spawn(chromiumPath(), args, { stdio: ['ignore', 'ignore', 'pipe'] });
  const endpoint = await new Promise((resolve, reject) => {
    let text = '';
    child.once('exit', (code) => reject(new Error(`chromium ended with ${code}: ${text}`)));
    child.stderr.on('data', (chunk) => {
      text += chunk;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
      if (m) resolve(m[1]);
    });
  });
  const connected = await chromium.connectOverCDP(endpoint);
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    context: connected.contexts()[0],
    close: async () => {
      if (child.exitCode !== null || child.signalCode !== null) return;
      await connected.close().catch(() => {});
      child.kill('SIGTERM');
      await exited;
    },
    kill: async () => { child.kill('SIGKILL'); await exited; },
  };
}

describe('a save outlives the page', () => {
  test('a background chosen and the page closed in the same task is there after reopening', async () => {
    const context = await browser.newContext(kDesktop);
    const page = await openGame(context);
    await page.waitForFunction(() => !window.swishmo.storage.pending);
    await chooseSecondBackground(page, () => cutOffAfterNextCommit(page));
    assert.equal(await page.evaluate(() => window.cutOff), true, 'the choice was committed');
    const chosen = await regionDigest(page, ...kWall);
    await page.close();
    const again = await openGame(context);
    assert.equal(await regionDigest(again, ...kWall), chosen);
    assert.deepEqual((await storedRows(again)).find(([type]) => type === 2), [2, 1]);
    // Once the write-back has it, the journal is cleared.
    await again.waitForFunction(() => !window.swishmo.storage.pending);
    await again.waitForFunction(() => localStorage.length === 0);
    await context.close();
  });

  test('a background chosen and the browser killed a frame later is there after a restart', async () => {
    const profile = mkdtempSync(path.join(os.tmpdir(), 'swishmo-profile-'));
    let run = null;
    try {
      run = await startProfileBrowser(profile);
      const page = await openGame(run.context);
      await page.waitForFunction(() => !window.swishmo.storage.pending);
      await chooseSecondBackground(page, () => cutOffAfterNextCommit(page));
      assert.equal(await page.evaluate(() => window.cutOff), true, 'the choice was committed');
      await waitForFrames(page, 1);
      await run.kill();
      run = await startProfileBrowser(profile);
      const again = await openGame(run.context);
      assert.deepEqual((await storedRows(again)).find(([type]) => type === 2), [2, 1]);
    } finally {
      await run?.close();
      rmSync(profile, { recursive: true, force: true });
    }
  });

  test('a best score reached at the end of a round and the page closed at once is kept', async () => {
    const context = await browser.newContext(kDesktop);
    const page = await context.newPage();
    await page.clock.install();
    await page.goto(server.url + `?seed=${kSeedForBasketSpot}`);
    await page.waitForFunction(() => window.swishmo && window.swishmo.framesDrawn > 0);
    await pauseClock(page);
    const t0 = await page.evaluate(() => window.swishmo.startTicks);
    const at = async (ms) => {
      const left = t0 + ms - await page.evaluate(() => performance.now());
      if (left > 0) await page.clock.runFor(left);
    };
    // The replay recording's round (tests/app/replay/round.script) up to its results screen.
    const script = readFileSync(path.join(root, 'tests/app/replay/round.script'), 'utf8')
      .split('\n').map((l) => l.replace(/#.*/, '').trim().split(/\s+/)).filter((w) => w.length >= 4);
    for (const [ms, what, x, y] of script) {
      await at(Number(ms));
      const [px, py] = await pagePoint(page, +x, +y);
      await page.mouse.move(px, py);
      if (what === 'press') await page.mouse.down();
      if (what === 'release') await page.mouse.up();
    }
    await page.waitForFunction(() => !window.swishmo.storage.pending);
    await cutOffAfterNextCommit(page);
    // Close to the end of the round (90 s from the first throw, 8 s more for its clean basket), then
    // frame by frame, closing in the first turn after the score's commit.
    await at(95000);
    while (!await page.evaluate(() => window.cutOff === true)) await page.clock.runFor(34);
    await page.close();
    const again = await context.newPage();
    await again.goto(server.url);
    await again.waitForFunction(() => window.swishmo && window.swishmo.started);
    const expected = Number(/^score (\d+)$/m.exec(readFileSync(path.join(root, 'tests/app/replay/round.expected'), 'utf8'))[1]);
    assert.ok(expected > 0);
    assert.deepEqual((await storedRows(again)).find(([type]) => type === 1), [1, expected]);
    await context.close();
  });
});

describe('the journal on the next load', () => {
  test('a journal older than what IndexedDB holds does not bring an earlier choice back', async () => {
    const context = await browser.newContext(kDesktop);
    const first = await openGame(context);
    await first.waitForFunction(() => !window.swishmo.storage.pending);
    await chooseSecondBackground(first, () => cutOffAfterNextCommit(first));
    const journal = await first.evaluate(() => Object.entries(localStorage));
    assert.equal(journal.length, 1);
    await first.close();
    const second = await openGame(context);
    assert.deepEqual(await backgroundRow(second), [2, 1]);
    await settled(second);
    await chooseBackground(second, kFourthMark);
    await waitForFrames(second);
    await settled(second);
    // The earlier journal back in place, as if it had never been cleared.
    await second.evaluate((items) => { for (const [key, value] of items) localStorage.setItem(key, value); }, journal);
    await second.close();
    const third = await openGame(context);
    assert.deepEqual(await backgroundRow(third), [2, 3]);
    await context.close();
  });

  // A journal damaged in both its copies (localStorage and its IndexedDB record) is not used.
  const damages = {
    'a character changed': (text) => {
      const i = text.length >> 1;
      return text.slice(0, i) + (text[i] === 'A' ? 'B' : 'A') + text.slice(i + 1);
    },
    'cut in half': (text) => text.slice(0, text.length >> 1),
  };
  for (const [how, damage] of Object.entries(damages)) {
    test(`a journal ${how} never replaces the stored save`, async () => {
      const context = await browser.newContext(kDesktop);
      const first = await openGame(context);
      await first.waitForFunction(() => !window.swishmo.storage.pending);
      const before = await storedRows(first);
      await chooseSecondBackground(first, () => cutOffAfterNextCommit(first));
      await first.close();
      // Damaged from a page of the site that does not run the game.
      const plain = await context.newPage();
      await plain.goto(server.url + 'manifest.webmanifest');
      await plain.evaluate(async (damageSource) => {
        const damage = eval(damageSource);
        for (const [key, value] of Object.entries(localStorage)) localStorage.setItem(key, damage(value));
        const db = await new Promise((resolve, reject) => {
          const request = indexedDB.open('host-home-journal');
          request.onsuccess = () => resolve(request.result);
          request.onerror = () => reject(request.error);
        });
        for (const name of db.objectStoreNames) {
          await new Promise((resolve) => {
            const transaction = db.transaction(name, 'readwrite');
            transaction.objectStore(name).openCursor().onsuccess = (e) => {
              const cursor = e.target.result;
              if (cursor) { cursor.update(damage(cursor.value)); cursor.continue(); }
            };
            transaction.oncomplete = resolve;
          });
        }
        db.close();
      }, damage.toString());
      await plain.close();
      const again = await context.newPage();
      const errors = watchErrors(again);
      await again.goto(server.url);
      await waitForFrames(again);
      assert.deepEqual(await storedRows(again), before);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
