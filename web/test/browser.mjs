// Browser tests of the site in headless Chromium (puppeteer-core):
//   node browser.mjs SITE_DIR NATIVE_PROGRAM ARCHIVE [--report FILE]
// 1. the page: start screen, progress to ready, a click starts the show, "S" downloads the frame
//    as a PNG, Escape typed on the page ends it and the ANSI text appears in its colours;
// 2. every part from ?part= in real time with its music for a few seconds: the AudioContext runs
//    and the audio callback is fed, the part's frame count in the timeline is within 2% of the
//    native count over the same window (or as close as the native program itself comes on the
//    machine at the time), and a quit key typed ends the run;
// 3. the same show: the whole show in virtual time, its frames at the 120 moments of
//    scripts/moments.sh against the native program's frames at the same moments, the canvas
//    against each frame file, and its whole sound against the native program's;
// and no error on the console anywhere.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

import { launchChromium, pageHelpers, serveSite } from './site.mjs';
import { compareSounds, kHeaderBytes, kSecondBytes, soundDigests } from './sound.mjs';

// puppeteer-core lives in the cache web/test.sh installs it to, not in the clone.
const require = createRequire(path.join(process.env.QUILLIMAR_NODE_MODULES || process.cwd(), 'node_modules', 'x.js'));
const puppeteer = require('puppeteer-core');

const [siteArg, nativeProgram, archive] = process.argv.slice(2);
const reportAt = process.argv.indexOf('--report');
const reportFile = reportAt > 0 ? process.argv[reportAt + 1] : null;
if (!siteArg || !nativeProgram || !archive) {
  console.error('usage: browser.mjs SITE_DIR NATIVE_PROGRAM ARCHIVE [--report FILE]');
  process.exit(2);
}
const siteDir = path.resolve(siteArg);

