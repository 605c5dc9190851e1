// Two recordings of the show's sound compared, when one of them lies in the page: both are the
// WAV files --wav writes (a 44-byte header, then 16-bit stereo frames at 44100 Hz). A whole
// recording (about 100 MB) crosses from the page to the test slowly, so each side digests its
// header and every second of frames (SHA-256), and only the first second that differs crosses,
// to find the first differing sample. The words match scripts/moments.sh --compare.
export const kHeaderBytes = 44;
export const kRate = 44100;
export const kSecondBytes = 4 * kRate;

// The digests of a recording: the whole file, and each second of frames (the last one may be
// short), with the header's format bytes (8 to 40: format, channels, rate, depth). It names
// nothing from outside, so that a page can run its source as it is.
export async function soundDigests(bytes, secondBytes) {
  const hex = (b) => Array.from(new Uint8Array(b), (x) => x.toString(16).padStart(2, '0')).join('');
  const sha = async (b) => hex(await crypto.subtle.digest('SHA-256', b));
  const seconds = [];
  for (let at = 44; at < bytes.length; at += secondBytes) {
    seconds.push(await sha(bytes.subarray(at, Math.min(at + secondBytes, bytes.length))));
  }
  const riff = bytes.length >= 44 && String.fromCharCode(...bytes.subarray(0, 4)) === 'RIFF';
  return { riff, format: hex(bytes.subarray(8, 40)), bytes: bytes.length, whole: await sha(bytes), seconds };
}

// m:ss.sss of a frame's time (a whole run's recording starts at show time 0).
function showTime(frame) {
  const ms = Math.floor((frame * 1000) / kRate);
  return `${Math.floor(ms / 60000)}:${String(Math.floor(ms / 1000) % 60).padStart(2, '0')}.${String(ms % 1000).padStart(3, '0')}`;
}

// Compares recording A with B from their digests; `secondOf(side, i)` resolves to the bytes of
// second i of side 'a' or 'b' (only called for the first second that differs). Resolves to
// { same, text }: the text is "the sound is identical: N samples, SHA-256 X", or where and how
// they first differ.
export async function compareSounds(a, b, secondOf, names = { a: 'A', b: 'B' }) {
  for (const [side, d] of [['a', a], ['b', b]]) {
    if (!d) return { same: false, text: `the sound: ${names[side]}: none recorded` };
    if (!d.riff) return { same: false, text: `the sound: ${names[side]}: not a WAV file` };
  }
  if (a.format !== b.format) return { same: false, text: 'the sound: the WAV formats differ' };
  if (a.bytes === b.bytes && a.whole === b.whole) {
    return { same: true, text: `the sound is identical: ${Math.floor((a.bytes - kHeaderBytes) / 4)} samples, SHA-256 ${a.whole}` };
  }
  let i = 0;
  while (i < a.seconds.length && i < b.seconds.length && a.seconds[i] === b.seconds[i]) ++i;
  if (i === a.seconds.length && i === b.seconds.length) return { same: false, text: 'the sound: the WAV headers differ' };
  const [sa, sb] = [i < a.seconds.length ? await secondOf('a', i) : new Uint8Array(0),
                    i < b.seconds.length ? await secondOf('b', i) : new Uint8Array(0)];
  let j = 0;
  while (j < sa.length && j < sb.length && sa[j] === sb[j]) ++j;
  const frame = i * kRate + Math.floor(j / 4);
  if (j < sa.length && j < sb.length) {
    const at = j - (j % 2);
    const value = (s) => (s[at] | (s[at + 1] << 8)) << 16 >> 16;
    return { same: false, text: `the sound differs from ${showTime(frame)} of the show on (sample ${frame}, ` +
                                `${j % 4 < 2 ? 'left' : 'right'} channel: ${value(sa)} against ${value(sb)})` };
  }
  const short = sa.length < sb.length ? names.a : names.b;
  return { same: false, text: `the sound differs: ${short} ends at ${showTime(frame)} of the show (sample ${frame}), the other goes on` };
}
