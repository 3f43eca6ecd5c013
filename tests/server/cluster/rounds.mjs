// The rounds the load test sends: tickets from the cluster, one real recording per ticket made by the
// headless launcher (in parallel, before the load begins), and the bad rounds made from them or from
// nothing, each with the refusal it must get.
import { execFile } from 'node:child_process';
import { createHmac, randomBytes } from 'node:crypto';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { availableParallelism, tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

/** Runs jobs (functions returning promises) with at most `width` at a time; results in order. */
export async function pool(jobs, width) {
  const results = new Array(jobs.length);
  let next = 0;
  async function lane() {
    while (next < jobs.length) {
      const i = next++;
      results[i] = await jobs[i]();
    }
  }
  await Promise.all(Array.from({ length: Math.min(width, jobs.length) }, lane));
  return results;
}

export async function fetchTicket(url) {
  for (let attempt = 0; ; attempt++) {
    const response = await fetch(new URL('api/v1/tickets', url), {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ board: 'daily' }),
    });
    const text = await response.text();
    if (response.status === 200 || response.status === 201) return JSON.parse(text);
    if (attempt >= 5) throw new Error(`POST /tickets: ${response.status} ${text}`);
    await new Promise((done) => setTimeout(done, 200));
  }
}

/** The launcher's state file of a run: {score, state, waitingBall: [x, y]}. */
function parseState(text) {
  const value = (name) => text.match(new RegExp(`^${name} (.*)$`, 'm'))?.[1];
  const [x, y] = (value('waiting_ball') ?? '').split(' ').map(Number);
  return { score: Number(value('score')), state: Number(value('state')), waitingBall: [x, y] };
}

/**
 * Plays `script` headless under `token` with a fresh home; returns the recording it wrote and the
 * state it ended in.
 */
/** The sanitizers' settings of a sanitizer build's run, passed on to the launcher. */
function sanitizerOptions() {
  const kept = {};
  for (const name of ['ASAN_OPTIONS', 'LSAN_OPTIONS', 'UBSAN_OPTIONS']) {
    if (process.env[name]) kept[name] = process.env[name];
  }
  return kept;
}

export async function playTicketed(launcher, res, token, script) {
  const home = await mkdtemp(join(tmpdir(), 'swishmo-load-'));
  try {
    await writeFile(join(home, 'round.script'), script);
    await run(launcher, ['--headless', '--silent', '--res', res, '--ticket', token,
      '--script', join(home, 'round.script'), '--home', join(home, 'home')], {
      env: { ...sanitizerOptions(), PATH: process.env.PATH, SDL_AUDIODRIVER: 'dummy', SWISHMO_DUMP_STATE: join(home, 'state.txt') },
    });
    return {
      recording: await readFile(join(home, 'home', 'last-round.replay')),
      state: parseState(await readFile(join(home, 'state.txt'), 'utf8')),
    };
  } finally {
    await rm(home, { recursive: true, force: true });
  }
}

/** Where the day's first ball waits: the launcher with the day's seed, stopped before any throw. */
export async function waitingBall(launcher, res, token) {
  const { state } = await playTicketed(launcher, res, token, '300 quit\n');
  return state.waitingBall;
}

/**
 * One throw from the waiting ball (its pull varying with n, so rounds differ beyond their ticket),
 * then the round's 90 seconds and more; the recording ends on the results screen.
 */
export function roundScript([x, y], n) {
  const dx = 60 + (n % 7) * 25, dy = 80 + (n % 5) * 20;
  return `500 press ${x} ${y}\n534 move ${x - dx} ${y - dy}\n568 release ${x - dx} ${y - dy}\n130000 quit\n`;
}

/** Makes `count` good rounds, each with its own ticket and recording, at most one launcher a core. */
export async function makeRounds(url, launcher, res, count) {
  const tickets = await pool(Array.from({ length: count }, () => () => fetchTicket(url)), 16);
  const ball = await waitingBall(launcher, res, tickets[0].ticket);
  const rounds = await pool(tickets.map((t, n) => async () => {
    const { recording, state } = await playTicketed(launcher, res, t.ticket, roundScript(ball, n));
    if (state.state !== 2) throw new Error(`round ${n} did not reach the results screen: ${JSON.stringify(state)}`);
    return { ticket: t, recording, score: state.score };
  }), availableParallelism());
  return rounds;
}

// Bad rounds. Each kind makes one from a good round of its own (or from nothing) and says the status
// and error code it must get. Every kind but too_large is refused by the servers; nginx refuses a body
// over its cap before any server sees it, with its own page.
function editLine(recording, pattern, replacement) {
  const text = recording.toString('latin1');
  const edited = text.replace(pattern, replacement);
  if (edited === text) throw new Error(`no line matches ${pattern}`);
  return Buffer.from(edited, 'latin1');
}

function base64url(bytes) {
  return Buffer.from(bytes).toString('base64url');
}

/** A correctly signed ticket for a day long gone. */
function expiredToken(key, day, logic) {
  const date = new Date(`${day}T00:00:00Z`);
  date.setUTCDate(date.getUTCDate() - 2);
  const old = date.toISOString().slice(0, 10);
  const seed = createHmac('sha256', key).update(`daily:${old}`).digest().readUInt32BE(0);
  const body = `t1.${base64url(randomBytes(16))}.daily.${old}.${seed}.${date.getTime() + 3600000}.${logic}`;
  return `${body}.${base64url(createHmac('sha256', key).update(body).digest())}`;
}

export const badKinds = {
  forged: {
    needsRound: false, status: 401, error: 'bad_ticket',
    make: ({ template }) => editLine(template.recording, /^(ticket t1\.\S*)(.)$/m,
      (_, head, last) => head + (last === 'A' ? 'B' : 'A')),
  },
  expired: {
    needsRound: false, status: 401, error: 'expired',
    make: ({ template, key }) => editLine(template.recording, /^ticket \S+$/m,
      `ticket ${expiredToken(key, template.ticket.day, template.ticket.logic)}`),
  },
  garbage: {
    needsRound: false, status: 400, error: 'malformed',
    make: () => randomBytes(2000),
  },
  too_large: {
    needsRound: false, status: 413, error: null,
    make: ({ template }) => Buffer.concat([template.recording, Buffer.alloc((3 << 19) - template.recording.length, '#')]),
  },
  wrong_seed: {
    needsRound: true, status: 422, error: 'wrong_seed',
    make: ({ round }) => editLine(round.recording, /^(\d+) seed (\d+)$/m, (_, ms, seed) => `${ms} seed ${(Number(seed) + 1) % 4294967296}`),
  },
  wrong_logic: {
    needsRound: true, status: 422, error: 'wrong_logic',
    make: ({ round }) => editLine(round.recording, /^logic (\d+)$/m, (_, n) => `logic ${Number(n) + 1}`),
  },
  score_mismatch: {
    needsRound: true, status: 422, error: 'score_mismatch',
    make: ({ round }) => round.recording,
    claim: ({ round }) => round.score + 1,
  },
};
