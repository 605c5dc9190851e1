// Browser tests of the site in headless Chromium (puppeteer-core):
//   node browser.mjs SITE_DIR NATIVE_PROGRAM ARCHIVE [--report FILE]
// 1. the page: start screen, progress to ready, a click starts the show, Escape ends it and the
//    ANSI text appears in its colours;
// 2. every part from ?part= in real time with its music: frames arrive, the AudioContext runs
//    and the audio callback is fed, the timeline names the part;
// 3. the same show: frames at a hundred moments of a virtual-time run against the native
//    program's frames at the same moments, and the canvas against each frame file (colours);
// and no error on the console anywhere.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

// puppeteer-core lives in the cache web/test.sh installs it to, not in the clone.
const require = createRequire(path.join(process.env.QUILLIMAR_NODE_MODULES || process.cwd(), 'node_modules', 'x.js'));
const puppeteer = require('puppeteer-core');

const [siteDir, nativeProgram, archive] = process.argv.slice(2);
const reportAt = process.argv.indexOf('--report');
const reportFile = reportAt > 0 ? process.argv[reportAt + 1] : null;
if (!siteDir || !nativeProgram || !archive) {
  console.error('usage: browser.mjs SITE_DIR NATIVE_PROGRAM ARCHIVE [--report FILE]');
  process.exit(2);
}

let failures = 0;
const report = [];
function check(what, ok, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ' (' + detail + ')' : ''}`);
  if (!ok) failures++;
}

// A static server for the site on a free local port.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.data': 'application/octet-stream' };
const server = http.createServer((req, res) => {
  const file = path.join(siteDir, decodeURIComponent(new URL(req.url, 'http://x').pathname));
  const target = file.endsWith('/') ? path.join(file, 'index.html') : file;
  if (!target.startsWith(path.resolve(siteDir)) || !fs.existsSync(target)) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { 'Content-Type': types[path.extname(target)] || 'application/octet-stream' });
  fs.createReadStream(target).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}/`;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quillimar-chromium-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  userDataDir: profile,
  args: ['--no-sandbox', '--disable-gpu', '--headless', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
         '--autoplay-policy=no-user-gesture-required', '--disable-background-timer-throttling',
         '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'],
});

const consoleErrors = [];
async function open(query) {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 600 });
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(`${query}: ${m.text()}`); });
  page.on('pageerror', (e) => consoleErrors.push(`${query}: ${e.message}`));
  await page.goto(base + query, { waitUntil: 'load' });
  return page;
}
const q = (page, expr) => page.evaluate(expr);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function waitFor(page, expr, ms) {
  try {
    await page.waitForFunction(expr, { timeout: ms, polling: 100 });
    return true;
  } catch {
    return false;
  }
}

