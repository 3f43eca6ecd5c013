// One small driver for three engines, so that a test is written once and runs in each: Debian's
// chromium (playwright-core), firefox-esr (puppeteer-core over WebDriver BiDi) and WebKitGTK
// (WebKitWebDriver driving MiniBrowser under Xvfb, through selenium-webdriver). The harness starts
// every service itself: the site's server, Xvfb, a pulseaudio with a null sink (Firefox makes an
// AudioContext only with an output) and WebKitWebDriver; each is ended when the run ends.
//
// A session (engine.open) is one page in a fresh profile, with a subset of playwright's Page API, so
// the helpers of harness.mjs take it as they take a playwright page:
//   evaluate(fn, arg), waitForFunction(fn, arg, { timeout }), waitForTimeout(ms), goto(query), reload(),
//   mouse.move/down/up/click, keyboard.press(key), touchDrag(from, to, steps) in page coordinates,
//   resize(width, height) (a phone turned), screenshot({ path }), errors() (uncaught errors, rejections and console.error of the page),
//   close().
// A browser on a profile folder of its own (engine.launchOn(dir)) keeps the site's storage in that
// folder: its open(base, device) gives sessions that share it, kill() ends the browser's processes
// with SIGKILL and leaves the folder as the crash left it, and a new launchOn(dir) reopens it. An engine
// whose automation keeps storage in memory only says why in engine.profileLimit.
// Every page is served with a small script of the test's own at the top of its head (the collector
// of errors, and any init scripts the test gives), so that it runs before the page's own scripts in
// every engine: WebKitGTK's automation has no init scripts and shows no console messages.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { chromiumPath, site } from './harness.mjs';

// The engines a run covers: SWISHMO_ENGINES=chromium,firefox picks some.
export const engineNames = (process.env.SWISHMO_ENGINES || 'chromium,firefox,webkit').split(',').filter(Boolean);

const kPhoneLandscape = { width: 844, height: 390, scale: 3, touch: true };
export const devices = {
  desktop: { width: 1280, height: 800, scale: 1, touch: false },
  phoneLandscape: kPhoneLandscape,
  phonePortrait: { width: 390, height: 844, scale: 3, touch: true },
};

const children = new Set();
process.once('exit', () => { for (const c of children) c.kill('SIGKILL'); });

function track(child) {
  children.add(child);
  child.once('exit', () => children.delete(child));
  return child;
}

// A browser started as the leader of a process group of its own: its helper processes (renderers,
// the network service, content processes) are of that group.
const groupAlive = (pid) => {
  try { process.kill(-pid, 0); return true; } catch (e) { return e.code !== 'ESRCH'; }
};

// Waits until no process of the group is left (the folder it wrote to is then still).
async function groupGone(pid) {
  await waitUntil(() => !groupAlive(pid), `the processes of ${pid} to end`);
}

// Ends every process of the browser's group with SIGKILL at once, as a crash would.
async function killGroup(child) {
  try { process.kill(-child.pid, 'SIGKILL'); } catch (e) { /* gone already */ }
  await groupGone(child.pid);
}

function stopChild(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => { child.once('exit', done); child.kill('SIGTERM'); });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

async function waitUntil(check, what, timeout = 15000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    try { if (await check()) return; } catch (e) { /* not yet */ }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// ---- the site's server ----------------------------------------------------------------------------

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.json': 'application/json', '.png': 'image/png',
  '.svg': 'image/svg+xml', '.ttf': 'font/ttf', '.data': 'application/octet-stream', '.css': 'text/css',
};

// A page of the site's origin that runs nothing: a place to look at or change its storage from.
export const kBlankName = 'test-blank.html';
const kBlankPage = '<!doctype html><html><head><title>blank</title></head><body></body></html>';

// Gathers what a page reports as an error; the first thing each served page runs.
function errorCollector() {
  const errors = [];
  Object.defineProperty(window, '__pageErrors', { value: errors });
  window.addEventListener('error', (e) => {
    if (e instanceof ErrorEvent) errors.push(String(e.error && e.error.stack ? e.error : e.message));
    else if (e.target && e.target !== window) errors.push('failed to load ' + (e.target.src || e.target.href || e.target.tagName));
  }, true);
  window.addEventListener('unhandledrejection', (e) => errors.push('unhandled rejection: ' + String(e.reason)));
  const consoleError = console.error.bind(console);
  console.error = (...args) => { errors.push(args.map(String).join(' ')); consoleError(...args); };
}

