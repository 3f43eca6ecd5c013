// PLATFORM: WEB. The module's start-up settings: where the virtual folders are, silent mode from the
// page's address (?silent=1), every frame drawn in full (?fullredraw=1, for measuring and tests), and
// the "/Home/" folder loaded before main runs. Every on/off flag of the address reads alike.
// DEPENDS: emscripten's ENV and FS, io/HomeStore.js.
// The clips are decoded by WebAudio (media/WebAudio.js), not by emscripten's audio preload plugin.
Module['noAudioDecoding'] = true;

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

Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  ENV['SWISHMO_RES_DIR'] = '/Res';
  ENV['SWISHMO_HOME_DIR'] = Module.hostHome.folder;
  const silent = Module.pageFlag('silent'), fullRedraw = Module.pageFlag('fullredraw');
  if (silent !== null) ENV['SWISHMO_SILENT_MODE'] = silent ? '1' : '0';
  if (fullRedraw !== null) ENV['SWISHMO_FULL_REDRAW'] = fullRedraw ? '1' : '0';
  Module.hostHome.mount();
});
