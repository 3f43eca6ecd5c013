// The site's encoded pictures and clips in every engine (chromium, firefox-esr, WebKitGTK): each
// picture, at each density, decodes through the page's own loader to the very pixels its PNG gives
// when decoded in the same page the way pictures were decoded before (an image drawn into a canvas of
// its size); each clip decodes, as long as the WAV it was encoded from, quiet at both ends, at the
// level of the others, with the WAV's envelope. The native build's Res/ (SWISHMO_NATIVE_RES, else
// build/Res) holds the PNG and WAV files.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { devices, forEachEngine } from './engines.mjs';
import { root, waitForFrames } from './harness.mjs';

const nativeRes = process.env.SWISHMO_NATIVE_RES || path.join(root, 'build/Res');
const kWindow = 441;  // 10 ms at 44.1 kHz: the envelope's step

// 16-bit PCM of a WAV file as numbers in [-1, 1] (the first channel).
function readWav(file) {
  const d = readFileSync(file);
  let channels = 1;
  for (let at = 12; at + 8 <= d.length;) {
    const id = d.toString('latin1', at, at + 4), size = d.readUInt32LE(at + 4);
    if (id === 'fmt ') channels = d.readUInt16LE(at + 10);
    if (id === 'data') {
      const out = [];
      for (let i = at + 8; i + 1 < at + 8 + size; i += 2 * channels) out.push(d.readInt16LE(i) / 32768);
      return out;
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no PCM`);
}

// What the clip tests compare: length in seconds, peak, the first and last samples, RMS level and
// the RMS of each 10 ms window.
function measures(samples, rate = 44100) {
  let peak = 0, sum = 0;
  for (const s of samples) { peak = Math.max(peak, Math.abs(s)); sum += s * s; }
  const envelope = [];
  for (let i = 0; i + kWindow <= samples.length; i += kWindow) {
    let w = 0;
    for (let j = i; j < i + kWindow; j++) w += samples[j] * samples[j];
    envelope.push(Math.sqrt(w / kWindow));
  }
  return { seconds: samples.length / rate, peak, first: Math.abs(samples[0]), last: Math.abs(samples[samples.length - 1]),
    rms: Math.sqrt(sum / samples.length), envelope };
}

const dB = (x) => 20 * Math.log10(Math.max(x, 1e-5));

// The mean difference in dB between two envelopes over the windows where the first is above -40 dB,
// at the best shift of the second by up to 10 windows (the encoder's delay).
function envelopeDistance(a, b) {
  let best = Infinity;
  for (let shift = -10; shift <= 10; shift++) {
    let total = 0, n = 0;
    for (let i = 0; i < a.length; i++) {
      const j = i + shift;
      if (j < 0 || j >= b.length || dB(a[i]) < -40) continue;
      total += Math.abs(dB(a[i]) - dB(b[j]));
      n++;
    }
    if (n) best = Math.min(best, total / n);
  }
  return best;
}

forEachEngine({ describe, before, after, afterEach }, ({ open }) => {
  test('every picture at every density decodes to the pixels of its PNG', async () => {
    assert.ok(existsSync(nativeRes), `no native Res/ at ${nativeRes} (make build)`);
    const page = await open(devices.desktop);
    await waitForFrames(page, 1);
    const table = await page.evaluate(() => Module.hostAssets.table());
    const differing = [];
    for (const name of Object.keys(table.pictures)) {
      for (const density of Object.keys(table.pictures[name])) {
        const folder = density === '1' ? '' : `${density}x`;
        const png = readFileSync(path.join(nativeRes, folder, name)).toString('base64');
        const where = `/Res/${folder ? folder + '/' : ''}${name}`;
        const result = await page.evaluate(async ([where, png]) => {
          const decoded = await Module.hostAssets.decoded(where);
          const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
          const url = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
          const img = new Image();
          await new Promise((resolve, reject) => { img.onload = resolve; img.onerror = reject; img.src = url; });
          const reference = document.createElement('canvas');
          reference.width = img.width;
          reference.height = img.height;
          reference.getContext('2d').drawImage(img, 0, 0);
          URL.revokeObjectURL(url);
          if (reference.width !== decoded.width || reference.height !== decoded.height) {
            return `${decoded.width}x${decoded.height}, not ${reference.width}x${reference.height}`;
          }
          const a = reference.getContext('2d').getImageData(0, 0, img.width, img.height).data;
          const b = decoded.getContext('2d').getImageData(0, 0, img.width, img.height).data;
          let n = 0;
          for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) n++;
          return n;
        }, [where, png]);
        if (result !== 0) differing.push(`${where}: ${result}`);
      }
    }
    assert.deepEqual(differing, []);
  });

  test('every clip decodes as long as its source, quiet at both ends, as loud as the others, in its envelope', async () => {
    const page = await open(devices.desktop);
    await waitForFrames(page, 1);
    const decoded = await page.evaluate(async () => {
      const table = Module.hostAssets.table();
      const Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
      const out = {};
      for (const name of Object.keys(table.clips)) {
        const bytes = await (await fetch(table.clips[name][0])).arrayBuffer();
        const context = new Offline(1, 44100, 44100);
        const buffer = await new Promise((resolve, reject) => context.decodeAudioData(bytes, resolve, reject));
        out[name] = { rate: buffer.sampleRate, samples: Array.from(buffer.getChannelData(0)) };
      }
      return out;
    });
    assert.equal(Object.keys(decoded).length, 6);
    const levels = [];
    for (const [name, { rate, samples }] of Object.entries(decoded)) {
      assert.equal(rate, 44100, name);
      const got = measures(samples);
      // As the WAV clips are made: peaks at -1 dB at most, no click at either end.
      assert.ok(dB(got.peak) <= -1, `${name}: peak ${dB(got.peak).toFixed(2)} dB`);
      assert.ok(got.first < 0.01 && got.last < 0.01, `${name} clicks at an end (${got.first}, ${got.last})`);
      levels.push(got.rms);
      const wav = path.join(nativeRes, name);
      if (!name.endsWith('.wav')) continue;
      const source = measures(readWav(wav));
      // Where a decoder does not trim the encoder's delay and the last frame's padding, the clip is
      // at most two frames (52 ms) longer.
      assert.ok(got.seconds >= source.seconds - 0.005 && got.seconds <= source.seconds + 0.06,
        `${name}: ${got.seconds.toFixed(3)} s, its source ${source.seconds.toFixed(3)} s`);
      // The encoder's low-pass takes the top of the noise away: about half a decibel.
      assert.ok(Math.abs(dB(got.rms) - dB(source.rms)) < 1, `${name}: level ${dB(got.rms)} dB, source ${dB(source.rms)} dB`);
      const distance = envelopeDistance(source.envelope, got.envelope);
      assert.ok(distance < 1, `${name}: envelope ${distance.toFixed(2)} dB off its source's`);
    }
    // The WAV clips are levelled within 3 dB of each other; encoded, they stay so.
    const wavLevels = Object.keys(decoded).map((n, i) => [n, levels[i]]).filter(([n]) => n.endsWith('.wav')).map(([, l]) => l);
    assert.ok(dB(Math.max(...wavLevels)) - dB(Math.min(...wavLevels)) < 3);
  });
});