// Serves the built site on 127.0.0.1 under /s/TOKEN/, one token per session: that session's pages
// get its init scripts. Each session's service worker has a scope of its own. Cache-Control as
// scripts/serve-web sends it; stop() and start() again keep the port (an offline test stops it).
export function siteServer() {
  const siteRoot = path.resolve(site);
  const inits = new Map();
  let server = null, port = 0, nextToken = 1;
  const handle = (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const m = /^\/s\/(\d+)\/(.*)$/.exec(url.pathname);
    if (!m || !inits.has(m[1]) || req.method !== 'GET') { res.writeHead(404).end(); return; }
    if (m[2] === kBlankName) {
      res.writeHead(200, { 'Content-Type': kTypes['.html'], 'Cache-Control': 'no-cache' }).end(kBlankPage);
      return;
    }
    let name;
    try { name = decodeURIComponent(m[2]) || 'index.html'; } catch (e) { res.writeHead(400).end(); return; }
    const file = path.resolve(siteRoot, name);
    if (!file.startsWith(siteRoot + path.sep)) { res.writeHead(403).end(); return; }
    let body;
    try {
      if (!statSync(file).isFile()) throw new Error('not a file');
      body = readFileSync(file);
    } catch (e) { res.writeHead(404).end(); return; }
    if (name === 'index.html') {
      const init = `<script>${inits.get(m[1])}</script>`;
      body = Buffer.from(body.toString('utf8').replace('<head>', '<head>' + init));
    }
    res.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-cache', 'Content-Length': body.length });
    res.end(body);
  };
  const api = {
    async start() {
      server = http.createServer(handle);
      server.keepAliveTimeout = 1000;
      await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', resolve);
      });
      port = server.address().port;
    },
    stop() {
      if (!server) return Promise.resolve();
      const s = server;
      server = null;
      return new Promise((done) => { s.close(done); s.closeAllConnections(); });
    },
    // A base address whose pages run the given functions (source text of each) first.
    register(initScripts) {
      const token = String(nextToken++);
      inits.set(token, [errorCollector, ...initScripts].map((f) => `(${f})();`).join('\n'));
      return `http://127.0.0.1:${port}/s/${token}/`;
    },
  };
  return api;
}

// ---- the page script that every driver runs -------------------------------------------------------

// An expression that calls fn(arg) and gives back a promise of its value.
const call = (fn, arg) => `(${fn})(${arg === undefined ? '' : JSON.stringify(arg)})`;

// Touch made in the page: pointer events of type "touch" at page points, on the element there, as a
// finger's would be. Used where the automation has no touch input of its own (WebKitWebDriver gives
// mouse events).
function pagePointerTouch(points) {
  let target = null;
  points.forEach(([x, y], i) => {
    const type = i === 0 ? 'pointerdown' : i === points.length - 1 ? 'pointerup' : 'pointermove';
    if (!target) target = document.elementFromPoint(x, y) || document.body;
    target.dispatchEvent(new PointerEvent(type, {
      bubbles: true, cancelable: true, composed: true, pointerId: 7, pointerType: 'touch', isPrimary: true,
      clientX: x, clientY: y, width: 10, height: 10, pressure: type === 'pointerup' ? 0 : 0.5,
      button: type === 'pointermove' ? -1 : 0, buttons: type === 'pointerup' ? 0 : 1,
    }));
  });
}

function linePoints(from, to, steps) {
  const points = [from];
  for (let i = 1; i <= steps; i++) points.push([from[0] + (to[0] - from[0]) * i / steps, from[1] + (to[1] - from[1]) * i / steps]);
  points.push(to);
  return points;
}

// A touch-only device where the engine cannot emulate one: a touch screen and no fine pointer or
// hover, as the page's feature queries read them.
function touchOnlyDevice() {
  Object.defineProperty(Navigator.prototype, 'maxTouchPoints', { configurable: true, get: () => 5 });
  const query = window.matchMedia.bind(window);
  window.matchMedia = (q) => query(/^\s*\((any-)?(pointer:\s*fine|hover:\s*hover)\)\s*$/.test(q) ? 'not all' : q);
}