const timelineRows = (text) => (text || '').split('\n').filter(Boolean).map((l) => JSON.parse(l));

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
    report.push(`load to first frame (after the click, includes the click): ${Math.round(firstFrame)} ms; page open to first frame ${Date.now() - t0} ms wall`);
    const fit = await q(page, () => { const r = document.getElementById('canvas').getBoundingClientRect();
      return { w: r.width, h: r.height, r: getComputedStyle(document.getElementById('canvas')).imageRendering }; });
    check('page: the frame fills the window at 4:3 without smoothing', Math.abs(fit.w - 800) < 1 && Math.abs(fit.h - 600) < 1 &&
          fit.r === 'pixelated', JSON.stringify(fit));
    await page.keyboard.press('Escape');
    check('page: Escape ends the show with status 0', await waitFor(page, () => window.quillimar.exited, 20000) &&
          (await q(page, () => window.quillimar.status)) === 0);
    const ansi = await q(page, () => { const a = document.getElementById('ansi');
      return { shown: !a.hidden, spans: a.querySelectorAll('span').length, colours: new Set(Array.from(a.querySelectorAll('span')).map((s) => s.style.color)).size, text: a.textContent }; });
    check('page: the ANSI text is shown in colours', ansi.shown && ansi.spans > 5 && ansi.colours >= 3 && ansi.text.includes('\u2588'),
          `${ansi.spans} runs, ${ansi.colours} colours`);
    await page.close();
  }

  // --- 2. every part in real time with its music ---
  const parts = ['lights', 'waves', 'planet', 'translucent', 'mirror', 'scene', 'tunnel', 'credits'];
  for (const part of parts) {
    const page = await open(`?autostart&part=${part}&timeline=t.json`);
    const started = await waitFor(page, () => window.quillimar.frames > 0, 60000);
    await sleep(6000);
    const s = await q(page, () => ({ frames: window.quillimar.frames, pushes: window.quillimar.audioPushes,
      audio: window.SDL && SDL.audioContext ? SDL.audioContext.state : 'none', exited: window.quillimar.exited }));
    await page.keyboard.press('Escape');
    const ended = await waitFor(page, () => window.quillimar.exited, 20000);
    const status = await q(page, () => window.quillimar.status);
    const rows = timelineRows(await q(page, () => window.quillimar.readFile('/t.json')));
    const row = rows.find((r) => r.part === part);
    check(`${part}: plays with music`, started && !s.exited && s.frames > 60 && s.audio === 'running' && s.pushes > 20 &&
          ended && status === 0 && !!row && row.frames > 0,
          `${s.frames} frames, audio ${s.audio}, ${s.pushes} buffers, status ${status}, timeline ${row ? row.frames + ' frames' : 'no row'}`);
    if (row && row.frames > 1) report.push(`${part} in real time: ${row.frames} frames in ${row.last_ms - row.first_ms} ms`);
    await page.close();
  }

  // --- 3. the same frames as the native program ---
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillimar-frames-'));
  const nativeRun = spawnSync(nativeProgram, ['--headless', '--virtual-time', '--seed', '7', '--data', path.resolve(archive),
                                              '--timeline', 'timeline.json'], { cwd: work, encoding: 'utf8' });
  const nativeRows = timelineRows(fs.existsSync(path.join(work, 'timeline.json')) ? fs.readFileSync(path.join(work, 'timeline.json'), 'utf8') : '');
  check('native reference run', nativeRun.status === 0 && nativeRows.length > 0, `status ${nativeRun.status}`);
  const end = Math.max(...nativeRows.map((r) => r.last_ms));
  const moments = [];
  for (let i = 0; i < 100; ++i) moments.push(Math.round(500 + (end - 1000) * i / 99));
  const keys = moments.map((t) => `${t}:frame`).join(',');
  // The native frames are made while the browser makes its own.
  const nativeFrames = new Promise((resolve) => {
    const child = spawn(nativeProgram, ['--headless', '--virtual-time', '--seed', '7', '--data', path.resolve(archive),
                                        '--keys', keys], { cwd: work, stdio: 'ignore' });
    child.on('exit', resolve);
  });
  const webStart = Date.now();
  const page = await open(`?autostart&virtual-time&seed=7&check-canvas&timeline=t.json&keys=${keys}`);
  const done = await waitFor(page, () => window.quillimar.exited, 15 * 60000);
  report.push(`virtual-time run of the whole show in the browser: ${((Date.now() - webStart) / 1000).toFixed(1)} s`);
  check('native frames run', (await nativeFrames) === 0);
  check('virtual-time run ends with status 0', done && (await q(page, () => window.quillimar.status)) === 0);
  const webRows = timelineRows(await q(page, () => window.quillimar.readFile('/t.json')));
  const partAt = (t) => { const r = nativeRows.find((x) => t >= x.first_ms && t <= x.last_ms + 100); return r ? r.part : 'between parts'; };
  const frameCounts = nativeRows.map((r) => { const w = webRows.find((x) => x.part === r.part); return `${r.part} ${r.frames}/${w ? w.frames : '-'}`; });
  check('virtual-time run: the same parts and frame counts as native', JSON.stringify(nativeRows.map((r) => [r.part, r.frames])) ===
        JSON.stringify(webRows.map((r) => [r.part, r.frames])), frameCounts.join(', '));
  const checks = await q(page, () => window.quillimar.canvasChecks);
  check('canvas shows each frame file in its colours', checks.length === 100 && checks.every((c) => c.diffs === 0),
        `${checks.length} frames, ${checks.filter((c) => c.diffs !== 0).length} differ`);
  let identical = 0, worst = Infinity;
  const differing = {};
  for (const t of moments) {
    const name = `frame-${t}.tga`;
    const web = await q(page, (n) => window.quillimar.readBytes('/' + n), name);
    const nativeFile = path.join(work, name);
    if (!web || !fs.existsSync(nativeFile)) { check(`frame at ${t} ms exists in both`, false); continue; }
    const a = fs.readFileSync(nativeFile), b = Buffer.from(web);
    if (a.equals(b)) { identical++; continue; }
    let se = 0;
    const n = Math.min(a.length, b.length) - 18;
    for (let i = 18; i < 18 + n; ++i) { const d = a[i] - b[i]; se += d * d; }
    const psnr = a.length !== b.length ? 0 : se === 0 ? Infinity : 10 * Math.log10(255 * 255 / (se / n));
    worst = Math.min(worst, psnr);
    (differing[partAt(t)] ||= []).push(`${t}:${psnr.toFixed(1)}dB`);
  }
  const detail = Object.entries(differing).map(([p, l]) => `${p}: ${l.join(' ')}`).join('; ');
  check('frames at 100 moments: identical, or at least 45 dB PSNR', identical + Object.values(differing).flat().length === 100 &&
        (identical === 100 || worst >= 45), `${identical} identical${detail ? '; ' + detail : ''}`);
  report.push(`virtual-time frames: ${identical}/100 identical${detail ? '; ' + detail : ''}`);
  await page.close();
  fs.rmSync(work, { recursive: true, force: true });

  check('no error on the console', consoleErrors.length === 0, consoleErrors.slice(0, 5).join(' | '));
} catch (e) {
  check('browser tests ran to the end', false, e.stack || String(e));
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
if (reportFile) fs.writeFileSync(reportFile, report.join('\n') + '\n');
for (const line of report) console.log('  ' + line);
console.log(failures ? `${failures} browser test(s) failed` : 'browser tests passed');
process.exit(failures ? 1 : 0);
