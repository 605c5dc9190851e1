// The sound comparison of the browser tests (sound.mjs) on small recordings made here, 2 s of a
// ramp: a copy is identical; one changed byte is found at its sample, with its time, channel and
// both values, fetching only the second it lies in; a recording cut short says where it ends; a
// missing one says so.
//   node sound_test.mjs
import { compareSounds, kHeaderBytes, kSecondBytes, soundDigests } from './sound.mjs';

let failures = 0;
function check(what, ok, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ' (' + detail + ')' : ''}`);
  if (!ok) failures++;
}

// A 44100 Hz 16-bit stereo WAV of `frames` frames whose samples count up from 0.
function ramp(frames) {
  const b = Buffer.alloc(kHeaderBytes + 4 * frames);
  b.write('RIFF', 0); b.writeUInt32LE(36 + 4 * frames, 4); b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16); b.writeUInt16LE(1, 20); b.writeUInt16LE(2, 22); b.writeUInt32LE(44100, 24);
  b.writeUInt32LE(176400, 28); b.writeUInt16LE(4, 32); b.writeUInt16LE(16, 34); b.write('data', 36);
  b.writeUInt32LE(4 * frames, 40);
  for (let i = 0; i < 2 * frames; ++i) b.writeUInt16LE(i % 65536, kHeaderBytes + 2 * i);
  return new Uint8Array(b);
}
async function compare(a, b) {
  const fetched = [];
  const secondOf = async (side, i) => {
    fetched.push(`${side}${i}`);
    const bytes = side === 'a' ? a : b;
    return bytes.subarray(kHeaderBytes + i * kSecondBytes, Math.min(kHeaderBytes + (i + 1) * kSecondBytes, bytes.length));
  };
  const r = await compareSounds(a && await soundDigests(a, kSecondBytes), b && await soundDigests(b, kSecondBytes),
                                secondOf, { a: 'native', b: 'browser' });
  return { ...r, fetched: fetched.join(',') };
}

const r = ramp(88200);
let c = await compare(r, r.slice());
check('a copy is identical', c.same && /^the sound is identical: 88200 samples, SHA-256 [0-9a-f]{64}$/.test(c.text) && !c.fetched, c.text);
// Sample 66150 (1.5 s), right channel: the ramp's value is 2 * 66150 + 1 = 132301, 1229 in 16
// bits; its low byte goes up by one.
const changed = r.slice();
changed[kHeaderBytes + 66150 * 4 + 2] += 1;
c = await compare(r, changed);
check('one changed byte: its sample, time, channel and values, from its second alone', !c.same && c.fetched === 'a1,b1' &&
      c.text === 'the sound differs from 0:01.500 of the show on (sample 66150, right channel: 1229 against 1230)', `${c.text}; fetched ${c.fetched}`);
// Samples are signed: frame 16384's left sample is 2 * 16384 = 32768, the word 0x8000, -32768.
const low = ramp(44100), lowChanged = low.slice();
lowChanged[kHeaderBytes + 16384 * 4] = 0x01;
c = await compare(low, lowChanged);
check('samples read as signed 16-bit', c.text === 'the sound differs from 0:00.371 of the show on (sample 16384, left channel: -32768 against -32767)', c.text);
c = await compare(r, r.slice(0, kHeaderBytes + 44100 * 4 + 1));
check('a recording cut short: where it ends', !c.same &&
      c.text === 'the sound differs: browser ends at 0:01.000 of the show (sample 44100), the other goes on', c.text);
c = await compare(r, null);
check('no recording: said so', !c.same && c.text === 'the sound: browser: none recorded', c.text);
console.log(failures ? `${failures} sound comparison test(s) failed` : 'sound comparison tests passed');
process.exit(failures ? 1 : 0);