// An init script: the page's clock (performance.now, Date.now, setTimeout and clearTimeout) made the
// test's, for every engine alike. It runs with real time until window.testClock.pause(); from then
// on time moves only by testClock.runFor(ms), which fires the timers due on the way in order, each
// at its own time, and returns once the clock stands ms further on.
export function virtualClock() {
  const realSetTimeout = window.setTimeout.bind(window);
  const realClearTimeout = window.clearTimeout.bind(window);
  const realNow = performance.now.bind(performance);
  const epoch = Date.now() - realNow();
  const timers = new Map();
  let nextId = 1, order = 0, pausedAt = null, wake = 0;
  const now = () => (pausedAt === null ? realNow() : pausedAt);
  const earliest = () => {
    let first = null;
    for (const t of timers.values()) if (!first || t.due < first.due || (t.due === first.due && t.order < first.order)) first = t;
    return first;
  };
  const fire = (t) => {
    timers.delete(t.id);
    if (typeof t.fn === 'function') t.fn(...t.args);
  };
  // With real time, one real timeout for the earliest timer.
  const schedule = () => {
    realClearTimeout(wake);
    const first = earliest();
    if (pausedAt !== null || !first) return;
    wake = realSetTimeout(() => {
      while (pausedAt === null && earliest() && earliest().due <= realNow()) fire(earliest());
      schedule();
    }, Math.max(0, first.due - realNow()));
  };
  window.setTimeout = (fn, ms = 0, ...args) => {
    const id = nextId++;
    timers.set(id, { id, fn, args, due: now() + Math.max(0, Number(ms) || 0), order: order++ });
    schedule();
    return id;
  };
  window.clearTimeout = (id) => { timers.delete(id); schedule(); };
  performance.now = now;
  Date.now = () => Math.floor(epoch + now());
  Object.defineProperty(window, 'testClock', { value: Object.freeze({
    pause() { if (pausedAt === null) pausedAt = realNow(); schedule(); },
    // Promise reactions run between timers, as between the browser's tasks.
    async runFor(ms) {
      const end = now() + ms;
      for (let t = earliest(); t && t.due <= end; t = earliest()) {
        pausedAt = Math.max(pausedAt, t.due);
        fire(t);
        await null;
      }
      pausedAt = end;
    },
  }) });
}

// What every session shares, given its engine's evaluate.
class Session {
  constructor(engine, base, device) {
    this.engine = engine;
    this.base = base;
    this.device = device;
    this.url = base;
  }

  async waitForFunction(fn, arg, { timeout = 20000 } = {}) {
    const deadline = Date.now() + timeout;
    for (;;) {
      if (await this.evaluate(fn, arg)) return;
      if (Date.now() > deadline) throw new Error(`${this.engine}: timed out waiting for ${String(fn).slice(0, 120)}`);
      await sleep(50);
    }
  }

  waitForTimeout(ms) { return sleep(ms); }

  async errors() {
    try {
      return await this.evaluate(() => (window.__pageErrors || []).slice());
    } catch (e) {
      return [String(e)];
    }
  }
}

// A session driving a page object of playwright or puppeteer, whose calls of these names agree.
class PageSession extends Session {
  evaluate(fn, arg) { return this.page.evaluate(call(fn, arg)); }
  async goto(query = '') { this.url = this.base + query; await this.page.goto(this.url); }
  async reload() { await this.page.reload(); }
  async screenshot({ path: file }) { await this.page.screenshot({ path: file }); }
}

// ---- chromium: playwright-core -------------------------------------------------------------------

class ChromiumSession extends PageSession {
  static async open(engine, base, device) {
    const s = new ChromiumSession(engine.name, base, device);
    s.context = await engine.browser.newContext({
      viewport: { width: device.width, height: device.height }, deviceScaleFactor: device.scale,
      hasTouch: device.touch, isMobile: device.touch,
    });
    s.page = await s.context.newPage();
    s.mouse = s.page.mouse;
    s.keyboard = s.page.keyboard;
    return s;
  }

  // A page of a browser's default context (the one a profile folder keeps); only the page closes.
  static async openIn(context, base, device) {
    const s = new ChromiumSession('chromium', base, device);
    s.context = context;
    s.page = await context.newPage();
    const cdp = await context.newCDPSession(s.page);
    await cdp.send('Emulation.setDeviceMetricsOverride', {
      width: device.width, height: device.height, deviceScaleFactor: device.scale, mobile: device.touch,
    });
    if (device.touch) await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    s.mouse = s.page.mouse;
    s.keyboard = s.page.keyboard;
    s.pageOnly = true;
    return s;
  }

