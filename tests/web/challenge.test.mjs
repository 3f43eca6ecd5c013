// Today's challenge in the page, in every engine, against the real swishmo-server of the build (its
// clock run 200 times as fast by faketime, so that a round's real time passes while the page's clock,
// virtualClock, plays it in a few seconds): Today, a round thrown, posted, the rank and the row in
// the table, Watch playing it to the round's own final state; a round finished while the server is
// gone, kept through a reload and posted when it is back; the refusals (a used ticket, a round too
// early, the server full) each with its sentence; and the site served statically with no score
// controls. Skipped where the build has no server.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { devices, forEachEngine, virtualClock } from './engines.mjs';
import { waitForFrames } from './harness.mjs';
import { api, haveServer, noServiceWorker, startFront, startServer, todayUtc } from './challenge-front.mjs';
import { findBall, runClock, throwBall } from './challenge-play.mjs';

const fast = () => `@${todayUtc()} 01:00:00 x200`;

// The lines of a final state that a round's outcome is.
const outcome = (state) => state.split('\n').filter((l) => /^(score|shots|state) /.test(l)).join('\n');

const clickOn = (page, selector) => page.evaluate((s) => document.querySelector(s).click(), selector);
const shown = (page, selector, timeout = 20000) =>
  page.waitForFunction((s) => { const e = document.querySelector(s); return !!e && !e.hidden && e.offsetParent !== null; },
    selector, { timeout });

