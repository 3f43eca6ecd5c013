// PLATFORM: WEB. The page side of the browser loop: the canvas's backing store at the device's pixel
// ratio, pointer events (mouse, touch, pen; one pointer at a time) as touches in form coordinates,
// keys, page visibility, focus and the page's cover over the field (a prompt to turn the phone) as
// foreground/background, full screen (landscape locked where the browser allows), the sound's mute and
// volume steps for the page's sound control (Module.onSoundChanged hears of each change), presenting the
// form's back buffer, and the status hook window.swishmo that tests and measurements read (and end,
// to close a run).
// DEPENDS: Module.canvas (the page's <canvas>), app/ModulePrelude.js, graphics/Surfaces.js,
// media/WebAudio.js, io/HomeStore.js, the exported _HostWeb* functions of app/BrowserLoop.cpp.
// LIMITATIONS: the page lays the canvas out (CSS); this side only follows its size. The form's back
// buffer is the page's canvas itself, so a frame drawn without being presented still shows.
Module.hostPage = (function () {
  const kWidth = 800, kHeight = 480;
  const kFrameTimes = 600;
  let canvas = null, view = null;
  let screen = 0;            // the last presented surface (one reference held)
  let framesDrawn = 0;
  let framesPresented = 0;
  let foreground = true;
  let visible = true, focused = true;
  let covered = false;       // the page shows something over the whole field (Module.fieldCovered)
  let active = null;         // the pointer that is down, by pointerId
  let outputScale = 1;
  let pixelRatio = 0;        // the device pixel ratio the backing store was last sized at
  let density = 1;           // the density of the pictures the program took at its start
  let started = false;
  let ended = false;
  let startTicks = 0;
  let firstFrameAt = 0;      // performance.now() when the first frame was shown
  let loaded = false;        // every file of the site the program uses has come (or failed)
  const frameTimes = [];
  // ?measure=1: each timed frame waits until the browser has really drawn it.
  const measuring = Module.pageFlag('measure') === true;

  // Keys as on the desktop: 1 volume up, 2 volume down, 3 ok (Enter only), 4 left, 5 right, 6 clear,
  // 7 other (Space among them).
  const keyCodes = {
    ArrowUp: 1, PageUp: 1, '+': 1, '=': 1, AudioVolumeUp: 1,
    ArrowDown: 2, PageDown: 2, '-': 2, AudioVolumeDown: 2,
    Enter: 3, ArrowLeft: 4, ArrowRight: 5, Backspace: 6, Delete: 6,
  };

  function formPoint(e) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * kWidth / Math.max(1, r.width));
    const y = Math.floor((e.clientY - r.top) * kHeight / Math.max(1, r.height));
    return [Math.max(0, Math.min(kWidth - 1, x)), Math.max(0, Math.min(kHeight - 1, y))];
  }

  function pointer(phase, e) {
    const [x, y] = formPoint(e);
    Module['_HostWebPointer'](phase, x, y);
  }

  // The canvas's backing store follows its laid-out size at the device's pixel ratio. Any change of
  // that size, of the output scale or of the ratio is told to the program, whose next frame is then
  // drawn in full: the picture shown meanwhile is the last one resampled, which no later frame may
  // build on, however many frames were skipped while the field was covered or hidden.
  function followSize() {
    const r = canvas.getBoundingClientRect();
    if (!r.width || !r.height) return;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(r.width * ratio));
    const height = Math.max(1, Math.round(r.height * ratio));
    const resized = canvas.width !== width || canvas.height !== height;
    if (resized) {
      let previous = null;
      if (screen) {
        previous = document.createElement('canvas');
        previous.width = canvas.width;
        previous.height = canvas.height;
        previous.getContext('2d').drawImage(canvas, 0, 0);
      }
      canvas.width = width;
      canvas.height = height;
      view.hostFont = undefined;  // resizing resets the context's settings
      redisplay(previous);
    }
    const scale = width / kWidth;
    if (resized || scale !== outputScale || ratio !== pixelRatio) {
      outputScale = scale;
      pixelRatio = ratio;
      if (started) Module['_HostWebOutputChanged'](scale);
    }
  }

  // Until the program's next frame a resized canvas shows the last one again, resampled.
  function redisplay(previous) {
    if (!previous) return;
    view.imageSmoothingEnabled = true;
    view.imageSmoothingQuality = 'high';
    view.drawImage(previous, 0, 0, canvas.width, canvas.height);
  }

  function setForeground() {
    const now = visible && focused && !covered;
    if (now === foreground) return;
    foreground = now;
    if (started && !ended) Module['_HostWebForeground'](now ? 1 : 0);
  }

  // The game is played sideways: in full screen a phone's browser may hold it there (Android's does;
  // others refuse the lock, which changes nothing).
  function lockLandscape() {
    const orientation = window.screen.orientation;
    if (orientation && typeof orientation.lock === 'function') {
      try { orientation.lock('landscape').catch(() => {}); } catch (e) { /* no lock here */ }
    }
  }

  function toggleFullscreen() {
    const target = document.documentElement;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (target.requestFullscreen) target.requestFullscreen().then(lockLandscape, () => {});
  }

  function setCovered(on) {
    covered = !!on;
    setForeground();
  }

  function key(e, pressed) {
    // Keys typed into the page's own controls (the full-screen button) stay theirs.
    if (e.target instanceof HTMLButtonElement && (e.key === 'Enter' || e.key === ' ')) return;
    if (e.key === 'F11') {
      e.preventDefault();
      if (pressed && !e.repeat) toggleFullscreen();
      return;
    }
    if (!started || ended) return;
    const plain = !(e.ctrlKey || e.altKey || e.metaKey);
    if ((e.key === 'm' || e.key === 'M') && plain) {
      if (pressed && !e.repeat) setMuted(!Module.hostAudio.isMuted());
      return;
    }
    const code = keyCodes[e.key] || 7;
    if (code !== 7) e.preventDefault();
    if (!e.repeat) Module['_HostWebKey'](code, pressed ? 1 : 0);
    if (code === 1 || code === 2) soundChanged();
  }

  // The page hears of every change of the sound: the whole output's mute and the players' loudest
  // volume (0 to 100), which the program steps on the volume keys.
  function soundChanged() {
    if (typeof Module.onSoundChanged !== 'function') return;
    const volume = Module.hostAudio.status().players.reduce((most, p) => Math.max(most, p.volume), 0);
    Module.onSoundChanged({ muted: Module.hostAudio.isMuted(), volume });
  }

  function setMuted(on) {
    Module.hostAudio.setMuted(!!on);
    soundChanged();
  }

  // One volume step, as a press and release of the Up (up) or Down key: the program's own steps.
  function stepVolume(up) {
    if (!started || ended) return;
    const code = up ? 1 : 2;
    Module['_HostWebKey'](code, 1);
    Module['_HostWebKey'](code, 0);
    soundChanged();
  }

  function attach() {
    canvas = Module['canvas'];
    // Opaque (the frame always covers it): cheaper to draw into and to composite.
    view = canvas.getContext('2d', { alpha: false });
    canvas.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      if (active !== null || !started || ended) return;
      if (e.pointerType === 'mouse' && e.button !== 0) return;
      active = e.pointerId;
      try { canvas.setPointerCapture(e.pointerId); } catch (err) { /* the pointer is already gone */ }
      pointer(0, e);
    });
    canvas.addEventListener('pointermove', (e) => {
      if (e.pointerId === active) pointer(1, e);
    });
    const lift = (e) => {
      if (e.pointerId !== active) return;
      active = null;
      pointer(2, e);
    };
    canvas.addEventListener('pointerup', lift);
    canvas.addEventListener('pointercancel', lift);
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    canvas.addEventListener('touchstart', (e) => e.preventDefault(), { passive: false });
    window.addEventListener('keydown', (e) => key(e, true));
    window.addEventListener('keyup', (e) => key(e, false));
    document.addEventListener('visibilitychange', () => { visible = !document.hidden; setForeground(); });
    window.addEventListener('blur', () => { focused = false; setForeground(); });
    window.addEventListener('focus', () => { focused = true; setForeground(); });
    visible = !document.hidden;
    covered = !!Module['fieldCovered'];
    foreground = visible && focused && !covered;
    new ResizeObserver(followSize).observe(canvas);
    window.addEventListener('resize', followSize);
    followSize();
  }

  function loadFont() {
    // One bold face for every weight: the program draws bold text only.
    return Module.hostAssets.font().then((bytes) => new FontFace('HostSans', bytes, { weight: '100 900' }).load())
      .then((loaded) => { document.fonts.add(loaded); }, () => {});
  }

  // A player who has played here before has a "/Home/" with files in it, which may choose any
  // background: the first frame then waits for all of them (the service worker has them, mostly).
  function hasPlayedHere() {
    try {
      return FS.readdir(Module.hostHome.folder).some((name) => name !== '.' && name !== '..');
    } catch (e) {
      return false;
    }
  }

  const status = Object.freeze({
    get started() { return started; },
    get ended() { return ended; },
    get framesDrawn() { return framesDrawn; },
    get framesPresented() { return framesPresented; },
    get foreground() { return foreground; },
    get outputScale() { return outputScale; },
    get startTicks() { return startTicks; },
    get firstFrameAt() { return firstFrameAt; },
    get loaded() { return loaded; },
    get audio() { return Module.hostAudio.status(); },
    get storage() { return Module.hostHome.status(); },
    // Milliseconds spent in each of the last frames (drawing and presenting), oldest first.
    frameTimes() { return frameTimes.slice(); },
    // Ends the program, as closing the window does on the desktop: its final state and its closed
    // recording are written (automation; a page itself never ends the game).
    end() { if (started && !ended) Module['_HostWebEnd'](); },
    // Average milliseconds of one full-canvas draw of a "/Res/" picture onto the form's back buffer,
    // timed like a frame; with shown, each draw waits for the browser's next display frame first, as
    // the program's frames do (a shown canvas costs a copy when drawn into again). Resolves to -1
    // when the picture cannot be decoded.
    async timePictureDraw(path, count, shown) {
      const draw = (n) => Module['ccall']('HostWebTimePictureDraw', 'number', ['string', 'number'], [path, n]);
      if (!shown) return draw(count);
      let total = 0;
      for (let i = 0; i < count; i++) {
        await new Promise((resolve) => requestAnimationFrame(resolve));
        const ms = draw(1);
        if (ms < 0) return -1;
        total += ms;
      }
      return total / count;
    },
  });

  return {
    // Lays out, loads the text face and what the first frame draws at the page's output scale, then
    // starts the program.
    prepare() {
      attach();
      Object.defineProperty(window, 'swishmo', { value: status, enumerable: true });
      // The page's own mute, kept over reloads (Module.startMuted), holds from the first sound.
      Module.hostAudio.setMuted(!!Module['startMuted']);
      Module.hostAudio.prepare(Module.hostAssets.clipLengths());
      density = Module.hostAssets.densityForScale(outputScale);
      Promise.all([loadFont(), Module.hostAssets.firstFrame(density, hasPlayedHere())]).then(() => {
        started = true;
        Module['_HostWebOutputChanged'](outputScale);
        Module['_HostWebBegin'](foreground ? 1 : 0);
        soundChanged();
      });
    },
    programStarted(ticks) { startTicks = ticks; },
    // The form's back buffer becomes the page's canvas at its first frame: later frames are drawn
    // straight onto the page (no copy), and the browser shows each one when the loop's turn ends.
    present(id) {
      if (id !== screen) {
        if (screen) Module.hostSurfaces.unref(screen);
        Module.hostSurfaces.ref(id);
        screen = id;
        Module.hostSurfaces.showOn(id, canvas);
      }
      Module.hostSurfaces.get(id);  // draws a clear still waiting
      framesPresented++;
    },
    settleForTiming(always) {
      if ((measuring || always) && screen) Module.hostSurfaces.settle(screen);
    },
    frameDrawn(ms) {
      Module.hostAssets.frameDrawn();
      if (!framesDrawn) {
        firstFrameAt = performance.now();
        // The rest of the site's files, once the first frame is on its way to the screen; then the
        // page may start its service worker, which keeps them all.
        Module.hostAssets.rest(density).then(() => {
          loaded = true;
          window.dispatchEvent(new Event('swishmo-loaded'));
        });
      }
      framesDrawn++;
      frameTimes.push(ms);
      if (frameTimes.length > kFrameTimes) frameTimes.shift();
    },
    programEnded() {
      ended = true;
      if (typeof Module.onProgramEnded === 'function') Module.onProgramEnded();
    },
    toggleFullscreen,
    setCovered,
    setMuted,
    stepVolume,
  };
})();