  async touchDrag(from, to, steps = 5) {
    const cdp = await this.context.newCDPSession(this.page);
    const points = linePoints(from, to, steps);
    for (const [i, [x, y]] of points.entries()) {
      const type = i === 0 ? 'touchStart' : 'touchMove';
      await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: [{ x, y }] });
    }
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await cdp.detach();
  }

  async resize(width, height) {
    this.device = { ...this.device, width, height };
    await this.page.setViewportSize({ width, height });
  }

  async close() { await (this.pageOnly ? this.page : this.context).close().catch(() => {}); }
}

const kChromiumArgs = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--autoplay-policy=user-gesture-required'];
const kRoot = process.getuid?.() === 0;

const chromium = {
  name: 'chromium',
  async start() {
    const { chromium: type } = await import('playwright-core');
    const args = [...kChromiumArgs];
    if (kRoot) args.push('--no-sandbox');
    this.server = await type.launchServer({ executablePath: chromiumPath(), headless: true, args });
    this.browser = await type.connect(this.server.wsEndpoint());
  },
  open(base, device) { return ChromiumSession.open(this, base, device); },
  // Playwright launches no browser on a given profile folder but through its own persistent
  // context, which it ends with the process; started here and reached over CDP instead.
  async launchOn(profile) {
    const { chromium: type } = await import('playwright-core');
    const args = [...kChromiumArgs, `--user-data-dir=${profile}`, '--remote-debugging-port=0', 'about:blank'];
    if (kRoot) args.push('--no-sandbox');
    const child = track(spawn(chromiumPath(), args, { stdio: ['ignore', 'ignore', 'pipe'], detached: true }));
    const endpoint = await new Promise((resolve, reject) => {
      let text = '';
      child.once('exit', (code) => reject(new Error(`chromium ended with ${code}: ${text}`)));
      child.stderr.on('data', (chunk) => {
        text += chunk;
        const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
        if (m) resolve(m[1]);
      });
    });
    child.removeAllListeners('exit');
    child.stderr.resume();
    const browser = await type.connectOverCDP(endpoint);
    const context = browser.contexts()[0];
    return {
      open: (base, device) => ChromiumSession.openIn(context, base, device),
      kill: async () => { await killGroup(child); await browser.close().catch(() => {}); },
    };
  },
  emulatesTouch: true,
  async stop() {
    await this.browser?.close().catch(() => {});
    await this.server?.close().catch(() => {});
  },
};

// ---- firefox-esr: puppeteer-core over WebDriver BiDi ------------------------------------------------

function onPath(name) {
  if (name.includes('/')) return name;
  return execFileSync('sh', ['-c', 'command -v "$1"', 'sh', name], { encoding: 'utf8' }).trim();
}

// A pulseaudio of the run's own, with one null sink: a place for Firefox's output to go.
async function startPulse(dir) {
  const env = { ...process.env, HOME: dir, PULSE_RUNTIME_PATH: dir, XDG_RUNTIME_DIR: dir };
  const socket = path.join(dir, 'native');
  const child = track(spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
    '--disable-shm=yes', '--load=module-null-sink sink_name=silent',
    `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`], { env, stdio: 'ignore' }));
  await waitUntil(() => { statSync(socket); return true; }, 'pulseaudio');
  return { child, server: 'unix:' + socket };
}

class FirefoxSession extends PageSession {
  // In a context of its own, or with context null in the browser's default one (a profile folder's).
  static async open(engine, base, device, browser = null) {
    const s = new FirefoxSession(engine.name, base, device);
    s.context = browser ? null : await engine.browser.createBrowserContext();
    s.page = await (s.context || browser).newPage();
    await s.page.setViewport({ width: device.width, height: device.height, deviceScaleFactor: device.scale });
    s.mouse = s.page.mouse;
    s.keyboard = s.page.keyboard;
    return s;
  }

  // WebDriver BiDi's touch pointer: the page gets touch events and pointer events of type "touch".
  async touchDrag(from, to, steps = 5) {
    const points = linePoints(from, to, steps);
    const touch = await this.page.touchscreen.touchStart(...points[0]);
    for (const p of points.slice(1)) await touch.move(...p);
    await touch.end();
  }

  async resize(width, height) {
    this.device = { ...this.device, width, height };
    await this.page.setViewport({ width, height, deviceScaleFactor: this.device.scale });
  }

