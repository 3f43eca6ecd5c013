// PLATFORM: WEB. The module's start-up: the site's files fetched by the page itself, as the asset table
// the build writes here names them (content-hashed names), the first frame's first: the text face and
// the pictures a new player's first frame draws, at the density that fits the screen, fetched while the
// module's code compiles; the rest (the other backgrounds, the clips) after the first frame, so that no
// frame ever waits on the network. A picture the program takes before its file came is a transparent
// canvas of its size, drawn into when the file comes, and the next frame is then drawn in full. Also
// the virtual folders, silent mode from the page's address (?silent=1), every frame drawn in full
// (?fullredraw=1, for measuring and tests), and "/Home/" loaded before main runs. Every on/off flag of
// the address reads alike.
// DEPENDS: emscripten's ENV, FS and run dependencies, io/HomeStore.js, graphics/Surfaces.js,
// media/WebAudio.js, the exported HostWebRepaintInFull (media/PreloadedPictureDecoder.cpp).
// LIMITATIONS: pictures are decoded as emscripten's preload plugin decoded them (an image drawn into a
// canvas of its size), so that their pixels are those the PNG files gave.

// An on/off flag of the page's address: 1, true, yes (or the name alone) are on; 0, false, no are off;
// null when the address does not name it. Any other value counts as off and warns once in the console.
Module.pageFlag = (function () {
  const kOn = ['', '1', 'true', 'yes'];
  const kOff = ['0', 'false', 'no'];
  const warned = new Set();
  return function (name) {
    const params = new URLSearchParams(location.search);
    if (!params.has(name)) return null;
    const value = params.get(name).trim().toLowerCase();
    if (kOn.includes(value)) return true;
    if (kOff.includes(value)) return false;
    if (!warned.has(name)) {
      warned.add(name);
      console.warn(`?${name}=${params.get(name)} is neither 1, true, yes nor 0, false, no: ${name} stays off.`);
    }
    return false;
  };
})();

