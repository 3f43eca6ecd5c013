// The page around the module: lays the 800x480 canvas out as large as the window allows (aspect kept,
// centred), the full-screen button, notices, the service worker, and a plain message when the browser
// has no WebAssembly. The module itself (swishmo.js) is loaded last.
(function () {
  'use strict';
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const status = document.getElementById('status');
  const notice = document.getElementById('notice');

  function say(text) {
    status.textContent = text;
    status.style.display = text ? '' : 'none';
  }

  function showNotice(text) {
    notice.textContent = text;
    notice.style.display = 'block';
    setTimeout(() => { notice.style.display = 'none'; }, 8000);
  }

  function layout() {
    const w = stage.clientWidth, h = stage.clientHeight;
    const scale = Math.min(w / 800, h / 480);
    canvas.style.width = Math.floor(800 * scale) + 'px';
    canvas.style.height = Math.floor(480 * scale) + 'px';
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  layout();

  document.getElementById('fullscreen').addEventListener('click', () => {
    if (window.Module && Module.hostPage) Module.hostPage.toggleFullscreen();
  });

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    say('This browser cannot run Swishmo: it has no WebAssembly. Any current Chrome, Firefox, Safari or Edge can.');
    return;
  }

  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  // A module whose code or data fails to load aborts, or throws (or rejects) from its loader: either
  // way the canvas would stay black under "Loading…". The message stays once given.
  let failed = false;
  const running = () => !!(window.swishmo && window.swishmo.started);
  function fail(text) {
    failed = true;
    say(text);
  }
  const loadFailed = () => { if (!running()) fail('The game could not be loaded. Reload the page to try again.'); };
  window.addEventListener('error', loadFailed);
  window.addEventListener('unhandledrejection', loadFailed);

  let storageNoticeShown = false;
  window.Module = {
    canvas,
    onStorageRefused() {
      if (storageNoticeShown) return;
      storageNoticeShown = true;
      showNotice('This browser does not let the game keep anything: scores and settings last until the page closes.');
    },
    onProgramEnded() { say('The game has ended. Reload the page to play again.'); },
    onAbort() {
      if (running()) fail('The game has stopped. Reload the page to play again.');
      else loadFailed();
    },
    monitorRunDependencies(left) { if (!left && !failed) say(''); },
    print(text) { console.log(text); },
    printErr(text) { console.warn(text); },
  };
  const script = document.createElement('script');
  script.src = 'swishmo.js';
  script.onerror = () => say('The game could not be loaded. Check the connection and reload.');
  document.body.appendChild(script);
})();