  async close() { await (this.context || this.page).close().catch(() => {}); }
}

const firefox = {
  name: 'firefox',
  async start() {
    this.dir = mkdtempSync(path.join(os.tmpdir(), 'swishmo-firefox-'));
    this.pulse = await startPulse(this.dir);
    this.browser = null;
  },
  async launch(userDataDir) {
    const { default: puppeteer } = await import('puppeteer-core');
    return puppeteer.launch({
      browser: 'firefox', executablePath: onPath(process.env.FIREFOX || 'firefox-esr'), headless: true,
      protocol: 'webDriverBiDi', env: { ...process.env, PULSE_SERVER: this.pulse.server }, userDataDir,
      extraPrefsFirefox: { 'media.autoplay.default': 1, 'media.autoplay.blocking_policy': 0 },
    });
  },
  // The shared browser starts with its first session (a run of browsers on profiles needs none).
  async open(base, device) {
    if (!this.browser) this.browser = await this.launch();
    return FirefoxSession.open(this, base, device);
  },
  // Firefox on the folder as its profile (-profile DIR). Its pages open in the default context: a
  // context made over WebDriver BiDi is a container whose storage a new process would not find.
  // Puppeteer starts Firefox as the leader of a process group of its own.
  async launchOn(profile) {
    const browser = await this.launch(profile);
    const child = browser.process();
    return {
      open: (base, device) => FirefoxSession.open(this, base, device, browser),
      kill: async () => {
        await killGroup(child);
        await browser.close().catch(() => {});
      },
    };
  },
  emulatesTouch: false,
  async stop() {
    await this.browser?.close().catch(() => {});
    await stopChild(this.pulse?.child);
    if (this.dir) rmSync(this.dir, { recursive: true, force: true });
  },
};

// ---- WebKitGTK: WebKitWebDriver and MiniBrowser under Xvfb, selenium-webdriver ----------------------

function miniBrowserPath() {
  if (process.env.MINIBROWSER) return process.env.MINIBROWSER;
  const arch = execFileSync('sh', ['-c', 'dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -dumpmachine'],
    { encoding: 'utf8' }).trim();
  return `/usr/lib/${arch}/webkit2gtk-4.1/MiniBrowser`;
}

// Xvfb on a display it picks itself (-displayfd), large enough for a phone at 3x.
async function startXvfb() {
  const child = track(spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '2700x2700x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'pipe', 'ignore'] }));
  const display = await new Promise((resolve, reject) => {
    let text = '';
    child.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (/\n/.test(text)) resolve(':' + text.trim());
    });
  });
  child.removeAllListeners('exit');
  return { child, display };
}

const kScriptLimitMs = 30000;

// A MiniBrowser of its own, driven by the WebKitWebDriver at driverUrl.
async function miniBrowser(driverUrl) {
  const { Builder } = webkit.selenium;
  const driver = await new Builder().usingServer(driverUrl).withCapabilities({
    browserName: 'MiniBrowser',
    'webkitgtk:browserOptions': { binary: miniBrowserPath(), args: ['--automation'] },
  }).build();
  // No script time limit in the page: WebKitGTK's automation would time each script with the page's
  // own setTimeout, which a test may have replaced by a clock of its own (virtualClock). The limit
  // is kept on this side instead (evaluate).
  await driver.manage().setTimeouts({ script: null });
  return driver;
}

class WebKitSession extends Session {
  static async open(engine, base, device) {
    return new WebKitSession(engine.name, base, device, await miniBrowser(await engine.driverFor(device.scale)));
  }

  // A window of its own in a browser that others share; closing the session closes the window
  // and gives the driver back to the browser's first one.
  static async openWindow(driver, home, base, device) {
    await driver.switchTo().newWindow('window');
    const s = new WebKitSession('webkit', base, device, driver);
    s.window = await driver.getWindowHandle();
    s.home = home;
    return s;
  }

  constructor(engine, base, device, driver) {
    super(engine, base, device);
    this.driver = driver;
    this.mouse = new WebDriverMouse(this);
    this.keyboard = new WebDriverKeyboard(this);
  }

