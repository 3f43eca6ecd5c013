// Load and faults on the cluster of scripts/serve-cluster (three instances, nginx, PostgreSQL, all on
// loopback): 32 clients send good rounds (each with its own ticket and real recording) and bad ones
// and read the tables, while one instance is SIGKILLed (and started again by serve-cluster) and
// PostgreSQL restarts once. Afterwards every accepted round is in the tables exactly once with the
// score its recording reaches, every bad one got its refusal, and nothing else was filed.
//
// The servers run on a clock 40 times as fast (libfaketime), so a round's 90 seconds of real time
// have passed since its ticket a few seconds after it was issued.
// Environment: SWISHMO_BUILD_DIR (swishmo, Res, swishmo-server), SWISHMO_SOURCE_DIR;
// SWISHMO_LOAD_SCALE scales the counts (default 1: 600 good and 150 bad rounds), SWISHMO_LOAD_SECONDS
// the span they are sent over (default 20); SWISHMO_LOAD_KEEP=1 keeps the cluster's folder and logs.
import { execFile, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { chmod, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { promisify } from 'node:util';
import { Client, quantile, sleep } from './client.mjs';
import { badKinds, makeRounds, pool } from './rounds.mjs';

const run = promisify(execFile);
const build = process.env.SWISHMO_BUILD_DIR;
const source = process.env.SWISHMO_SOURCE_DIR;
const scale = Number(process.env.SWISHMO_LOAD_SCALE ?? 1);
const GOOD = Math.max(10, Math.round(600 * scale));
const BAD = Math.max(Object.keys(badKinds).length, Math.round(150 * scale));
const CLIENTS = 32;
const SECONDS = Number(process.env.SWISHMO_LOAD_SECONDS ?? 20);
const RATE = 40;
const pgBin = '/usr/lib/postgresql/15/bin';

let dir, cluster, ready;
let passed = false;

async function readReady(file) {
  const text = await readFile(file, 'utf8');
  return Object.fromEntries(text.trim().split('\n').map((line) => {
    const at = line.indexOf('=');
    return [line.slice(0, at), line.slice(at + 1)];
  }));
}

async function startCluster() {
  dir = await mkdtemp(join(tmpdir(), 'swishmo-load-cluster-'));
  await chmod(dir, 0o755);  // PostgreSQL's own folder inside is entered as the postgres user
  const readyFile = join(dir, 'ready.txt');
  // The fake clock starts early in today's UTC day: at 40x the day lasts 36 real minutes.
  const today = new Date().toISOString().slice(0, 10);
  cluster = spawn(join(source, 'scripts/serve-cluster'), [
    '--instances', '3', '--dir', join(dir, 'cluster'), '--build', build, '--ready-file', readyFile,
    '--faketime', `${today} 00:05:00 x${RATE}`,
    // Every client is 127.0.0.1: the per-address limits of nginx and the servers are set out of reach.
    '--round-rate', '100000r/s', '--read-rate', '100000r/s', '--conn-limit', '1000',
    '--', '--rate-rounds', '1000000', '--rate-reads', '1000000',
  ], { stdio: ['ignore', 'inherit', 'inherit'] });
  const exited = new Promise((done) => cluster.once('exit', (code) => done(code)));
  for (let i = 0; i < 900; i++) {
    try {
      return await readReady(readyFile);
    } catch {
      const code = await Promise.race([exited, sleep(100).then(() => undefined)]);
      if (code !== undefined) throw new Error(`serve-cluster ended with status ${code} before it was ready`);
    }
  }
  throw new Error('serve-cluster was not ready after 90 s');
}

async function stopCluster() {
  if (!cluster) return;
  const exited = new Promise((done) => cluster.once('exit', done));
  if (cluster.exitCode === null) {
    await run(join(source, 'scripts/serve-cluster'), ['--stop', join(dir, 'cluster')]).catch(() => {});
    await exited;
  }
  // The logs of a failed run stay for a look.
  if (passed && !process.env.SWISHMO_LOAD_KEEP) await rm(dir, { recursive: true, force: true });
  else console.log(`load: the cluster's folder with its logs is kept: ${dir}`);
}

async function psql(sql) {
  const { stdout } = await run('psql', ['-X', '-At', '-F', '\t', '-h', ready.pg_socket, '-p', ready.pg_port,
    '-U', 'postgres', '-d', 'swishmo', '-c', sql]);
  return stdout.split('\n').filter(Boolean).map((line) => line.split('\t'));
}

function pidFrom(file) {
  return readFile(file, 'utf8').then((text) => Number(text.trim()));
}

/** SIGKILLs instance 2 and waits until serve-cluster has started it again. */
async function killInstance(log, at) {
  const file = ready.instance_2_pid_file;
  const before = await pidFrom(file);
  try {
    process.kill(before, 'SIGKILL');
  } catch (error) {
    throw new Error(`instance 2 (${before}) was not running when it was to be killed: ${error.code}`);
  }
  log.push(`instance 2 (${before}) killed at ${at()}`);
  for (let i = 0; i < 300; i++) {
    await sleep(100);
    const now = await pidFrom(file).catch(() => before);
    if (now !== before) {
      log.push(`instance 2 running again as ${now} at ${at()}`);
      return;
    }
  }
  throw new Error('instance 2 was not started again');
}

async function restartPostgres(log, at) {
  const data = ready.pg_data;
  await run('runuser', ['-u', 'postgres', '--', `${pgBin}/pg_ctl`, 'restart', '-D', data, '-m', 'fast', '-w',
    '-t', '60', '-l', join(data, '..', 'server.log')]);
  log.push(`PostgreSQL back at ${at()}`);
}

before(async () => {
  assert.ok(build && source, 'SWISHMO_BUILD_DIR and SWISHMO_SOURCE_DIR must be set');
  ready = await startCluster();
});

after(stopCluster);

test('rounds under load, an instance killed and the database restarted, each filed once or refused', async () => {
  const launcher = join(build, 'swishmo');
  const res = join(build, 'Res');
  const key = await readFile(ready.key_file);
  const url = ready.url;

  // Good rounds, and the rounds the bad kinds that need a playback are made from.
  const kinds = Object.entries(badKinds);
  const badJobs = Array.from({ length: BAD }, (_, i) => kinds[i % kinds.length]);
  const withRound = badJobs.filter(([, kind]) => kind.needsRound).length;
  const started = performance.now();
  const rounds = await makeRounds(url, launcher, res, GOOD + withRound);
  const made = performance.now() - started;
  const good = rounds.slice(0, GOOD);
  const spare = rounds.slice(GOOD);
  const template = good[0];

  const jobs = good.map((round, n) => ({ kind: 'good', round, body: round.recording, player: n }));
  for (const [name, kind] of badJobs) {
    const round = kind.needsRound ? spare.pop() : undefined;
    jobs.push({
      kind: name, bad: kind, round,
      body: kind.make({ round, template, key }),
      claim: kind.claim?.({ round }),
      player: jobs.length,
    });
  }
  // A fixed shuffle, so that good and bad rounds mix from the start.
  for (let i = jobs.length - 1; i > 0; i--) {
    const j = (i * 7919 + 13) % (i + 1);
    [jobs[i], jobs[j]] = [jobs[j], jobs[i]];
  }
  // Every ticket's round has had its real time (at the fake clock's rate) before the first post.
  await sleep(Math.ceil(100000 / RATE) + 500);

  const client = new Client(url);
  const day = template.ticket.day;
  let done = 0;
  const faults = [];
  // The rounds go out at a steady rate over the load's span (each of the 32 clients takes the next
  // one when it is due), and the faults strike at set moments of it, each logged with the count of
  // answers by then.
  const at = () => `${done}/${jobs.length}`;
  const loadStarted = performance.now();
  const due = (n) => loadStarted + (n * SECONDS * 1000) / jobs.length;
  const moment = (share) => sleep(Math.max(0, due(jobs.length * share) - performance.now()));
  let restartedAt = 0;
  const faultsDone = Promise.all([
    moment(0.2).then(() => killInstance(faults, at)),
    moment(0.5).then(async () => {
      faults.push(`PostgreSQL restarting at ${at()}`);
      await restartPostgres(faults, at);
      restartedAt = done;
    }),
  ]);
  await pool(jobs.map((job, n) => async () => {
    await sleep(Math.max(0, due(n) - performance.now()));
    const headers = { 'x-player-key': `load-player-${String(job.player).padStart(6, '0')}-${randomBytes(6).toString('hex')}`,
      'x-player-name': `load ${job.player}`.replace(' ', '%20') };
    if (job.claim !== undefined) headers['x-claimed-score'] = String(job.claim);
    job.answer = await client.postRound(job.body, headers);
    done++;
    if (n % 3 === 0) job.read = await client.read(`api/v1/boards/daily/${day}?limit=20`);
    if (n % 9 === 0) job.readAll = await client.read('api/v1/boards/all?limit=20');
  }), CLIENTS);
  await faultsDone;
  const loadTime = performance.now() - loadStarted;
  assert.ok(restartedAt < jobs.length, `PostgreSQL was back only after the last answer: ${faults.join('; ')}`);

  // Every answer is the one its round deserves.
  const wrong = [];
  for (const job of jobs) {
    const { status, json, text } = job.answer;
    if (job.kind === 'good') {
      if (status !== 201 || json?.score !== job.round.score || json?.board !== 'daily' || json?.day !== day || !json?.id) {
        wrong.push(`good round ${job.player}: ${status} ${text.slice(0, 200)} (its score ${job.round.score})`);
      }
    } else if (status !== job.bad.status || (job.bad.error && json?.error !== job.bad.error)) {
      wrong.push(`${job.kind} round ${job.player}: ${status} ${text.slice(0, 200)}, wanted ${job.bad.status} ${job.bad.error ?? ''}`);
    }
    for (const read of [job.read, job.readAll]) {
      if (read && (read.status !== 200 || !Array.isArray(read.json))) wrong.push(`table read: ${read.status} ${read.text.slice(0, 200)}`);
    }
  }
  assert.deepEqual(wrong.slice(0, 20), [], `${wrong.length} wrong answers`);

  // The tables hold exactly the accepted rounds, once each, with their scores: every good round
  // had a player of its own, so it is also that player's best of the day and of all time.
  const accepted = new Map(jobs.filter((j) => j.kind === 'good').map((j) => [j.answer.json.id, j.round.score]));
  const filed = await psql('SELECT id, score FROM rounds');
  assert.equal(filed.length, accepted.size, 'rounds filed beside the accepted ones');
  for (const [id, score] of filed) assert.equal(Number(score), accepted.get(id), `round ${id}`);
  for (const table of ['daily_best', 'alltime_best']) {
    const rows = await psql(`SELECT round_id, count(*) FROM ${table} GROUP BY round_id`);
    assert.equal(rows.length, accepted.size, `${table} rows`);
    for (const [id, count] of rows) {
      assert.ok(accepted.has(id) && count === '1', `${table}: ${id} ${count}`);
    }
  }

  const counts = {};
  for (const job of jobs) counts[job.kind] = (counts[job.kind] ?? 0) + 1;
  const ms = (v) => `${v.toFixed(0)} ms`;
  console.log([
    `load: ${GOOD} good rounds accepted and filed once, ${BAD} bad ones refused (${Object.entries(counts)
      .filter(([k]) => k !== 'good').map(([k, n]) => `${k} ${n}`).join(', ')}), ${CLIENTS} clients`,
    `load: ${client.latencies.read.length} table reads; rounds made in ${(made / 1000).toFixed(1)} s, ` +
      `sent in ${(loadTime / 1000).toFixed(1)} s`,
    `load: round latency p50 ${ms(quantile(client.latencies.round, 0.5))}, p99 ${ms(quantile(client.latencies.round, 0.99))}; ` +
      `read latency p50 ${ms(quantile(client.latencies.read, 0.5))}, p99 ${ms(quantile(client.latencies.read, 0.99))}`,
    `load: retries after a failed connection ${client.retries.network}, after ${Object.entries(client.retries.byStatus)
      .map(([code, n]) => `${code} ${n}`).join(', ') || 'no 5xx'}; ${faults.join('; ')}`,
  ].join('\n'));
  passed = true;
});
