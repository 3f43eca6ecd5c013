// A committed save in the browser outlives the page, in every engine: closed or killed in the very
// task that commits it, the page is cut off from storage first (nothing it would start later reaches
// IndexedDB or localStorage), then closed or its browser killed, and the save must be there on the
// next load. Each test runs a browser of its own on a fresh profile folder.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { devices, forEachEngine, kBlankName, virtualClock } from './engines.mjs';
import { basketThrow, click, pagePoint, regionDigest, root, waitForFrames } from './harness.mjs';

// A stretch of wall that no ball spot or text covers: it shows which background is chosen.
const kWall = [300, 95, 180, 20];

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

const rowOfType = async (page, type) => (await storedRows(page)).find(([t]) => t === type);
const kBest = 1, kBackground = 2;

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

// The second background chosen, the page cut off from storage in the task of the commit.
async function chooseSecondBackgroundCutOff(page) {
  await page.waitForFunction(() => !window.swishmo.storage.pending);
  await chooseBackground(page, kSecondMark, () => cutOffAfterNextCommit(page));
  assert.equal(await page.evaluate(() => window.cutOff === true), true, 'the choice was committed');
}

const writtenBack = (page) => page.waitForFunction(() => !window.swishmo.storage.pending);

// Waits until the write-back has kept everything and cleared the journal.
async function settled(page) {
  await page.waitForFunction(() => !window.swishmo.storage.pending && localStorage.length === 0);
}

async function openGame(run, query = '', initScripts = []) {
  const page = await run.open(devices.desktop, query, initScripts);
  await waitForFrames(page);
  return page;
}

// The replay recording's round (tests/app/replay/round.script) up to its results screen, on the
// page's clock; then, frame by frame, the page cut off in the turn of the best score's commit.
async function playRoundToItsCommit(page) {
  await page.evaluate(() => window.testClock.pause());
  const t0 = await page.evaluate(() => window.swishmo.startTicks);
  const at = async (ms) => {
    const left = t0 + ms - await page.evaluate(() => performance.now());
    if (left > 0) await page.evaluate((n) => window.testClock.runFor(n), left);
  };
  const script = readFileSync(path.join(root, 'tests/app/replay/round.script'), 'utf8')
    .split('\n').map((l) => l.replace(/#.*/, '').trim().split(/\s+/)).filter((w) => w.length >= 4);
  for (const [ms, what, x, y] of script) {
    await at(Number(ms));
    const [px, py] = await pagePoint(page, +x, +y);
    await page.mouse.move(px, py);
    if (what === 'press') await page.mouse.down();
    if (what === 'release') await page.mouse.up();
  }
  await writtenBack(page);
  await cutOffAfterNextCommit(page);
  // Close to the end of the round (90 s from the first throw, 8 s more for its clean basket).
  await at(95000);
  while (!await page.evaluate(() => window.cutOff === true)) await page.evaluate(() => window.testClock.runFor(34));
}

// Both journal copies (localStorage and the record of its own IndexedDB database) put through
// damage, from a page of the site that runs no game.
async function damageJournal(run, damage) {
  const plain = await run.open(devices.desktop, kBlankName);
  await plain.evaluate(async (damageSource) => {
    const change = eval(damageSource);
    for (const [key, value] of Object.entries(localStorage)) localStorage.setItem(key, change(value));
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
          if (cursor) { cursor.update(change(cursor.value)); cursor.continue(); }
        };
        transaction.oncomplete = resolve;
      });
    }
    db.close();
  }, damage.toString());
  await plain.close();
}

const kDamages = {
  'a character changed': (text) => {
    const i = text.length >> 1;
    return text.slice(0, i) + (text[i] === 'A' ? 'B' : 'A') + text.slice(i + 1);
  },
  'cut in half': (text) => text.slice(0, text.length >> 1),
};