  // The window holds a toolbar: sized so that the page's viewport is the device's.
  async fitViewport() {
    const window = this.driver.manage().window();
    for (let i = 0; i < 3; i++) {
      const inner = await this.driver.executeScript('return [innerWidth, innerHeight]');
      if (inner[0] === this.device.width && inner[1] === this.device.height) return;
      const rect = await window.getRect();
      await window.setRect({ width: rect.width + this.device.width - inner[0], height: rect.height + this.device.height - inner[1] });
      await sleep(100);
    }
  }

  async evaluate(fn, arg) {
    let timer;
    const limit = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`${this.engine}: script timed out after ${kScriptLimitMs} ms`)), kScriptLimitMs);
    });
    try {
      return await Promise.race([this.evaluateInPage(fn, arg), limit]);
    } finally {
      clearTimeout(timer);
    }
  }

  async evaluateInPage(fn, arg) {
    const out = await this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       Promise.resolve().then(() => ${call(fn, arg)})
         .then((value) => done({ value: value === undefined ? null : value }), (e) => done({ error: String(e && e.stack || e) }));`);
    if (out.error) throw new Error(`${this.engine}: ${out.error}`);
    return out.value;
  }

  async goto(query = '') {
    this.url = this.base + query;
    await this.driver.get(this.url);
    await this.fitViewport();
    await this.focus();
  }

  // Xvfb has no window manager: a window that was resized, or opened after another, may be left
  // without the keyboard focus, which the page takes for being in the background.
  async focus() {
    const marker = `swishmo-session-${this.base}`;
    const title = await this.driver.executeScript('const t = document.title; document.title = arguments[0]; return t;', marker);
    try {
      execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', marker, 'windowfocus', '--sync'],
        { env: { ...process.env, DISPLAY: webkit.xvfb.display }, stdio: 'ignore', timeout: 5000 });
    } finally {
      await this.driver.executeScript('document.title = arguments[0]', title);
    }
  }

  async reload() { await this.driver.navigate().refresh(); }

  async screenshot({ path: file }) {
    writeFileSync(file, Buffer.from(await this.driver.takeScreenshot(), 'base64'));
  }

  async touchDrag(from, to, steps = 5) {
    await this.evaluate(pagePointerTouch, linePoints(from, to, steps));
  }

  async resize(width, height) {
    this.device = { ...this.device, width, height };
    await this.fitViewport();
    await this.focus();
  }

  async close() {
    if (!this.window) { await this.driver.quit().catch(() => {}); return; }
    try {
      await this.driver.switchTo().window(this.window);
      await this.driver.close();
      await this.driver.switchTo().window(this.home);
    } catch (e) { /* the browser is gone already */ }
  }
}

class WebDriverMouse {
  constructor(session) { this.session = session; }
  actions() { return this.session.driver.actions({ async: true }); }
  async move(x, y, { steps = 1 } = {}) {
    const { Origin } = webkit.selenium;
    const from = this.at || [x, y];
    let a = this.actions();
    for (let i = 1; i <= steps; i++) {
      const px = from[0] + (x - from[0]) * i / steps, py = from[1] + (y - from[1]) * i / steps;
      a = a.move({ x: Math.round(px), y: Math.round(py), origin: Origin.VIEWPORT, duration: 0 });
    }
    await a.perform();
    this.at = [x, y];
  }
  async down() { await this.actions().press().perform(); }
  async up() { await this.actions().release().perform(); }
  async click(x, y) { await this.move(x, y); await this.down(); await this.up(); }
}

class WebDriverKeyboard {
  constructor(session) { this.session = session; }
  async press(key) {
    const { Key } = webkit.selenium;
    const named = { ArrowUp: Key.ARROW_UP, ArrowDown: Key.ARROW_DOWN, ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT,
      Enter: Key.ENTER, PageUp: Key.PAGE_UP, PageDown: Key.PAGE_DOWN, Backspace: Key.BACK_SPACE, Delete: Key.DELETE,
      F11: Key.F11 };
    const k = named[key] || key;
    await this.session.driver.actions({ async: true }).keyDown(k).keyUp(k).perform();
  }
}

const webkit = {
  name: 'webkit',
  async start() {
    this.selenium = await import('selenium-webdriver');
    this.xvfb = await startXvfb();
    this.drivers = new Map();
  },
  // WebKitGTK takes its pixel ratio from GDK_SCALE when it starts: one WebKitWebDriver per scale.
  async driverFor(scale) {
    if (!this.drivers.has(scale)) this.drivers.set(scale, await this.startDriver(scale));
    return this.drivers.get(scale).url;
  },
  async startDriver(scale) {
    const port = await freePort();
    const env = { ...process.env, DISPLAY: this.xvfb.display, GDK_SCALE: String(scale) };
    const child = track(spawn(process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver', [`--port=${port}`],
      { env, stdio: 'ignore' }));
    const url = `http://127.0.0.1:${port}`;
    await waitUntil(async () => (await fetch(url + '/status')).ok, 'WebKitWebDriver');
    return { child, url };
  },
  // Ends the browsers a driver started (by their process ids), as a crash would, then the driver,
  // which would go on counting the dead sessions.
  async killDriver({ child }) {
    let pids = '';
    try { pids = execFileSync('pgrep', ['-P', String(child.pid)], { encoding: 'utf8' }); } catch (e) { /* none */ }
    for (const pid of pids.split('\n').filter(Boolean)) {
      try { process.kill(Number(pid), 'SIGKILL'); } catch (e) { /* gone already */ }
    }
    await stopChild(child);
  },
  open(base, device) { return WebKitSession.open(this, base, device); },
  // MiniBrowser in automation mode (the only mode WebKitWebDriver drives) keeps every session's
  // website data in memory: it has no option for a data folder and writes nothing under
  // XDG_DATA_HOME or XDG_CACHE_HOME. launchOn gives one browser whose windows share that storage
  // for as long as the process lives; nothing outlives a kill.
  profileLimit: 'MiniBrowser under WebKitWebDriver keeps website data in memory only (automation mode has no data folder), so no storage outlives its process',
  async launchOn(profile, scale = 1) {
    const service = await this.startDriver(scale);
    const driver = await miniBrowser(service.url);
    const home = await driver.getWindowHandle();
    return {
      open: (base, device) => {
        if (device.scale !== scale) throw new Error(`this browser was started for a pixel ratio of ${scale}`);
        return WebKitSession.openWindow(driver, home, base, device);
      },
      kill: () => this.killDriver(service),
    };
  },
  emulatesTouch: false,
  async stop() {
    for (const { child } of this.drivers?.values() || []) await stopChild(child);
    await stopChild(this.xvfb?.child);
  },
};