// Waits until fn(arg) is true in the page, across the page's own navigations (an evaluation cut off
// by one, or held up by it, is tried again).
async function until(page, fn, arg, timeout = 30000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const attempt = page.evaluate(fn, arg).catch(() => false);
    const late = new Promise((resolve) => setTimeout(() => resolve(false), 3000));
    if (await Promise.race([attempt, late])) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${String(fn).slice(0, 120)}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Today pressed, the fresh game from the ticket's seed started, a throw from the ball's spot, the
// clock run to the results screen: the post panel shows.
async function playTodaysRound(page, { touch = false, wait = 1000, opened = false } = {}) {
  if (!opened) {
    await shown(page, '#challenge-today');
    await clickOn(page, '#challenge-today');
    await shown(page, '#challenge-play');
    await clickOn(page, '#challenge-play');
  }
  await until(page, () => /today=1/.test(location.search) && !!window.swishmo && window.swishmo.started &&
    typeof Module.hostTicket === 'string');
  await waitForFrames(page);
  await page.evaluate(() => window.testClock.pause());
  await runClock(page, wait, 100);
  const ball = await findBall(page);
  assert.ok(ball, 'the waiting ball is on a start spot');
  await throwBall(page, ball, { touch });
  await runClock(page, 101000);
  await shown(page, '#challenge-post');
  return page.evaluate(() => Module.hostTicket);
}

async function postAs(page, name) {
  await page.evaluate((n) => {
    const input = document.getElementById('challenge-name');
    input.value = n;
  }, name);
  await clickOn(page, '#challenge-post .primary');
}

const panelText = (page) => page.evaluate(() => document.getElementById('challenge-post').textContent);

if (!haveServer) {
  test('the challenge in the page', { skip: 'the build has no swishmo-server' }, () => {});
} else {
  forEachEngine({ describe, before, after, afterEach }, ({ engine }) => {
    // Under WebKitWebDriver a second load in the same MiniBrowser window does not start the module
    // here, so the tests that load the page again in one window's storage run in the other engines.
    const reloads = engine.name !== 'webkit';
    const reloadSkip = reloads ? false : 'a second load in one MiniBrowser window does not start the module';
    let server = null, front = null;
    const sessions = [];
    const open = async (device, query = '') => {
      const page = await engine.open(front.url, device);
      sessions.push(page);
      await page.goto(query);
      return page;
    };
    before(async () => {
      server = await startServer({ fake: fast() });
      front = await startFront(server.url, [virtualClock, noServiceWorker]);
    });
    afterEach(async () => {
      front.down(false);
      for (const s of sessions.splice(0)) await s.close();
    });
    after(async () => {
      await front?.stop();
      await server?.stop();
    });

    test('a round of today is posted, ranked, listed and watched to its own end', async () => {
      const touch = engine.name === 'chromium';
      // WebKit starts at ?today=1 itself (see reloads below); the others press Today.
      const page = await open(touch ? devices.phoneLandscape : devices.desktop, reloads ? '' : '?today=1');
      const ticket = await playTodaysRound(page, { touch, opened: !reloads });
      await postAs(page, 'Ann ' + engine.name);
      await page.waitForFunction(() => !!document.querySelector('#challenge-post[data-rank] .challenge-rows li.own'));
      const rank = Number(await page.evaluate(() => document.getElementById('challenge-post').dataset.rank));
      assert.ok(rank >= 1);
      // The round's own final state, as the page ends it.
      await page.evaluate(() => window.swishmo.end());
      const live = await page.evaluate(() => FS.readFile('/tmp/replay-state.txt', { encoding: 'utf8' }));
      assert.match(await panelText(page), new RegExp('Score ' + /score (\d+)/.exec(live)[1] + ', verified'));
      const rows = (await api(server.url, '/boards/daily/' + todayUtc() + '?limit=20')).body;
      const row = rows.find((r) => r.name === 'Ann ' + engine.name);
      assert.ok(row, JSON.stringify(rows));
      assert.equal(row.rank, rank);
      assert.ok(ticket.startsWith('t1.'));

      // The table lists it; Watch plays its recording; checked on the virtual clock it ends as the round did.
      await shown(page, '#challenge-today');
      await clickOn(page, '#challenge-today');
      await page.waitForFunction(() => !!document.querySelector('#challenge-table li.own .watch'));
      assert.match(await page.evaluate(() => document.querySelector('#challenge-table .reset').textContent), /resets at/);
      await clickOn(page, '#challenge-table li.own .watch');
      await until(page, () => /replay=api\/v1\/rounds\//.test(location.search));
      const query = await page.evaluate(() => location.search);
      assert.equal(query, `?replay=api/v1/rounds/${row.id}/replay`);
      // A page of its own (WebKitWebDriver drives one session at a time).
      await page.close();
      sessions.splice(sessions.indexOf(page), 1);
      const watching = await open(devices.desktop, query + '&verify=1');
      await watching.waitForFunction(() => !!document.getElementById('replay-result').dataset.outcome, undefined, { timeout: 60000 });
      const result = await watching.evaluate(() => ({ outcome: document.getElementById('replay-result').dataset.outcome,
        text: document.getElementById('replay-result').textContent }));
      assert.equal(result.outcome, 'verified', result.text);
      assert.equal(outcome(result.text), outcome(live));
    });

    test('a round finished while the server is gone is kept through a reload and posted when it is back', { skip: reloadSkip }, async () => {
      const page = await open(devices.desktop);
      const ticket = await playTodaysRound(page);
      front.down(true);
      await postAs(page, 'Offline ' + engine.name);
      await page.waitForFunction(() => /Kept for later/.test(document.getElementById('challenge-post').textContent));
      await shown(page, '#challenge-note');
      assert.match(await page.evaluate(() => document.getElementById('challenge-note').textContent), /will be posted/);
      // Kept in the data folder, which outlives the page as the save does.
      await page.waitForFunction(() => !window.swishmo.storage.pending);
      await page.reload();
      await until(page, () => !!window.swishmo && window.swishmo.started);
      await shown(page, '#challenge-note');
      assert.equal(await page.evaluate(() => document.getElementById('challenge-today')), null);
      front.down(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await page.waitForFunction(() => document.getElementById('challenge-note').hidden, undefined, { timeout: 30000 });
      const rows = (await api(server.url, '/boards/daily/' + todayUtc() + '?limit=50')).body;
      assert.ok(rows.some((r) => r.name === 'Offline ' + engine.name), JSON.stringify(rows));
      void ticket;
    });

    test('a used ticket is refused with its sentence', { skip: reloadSkip }, async () => {
      const page = await open(devices.desktop);
      const ticket = await playTodaysRound(page);
      await postAs(page, 'Twice ' + engine.name);
      await page.waitForFunction(() => !!document.querySelector('#challenge-post[data-rank]'));
      // The same ticket for another round: the page is given it again before it starts.
      const answer = (await api(server.url, '/tickets', { method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ board: 'daily' }) })).body;
      await page.evaluate(([key, t]) => sessionStorage.setItem(key, JSON.stringify(t)),
        ['swishmo-challenge-ticket', { ...answer, ticket }]);
      await page.evaluate(() => { window.earlierPage = true; });
      await page.goto('?today=1');
      await until(page, () => !window.earlierPage && !!window.swishmo && window.swishmo.started && !!Module.hostTicket);
      await waitForFrames(page);
      await page.evaluate(() => window.testClock.pause());
      await runClock(page, 2500, 100);
      await throwBall(page, await findBall(page));
      await runClock(page, 101000);
      await shown(page, '#challenge-post');
      await clickOn(page, '#challenge-post .primary');
      await page.waitForFunction(() => !!document.querySelector('#challenge-post .refusal'));
      const refusal = await page.evaluate(() => document.querySelector('#challenge-post .refusal').dataset.code);
      assert.equal(refusal, 'ticket_used');
      assert.match(await panelText(page), /This ticket was used already/);
    });
  });

  // One engine suffices for the refusals that need servers of their own.
  describe('refusals from servers of their own (chromium)', () => {
    const engineName = 'chromium';
    forEachEngine({ describe: (n, f) => (n === engineName ? f() : undefined), before, after, afterEach }, ({ engine }) => {
      const stops = [];
      const sessions = [];
      afterEach(async () => {
        for (const s of sessions.splice(0)) await s.close();
        for (const stop of stops.splice(0)) await stop();
      });
      const served = async (options) => {
        const server = await startServer(options);
        const front = await startFront(server.url, [virtualClock, noServiceWorker]);
        stops.push(() => front.stop(), () => server.stop());
        const page = await engine.open(front.url, devices.desktop);
        sessions.push(page);
        await page.goto('');
        return { server, page };
      };

      test('a round posted sooner than it can be played is refused as too early', async () => {
        const { page } = await served({});  // the server's clock is real: the round's 100 s have not passed
        await playTodaysRound(page);
        await postAs(page, 'Quick');
        await page.waitForFunction(() => !!document.querySelector('#challenge-post .refusal'));
        assert.equal(await page.evaluate(() => document.querySelector('#challenge-post .refusal').dataset.code), 'too_fast');
        assert.match(await panelText(page), /sooner than it could have been played/);
      });

      test('a full server keeps the round and says so', async () => {
        // A verifier that never answers holds the only worker and the only queue place.
        const dir = mkdtempSync(path.join(os.tmpdir(), 'swishmo-stuck-'));
        const stuck = path.join(dir, 'swishmo');
        writeFileSync(stuck, '#!/bin/sh\necho "ready 1"\nexec sleep 600\n');
        chmodSync(stuck, 0o755);
        const { server, page } = await served({ fake: fast(), args: ['--workers', '1', '--queue', '1', '--no-sandbox', '--launcher', stuck] });
        await playTodaysRound(page);
        const recording = await page.evaluate(() => FS.readFile(Module.hostHome.folder + '/last-round.replay', { encoding: 'utf8' }));
        // Each a different body (a blank line more), so that none is answered as a copy of another.
        const hold = (n) => fetch(server.url + '/api/v1/rounds', { method: 'POST', body: recording + '\n'.repeat(n),
          headers: { 'Content-Type': 'application/x-swishmo-replay', 'X-Player-Key': 'f'.repeat(64), 'X-Player-Name': 'Holder' } })
          .catch(() => null);
        hold(1);
        hold(2);
        // Full once a third round is turned away at once.
        for (let n = 3; ; n++) {
          const probe = await Promise.race([hold(n), new Promise((resolve) => setTimeout(() => resolve(null), 1000))]);
          if (probe && probe.status === 503) break;
          assert.ok(n < 20, 'the server never said it was full');
        }
        await postAs(page, 'Crowded');
        await page.waitForFunction(() => /Kept for later/.test(document.getElementById('challenge-post').textContent));
        assert.match(await panelText(page), /The server is busy checking other rounds/);
      });
    });
  });
}

// Served as a plain static site (no /api/), the page is as it was: no score controls, no note.
forEachEngine({ describe, before, after, afterEach }, ({ open }) => {
  test('the site served statically shows no score controls', async () => {
    const page = await open(devices.desktop);
    await waitForFrames(page);
    await page.waitForFunction(() => document.documentElement.dataset.scoreServer === 'no', undefined, { timeout: 10000 });
    assert.deepEqual(await page.evaluate(() => ({
      today: !!document.getElementById('challenge-today'),
      bar: !!document.getElementById('challenge-bar'),
      shown: [...document.querySelectorAll('.challenge-panel, #challenge-note')].filter((e) => !e.hidden).length,
    })), { today: false, bar: false, shown: 0 });
  });
});
