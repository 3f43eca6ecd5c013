// The page's replays, kept apart from its layout: ?replay=PATH plays a recording from this site (a
// relative path on the same origin, nothing else); with &verify=1 it plays on the virtual clock
// without being shown and its final state goes into #replay-result; a replay file dropped onto the
// page plays; the two buttons of #replay-bar save the last and the best round's recording as files.
// Loaded after page.js (which makes window.Module) and before the module itself.
(function () {
  'use strict';
  const kMaxBytes = 32 * 1024 * 1024;    // the module refuses larger recordings too
  const kFile = '/tmp/page.replay';       // where the module reads the recording
  const kState = '/tmp/replay-state.txt'; // where the program writes its final state
  const kDropped = 'swishmo-dropped-replay';
  const params = new URLSearchParams(location.search);
  const result = document.getElementById('replay-result');

  // A plain message in the page's status line, and the outcome in #replay-result.
  function sayRefused(text) {
    const status = document.getElementById('status');
    status.textContent = 'This replay cannot be played: ' + text;
    status.style.display = '';
    result.dataset.outcome = 'refused';
    result.textContent = text;
  }

  // A relative path on this site, or null: no scheme, host, query, "..", empty part or odd character.
  function sameOriginUrl(text) {
    if (!text || text.length > 512 || !/^[A-Za-z0-9._~-][A-Za-z0-9._~\/-]*$/.test(text)) return null;
    if (text.split('/').some((part) => part === '' || part === '..')) return null;
    const url = new URL(text, location.href);
    return url.origin === location.origin ? url : null;
  }

  async function fetchReplay(url) {
    const response = await fetch(url, { credentials: 'same-origin', redirect: 'error', cache: 'no-store' });
    if (!response.ok) throw new Error('the site answered ' + response.status);
    const length = Number(response.headers.get('content-length') || 0);
    if (length > kMaxBytes) throw new Error('larger than 32 MiB');
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (bytes.length > kMaxBytes) throw new Error('larger than 32 MiB');
    return bytes;
  }

  // The recording to play, as { name, bytes } (bytes a promise), or null for an ordinary game.
  function chosenReplay() {
    if (params.has('dropped')) {
      const text = sessionStorage.getItem(kDropped);
      sessionStorage.removeItem(kDropped);
      if (text === null) return { name: 'the dropped file', error: 'it is no longer here (reload drops it)' };
      return { name: 'the dropped file', bytes: Promise.resolve(new TextEncoder().encode(text)) };
    }
    if (!params.has('replay')) return null;
    const path = params.get('replay');
    const url = sameOriginUrl(path);
    if (!url) return { name: path, error: 'replay= takes a relative path on this site, such as rounds/best.replay' };
    return { name: path, bytes: fetchReplay(url) };
  }

  function prepareReplay(choice) {
    const verify = params.get('verify') === '1';
    const hostReplay = {
      file: kFile,
      name: choice.name,
      verify,
      refused: false,
      refuse(text) {
        hostReplay.refused = true;
        sayRefused(text);
      },
      // The verified run's final state, as SWISHMO_DUMP_STATE writes it, and the time it took.
      verified(status) {
        const ms = performance.now() - hostReplay.startedAt;
        let text = '';
        try { text = FS.readFile(kState, { encoding: 'utf8' }); } catch (e) { /* no state written */ }
        result.dataset.ms = String(Math.round(ms));
        if (status !== 0) {
          hostReplay.refuse(hostReplay.lastError || 'it does not play as recorded');
          return;
        }
        result.dataset.outcome = 'verified';
        result.textContent = text;
        result.hidden = false;
      },
    };
    Module.hostReplay = hostReplay;
    // The page clears its status line once everything has loaded; a refusal stays.
    const monitor = Module.monitorRunDependencies;
    Module.monitorRunDependencies = (left) => { if (monitor && !hostReplay.refused) monitor(left); };
    // The platform's messages name the recording's line; the last one is shown if it fails.
    const printErr = Module.printErr;
    Module.printErr = (text) => {
      if (/^swishmo: /.test(text)) hostReplay.lastError = text.replace(/^swishmo: /, '');
      if (printErr) printErr(text);
    };
    if (choice.error) {
      hostReplay.refuse(choice.name + ': ' + choice.error);
      return;
    }
    Module.preRun = Module.preRun || [];
    Module.preRun.push(() => {
      addRunDependency('page-replay');
      if (verify) ENV['SWISHMO_DUMP_STATE'] = kState;
      choice.bytes.then((bytes) => {
        FS.mkdirTree('/tmp');
        FS.writeFile(kFile, bytes);
      }, (e) => hostReplay.refuse(choice.name + ': ' + e.message))
        .finally(() => {
          hostReplay.startedAt = performance.now();
          removeRunDependency('page-replay');
        });
    });
  }

  function download(name, bytes) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  function saveRecording(which) {
    if (!window.swishmo || !window.swishmo.started) return;
    if (which === 'last') Module['_HostWebKeepRecording']();
    const name = which + '-round.replay';
    let bytes;
    try { bytes = FS.readFile(Module.hostHome.folder + '/' + name); } catch (e) { bytes = null; }
    if (!bytes) {
      const status = document.getElementById('status');
      status.textContent = which === 'best' ? 'No round has set a best score here yet.' : 'Nothing recorded yet.';
      status.style.display = '';
      setTimeout(() => { status.style.display = 'none'; }, 4000);
      return;
    }
    download(name, bytes);
  }

  // A replay file dropped onto the page: the page starts again to play it.
  function acceptDrops() {
    window.addEventListener('dragover', (e) => { e.preventDefault(); });
    window.addEventListener('drop', (e) => {
      e.preventDefault();
      const file = e.dataTransfer && e.dataTransfer.files[0];
      if (!file) return;
      if (file.size > kMaxBytes) { sayRefused(file.name + ': larger than 32 MiB'); return; }
      file.text().then((text) => {
        try {
          sessionStorage.setItem(kDropped, text);
        } catch (err) {
          sayRefused(file.name + ': too large for this browser to hand over');
          return;
        }
        const next = new URLSearchParams();
        next.set('dropped', '1');
        if (params.has('silent')) next.set('silent', params.get('silent'));
        location.search = '?' + next.toString();
      });
    });
  }

  document.getElementById('save-last').addEventListener('click', () => saveRecording('last'));
  document.getElementById('save-best').addEventListener('click', () => saveRecording('best'));
  acceptDrops();
  const choice = chosenReplay();
  if (choice) {
    prepareReplay(choice);
  } else {
    // An ordinary game writes its final state here when it is ended (window.swishmo.end()).
    Module.preRun = Module.preRun || [];
    Module.preRun.push(() => { ENV['SWISHMO_DUMP_STATE'] = kState; });
  }
})();
