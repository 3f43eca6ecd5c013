// PLATFORM: WEB (IndexedDB). The data folder "/Home/" of the web backend: an IDBFS mount loaded from
// the browser's IndexedDB before the program starts and written back after each committed change.
// The write-back takes several turns of the event loop, so a tab closed, frozen or killed in that
// time would lose the change: each commit therefore also writes, in the same task, a journal of the
// whole folder (it is small) to localStorage and as one record of an IndexedDB database of its own,
// each copy with a checksum, a sequence number and a time. The next load reconciles the newest sound
// copy with what IndexedDB holds, file by file, newest wins; a copy whose checksum or shape is wrong
// is never used. The journal is cleared once a write-back that covers it has finished.
// Storage the browser refuses (no IndexedDB, private mode, quota) leaves the folder in memory only:
// the game plays, nothing is kept, and the page is told once (Module.onStorageRefused).
// DEPENDS: emscripten's FS and IDBFS (-lidbfs.js). Written without destructuring, which the JS
// optimizer of emscripten 3.1 mangles.
// The recordings of rounds (*.replay) grow with every minute of play and are no save: they stay out
// of the journal, are kept by the write-back alone, and a journal never rewrites or removes them.
// LIMITATIONS: two tabs of the same site each keep their own copy and the last write-back wins.
// A folder whose journaled files pass kJournalLimit bytes, or a journal that localStorage has no
// room for, is kept by the write-back alone.
Module.hostHome = (function () {
  const folder = '/persistent';
  const journalKey = 'host-home-journal';
  const journalDbName = 'host-home-journal';
  const journalStore = 'journal';
  const journalRecord = 'latest';
  const kJournalLimit = 1 << 20;
  // How long the start waits for the journal's own database before it goes on without that copy.
  const kJournalOpenWaitMs = 3000;
  let refused = false;
  let busy = false;
  let again = false;
  let writes = 0;
  let journalDb = null;
  let journalSeq = 0;

  function refuse(why) {
    if (refused) return;
    refused = true;
    if (typeof Module.onStorageRefused === 'function') Module.onStorageRefused(String(why && why.message || why));
  }

  function storage() {
    try { return window.localStorage || null; } catch (e) { return null; }
  }

  // FNV-1a over the UTF-16 code units of a text, as 8 hex digits.
  function checksum(text) {
    let hash = 0x811c9dc5;
    for (let i = 0; i < text.length; i++) hash = Math.imul(hash ^ text.charCodeAt(i), 16777619) >>> 0;
    return hash.toString(16).padStart(8, '0');
  }

  function toBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  function fromBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  const timeOf = (stat) => new Date(stat.mtime).getTime();
  const isPlainName = (name) => typeof name === 'string' && name !== '' && name !== '.' && name !== '..' &&
    !name.includes('/');
  const isJournaled = (name) => !name.endsWith('.replay');

  // The folder's journaled files as [name, modification time, base64 bytes]; null when it holds
  // something else than plain files or they are too large for a journal.
  function snapshot() {
    const files = [];
    let size = 0;
    for (const name of FS.readdir(folder)) {
      if (name === '.' || name === '..' || !isJournaled(name)) continue;
      const path = folder + '/' + name;
      const stat = FS.stat(path);
      if (!FS.isFile(stat.mode)) return null;
      size += stat.size;
      if (size > kJournalLimit) return null;
      files.push([name, timeOf(stat), toBase64(FS.readFile(path))]);
    }
    return files;
  }

  // A journal's text back as { seq, time, files: [[name, time, bytes]] }, or null unless it is whole.
  function parseJournal(text) {
    if (typeof text !== 'string') return null;
    try {
      const outer = JSON.parse(text);
      if (!outer || typeof outer.body !== 'string' || outer.sum !== checksum(outer.body)) return null;
      const body = JSON.parse(outer.body);
      if (!Number.isSafeInteger(body.seq) || !Number.isFinite(body.time) || !Array.isArray(body.files)) return null;
      const files = [];
      for (const entry of body.files) {
        if (!Array.isArray(entry) || entry.length !== 3) return null;
        const name = entry[0], time = entry[1], data = entry[2];
        if (!isPlainName(name) || !Number.isFinite(time) || typeof data !== 'string') return null;
        files.push([name, time, fromBase64(data)]);
      }
      return { seq: body.seq, time: body.time, files };
    } catch (e) {
      return null;
    }
  }

  const seqOf = (text) => { const j = parseJournal(text); return j ? j.seq : -1; };

  // Writes the journal of the folder as it stands, both copies, synchronously queued in this task.
  function writeJournal() {
    const files = snapshot();
    const local = storage();
    journalSeq = Math.max(journalSeq + 1, Date.now());
    if (!files) { dropJournal(journalSeq); return; }
    const body = JSON.stringify({ seq: journalSeq, time: Date.now(), files });
    const text = JSON.stringify({ sum: checksum(body), body });
    try {
      if (local) local.setItem(journalKey, text);
    } catch (e) {
      // No room: an older journal must not stand in for this change.
      try { local.removeItem(journalKey); } catch (e2) { /* nothing more to do */ }
    }
    if (journalDb) {
      try { journalDb.transaction(journalStore, 'readwrite').objectStore(journalStore).put(text, journalRecord); } catch (e) { /* the other copy */ }
    }
  }

  // Removes the journal copies up to sequence seq; a newer one stays.
  function dropJournal(seq) {
    const local = storage();
    try {
      if (local && local.getItem(journalKey) !== null && seqOf(local.getItem(journalKey)) <= seq) local.removeItem(journalKey);
    } catch (e) { /* left for the next load, which finds the folder as new */ }
    if (!journalDb) return;
    try {
      const store = journalDb.transaction(journalStore, 'readwrite').objectStore(journalStore);
      const request = store.get(journalRecord);
      request.onsuccess = () => {
        if (request.result !== undefined && seqOf(request.result) <= seq) store.delete(journalRecord);
      };
    } catch (e) { /* as above */ }
  }

  // Opens the journal's own database and reads its copy; calls done(db or null, text or null) once.
  function openJournalDb(idb, done) {
    let called = false;
    const finish = (db, text) => { if (!called) { called = true; done(db, text); } };
    setTimeout(() => finish(null, null), kJournalOpenWaitMs);
    try {
      const request = idb.open(journalDbName, 1);
      request.onupgradeneeded = () => { request.result.createObjectStore(journalStore); };
      request.onerror = () => finish(null, null);
      request.onblocked = () => finish(null, null);
      request.onsuccess = () => {
        const db = request.result;
        try {
          const read = db.transaction(journalStore, 'readonly').objectStore(journalStore).get(journalRecord);
          read.onsuccess = () => finish(db, typeof read.result === 'string' ? read.result : null);
          read.onerror = () => finish(db, null);
        } catch (e) {
          finish(db, null);
        }
      };
    } catch (e) {
      finish(null, null);
    }
  }

  // Brings the loaded folder up to the newest sound journal: a journaled file newer than the stored
  // one (or missing) is written back as journaled, and a stored file the journal does not list, older
  // than the journal, was deleted before it and goes. True when the folder changed.
  function reconcile(texts) {
    const journals = texts.map(parseJournal).filter(Boolean);
    if (!journals.length) return false;
    const newest = journals.reduce((a, b) => (b.seq > a.seq || (b.seq === a.seq && b.time > a.time) ? b : a));
    journalSeq = Math.max(journalSeq, newest.seq);
    let changed = false;
    const listed = new Set();
    for (const entry of newest.files) {
      const name = entry[0], time = entry[1], bytes = entry[2];
      listed.add(name);
      const path = folder + '/' + name;
      let stat = null;
      try { stat = FS.stat(path); } catch (e) { stat = null; }
      if (stat && (!FS.isFile(stat.mode) || timeOf(stat) >= time)) continue;
      FS.writeFile(path, bytes);
      FS.utime(path, time, time);
      changed = true;
    }
    for (const name of FS.readdir(folder)) {
      if (name === '.' || name === '..' || listed.has(name) || !isJournaled(name)) continue;
      const path = folder + '/' + name;
      const stat = FS.stat(path);
      if (FS.isFile(stat.mode) && timeOf(stat) < newest.time) {
        FS.unlink(path);
        changed = true;
      }
    }
    return changed;
  }

  // Writes the folder to IndexedDB; a write asked for while one runs follows it. A write that found
  // no newer journal than the one it started with clears the journal.
  function startSync() {
    if (refused) return;
    if (busy) { again = true; return; }
    busy = true;
    const covers = journalSeq;
    try {
      FS.syncfs(false, (err) => {
        busy = false;
        if (err) { refuse(err); return; }
        writes++;
        if (again) { again = false; startSync(); return; }
        if (journalSeq === covers) dropJournal(covers);
      });
    } catch (e) {
      busy = false;
      refuse(e);
    }
  }

  return {
    folder,
    // Called before the program starts: makes the folder, loads it from IndexedDB and reconciles it
    // with the journal of a change the last write-back may not have kept.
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
      let waiting = 2;
      let loadError = null;
      let storedJournal = null;
      const finish = () => {
        if (--waiting > 0) return;
        if (loadError) {
          refuse(loadError);
        } else {
          let local = null;
          try { local = storage() && storage().getItem(journalKey); } catch (e) { local = null; }
          try {
            if (reconcile([local, storedJournal])) startSync();
          } catch (e) { /* the folder as IndexedDB had it */ }
        }
        removeRunDependency('host-home');
      };
      openJournalDb(idb, (db, text) => {
        journalDb = db;
        storedJournal = text;
        finish();
      });
      let loaded = false;
      const load = (err) => {
        if (loaded) return;
        loaded = true;
        loadError = err || null;
        finish();
      };
      try { FS.syncfs(true, load); } catch (e) { load(e); }
    },
    // After a committed change: the journal at once, then the write-back.
    writeBack() {
      if (refused) return;
      try { writeJournal(); } catch (e) { /* the write-back still runs */ }
      startSync();
    },
    status() { return { refused, writes, pending: busy || again }; },
  };
})();
