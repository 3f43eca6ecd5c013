// PLATFORM: WEB (WebAudio). The sound output of the web backend: one AudioContext, a master gain for
// the whole-output mute, the site's clips (known by path and length before the program starts, decoded
// as their files come after the first frame), and one gain node per player. The context is resumed inside an event that grants user activation
// (browsers' autoplay rule: a release, a click or a key; a finger's first contact does not), and again
// at the next touch after the system took the output away (Safari's "interrupted": a call, another
// app). Until it runs, a clip "plays" on the wall clock for its length without being heard.
// DEPENDS: the page's AudioContext (webkitAudioContext), the module's FS.
// LIMITATIONS: with no WebAudio at all clips open but end at once; pausing restarts the clip's buffer
// at the paused offset (no sample-exact resume).
Module.hostAudio = (function () {
  const clips = [];        // decoded AudioBuffers (null until decoded); a clip's index is what the C++ side holds
  const lengths = [];      // each clip's length in seconds, as the site's table gives it
  const clipByPath = new Map();
  const players = new Map();
  let context = null;
  let master = null;
  let muted = false;
  let nextPlayer = 1;

  function now() { return performance.now() / 1000; }

  function makeContext() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      context = new Context();
      master = context.createGain();
      master.gain.value = muted ? 0 : 1;
      master.connect(context.destination);
    } catch (e) {
      context = null;
    }
  }

  // Events whose handlers may start sound. pointerdown too: a mouse's press grants activation.
  const kActivationEvents = ['pointerdown', 'pointerup', 'touchend', 'click', 'keydown'];

  // Suspended (never started) or interrupted: resume; a closed context cannot run again. The context
  // runs only some time after the call, so clips started meanwhile (the throw that this release makes)
  // are started on it at once and sound when it runs.
  let resuming = false;
  function resume() {
    if (!context || context.state === 'running' || context.state === 'closed') return;
    resuming = true;
    const settled = () => { resuming = false; };
    context.resume().then(settled, settled);
  }

  function canSound() {
    return !!context && (context.state === 'running' || resuming);
  }

  function clipLength(clip) {
    if (clip < 0 || clip >= clips.length) return 0;
    return clips[clip] ? clips[clip].duration : lengths[clip];
  }

  function stopSource(p) {
    if (p.source) {
      p.source.onended = null;
      try { p.source.stop(); } catch (e) { /* never started */ }
      p.source.disconnect();
      p.source = null;
    }
  }

  return {
    // Makes the output and knows the clips, [path, seconds] each, before any is decoded.
    prepare(clipLengths) {
      makeContext();
      kActivationEvents.forEach((type) => window.addEventListener(type, resume, true));
      for (const clip of clipLengths) {
        clipByPath.set(clip[0], clips.length);
        clips.push(null);
        lengths.push(clip[1]);
      }
    },
    // Decodes a clip's file (an ArrayBuffer); resolves when done. A clip that cannot be decoded, or
    // with no WebAudio, stays silent.
    decode(path, bytes) {
      if (!context || !clipByPath.has(path)) return Promise.resolve();
      const index = clipByPath.get(path);
      return context.decodeAudioData(bytes).then((buffer) => {
        if (buffer.length > 0) clips[index] = buffer;
      }, () => { console.warn('swishmo: ' + path + ' could not be decoded'); });
    },
    // The clip index of a file of the site, -1 when the site has no such clip or there is no WebAudio.
    clipOf(path) {
      if (context && clipByPath.has(path)) return clipByPath.get(path);
      return -1;
    },
    hasOutput() { return !!context; },
    newPlayer(volume) {
      const id = nextPlayer++;
      const p = { gain: null, source: null, clip: -1, volume, startedAt: 0, offset: 0, endsAt: 0, ended: false, loop: false,
        plays: 0, heard: 0 };
      if (context) {
        p.gain = context.createGain();
        p.gain.gain.value = volume / 100;
        p.gain.connect(master);
      }
      players.set(id, p);
      return id;
    },
    freePlayer(id) {
      const p = players.get(id);
      if (!p) return;
      stopSource(p);
      if (p.gain) p.gain.disconnect();
      players.delete(id);
    },
    // Starts the player's clip at offset seconds.
    play(id, clip, offset, loop) {
      const p = players.get(id);
      if (!p) return;
      stopSource(p);
      p.clip = clip; p.loop = loop; p.ended = false; p.offset = offset; p.plays++;
      const buffer = clips[clip];
      const length = clipLength(clip);
      p.startedAt = now();
      p.endsAt = loop ? Infinity : p.startedAt + Math.max(0, length - offset);
      if (buffer && canSound()) {
        const source = context.createBufferSource();
        source.buffer = buffer;
        source.loop = loop;
        source.connect(p.gain);
        source.onended = () => { if (p.source === source) { p.ended = true; p.source = null; } };
        source.start(0, Math.min(offset, length));
        p.source = source;
        p.heard++;
      }
    },
    stop(id) { const p = players.get(id); if (p) { stopSource(p); p.ended = false; } },
    // Stops the sound and returns the offset to resume from.
    pause(id) {
      const p = players.get(id);
      if (!p) return 0;
      stopSource(p);
      const length = clipLength(p.clip);
      let offset = p.offset + (now() - p.startedAt);
      if (p.loop && length > 0) offset %= length;
      return Math.min(offset, length);
    },
    // True once a started clip has played to its end.
    hasEnded(id) {
      const p = players.get(id);
      if (!p) return true;
      if (p.ended) return true;
      if (p.source) return false;
      return now() >= p.endsAt;
    },
    setVolume(id, volume) {
      const p = players.get(id);
      if (!p) return;
      p.volume = volume;
      if (p.gain) p.gain.gain.value = volume / 100;
    },
    setMuted(on) {
      muted = on;
      if (master) master.gain.value = on ? 0 : 1;
    },
    isMuted() { return muted; },
    // What the page's status hook shows: the output's state and every player's gain.
    status() {
      return {
        context: context ? context.state : 'none',
        muted,
        masterGain: master ? master.gain.value : (muted ? 0 : 1),
        players: Array.from(players.values()).map((p) => ({
          volume: p.volume, gain: p.gain ? p.gain.gain.value : p.volume / 100, sounding: !!p.source, plays: p.plays,
          heard: p.heard,
        })),
      };
    },
  };
})();
