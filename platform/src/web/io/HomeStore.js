// PLATFORM: WEB (IndexedDB). The data folder "/Home/" of the web backend: an IDBFS mount loaded from
// the browser's IndexedDB before the program starts and written back after each committed change.
// Storage the browser refuses (no IndexedDB, private mode, quota) leaves the folder in memory only:
// the game plays, nothing is kept, and the page is told once (Module.onStorageRefused).
// DEPENDS: emscripten's FS and IDBFS (-lidbfs.js).
// LIMITATIONS: two tabs of the same site each keep their own copy and the last write-back wins.
Module.hostHome = (function () {
  const folder = '/persistent';
  let refused = false;
  let busy = false;
  let again = false;
  let writes = 0;

  function refuse(why) {
    if (refused) return;
    refused = true;
    if (typeof Module.onStorageRefused === 'function') Module.onStorageRefused(String(why && why.message || why));
  }

  return {
    folder,
    // Called before the program starts: makes the folder and loads it from IndexedDB.
    mount() {
      FS.mkdir(folder);
      let idb = null;
      try { idb = window.indexedDB; } catch (e) { idb = null; }
      if (!idb) { refuse('IndexedDB is not available'); return; }
      try {
        FS.mount(IDBFS, {}, folder);
      } catch (e) {
        refuse(e);
        return;
      }
      addRunDependency('host-home');
      let done = false;
      const finish = (err) => {
        if (done) return;
        done = true;
        if (err) refuse(err);
        removeRunDependency('host-home');
      };
      try { FS.syncfs(true, finish); } catch (e) { finish(e); }
    },
    // Writes the folder back; a write asked for while one runs follows it.
    writeBack() {
      if (refused) return;
      if (busy) { again = true; return; }
      busy = true;
      try {
        FS.syncfs(false, (err) => {
          busy = false;
          if (err) { refuse(err); return; }
          writes++;
          if (again) { again = false; this.writeBack(); }
        });
      } catch (e) {
        busy = false;
        refuse(e);
      }
    },
    status() { return { refused, writes, pending: busy || again }; },
  };
})();