forEachEngine({ describe, before, after, afterEach }, ({ launchOn, engine }) => {
  describe('a save outlives the page', () => {
    test('a background chosen and the page closed in the same task is there after reopening', async () => {
      const run = await launchOn();
      const page = await openGame(run);
      await chooseSecondBackgroundCutOff(page);
      // The field with the chosen background (drawn after the page lost its storage).
      await waitForFrames(page, 2);
      const chosen = await regionDigest(page, ...kWall);
      await page.close();
      const again = await openGame(run);
      assert.equal(await regionDigest(again, ...kWall), chosen);
      assert.deepEqual(await rowOfType(again, kBackground), [kBackground, 1]);
      // Once the write-back has it, the journal is cleared.
      await settled(again);
    });

    // A long session's recordings in the folder (2 MiB, past the journal's limit) keep no save out of
    // the journal, and no journal touches them.
    test('after a long session, a background chosen and the page closed at once is there', async () => {
      const run = await launchOn();
      const page = await openGame(run);
      const kRecording = '/persistent/last-round.replay';
      await page.evaluate((file) => {
        Module.FS.writeFile(file, 'replay-format 1\n' + '0 draw\n'.repeat(300000));
        Module.hostHome.writeBack();
      }, kRecording);
      await writtenBack(page);
      const size = await page.evaluate((file) => Module.FS.stat(file).size, kRecording);
      await chooseSecondBackgroundCutOff(page);
      await page.close();
      const again = await openGame(run);
      assert.deepEqual(await rowOfType(again, kBackground), [kBackground, 1]);
      assert.equal(await again.evaluate((file) => Module.FS.stat(file).size, kRecording), size);
    });

    test('a background chosen and the browser killed a frame later is there after a restart',
      { skip: engine.profileLimit }, async () => {
        const run = await launchOn();
        const page = await openGame(run);
        await chooseSecondBackgroundCutOff(page);
        await waitForFrames(page, 1);
        await run.kill();
        const restarted = await launchOn(run.profile);
        const again = await openGame(restarted);
        assert.deepEqual(await rowOfType(again, kBackground), [kBackground, 1]);
      });

    test('a best score reached at the end of a round and the page closed at once is kept', async () => {
      const run = await launchOn();
      const page = await run.open(devices.desktop, `?seed=${basketThrow.seed}`, [virtualClock]);
      await page.waitForFunction(() => window.swishmo && window.swishmo.framesDrawn > 0);
      await playRoundToItsCommit(page);
      await page.close();
      const again = await run.open(devices.desktop);
      await again.waitForFunction(() => window.swishmo && window.swishmo.started);
      const expected = Number(/^score (\d+)$/m.exec(readFileSync(path.join(root, 'tests/app/replay/round.expected'), 'utf8'))[1]);
      assert.ok(expected > 0);
      assert.deepEqual(await rowOfType(again, kBest), [kBest, expected]);
    });
  });

  describe('the journal on the next load', () => {
    test('a journal older than what IndexedDB holds does not bring an earlier choice back', async () => {
      const run = await launchOn();
      const first = await openGame(run);
      await chooseSecondBackgroundCutOff(first);
      const journal = await first.evaluate(() => Object.entries(localStorage));
      assert.equal(journal.length, 1);
      await first.close();
      const second = await openGame(run);
      assert.deepEqual(await rowOfType(second, kBackground), [kBackground, 1]);
      await settled(second);
      await chooseBackground(second, kFourthMark);
      await waitForFrames(second);
      await settled(second);
      // The earlier journal back in place, as if it had never been cleared.
      await second.evaluate((items) => { for (const [key, value] of items) localStorage.setItem(key, value); }, journal);
      await second.close();
      const third = await openGame(run);
      assert.deepEqual(await rowOfType(third, kBackground), [kBackground, 3]);
    });

    for (const [how, damage] of Object.entries(kDamages)) {
      test(`a journal ${how} in both its copies never replaces the stored save`, async () => {
        const run = await launchOn();
        const first = await openGame(run);
        await writtenBack(first);
        const before = await storedRows(first);
        await chooseSecondBackgroundCutOff(first);
        await first.close();
        await damageJournal(run, damage);
        const again = await openGame(run);
        assert.deepEqual(await storedRows(again), before);
        assert.deepEqual(await again.errors(), []);
        });
    }
  });
});
