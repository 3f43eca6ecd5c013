// A stand-in for the score server (the built site and its API), for looking at the page's panels
// where no swishmo-server is built: it believes every round (score 50 unless X-Claimed-Score says otherwise), refuses a ticket
// used twice, and can be told to answer every post with one refusal (standin.refuseWith(status, code)).
// The page tests run against the real server; this serves screenshots and trying the page by hand.
import { randomBytes } from 'node:crypto';
import { readFileSync, statSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { site } from './harness.mjs';

const kTypes = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.css': 'text/css', '.json': 'application/json', '.png': 'image/png', '.data': 'application/octet-stream' };

// A file of the built site, answered as the server answers it (it names itself).
function siteFile(res, pathname, head) {
  const root = path.resolve(site);
  const file = path.resolve(root, decodeURIComponent(pathname.slice(1)) || 'index.html');
  let body;
  try {
    if (!file.startsWith(root + path.sep) || !statSync(file).isFile()) throw new Error('no such file');
    body = readFileSync(file);
  } catch (e) {
    res.writeHead(404, { Server: 'swishmo-server' }).end();
    return;
  }
  res.writeHead(200, { Server: 'swishmo-server', 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
    'Cache-Control': 'no-cache', 'Content-Length': body.length });
  res.end(head ? undefined : body);
}

const b64 = (n) => randomBytes(n).toString('base64url');

export function startStandin() {
  const rounds = [];
  const used = new Set();
  let refusal = null;
  const json = (res, status, body, extra = {}) => {
    res.writeHead(status, { Server: 'swishmo-server', 'Content-Type': 'application/json', ...extra }).end(JSON.stringify(body));
  };
  const table = (list) => {
    const best = new Map();
    for (const r of list) if (!best.has(r.key) || best.get(r.key).score < r.score) best.set(r.key, r);
    return [...best.values()].sort((a, b) => b.score - a.score || a.at - b.at)
      .map((r, i) => ({ rank: i + 1, name: r.name, score: r.score, id: r.id, at: new Date(r.at).toISOString(), key: r.key }));
  };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let body = '';
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      const p = url.pathname;
      if (!p.startsWith('/api/')) return siteFile(res, p, req.method === 'HEAD');
      if (p === '/api/v1/health') return json(res, 200, { ok: true });
      if (p === '/api/v1/tickets' && req.method === 'POST') {
        const day = new Date().toISOString().slice(0, 10);
        const token = ['t1', b64(16), 'daily', day, '7', String(Date.now()), '1', b64(32)].join('.');
        return json(res, 201, { ticket: token, seed: 7, board: 'daily', day, issued: Date.now(), logic: 1 });
      }
      if (p === '/api/v1/rounds' && req.method === 'POST') {
        if (refusal) return json(res, refusal.status, { error: refusal.code, message: 'refused' }, { 'Retry-After': '5' });
        const m = /\nticket (\S+)\n/.exec(body);
        if (!m) return json(res, 400, { error: 'malformed', message: 'not a recording' });
        if (used.has(m[1])) return json(res, 409, { error: 'ticket_used', message: 'used' });
        used.add(m[1]);
        const round = { id: b64(9), key: req.headers['x-player-key'], name: req.headers['x-player-name'],
          score: Number(req.headers['x-claimed-score'] || 50), at: Date.now(), recording: body };
        rounds.push(round);
        const rows = table(rounds);
        const mine = rows.find((r) => r.name === round.name);
        return json(res, 201, { id: round.id, score: round.score, rank: mine.rank, board: 'daily',
          day: new Date().toISOString().slice(0, 10), best: mine.score });
      }
      if (/^\/api\/v1\/boards\/(daily\/\d{4}-\d{2}-\d{2}|all)$/.test(p)) {
        const rows = table(rounds);
        const key = req.headers['x-player-key'];
        if (url.searchParams.has('around')) return json(res, 200, rows.filter((r) => r.key === key).slice(0, 1));
        return json(res, 200, rows.slice(0, Number(url.searchParams.get('limit') || 20)));
      }
      const replay = /^\/api\/v1\/rounds\/([A-Za-z0-9_-]+)\/replay$/.exec(p);
      const round = replay && rounds.find((r) => r.id === replay[1]);
      if (round) return res.writeHead(200, { 'Content-Type': 'application/x-swishmo-replay' }).end(round.recording);
      return json(res, 404, { error: 'not_found', message: 'no such thing' });
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}`,
    // Rows of other players, as { name, score }.
    seed(list) {
      for (const r of list) rounds.push({ id: b64(9), key: r.name, name: r.name, score: r.score, at: Date.now(), recording: '' });
    },
    refuseWith(status, code) { refusal = status ? { status, code } : null; },
    stop: () => new Promise((done) => { server.close(done); server.closeAllConnections(); }),
  })));
}