let failures = 0;
const report = [];
function check(what, ok, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ' (' + detail + ')' : ''}`);
  if (!ok) failures++;
}

const { server, base } = await serveSite(siteDir);
const { browser, profile } = await launchChromium(puppeteer, 'quillimar-chromium-');

const consoleErrors = [];
async function open(query) {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 600 });
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(`${query}: ${m.text()}`); });
  page.on('pageerror', (e) => consoleErrors.push(`${query}: ${e.message}`));
  await page.goto(base + query, { waitUntil: 'load' });
  return page;
}
const { q, sleep, waitFor } = pageHelpers(250);

const timelineRows = (text) => (text || '').split('\n').filter(Boolean).map((l) => JSON.parse(l));

// The native program, run in the background while the page tests go on.
function runNative(args, cwd) {
  return new Promise((resolve) => {
    const child = spawn(nativeProgram, args, { cwd, stdio: 'ignore' });
    child.on('error', () => resolve(-1));
    child.on('exit', (code) => resolve(code));
  });
}
const parts = ['lights', 'waves', 'planet', 'translucent', 'mirror', 'scene', 'tunnel', 'credits'];
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillimar-native-'));
const nativeArgs = ['--headless', '--virtual-time', '--seed', '7', '--data', path.resolve(archive)];
// First the whole show's timeline in virtual time: the frames each part has when every frame
// keeps its time (the reference for the real-time runs), and the show's length.
const nativeTimeline = runNative([...nativeArgs, '--timeline', 'timeline.json'], work).then((code) => {
  const file = path.join(work, 'timeline.json');
  return { code, rows: fs.existsSync(file) ? timelineRows(fs.readFileSync(file, 'utf8')) : [] };
});
// Then the run the other builds are compared by (scripts/moments.sh): seed 1, its frames at the
// same 120 moments, and its whole sound.
const momentsScript = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'scripts', 'moments.sh');
const moments = execFileSync(momentsScript, ['--times'], { encoding: 'utf8' }).split('\n').filter(Boolean).map(Number);
const keys = moments.map((t) => `${t}:frame`).join(',');
const nativeFrames = nativeTimeline.then(() => runNative(['--headless', '--virtual-time', '--seed', '1', '--data',
  path.resolve(archive), '--wav', 'sound.wav', '--keys', keys], work));
// The part on screen at a moment: the one whose frames span it, else the fade after one.
function partAt(rows, t) {
  let name = 'start';
  for (const r of rows) {
    if (t >= r.first_ms && t <= r.last_ms) return r.part;
    if (t > r.last_ms) name = `after ${r.part}`;
  }
  return name;
}

try {
  // --- 1. the page ---
  {
    const t0 = Date.now();
    const page = await open('');
    check('page: start screen with the title', await q(page, () =>
      !document.getElementById('start').hidden && document.querySelector('h1').textContent === 'Quillimar'));
    check('page: data loads and the start button is enabled',
          await waitFor(page, () => window.quillimar.ready && !document.getElementById('go').disabled, 60000));
    check('page: the show waits for a click', await q(page, () => !window.quillimar.started && window.quillimar.frames === 0));
    await page.click('#go');
    check('page: a click starts the show and frames arrive', await waitFor(page, () => window.quillimar.frames > 10, 30000));
    const firstFrame = await q(page, () => window.quillimar.firstFrameMs);
    report.push(`page open to first frame (includes the click): ${Math.round(firstFrame)} ms; ${Date.now() - t0} ms wall`);
    const fit = await q(page, () => { const r = document.getElementById('canvas').getBoundingClientRect();
      return { w: r.width, h: r.height, r: getComputedStyle(document.getElementById('canvas')).imageRendering }; });
    check('page: the frame fills the window at 4:3 without smoothing', Math.abs(fit.w - 800) < 1 && Math.abs(fit.h - 600) < 1 &&
          fit.r === 'pixelated', JSON.stringify(fit));

    // "S" saves the frame as a PNG download (of the canvas, 320x200).
    const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'quillimar-downloads-'));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.keyboard.press('S');
    const shot = path.join(downloads, 'quillimar-01.png');
    for (let i = 0; i < 100 && !fs.existsSync(shot); ++i) await sleep(100);
    const png = fs.existsSync(shot) ? fs.readFileSync(shot) : Buffer.alloc(0);
    check('page: "S" downloads the frame as a 320x200 PNG', png.length > 24 &&
          png.subarray(1, 4).toString() === 'PNG' && png.readUInt32BE(16) === 320 && png.readUInt32BE(20) === 200,
          `${png.length} bytes`);
    fs.rmSync(downloads, { recursive: true, force: true });
    check('page: "S" does not end the show', await q(page, () => !window.quillimar.exited));

    await page.keyboard.press('Escape');
    check('page: Escape ends the show with status 0', await waitFor(page, () => window.quillimar.exited, 20000) &&
          (await q(page, () => window.quillimar.status)) === 0);
    const ansi = await q(page, () => { const a = document.getElementById('ansi');
      return { shown: !a.hidden, spans: a.querySelectorAll('span').length, colours: new Set(Array.from(a.querySelectorAll('span')).map((s) => s.style.color)).size, text: a.textContent }; });
    check('page: the ANSI text is shown in colours', ansi.shown && ansi.spans > 5 && ansi.colours >= 3 && ansi.text.includes('\u2588'),
          `${ansi.spans} runs, ${ansi.colours} colours`);
    await page.close();
  }

  // --- 2. every part in real time with its music, each run ended by one of the quit keys ---
  // The page plays from the part on for a window of a few seconds, then a quit key is typed;
  // the part's row in the timeline counts its frames from the first to the last one shown. The
  // reference is the native program in virtual time, where every frame keeps its time, from the
  // same part ended as many ms after its first frame as the browser's row spans. A busy machine
  // makes any program late for frames, so the native program plays the same part in real time
  // alongside (silent, the music on the clock) for the same window: the browser may fall 2%
  // short of the reference, or 2% short of the native program's rate in the same seconds when
  // that is lower, and may not run more than 2% over the reference.
  // QUILLIMAR_WEB_REALTIME_PARTS=a,b,... picks the parts, QUILLIMAR_WEB_WINDOW_MS the window.
  const { code: timelineCode, rows: nativeRows } = await nativeTimeline;
  check('native timeline of the whole show', timelineCode === 0 && nativeRows.length >= parts.length,
        `status ${timelineCode}, ${nativeRows.length} parts`);
  const realtimeParts = (process.env.QUILLIMAR_WEB_REALTIME_PARTS || parts.join(',')).split(',').filter(Boolean);
  const windowMs = Number(process.env.QUILLIMAR_WEB_WINDOW_MS || 8000);
  const quitKeys = ['Space', 'Enter', 'q', 'Escape'];
  const rowOf = (file, part) => (fs.existsSync(file) ? timelineRows(fs.readFileSync(file, 'utf8')) : []).find((r) => r.part === part);
  const span = (row) => row.last_ms - row.first_ms;
  // How long after its first frame a part saw its first sync: a late start shows here.
  const firstSync = (row) => { const t = Object.values(row.flags || {}).filter((v) => v > row.first_ms);
    return t.length ? Math.min(...t) - row.first_ms : '-'; };
  // The part from --part in virtual time, ended by Escape at virtual ms `at`: its row.
  async function nativePart(part, at, name) {
    const file = path.join(work, name);
    fs.rmSync(file, { force: true });
    await runNative([...nativeArgs, '--part', part, '--timeline', file, '--keys', `${at}:escape`], work);
    return rowOf(file, part);
  }
  // Where each part's first frame falls when it is started by --part (virtual time), found
  // while the page tests run.
  const partStarts = new Map(parts.map((p) => [p, nativePart(p, 30000, `start-${p}.json`)]));
  // One real-time run of a part from ?part=, with the native program alongside.
  async function playPart(part, start, key, first) {
    const alongside = path.join(work, `realtime-${part}.json`);
    fs.rmSync(alongside, { force: true });
    // Its window: from the first frame's virtual time, plus what loading takes in real time.
    const control = spawn(nativeProgram, ['--headless', '--no-sound', '--seed', '7', '--part', part, '--data',
                                          path.resolve(archive), '--timeline', alongside,
                                          '--keys', `${start.first_ms + windowMs + 2000}:escape`], { cwd: work, stdio: 'ignore' });
    control.on('error', () => {});  // no row then, and the check says so
    const page = await open(`?autostart&part=${part}&timeline=t.json`);
    const r = { key };
    r.started = await waitFor(page, () => window.quillimar.frames > 0, 60000);
    if (first) report.push(`page open to first frame without the click (?autostart): ${Math.round(await q(page, () => window.quillimar.firstFrameMs))} ms`);
    await sleep(windowMs);
    Object.assign(r, await q(page, () => ({ pushes: window.quillimar.audioPushes, exited: window.quillimar.exited,
      audio: window.SDL && SDL.audioContext ? SDL.audioContext.state : 'none' })));
    if (!r.exited) await page.keyboard.press(key);
    r.ended = await waitFor(page, () => window.quillimar.exited, 30000);
    r.status = await q(page, () => window.quillimar.status);
    r.row = timelineRows(await q(page, () => window.quillimar.readFile('/timeline/t.json'))).find((x) => x.part === part);
    for (let waited = 0; waited < 30000 && control.exitCode === null; waited += 250) await sleep(250);
    control.kill();
    r.nativeNow = rowOf(alongside, part);
    await page.close();
    r.seconds = r.row ? span(r.row) / 1000 : 0;
    // The reference over the browser's window.
    const native = r.row ? await nativePart(part, start.first_ms + span(r.row), `window-${part}.json`) : null;
    const pct = (n) => native ? `${(100 * (n - native.frames) / native.frames).toFixed(2)}%` : '-';
    // The run alongside spans another window: its frames scaled to the browser's.
    const nowFrames = r.nativeNow && r.row && span(r.nativeNow) > 0 ? r.nativeNow.frames * span(r.row) / span(r.nativeNow) : null;
    const low = native ? Math.min(native.frames, nowFrames ?? native.frames) * 0.98 : Infinity;
    r.framesOk = !!r.row && !!native && nowFrames !== null && r.row.frames >= low && r.row.frames <= native.frames * 1.02;
    r.detail = `${r.row ? r.row.frames : 'no row'} frames in ${r.seconds.toFixed(1)} s (${r.row ? pct(r.row.frames) : '-'}); native ` +
               (native ? `${native.frames} in ${(span(native) / 1000).toFixed(1)} s in virtual time, ` : 'no row in virtual time, ') +
               (nowFrames !== null ? `${nowFrames.toFixed(1)} in real time alongside (${pct(nowFrames)})` : 'no real-time row alongside') +
               (r.row && native ? `; first sync ${firstSync(r.row)} ms after the first frame, native ${firstSync(native)} ms` : '');
    return r;
  }
  // The native runs in the background finish first, so they take no time from the windows.
  await Promise.all([nativeFrames, ...partStarts.values()]);
  for (const [i, part] of realtimeParts.entries()) {
    const start = partStarts.has(part) ? await partStarts.get(part) : null;
    if (!start || !(start.first_ms + windowMs < 30000)) { check(`${part}: starts from --part in the native program`, false); continue; }
    // A burst of load from elsewhere can hold the browser back for seconds (seen: 4 s at the
    // start of a part while the native program alongside lost much less), so a part that
    // misses is played once more; it fails if it misses twice.
    let r = await playPart(part, start, quitKeys[i % quitKeys.length], i === 0);
    if (!r.framesOk) {
      report.push(`${part} in real time, first try: ${r.detail}`);
      r = await playPart(part, start, quitKeys[i % quitKeys.length], false);
    }
    check(`${part}: plays with music`, r.started && r.audio === 'running' && r.seconds > 0 && r.pushes > 10 * r.seconds,
          `audio ${r.audio}, ${r.pushes} buffers, ${r.seconds.toFixed(1)} s`);
    check(`${part}: frames in real time as many as native's, within 2%`, r.framesOk, r.detail);
    check(`${part}: ${r.exited ? 'the show ends' : r.key + ' ends the show'} with status 0`, r.ended && r.status === 0, `status ${r.status}`);
    report.push(`${part} in real time: ${r.detail}`);
  }

  // --- 3. the same frames and sound as the native program, and the canvas shows the frames ---
  // The whole show in virtual time with frames at the 120 moments, each identical to the native
  // program's, the scene's included (its keyframer's trigonometry is the show's own, so it rounds
  // alike in both builds); a frame that differs is reported with its PSNR. The frame key writes
  // the whole page a part presented; waves shows only a rectangle of it, so its canvas is not
  // compared with the frame file. The same run records its sound (--wav), which must be the
  // native program's sample for sample.
  const framesCode = await nativeFrames;
  check('native frames at the 120 moments and its sound', framesCode === 0 && moments.length === 120, `status ${framesCode}`);
  const noCanvasCheck = new Set(['waves']);
  {
    const t0 = Date.now();
    const page = await open(`?autostart&virtual-time&seed=1&check-canvas&wav=show.wav&keys=${keys}`);
    const done = await waitFor(page, () => window.quillimar.exited, 900000);
    check('the whole show in virtual time ends with status 0', done && (await q(page, () => window.quillimar.status)) === 0);
    report.push(`whole show in virtual time in the browser: ${((Date.now() - t0) / 1000).toFixed(1)} s (page open to exit)`);
    const canvasChecks = await q(page, () => window.quillimar.canvasChecks);
    const byPart = new Map();
    const failures = [];
    for (const t of moments) {
      const part = partAt(nativeRows, t);
      const name = `frame-${t}.tga`;
      const web = await q(page, (n) => window.quillimar.readBytes('/' + n), name);
      const nativeFile = path.join(work, name);
      let psnr = -1;
      if (web && fs.existsSync(nativeFile)) {
        const a = fs.readFileSync(nativeFile), b = Buffer.from(web, 'base64');
        if (a.equals(b)) psnr = Infinity;
        else if (a.length !== b.length) psnr = 0;
        else {
          let se = 0;
          for (let i = 18; i < a.length; ++i) { const d = a[i] - b[i]; se += d * d; }
          psnr = 10 * Math.log10((255 * 255) / (se / (a.length - 18)));
        }
      }
      const key = part.replace(/^after /, '');
      if (!byPart.has(part)) byPart.set(part, { n: 0, identical: 0, min: Infinity });
      const e = byPart.get(part);
      ++e.n;
      if (psnr === Infinity) ++e.identical;
      e.min = Math.min(e.min, psnr);
      if (psnr !== Infinity) failures.push(`${t} ms (${part}): ${psnr < 0 ? 'missing' : psnr.toFixed(1) + ' dB'}`);
      const c = canvasChecks.find((x) => x.path === '/' + name || x.path.endsWith('/' + name));
      if (!noCanvasCheck.has(key) && (!c || c.diffs !== 0)) failures.push(`${t} ms (${part}): canvas ${c ? JSON.stringify(c) : 'not compared'}`);
    }
    check('virtual-time frames at the 120 moments identical to native' +
          ' and the canvas shows them', failures.length === 0, failures.slice(0, 10).join('; '));
    // The sound: digests of each second on both sides; only a second that differs leaves the page.
    const webSound = await q(page, `(async () => {
      let bytes;
      try { bytes = Module.FS.readFile('/sound/show.wav'); } catch (e) { return null; }
      return (${soundDigests})(bytes, ${kSecondBytes});
    })()`);
    const nativeFile = path.join(work, 'sound.wav');
    const nativeBytes = fs.existsSync(nativeFile) ? new Uint8Array(fs.readFileSync(nativeFile)) : null;
    const secondOf = async (side, i) => {
      const from = kHeaderBytes + i * kSecondBytes;
      if (side === 'a') return nativeBytes.subarray(from, from + kSecondBytes);
      return new Uint8Array(Buffer.from(await q(page, (at, n) => {
        const stream = Module.FS.open('/sound/show.wav', 'r'), b = new Uint8Array(n);
        const got = Module.FS.read(stream, b, 0, n, at);
        Module.FS.close(stream);
        let s = '';
        for (let k = 0; k < got; k += 0x8000) s += String.fromCharCode.apply(null, b.subarray(k, Math.min(k + 0x8000, got)));
        return btoa(s);
      }, from, kSecondBytes), 'base64'));
    };
    const sound = await compareSounds(nativeBytes && await soundDigests(nativeBytes, kSecondBytes), webSound, secondOf,
                                      { a: 'the native program\'s', b: 'the browser\'s' });
    check('the sound in virtual time identical to native, sample for sample', sound.same, sound.text);
    // The path a difference takes, on every run: a second read from the page holds native's bytes.
    if (webSound && nativeBytes) {
      const [n, w] = await Promise.all([secondOf('a', 200), secondOf('b', 200)]);
      check('a second of the sound read from the page is the native one', n.length === kSecondBytes && Buffer.from(n).equals(Buffer.from(w)),
            `${w.length} bytes`);
    }
    report.push(`sound against native: ${sound.text}`);
    for (const [part, e] of byPart) {
      report.push(`frames of ${part} against native: ${e.identical} of ${e.n} identical` +
                  (e.identical < e.n ? `, lowest ${e.min < 0 ? 'missing' : e.min.toFixed(1) + ' dB'}` : ''));
    }
    await page.close();
  }

  check('no error on the console', consoleErrors.length === 0, consoleErrors.slice(0, 5).join(' | '));
} catch (e) {
  check('browser tests ran to the end', false, e.stack || String(e));
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
  fs.rmSync(work, { recursive: true, force: true });
}
if (reportFile) fs.writeFileSync(reportFile, report.join('\n') + '\n');
for (const line of report) console.log('  ' + line);
console.log(failures ? `${failures} browser test(s) failed` : 'browser tests passed');
process.exit(failures ? 1 : 0);
