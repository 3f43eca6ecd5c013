// The page around the module: the 800x480 field laid out by the style sheet as large as the safe area
// allows (aspect kept, in whole CSS pixels, final at the first paint), the corner's controls in the
// margin (the sound control, the buttons that save the last and the best round, and the full-screen
// icon where the Fullscreen API works), the how-to line over the field until the first throw, the
// prompt to turn a phone held upright, notices, the service worker, and a plain message when the
// browser has no WebAssembly. The module (swishmo.js) loads last.
(function () {
  'use strict';
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const field = document.getElementById('field');
  const status = document.getElementById('status');
  const notice = document.getElementById('notice');
  const howto = document.getElementById('howto');
  const fullscreenButton = document.getElementById('fullscreen');
  const corner = document.getElementById('corner');
  // A phone held upright: too narrow for the field, so the page asks to turn it.
  const upright = window.matchMedia('(orientation: portrait) and (max-width: 600px)');
  const kIconBand = 52;  // CSS pixels of margin the corner's controls need (--band of #field)

  function say(text) {
    status.textContent = text;
    status.style.display = text ? '' : 'none';
  }

  function showNotice(text) {
    notice.textContent = text;
    notice.style.display = 'block';
    setTimeout(() => { notice.style.display = 'none'; }, 8000);
  }

  const openedFullscreen = window.matchMedia('(display-mode: fullscreen)');

  // The icon shows where element full screen can really be entered (an iPhone's Safari has none for
  // pages), and not in the app opened from a home screen, which is full screen already.
  function fullscreenWorks() {
    if (openedFullscreen.matches && !document.fullscreenElement) return false;
    return document.fullscreenEnabled === true && typeof document.documentElement.requestFullscreen === 'function';
  }

  // The style sheet places the field, leaving the band the corner's controls need at the right where
  // the side margin has room, else at the top; the controls then stand in a column or a row there, and
  // show only once placed. They never cover the field, whose touches are the game's.
  function layout() {
    fullscreenButton.hidden = !fullscreenWorks();
    const f = field.getBoundingClientRect(), s = stage.getBoundingClientRect();
    corner.classList.toggle('row', s.right - f.right < kIconBand - 0.5);
    document.documentElement.classList.add('laid-out');
  }

  // Upright, the game waits as when hidden: no frames, the clock stopped, sounds paused.
  function followOrientation() {
    document.documentElement.classList.toggle('upright', upright.matches);
    if (window.Module) {
      Module.fieldCovered = upright.matches;
      if (Module.hostPage) Module.hostPage.setCovered(upright.matches);
    }
  }

  // The how-to line speaks of fingers where there is no mouse, and fades after the first throw (a
  // press on the field that moves before it lifts; a tap on a button is not a throw).
  function setUpHowto() {
    const touchOnly = navigator.maxTouchPoints > 0 && !window.matchMedia('(any-pointer: fine)').matches;
    if (touchOnly) howto.textContent = 'Put a finger on the ball, drag to aim, let go to throw.';
    let from = null;
    canvas.addEventListener('pointerdown', (e) => { if (e.isPrimary) from = [e.clientX, e.clientY]; });
    const lift = (e) => {
      if (!from || !e.isPrimary) return;
      const moved = Math.hypot(e.clientX - from[0], e.clientY - from[1]);
      from = null;
      if (moved >= 12) howto.classList.add('done');
    };
    canvas.addEventListener('pointerup', lift);
    canvas.addEventListener('pointercancel', () => { from = null; });
  }

  function toggleFullscreen() {
    if (window.Module && Module.hostPage) Module.hostPage.toggleFullscreen();
  }

  // The sound control, for players without keys: a tap mutes or unmutes the whole output (the choice
  // kept over reloads, whichever of the button and the M key made it), the two buttons beside it step
  // the volume as the Up and Down keys do. The icon shows the mute, and by its waves how loud it is.
  const kSoundKey = 'swishmo-sound';
  const soundButton = document.getElementById('sound');

  function savedMuted() {
    try { return localStorage.getItem(kSoundKey) === 'muted'; } catch (e) { return false; }
  }

  function showSound({ muted, volume }) {
    soundButton.setAttribute('aria-pressed', muted ? 'true' : 'false');
    soundButton.title = muted ? 'Sound off: tap to turn it on' : 'Sound on: tap to mute';
    soundButton.dataset.level = String(volume <= 0 ? 0 : volume < 34 ? 1 : volume < 67 ? 2 : 3);
    // Kept only while muted: a page with its sound on leaves the storage as it found it.
    try {
      if (muted) localStorage.setItem(kSoundKey, 'muted');
      else localStorage.removeItem(kSoundKey);
    } catch (e) { /* not kept here */ }
  }

  function setUpSound() {
    soundButton.setAttribute('aria-pressed', savedMuted() ? 'true' : 'false');
    const page = () => (window.Module && Module.hostPage) || null;
    soundButton.addEventListener('click', () => {
      if (page()) page().setMuted(soundButton.getAttribute('aria-pressed') !== 'true');
    });
    document.getElementById('volume-down').addEventListener('click', () => { if (page()) page().stepVolume(false); });
    document.getElementById('volume-up').addEventListener('click', () => { if (page()) page().stepVolume(true); });
  }

  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  if (openedFullscreen.addEventListener) openedFullscreen.addEventListener('change', layout);
  if (upright.addEventListener) upright.addEventListener('change', followOrientation);
  else upright.addListener(followOrientation);
  fullscreenButton.addEventListener('click', toggleFullscreen);
  setUpHowto();
  setUpSound();
  layout();
  followOrientation();

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    say('This browser cannot run Swishmo: it has no WebAssembly. Any current Chrome, Firefox, Safari or Edge can.');
    return;
  }

  // The service worker starts once the game has its files (it fetches what the page has not), so that
  // nothing it fetches delays the first frame.
  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    window.addEventListener('swishmo-loaded', () => navigator.serviceWorker.register('sw.js').catch(() => {}),
      { once: true });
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
    fieldCovered: upright.matches,
    startMuted: savedMuted(),
    onSoundChanged: showSound,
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