export const engines = { chromium, firefox, webkit };

// Runs define(context) once per engine named in SWISHMO_ENGINES, each engine started before its
// tests and stopped after them. context.open(device, query, initScripts) gives a session on the
// site's page with the page loaded; context.launchOn(profile) a browser on a profile folder (a new
// one unless given), whose open is the same. Every session the tests open is closed after each test,
// and every browser launched on a profile killed.
export function forEachEngine({ describe, before, after, afterEach }, define) {
  for (const name of engineNames) {
    describe(name, () => {
      const engine = engines[name];
      const server = siteServer();
      const sessions = [];
      const context = { engine, server };
      before(async () => {
        await server.start();
        await engine.start();
      });
      const runs = [];
      const profiles = [];
      // A test's browsers on profile folders are killed (at once) after it, and its folders go.
      const endAll = async () => {
        for (const s of sessions.splice(0)) await s.close();
        for (const r of runs.splice(0)) await r.kill();
        for (const dir of profiles.splice(0)) rmSync(dir, { recursive: true, force: true });
      };
      afterEach(endAll);
      after(async () => {
        await endAll();
        await engine.stop();
        await server.stop();
      });
      const load = async (opener, device, query, initScripts) => {
        const inits = device.touch && !engine.emulatesTouch ? [touchOnlyDevice, ...initScripts] : initScripts;
        const session = await opener(server.register(inits), device);
        sessions.push(session);
        await session.goto(query);
        return session;
      };
      context.open = (device = devices.desktop, query = '', initScripts = []) =>
        load((base, d) => engine.open(base, d), device, query, initScripts);
      // A browser of its own on a profile folder: a new one (removed after the test) unless given,
      // as run.profile of an earlier browser is to open it again. Its open() is as context.open.
      context.launchOn = async (profile) => {
        if (!profile) {
          profile = mkdtempSync(path.join(os.tmpdir(), `swishmo-profile-${name}-`));
          profiles.push(profile);
        }
        const run = await engine.launchOn(profile);
        runs.push(run);
        return {
          profile,
          open: (device = devices.desktop, query = '', initScripts = []) => load(run.open, device, query, initScripts),
          kill: () => run.kill(),
        };
      };
      define(context);
    });
  }
}
