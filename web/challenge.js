// Today's challenge, when the page is served by a score server (same origin, /api/v1): the "today"
// and "table" controls in the margin's corner, the ticketed game (?today=1: a ticket, then a fresh
// game from its seed), the panel that posts the round when it reaches its results screen, the table
// with Watch, and the rounds kept while the server cannot be reached, posted once it can.
// The player's key, name and kept rounds are files of the data folder ("/Home/", kept as durably as
// the save by Module.hostHome). Nothing shows unless the page comes from a score server whose
// /api/v1/health answers.
// Loaded after page.js (window.Module) and replay.js, before the module itself.
(function () {
  'use strict';
  const kApi = '/api/v1';
  const kHealthWaitMs = 4000;
  const kRequestWaitMs = 30000;
  const kWatchEveryMs = 500;
  const kRetryEveryMs = 20000;
  const kPostAllowanceMs = 30 * 60 * 1000;   // a ticket is taken until 30 minutes after its day
  const kTicketKey = 'swishmo-challenge-ticket';
  const kKeyFile = 'player-key';
  const kNameFile = 'player-name';
  const kQueueFile = 'round-queue.json';
  const params = new URLSearchParams(location.search);
  const corner = document.getElementById('corner');
  const field = document.getElementById('field');
  const ticketed = params.get('today') === '1' && !params.has('replay') && !params.has('dropped');

  let online = false;        // the server answered its health check
  let ticket = null;         // this game's ticket answer: { ticket, seed, day, resets_at, ... }
  let thrown = false;        // a throw since the last kept recording: a round with a score is on
  let seenRecording = '';    // the last recording of this ticket offered for posting
  let lastAnswer = null;     // the last accepted post: { id, score, rank, board, day, best }

  // ---- small helpers ----

  function element(tag, attributes, children) {
    const e = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      if (name === 'text') e.textContent = value;
      else if (name.startsWith('on')) e.addEventListener(name.slice(2), value);
      else e.setAttribute(name, value);
    }
    for (const child of children || []) if (child) e.appendChild(child);
    return e;
  }

  async function request(path, options, waitMs) {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), waitMs || kRequestWaitMs);
    try {
      return await fetch(kApi + path, Object.assign({ cache: 'no-store', credentials: 'same-origin',
        redirect: 'error', signal: controller.signal }, options || {}));
    } finally {
      clearTimeout(timer);
    }
  }

  async function answerJson(response) {
    try { return await response.json(); } catch (e) { return null; }
  }

  const dayOfToken = (token) => String(token).split('.')[3] || '';
  const started = () => !!(window.swishmo && window.swishmo.started && window.FS && Module.hostHome);
  const homePath = (name) => Module.hostHome.folder + '/' + name;

  function readHome(name) {
    try { return FS.readFile(homePath(name), { encoding: 'utf8' }); } catch (e) { return null; }
  }

  function writeHome(name, text) {
    try {
      FS.writeFile(homePath(name), text);
      Module.hostHome.writeBack();
      return true;
    } catch (e) {
      return false;
    }
  }

  // Random, made on first use, sent only to the score server.
  function playerKey() {
    const kept = readHome(kKeyFile);
    if (kept && /^[0-9a-f]{64}$/.test(kept.trim())) return kept.trim();
    const bytes = new Uint8Array(32);
    crypto.getRandomValues(bytes);
    const key = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
    writeHome(kKeyFile, key);
    return key;
  }

  const playerName = () => (readHome(kNameFile) || '').trim();

  // The name's rules as the server has them: 3 to 24 letters, digits, spaces and - _ .
  function nameProblem(name) {
    const n = name.normalize('NFKC').trim();
    if ([...n].length < 3 || [...n].length > 24) return 'A name has 3 to 24 characters.';
    if (!/^[\p{L}\p{N} ._-]+$/u.test(n)) return 'A name holds letters, digits, spaces and - _ . only.';
    return '';
  }

  // When the day's table resets, in the player's own time.
  function resetText() {
    const now = new Date();
    const next = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate() + 1));
    return 'The table resets at ' + next.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' }) +
      ' your time (midnight UTC).';
  }

  const todayUtc = () => new Date().toISOString().slice(0, 10);

  // ---- the refusals, each in a sentence of its own ----

  const kSentences = {
    malformed: 'The server could not read this round\u2019s recording.',
    too_large: 'This round\u2019s recording is larger than the server takes.',
    bad_ticket: 'This round\u2019s ticket is not one the server gave out.',
    expired: 'This round\u2019s ticket has expired: its day\u2019s table is closed.',
    ticket_used: 'This ticket was used already: press Today to play a new round.',
    wrong_seed: 'This round did not start from today\u2019s spots.',
    wrong_logic: 'This copy of the game differs from the server\u2019s: reload the page to get the current one.',
    no_results: 'This round did not reach its results screen.',
    rounds: 'This recording holds more than one round.',
    limit: 'This round could not be checked within the server\u2019s limits.',
    mismatch: 'This round does not play back as it was recorded.',
    score_mismatch: 'The score sent does not match the round\u2019s playback.',
    too_fast: 'This round arrived sooner than it could have been played, so it was not counted.',
    rate_limited: 'Too many rounds from here just now: this one will be posted in a little while.',
    busy: 'The server is busy checking other rounds: this one will be posted in a little while.',
    name: 'A name has 3 to 24 letters, digits, spaces or - _ . and nothing else.',
  };

  // A sentence for an answer that refused the round; waits: whether to keep it and try again.
  function refusal(status, body) {
    const code = body && typeof body.error === 'string' ? body.error : '';
    if (status === 429) return { code: 'rate_limited', text: kSentences.rate_limited, waits: true };
    if (status === 503 || status >= 500) return { code: code || 'busy', text: kSentences.busy, waits: true };
    if (status === 413) return { code: 'too_large', text: kSentences.too_large, waits: false };
    if (kSentences[code]) return { code, text: kSentences[code], waits: false };
    if (/name/.test(code)) return { code, text: kSentences.name, waits: false };
    const message = body && typeof body.message === 'string' ? body.message : 'The server did not take this round.';
    return { code: code || String(status), text: message, waits: false };
  }

  // ---- the kept rounds ----

  function queue() {
    try {
      const list = JSON.parse(readHome(kQueueFile) || '[]');
      return Array.isArray(list) ? list.filter((r) => r && typeof r.recording === 'string' && typeof r.ticket === 'string') : [];
    } catch (e) {
      return [];
    }
  }

  const saveQueue = (list) => writeHome(kQueueFile, JSON.stringify(list));

  // A ticket is good until 30 minutes after the end of its UTC day.
  function stillValid(entry) {
    const day = Date.parse(dayOfToken(entry.ticket) + 'T00:00:00Z');
    return Number.isFinite(day) && Date.now() < day + 24 * 3600 * 1000 + kPostAllowanceMs;
  }

  function keep(entry) {
    const list = queue().filter((r) => r.ticket !== entry.ticket);
    list.push(entry);
    saveQueue(list);
  }

  function unkeep(token) { saveQueue(queue().filter((r) => r.ticket !== token)); }

  // Posts one round: { ok, answer } or { ok: false, refusal, offline }.
  async function post(entry) {
    let response;
    try {
      response = await request('/rounds', {
        method: 'POST', body: entry.recording,
        headers: { 'Content-Type': 'application/x-swishmo-replay', 'X-Player-Key': playerKey(),
          'X-Player-Name': entry.name },
      });
    } catch (e) {
      return { ok: false, offline: true };
    }
    const body = await answerJson(response);
    if (response.ok && body) return { ok: true, answer: body };
    return { ok: false, refusal: refusal(response.status, body) };
  }

  // Tries every kept round still in time; the note says what is left.
  let sending = false;
  async function sendKept() {
    if (sending || !started()) return;
    sending = true;
    try {
      for (const entry of queue()) {
        if (!stillValid(entry)) { unkeep(entry.ticket); continue; }
        const result = await post(entry);
        if (result.offline || (result.refusal && result.refusal.waits)) break;
        unkeep(entry.ticket);
        if (result.ok) {
          lastAnswer = result.answer;
          if (entry.ticket === (ticket && ticket.ticket)) showPosted(result.answer);
        } else if (entry.ticket === (ticket && ticket.ticket)) {
          showRefused(result.refusal);
        }
      }
    } finally {
      sending = false;
      noteKept();
    }
  }

  // ---- the note ----

  const note = element('p', { id: 'challenge-note', role: 'status', hidden: '' });

  function noteKept() {
    const count = started() ? queue().filter(stillValid).length : 0;
    if (count) {
      note.textContent = (count === 1 ? 'A round is' : count + ' rounds are') +
        ' kept here and will be posted when the score server can be reached.';
    } else if (ticketed && ticket && !seenRecording) {
      note.textContent = 'Today\u2019s challenge: one round from today\u2019s spots, for the table.';
    } else {
      note.textContent = '';
    }
    note.hidden = !note.textContent;
  }

  // ---- panels ----

  // A panel takes the keys typed into it: none reaches the game.
  function panel(id, label, extraClass) {
    const p = element('section', { id, class: 'challenge-panel ' + (extraClass || ''), role: 'dialog',
      'aria-label': label, hidden: '' });
    for (const type of ['keydown', 'keyup']) p.addEventListener(type, (e) => e.stopPropagation());
    return p;
  }

  function button(text, onclick, attributes) {
    return element('button', Object.assign({ type: 'button', class: 'challenge-button', text, onclick }, attributes || {}));
  }

  function open(p, focus) {
    p.hidden = false;
    const first = focus || p.querySelector('button, input');
    if (first) first.focus();
  }

  // The table covers the field: the game waits under it, as when the page is hidden.
  function cover(on) {
    Module.fieldCovered = on || document.documentElement.classList.contains('upright');
    if (Module.hostPage) Module.hostPage.setCovered(Module.fieldCovered);
  }

  // The rows of a table; the player's rows marked.
  function tableList(rows, label, mine, withWatch = true) {
    const list = element('ol', { class: 'challenge-rows', 'aria-label': label });
    if (!rows.length) list.appendChild(element('li', { class: 'empty', text: 'No rounds yet.' }));
    for (const row of rows) {
      const own = mine(row);
      const item = element('li', own ? { class: 'own', 'aria-current': 'true' } : {}, [
        element('span', { class: 'rank', text: String(row.rank) }),
        element('span', { class: 'name', text: String(row.name) + (own ? ' (you)' : '') }),
        element('span', { class: 'score', text: String(row.score) }),
      ]);
      if (typeof row.id === 'string' && /^[A-Za-z0-9_-]{1,64}$/.test(row.id) && withWatch && watchable) {
        item.appendChild(button('Watch', () => watch(row.id), {
          class: 'challenge-button watch', 'aria-label': 'Watch the round of ' + row.name + ', score ' + row.score }));
      }
      list.appendChild(item);
    }
    return list;
  }

  // ?replay= takes a path relative to the page: Watch works where the page is the site's root.
  const watchable = location.pathname === '/' || location.pathname === '/index.html';
  function watch(id) {
    const next = new URLSearchParams();
    next.set('replay', 'api/v1/rounds/' + id + '/replay');
    if (params.has('silent')) next.set('silent', params.get('silent'));
    location.search = '?' + next.toString().replace(/%2F/g, '/');
  }

  let ownRowId = '';  // the id of the player's row in today's table, as the server says
  // Names are not unique: a row is the player's only by what the server said of it.
  const isMine = (row) => row.id === ownRowId || (lastAnswer && row.id === lastAnswer.id);

  async function fetchRows(path, headers) {
    const response = await request(path, headers ? { headers } : {});
    const body = await answerJson(response);
    if (!response.ok || !body) throw new Error(refusal(response.status, body).text);
    const rows = Array.isArray(body) ? body : Array.isArray(body.rows) ? body.rows : [];
    return rows;
  }

  // -- the post panel: over the field's right side, clear of the results screen's buttons --

  const post$ = panel('challenge-post', 'Post today\u2019s round', 'corner-panel');

  function nameField(current) {
    const id = 'challenge-name';
    const input = element('input', { id, type: 'text', maxlength: '24', autocomplete: 'nickname',
      spellcheck: 'false', value: current || '' });
    const wrap = element('div', { class: 'challenge-field' }, [
      element('label', { for: id, text: 'Your name in the table' }), input,
      element('p', { id: 'challenge-name-problem', class: 'problem', role: 'alert' }),
    ]);
    input.setAttribute('aria-describedby', 'challenge-name-problem');
    return { wrap, input };
  }

  function offerPost(recording) {
    post$.replaceChildren();
    const name = playerName();
    const title = element('h2', { text: 'Post this round?' });
    const field$ = nameField(name);
    let asName = null;
    if (name) {
      field$.wrap.hidden = true;
      asName = element('p', { text: 'As ' + name + '. ' }, [
        button('Change name', () => { field$.wrap.hidden = false; asName.hidden = true; field$.input.focus(); },
          { class: 'challenge-link' }),
      ]);
    }
    const send = button('Post', async () => {
      const chosen = field$.input.value.normalize('NFKC').trim();
      const problem = nameProblem(chosen);
      if (problem) {
        field$.wrap.hidden = false;
        if (asName) asName.hidden = true;
        document.getElementById('challenge-name-problem').textContent = problem;
        field$.input.focus();
        return;
      }
      if (chosen !== name) writeHome(kNameFile, chosen);
      showBusy('Posting\u2026');
      const entry = { recording, ticket: ticket.ticket, name: chosen };
      const result = await post(entry);
      if (result.offline || (result.refusal && result.refusal.waits)) {
        keep(entry);
        showKept(result.refusal);
        return;
      }
      if (result.ok) {
        lastAnswer = result.answer;
        showPosted(result.answer);
      } else {
        showRefused(result.refusal);
      }
    }, { class: 'challenge-button primary' });
    const later = button('Not now', () => { post$.hidden = true; });
    post$.replaceChildren(...[title, asName, field$.wrap, element('div', { class: 'challenge-actions' }, [send, later])]
      .filter(Boolean));
    open(post$, send);
  }

  function showBusy(text) {
    post$.replaceChildren(element('p', { class: 'busy', text }));
    post$.setAttribute('aria-busy', 'true');
  }

  function closeButton(p, after) {
    return button('Close', () => { p.hidden = true; if (after) after(); }, { class: 'challenge-button close' });
  }

  function showKept(refused) {
    post$.removeAttribute('aria-busy');
    const why = refused ? refused.text : 'The score server cannot be reached just now.';
    post$.replaceChildren(element('h2', { text: 'Kept for later' }),
      element('p', { role: 'alert', text: why + ' The round is kept here and posted once the server answers, while its ticket lasts.' }),
      element('div', { class: 'challenge-actions' }, [closeButton(post$)]));
    open(post$);
    noteKept();
  }

  function showRefused(refused) {
    post$.removeAttribute('aria-busy');
    post$.replaceChildren(element('h2', { text: 'Not posted' }),
      element('p', { class: 'refusal', role: 'alert', 'data-code': refused.code, text: refused.text }),
      element('div', { class: 'challenge-actions' }, [closeButton(post$)]));
    open(post$);
  }

  async function showPosted(answer) {
    post$.removeAttribute('aria-busy');
    const heading = element('h2', { text: 'Rank ' + answer.rank + ' today' });
    const summary = element('p', { class: 'verified', text: 'Score ' + answer.score + ', verified by the server' +
      (answer.best !== undefined && answer.best !== answer.score ? '; your best today: ' + answer.best : '') + '.' });
    const actions = element('div', { class: 'challenge-actions' }, [closeButton(post$),
      button('Table', () => { post$.hidden = true; showTable('daily'); })]);
    post$.replaceChildren(heading, summary, actions);
    post$.dataset.rank = String(answer.rank);
    open(post$);
    try {
      const rows = await fetchRows('/boards/daily/' + encodeURIComponent(answer.day || todayUtc()) + '?limit=10');
      // The answer's rank is the player's standing after this round: that row is theirs.
      const best = answer.best !== undefined ? answer.best : answer.score;
      const mine = (row) => isMine(row) || (row.rank === answer.rank && row.score === best);
      post$.appendChild(tableList(rows, 'Today\u2019s top 10', mine, false));
    } catch (e) {
      post$.appendChild(element('p', { text: 'The table could not be read just now.' }));
    }
  }

  // -- the table panel: today's top 20 and the all-time table, each row with Watch --

  const table$ = panel('challenge-table', 'Tables', 'wide-panel');
  let tableBoard = 'daily';

  // The data folder (the player's name and key) is there once the module has started.
  function homeReady() {
    return new Promise((resolve) => {
      const check = () => (started() ? resolve() : setTimeout(check, 100));
      check();
    });
  }

  async function showTable(board) {
    tableBoard = board;
    const tab = (which, text) => button(text, () => showTable(which), {
      class: 'challenge-button tab', 'aria-pressed': String(which === board) });
    const body = element('div', { class: 'challenge-table-body', 'aria-live': 'polite' }, [element('p', { text: 'Reading\u2026' })]);
    const play = button('Play today\u2019s round', () => { table$.hidden = true; cover(false); pressToday(); },
      { id: 'challenge-play', class: 'challenge-button primary' });
    table$.replaceChildren(element('h2', { text: board === 'daily' ? 'Today\u2019s table' : 'All-time table' }),
      element('div', { class: 'challenge-actions' }, [play, tab('daily', 'Today'), tab('all', 'All time'),
        closeButton(table$, () => { cover(false); tableButton.focus(); })]),
      body);
    if (table$.hidden) { cover(true); open(table$); }
    try {
      await homeReady();
      const daily = '/boards/daily/' + todayUtc();
      const rows = await fetchRows(board === 'daily' ? daily + '?limit=20' : '/boards/all?limit=20');
      if (tableBoard !== board) return;
      // The player's own row of the day, wherever it stands: the table centred on it, one row long.
      const key = (readHome(kKeyFile) || '').trim();
      let aroundRow = null;
      if (board === 'daily' && key) {
        const around = await fetchRows(daily + '?limit=1&around=1', { 'X-Player-Key': key }).catch(() => []);
        // A player with no row yet may get the table's top instead: only a row under their name counts.
        if (around.length === 1 && around[0].name === playerName()) { aroundRow = around[0]; ownRowId = aroundRow.id; }
      }
      const own = rows.find(isMine) || aroundRow;
      const mineText = own ? 'Your row: rank ' + own.rank + ', score ' + own.score + '.'
        : playerName() ? 'You are not in this table\u2019s top 20 yet.' : 'Post a round to get a row of your own.';
      body.replaceChildren(tableList(rows, board === 'daily' ? 'Today\u2019s top 20' : 'All-time top 20', isMine),
        element('p', { class: 'own-row', text: mineText }),
        board === 'daily' ? element('p', { class: 'reset', text: resetText() }) : null);
    } catch (e) {
      body.replaceChildren(element('p', { role: 'alert', text: 'The table could not be read: ' + e.message }));
    }
  }

  // -- asking before a round with a score is left --

  const confirm$ = panel('challenge-confirm', 'Start today\u2019s challenge', 'wide-panel small');
  function askFirst(go) {
    confirm$.replaceChildren(element('h2', { text: 'Start today\u2019s challenge?' }),
      element('p', { text: 'The round you are playing ends here and its score is not kept.' }),
      element('div', { class: 'challenge-actions' }, [
        button('Start it', () => { confirm$.hidden = true; cover(false); go(); }, { class: 'challenge-button primary' }),
        button('Keep playing', () => { confirm$.hidden = true; cover(false); todayButton.focus(); })]));
    cover(true);
    open(confirm$);
  }

  // ---- Today ----

  async function fetchTicket() {
    const response = await request('/tickets', { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ board: 'daily' }) });
    const body = await answerJson(response);
    if (!response.ok || !body || typeof body.ticket !== 'string') throw new Error(refusal(response.status, body).text);
    return body;
  }

  // A ticket, then a fresh game from its seed (the page starts again with ?today=1).
  async function startToday() {
    try {
      const got = await fetchTicket();
      sessionStorage.setItem(kTicketKey, JSON.stringify(got));
    } catch (e) {
      note.textContent = 'Today\u2019s challenge cannot start: ' + (e.name === 'AbortError' || e instanceof TypeError
        ? 'the score server cannot be reached.' : e.message);
      note.hidden = false;
      return;
    }
    const next = new URLSearchParams();
    next.set('today', '1');
    if (params.has('silent')) next.set('silent', params.get('silent'));
    location.search = '?' + next.toString();
  }

  function pressToday() {
    if (thrown && started()) askFirst(startToday);
    else startToday();
  }

  // A press on the field that moves before it lifts is a throw: a round with a score is on.
  function followThrows() {
    const canvas = document.getElementById('screen');
    let from = null;
    canvas.addEventListener('pointerdown', (e) => { if (e.isPrimary) from = [e.clientX, e.clientY]; });
    canvas.addEventListener('pointerup', (e) => {
      if (from && e.isPrimary && Math.hypot(e.clientX - from[0], e.clientY - from[1]) >= 12) thrown = true;
      from = null;
    });
  }

  // The ticketed round's recording, once the game keeps it on the results screen.
  // A recording already there when the page started is an earlier page's: it is not offered again.
  function watchForRound() {
    let lastKept = null, first = true;
    setInterval(() => {
      if (!started()) return;
      const text = readHome('last-round.replay');
      if (first) { first = false; lastKept = seenRecording = text; return; }
      if (text !== lastKept) { lastKept = text; thrown = false; }
      if (!ticket || !text || text === seenRecording || !text.includes('\nticket ' + ticket.ticket + '\n')) return;
      seenRecording = text;
      noteKept();
      offerPost(text);
    }, kWatchEveryMs);
  }

  // ?today=1: the ticket fetched before the move, or a new one, handed to the module before it starts.
  function prepareTicketedGame() {
    let kept = null;
    try { kept = JSON.parse(sessionStorage.getItem(kTicketKey) || 'null'); } catch (e) { kept = null; }
    sessionStorage.removeItem(kTicketKey);
    const take = (t) => {
      if (t && typeof t.ticket === 'string' && /^[A-Za-z0-9._-]{1,160}$/.test(t.ticket)) {
        ticket = t;
        Module.hostTicket = t.ticket;
      }
    };
    Module.preRun = Module.preRun || [];
    Module.preRun.push(() => {
      if (kept) { take(kept); return; }
      addRunDependency('challenge-ticket');
      fetchTicket().then(take, () => {
        note.textContent = 'Today\u2019s challenge could not start: this is an ordinary game.';
        note.hidden = false;
      }).finally(() => removeRunDependency('challenge-ticket'));
    });
  }

  // ---- the controls ----

  function cornerButton(id, label, text, path) {
    const b = element('button', { id, class: 'corner-button', type: 'button', title: label, 'aria-label': label });
    b.innerHTML = '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round"' +
      ' stroke-linejoin="round" aria-hidden="true"><path d="' + path + '"/></svg>';
    b.appendChild(element('span', { text }));
    return b;
  }

  // One control in the corner (its column is full): today's panel, which starts the challenge and
  // holds the tables.
  const todayButton = cornerButton('challenge-today', 'Today\u2019s challenge and tables', 'today',
    'M5 6h14v13H5zM5 10h14M9 4v4M15 4v4');
  const tableButton = todayButton;
  todayButton.addEventListener('click', () => (table$.hidden ? showTable('daily') : (table$.hidden = true, cover(false))));

  function showControls() {
    corner.appendChild(element('span', { id: 'challenge-bar' }, [todayButton]));
  }

  // Escape closes the open panel.
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    for (const p of [confirm$, table$, post$]) {
      if (!p.hidden) { p.hidden = true; if (p !== post$) cover(false); e.stopPropagation(); return; }
    }
  }, true);

  // A score server names itself in the answers it serves the page with (a proxy in front passes
  // that on); only then is its health asked, so a static host sees no request it cannot answer.
  async function servedByScoreServer() {
    try {
      const response = await fetch(location.pathname, { method: 'HEAD', cache: 'no-store', credentials: 'same-origin' });
      return /\bswishmo-server\b/.test(response.headers.get('server') || '');
    } catch (e) {
      return false;
    }
  }

  async function checkHealth() {
    if (!await servedByScoreServer()) return false;
    try {
      const response = await request('/health', {}, kHealthWaitMs);
      return response.ok;
    } catch (e) {
      return false;
    }
  }

  // Kept rounds go out when the page is online again, and now and then while any is left.
  function retryKept() {
    window.addEventListener('online', sendKept);
    setInterval(() => { if (started() && queue().length) sendKept(); }, kRetryEveryMs);
    const whenStarted = setInterval(() => {
      if (!started()) return;
      clearInterval(whenStarted);
      noteKept();
      sendKept();
    }, kWatchEveryMs);
  }

  field.append(post$, table$, confirm$, note);
  if (ticketed) prepareTicketedGame();
  followThrows();
  watchForRound();
  retryKept();
  checkHealth().then((ok) => {
    online = ok;
    if (online) showControls();
    document.documentElement.dataset.scoreServer = online ? 'yes' : 'no';
  });
})();
