// What the challenge's browser tests share: the real swishmo-server started on 127.0.0.1 (a free
// port, its own data folder, optionally under faketime, serving the built site), and a front on
// 127.0.0.1 that passes everything to it but puts the test's init scripts into index.html (as
// engines.mjs does; no engine's automation needs init scripts of its own then). The front can stop
// answering /api/ (the server "gone": connections are dropped) and come back.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { root, site } from './harness.mjs';

export const build = process.env.SWISHMO_BUILD_DIR || path.join(root, 'build');
export const serverBinary = path.join(build, 'swishmo-server');
export const haveServer = existsSync(serverBinary);


const children = new Set();
process.once('exit', () => { for (const signal of children) signal('SIGKILL'); });

// swishmo-server with a data folder of its own; fake: a faketime spec ("@2027-01-02 12:00:00 x40")
// under which its wall clock runs. Resolves once it prints its address.
export function startServer({ fake = '', args = [] } = {}) {
  const data = mkdtempSync(path.join(os.tmpdir(), 'swishmo-challenge-'));
  const command = [serverBinary, '--listen', '127.0.0.1:0', '--data', data, '--site', site,
    '--launcher', path.join(build, 'swishmo'), ...args];
  // A process group of its own: faketime runs the server as its child; both are stopped together.
  const child = fake
    ? spawn('faketime', ['-f', fake, ...command], { env: { ...process.env, FAKETIME_DONT_FAKE_MONOTONIC: '1' },
      stdio: ['ignore', 'pipe', 'pipe'], detached: true })
    : spawn(command[0], command.slice(1), { stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  const signal = (name) => { try { process.kill(-child.pid, name); } catch (e) { /* gone already */ } };
  children.add(signal);
  child.once('exit', () => children.delete(signal));
  let log = '';
  return new Promise((resolve, reject) => {
    const seen = (chunk) => {
      log += chunk;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(log);
      if (!m) return;
      resolve({
        url: m[1], data, log: () => log,
        stop: async () => {
          if (child.exitCode === null && child.signalCode === null) {
            await new Promise((done) => {
              const late = setTimeout(() => signal('SIGKILL'), 8000);
              child.once('exit', () => { clearTimeout(late); done(); });
              signal('SIGTERM');
            });
          }
          // Whatever of the group outlived the server's own drain (a stuck playback) goes now.
          signal('SIGKILL');
          rmSync(data, { recursive: true, force: true });
        },
      });
    };
    child.stdout.on('data', seen);
    child.stderr.on('data', seen);
    child.once('exit', (code) => reject(new Error(`swishmo-server ended with ${code}:\n${log}`)));
  });
}

// The front: every request passed to upstream (the server, which serves the site too), but
// index.html has the init scripts (functions, run first) put into its head. front.down(true) drops
// every /api/ request unanswered, as a server that is gone.
export function startFront(upstream, initScripts = []) {
  const init = `<script>${initScripts.map((f) => `(${f})();`).join('\n')}</script>`;
  let apiDown = false;
  const target = new URL(upstream);
  const pass = (req, res) => {
    const forward = http.request({ host: target.hostname, port: target.port, method: req.method, path: req.url,
      headers: { ...req.headers, host: target.host } }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    forward.on('error', () => req.socket.destroy());
    req.pipe(forward);
  };
  const page = async (res) => {
    const answer = await fetch(upstream + '/index.html', { cache: 'no-store' });
    const body = Buffer.from((await answer.text()).replace('<head>', '<head>' + init));
    const headers = Object.fromEntries(answer.headers);
    delete headers['content-encoding'];
    delete headers['transfer-encoding'];
    headers['content-length'] = String(body.length);
    res.writeHead(answer.status, headers).end(body);
  };
  const handle = (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname.startsWith('/api/') && apiDown) { req.socket.destroy(); return; }
    if (req.method === 'GET' && (url.pathname === '/' || url.pathname === '/index.html')) {
      page(res).catch(() => req.socket.destroy());
      return;
    }
    pass(req, res);
  };
  const server = http.createServer(handle);
  server.keepAliveTimeout = 1000;
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`,
    down(on) { apiDown = on; },
    stop: () => new Promise((done) => { server.close(done); server.closeAllConnections(); }),
  })));
}

// Today's day in UTC, as the tables name it.
export const todayUtc = () => new Date().toISOString().slice(0, 10);

export async function api(serverUrl, pathname, options = {}) {
  const response = await fetch(serverUrl + '/api/v1' + pathname, options);
  const text = await response.text();
  let body = null;
  try { body = JSON.parse(text); } catch (e) { body = text; }
  return { status: response.status, body };
}

// An init script: the page registers no service worker. Pages of these tests load again and again
// from one origin; what they check is the API's side, which the worker never serves.
export function noServiceWorker() {
  if (navigator.serviceWorker) navigator.serviceWorker.register = () => Promise.resolve();
}
