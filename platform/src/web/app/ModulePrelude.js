// PLATFORM: WEB. The module's start-up settings: where the virtual folders are, silent mode from the
// page's address (?silent=1), every frame drawn in full (?fullredraw=1, for measuring and tests), and
// the "/Home/" folder loaded before main runs.
// DEPENDS: emscripten's ENV and FS, io/HomeStore.js.
// The clips are decoded by WebAudio (media/WebAudio.js), not by emscripten's audio preload plugin.
Module['noAudioDecoding'] = true;
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  const params = new URLSearchParams(location.search);
  ENV['SWISHMO_RES_DIR'] = '/Res';
  ENV['SWISHMO_HOME_DIR'] = Module.hostHome.folder;
  // Read by the platform core's setting parser, which refuses values other than yes/no words.
  if (params.has('silent')) ENV['SWISHMO_SILENT_MODE'] = params.get('silent') || '1';
  if (params.has('fullredraw')) ENV['SWISHMO_FULL_REDRAW'] = params.get('fullredraw') || '1';
  Module.hostHome.mount();
});