Module.hostAssets = (function () {
  const site = '@SITE_ASSETS@';
  const kWidth = 800;
  const kMaxDensity = 3;
  const kScaleSlack = 0.01;  // as the platform core's density rule
  const kRetries = 3;
  const kResFolder = '/Res';
  const loads = new Map();      // "/Res/..." path: promise of its decoded canvas
  const waiting = new Map();    // "/Res/..." path: the canvas handed out before its file came
  let firstFrameDone = null;
  let restDone = null;       // set once the first frame is drawn
  let repaintAsked = false;

  function densityForScale(scale) {
    for (let d = 1; d < kMaxDensity; d++) if (scale <= d + kScaleSlack) return d;
    return kMaxDensity;
  }

  // The output scale the page will have: the canvas's laid-out width in device pixels over 800, as
  // app/BrowserLoop.js measures it.
  function expectedDensity() {
    const canvas = Module['canvas'];
    const r = canvas ? canvas.getBoundingClientRect() : null;
    if (!r || !r.width) return 1;
    return densityForScale(Math.max(1, Math.round(r.width * (window.devicePixelRatio || 1))) / kWidth);
  }

  function resPath(name, density) {
    return kResFolder + '/' + (density > 1 ? density + 'x/' : '') + name;
  }

  // The variant the picture decoder takes at density: the densest of the site's at most that dense.
  function fittingDensity(name, density) {
    const variants = site.pictures[name];
    for (let d = density; d > 1; d--) if (variants[d]) return d;
    return 1;
  }

  function variantOf(path) {
    const m = /^\/Res\/(?:([23])x\/)?([^/]+)$/.exec(path);
    if (!m || !site.pictures[m[2]]) return null;
    return site.pictures[m[2]][m[1] || 1] || null;
  }

  function delay(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

  // The file's bytes; a failed fetch is tried again a few times, a second apart and more.
  function fetchBytes(url, tries = kRetries) {
    return fetch(url).then((response) => {
      if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
      return response.arrayBuffer();
    }).catch((e) => {
      if (tries <= 1) throw e;
      return delay(1000 * (kRetries - tries + 1)).then(() => fetchBytes(url, tries - 1));
    });
  }

  function decodeImage(bytes, type) {
    return new Promise((resolve, reject) => {
      const url = URL.createObjectURL(new Blob([bytes], { type }));
      const img = new Image();
      const draw = () => {
        const canvas = document.createElement('canvas');
        canvas.width = img.width;
        canvas.height = img.height;
        canvas.getContext('2d').drawImage(img, 0, 0);
        URL.revokeObjectURL(url);
        resolve(canvas);
      };
      const refuse = () => { URL.revokeObjectURL(url); reject(new Error('undecodable picture')); };
      img.src = url;
      // Decoded off the main thread where the browser can, so that drawing it costs no frame.
      img.decode().then(draw, () => (img.complete && img.naturalWidth ? draw() : refuse()));
    });
  }

  // Fetches and decodes the picture at path once; it lands in the table the picture decoder reads,
  // or in the canvas already handed out for it.
  function loadPicture(path) {
    if (loads.has(path)) return loads.get(path);
    const variant = variantOf(path);
    const type = /\.webp$/.test(variant[2]) ? 'image/webp' : 'image/png';
    const job = fetchBytes(variant[2]).then((bytes) => decodeImage(bytes, type)).then((canvas) => {
      const handedOut = waiting.get(path);
      if (handedOut) {
        // A copy of a canvas at its own size keeps every pixel as it is.
        waiting.delete(path);
        handedOut.getContext('2d').drawImage(canvas, 0, 0);
        Module.hostSurfaces.pictureChanged(handedOut);
        askRepaint();
        return handedOut;
      }
      Module['preloadedImages'] = Module['preloadedImages'] || {};
      if (!Module['preloadedImages'][path]) Module['preloadedImages'][path] = canvas;
      return canvas;
    });
    loads.set(path, job);
    return job;
  }

  // A picture that came after the program drew it: the next frame is drawn in full.
  function askRepaint() {
    if (repaintAsked || typeof Module['_HostWebRepaintInFull'] !== 'function') return;
    repaintAsked = true;
    Module['_HostWebRepaintInFull'](1);
  }

  function picturesAt(density, names) {
    return names.map((name) => resPath(name, fittingDensity(name, density)));
  }

  const font = fetchBytes(site.font);
  // Started at once, while the module's code is fetched and compiled.
  const guessed = expectedDensity();
  const firstJobs = picturesAt(guessed, site.first).map(loadPicture);

  // Empty files stand for the site's pictures and clips in "/Res/": the program's decoders check
  // that a file is there, and take the pixels and sound from this table.
  function makeStandIns() {
    for (const folder of [kResFolder, kResFolder + '/2x', kResFolder + '/3x']) FS.mkdirTree(folder);
    for (const name of Object.keys(site.pictures)) {
      for (const d of Object.keys(site.pictures[name])) FS.writeFile(resPath(name, Number(d)), new Uint8Array(0));
    }
    for (const name of Object.keys(site.clips)) FS.writeFile(resPath(name, 1), new Uint8Array(0));
  }

  function failed(e) {
    abort('the game\'s files could not be loaded: ' + (e && e.message ? e.message : e));
  }

  return {
    wasmFile: site.wasm,
    densityForScale,
    // Before main: the stand-ins, and main waits for the first frame's files at the guessed density.
    preRun() {
      makeStandIns();
      addRunDependency('swishmo-first-frame');
      Promise.all([font, ...firstJobs]).then(() => removeRunDependency('swishmo-first-frame'), failed);
    },
    // The text face's bytes.
    font() { return font; },
    // Resolves when what the first frame draws is decoded at density: a new player's pictures, or
    // every picture for one whose "/Home/" holds a saved choice of background.
    firstFrame(density, everything) {
      const names = everything ? Object.keys(site.pictures) : site.first;
      firstFrameDone = Promise.all([font, ...picturesAt(density, names).map(loadPicture)]);
      firstFrameDone.catch(failed);
      return firstFrameDone;
    },
    // After the first frame: the other pictures at density, then the clips, handed to the sound output.
    // Resolves when all have come or failed (a clip that fails stays silent, a picture transparent).
    rest(density) {
      if (restDone) return restDone;
      const settle = (job) => job.then(() => {}, (e) => console.warn('swishmo: ' + e.message));
      const pictures = picturesAt(density, Object.keys(site.pictures)).map((p) => settle(loadPicture(p)));
      const clips = Object.keys(site.clips).map((name) =>
        settle(fetchBytes(site.clips[name][0]).then((bytes) => Module.hostAudio.decode(resPath(name, 1), bytes))));
      const taken = [...waiting.keys()].map((p) => settle(loadPicture(p)));
      restDone = Promise.all([...pictures, ...taken, ...clips]);
      return restDone;
    },
    // The clips by path: their length in seconds until they are decoded.
    clipLengths() {
      return Object.keys(site.clips).map((name) => [resPath(name, 1), site.clips[name][1]]);
    },
    // [width, height] of the picture's file at path ("/Res/2x/name": its pixels), null when the site
    // has none there.
    pictureSize(path) {
      const v = variantOf(path);
      return v ? [v[0], v[1]] : null;
    },
    // Makes sure the picture decoder finds the picture at path: decoded, or a transparent canvas of its
    // size that its file is drawn into when it comes (fetched now, or after the first frame when that
    // is not drawn yet). False when the site has no such picture.
    claim(path) {
      const v = variantOf(path);
      if (!v) return false;
      const held = Module.hostSurfaces.decodedSize(path);
      if (held) return true;
      const canvas = document.createElement('canvas');
      canvas.width = v[0];
      canvas.height = v[1];
      waiting.set(path, canvas);
      Module['preloadedImages'] = Module['preloadedImages'] || {};
      Module['preloadedImages'][path] = canvas;
      if (restDone) loadPicture(path).catch((e) => console.warn('swishmo: ' + e.message));
      return true;
    },
    // The site's table of files (a copy): for tests and measurements.
    table() { return JSON.parse(JSON.stringify(site)); },
    // The decoded canvas of the picture at path ("/Res/2x/name"), fetched if need be.
    decoded(path) {
      if (!variantOf(path)) return Promise.reject(new Error(path + ': no such picture'));
      return loadPicture(path);
    },
    // After a frame: a full repaint asked for has been drawn, so damage tracking takes over again.
    frameDrawn() {
      if (!repaintAsked) return;
      repaintAsked = false;
      Module['_HostWebRepaintInFull'](0);
    },
  };
})();

Module['locateFile'] = function (name, prefix) {
  return /\.wasm$/.test(name) ? Module.hostAssets.wasmFile : prefix + name;
};
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  ENV['SWISHMO_RES_DIR'] = '/Res';
  ENV['SWISHMO_HOME_DIR'] = Module.hostHome.folder;
  const silent = Module.pageFlag('silent'), fullRedraw = Module.pageFlag('fullredraw');
  if (silent !== null) ENV['SWISHMO_SILENT_MODE'] = silent ? '1' : '0';
  if (fullRedraw !== null) ENV['SWISHMO_FULL_REDRAW'] = fullRedraw ? '1' : '0';
  Module.hostAssets.preRun();
  Module.hostHome.mount();
});
