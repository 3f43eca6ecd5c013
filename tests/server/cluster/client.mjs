// The load test's HTTP client: posts a round or reads a table, and tries again where a client in the
// field would: the connection failed, a gateway error while an instance is down, 503 (queue full or
// draining, after its Retry-After) or 500 while the database restarts. Posting the same recording
// again is safe: the servers answer a filed recording with its first answer.
const RETRIED = new Set([500, 502, 503, 504]);

export class Client {
  constructor(base, { attempts = 12 } = {}) {
    this.base = base;
    this.attempts = attempts;
    this.latencies = { round: [], read: [] };
    this.retries = { network: 0, byStatus: {} };
  }

  async request(kind, path, init) {
    let last = '';
    const started = performance.now();
    for (let attempt = 1; attempt <= this.attempts; attempt++) {
      try {
        const response = await fetch(new URL(path, this.base), { ...init, signal: AbortSignal.timeout(90000) });
        const text = await response.text();
        if (!RETRIED.has(response.status) || attempt === this.attempts) {
          // As the client sees it: from the first try to the answer, retries included.
          this.latencies[kind].push(performance.now() - started);
          return { status: response.status, text, json: parseJson(text), attempts: attempt };
        }
        this.retries.byStatus[response.status] = (this.retries.byStatus[response.status] ?? 0) + 1;
        last = `${response.status} ${text.slice(0, 200)}`;
        const after = Number(response.headers.get('retry-after'));
        await sleep(Math.min(Number.isFinite(after) && after > 0 ? after * 1000 : 300 * attempt, 3000));
      } catch (error) {
        this.retries.network++;
        last = String(error?.cause?.code ?? error);
        await sleep(200 * attempt);
      }
    }
    throw new Error(`${init?.method ?? 'GET'} ${path}: no answer after ${this.attempts} attempts (${last})`);
  }

  postRound(body, headers) {
    return this.request('round', 'api/v1/rounds', {
      method: 'POST',
      headers: { 'content-type': 'application/x-swishmo-replay', ...headers },
      body,
    });
  }

  read(path) {
    return this.request('read', path, {});
  }
}

function parseJson(text) {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

export function sleep(ms) {
  return new Promise((done) => setTimeout(done, ms));
}

/** The q-quantile (0..1) of the numbers, nearest rank. */
export function quantile(values, q) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}
