// Browser tests of the site in headless Chromium (puppeteer-core):
//   node browser.mjs SITE_DIR NATIVE_PROGRAM ARCHIVE [--report FILE]
// 1. the page: start screen, progress to ready, a click starts the show, "S" downloads the frame
//    as a PNG, Escape typed on the page ends it and the ANSI text appears in its colours;
// 2. parts from ?part= in real time with their music: frames arrive, the AudioContext runs and
//    the audio callback is fed, the timeline names the part, and a quit key typed ends it;
// 3. the same show: frames of a few parts in virtual time against the native program's frames
//    at the same moments, and the canvas against each frame file (colours);
// and no error on the console anywhere.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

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
const q = (page, expr, ...args) => page.evaluate(expr, ...args);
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

  // --- 2. parts in real time with their music, each ended by one of the quit keys ---
  for (const [part, key] of [['lights', 'Space'], ['planet', 'Enter'], ['credits', 'q']]) {
    const page = await open(`?autostart&part=${part}&timeline=t.json`);
    const started = await waitFor(page, () => window.quillimar.frames > 0, 60000);
    await sleep(6000);
    const s = await q(page, () => ({ frames: window.quillimar.frames, pushes: window.quillimar.audioPushes,
      audio: window.SDL && SDL.audioContext ? SDL.audioContext.state : 'none', exited: window.quillimar.exited }));
    await page.keyboard.press(key);
    const ended = await waitFor(page, () => window.quillimar.exited, 20000);
    const status = await q(page, () => window.quillimar.status);
    const rows = timelineRows(await q(page, () => window.quillimar.readFile('/t.json')));
    const row = rows.find((r) => r.part === part);
    // The frame count only shows the part keeps going: real time on a busy machine says little.
    check(`${part}: plays with music`, started && !s.exited && s.frames > 30 && s.audio === 'running' && s.pushes > 20 &&
          !!row && row.frames > 0, `${s.frames} frames in 6 s, audio ${s.audio}, ${s.pushes} buffers, timeline ${row ? row.frames + ' frames' : 'no row'}`);
    check(`${part}: ${key} ends the show with status 0`, ended && status === 0, `status ${status}`);
    if (row && row.frames > 1) report.push(`${part} in real time: ${row.frames} frames in ${row.last_ms - row.first_ms} ms`);
    await page.close();
  }

  // --- 3. the same frames as the native program, and the canvas shows them in their colours ---
  // Frames must be identical to native (QUILLIMAR_WEB_FRAME_PARTS=... picks the parts). The
  // scene alone may differ, by at least 45 dB PSNR: its keyframer works out every frame's
  // positions and turns with the float sin, cos, tan, atan, asin and acos, and the two C
  // libraries give different last bits for some arguments, so a few edge pixels move. The frame
  // key writes the whole page a part presented; waves shows only a rectangle of it, so its
  // canvas is not compared with the frame file.
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillimar-frames-'));
  const frameParts = (process.env.QUILLIMAR_WEB_FRAME_PARTS || 'waves,planet,tunnel,mirror,credits').split(',');
  const psnrFloor = new Map([['scene', 45]]);
  const noCanvasCheck = new Set(['waves']);
  for (const part of frameParts) {
    const moments = [1000, 2500, 4000];
    const keys = moments.map((t) => `${t}:frame`).join(',') + ',4500:escape';
    const args = ['--headless', '--virtual-time', '--seed', '7', '--part', part, '--data', path.resolve(archive), '--keys', keys];
    const nativeRun = spawnSync(nativeProgram, args, { cwd: work, stdio: 'ignore' });
    check(`${part}: native frames`, nativeRun.status === 0, `status ${nativeRun.status}`);
    const page = await open(`?autostart&virtual-time&seed=7&part=${part}&check-canvas&keys=${keys}`);
    const done = await waitFor(page, () => window.quillimar.exited, 180000);
    check(`${part}: virtual-time run ends with status 0`, done && (await q(page, () => window.quillimar.status)) === 0);
    if (!noCanvasCheck.has(part)) {
      const checks = await q(page, () => window.quillimar.canvasChecks);
      check(`${part}: the canvas shows each frame file in its colours`, checks.length === moments.length && checks.every((c) => c.diffs === 0),
            JSON.stringify(checks));
    }
    const results = [];
    for (const t of moments) {
      const name = `frame-${t}.tga`;
      const web = await q(page, (n) => window.quillimar.readBytes('/' + n), name);
      const nativeFile = path.join(work, name);
      if (!web || !fs.existsSync(nativeFile)) { results.push({ t, psnr: -1 }); continue; }
      const a = fs.readFileSync(nativeFile), b = Buffer.from(web);
      fs.rmSync(nativeFile);
      if (a.equals(b)) { results.push({ t, psnr: Infinity }); continue; }
      let se = 0;
      for (let i = 18; i < a.length; ++i) { const d = a[i] - b[i]; se += d * d; }
      results.push({ t, psnr: a.length !== b.length ? 0 : 10 * Math.log10(255 * 255 / (se / (a.length - 18))) });
    }
    const detail = results.map((r) => `${r.t}: ${r.psnr === Infinity ? 'identical' : r.psnr < 0 ? 'missing' : r.psnr.toFixed(1) + ' dB'}`).join(', ');
    if (psnrFloor.has(part)) {
      check(`${part}: virtual-time frames at least ${psnrFloor.get(part)} dB PSNR against native`,
            results.every((r) => r.psnr >= psnrFloor.get(part)), detail);
    } else {
      check(`${part}: virtual-time frames identical to native`, results.every((r) => r.psnr === Infinity), detail);
    }
    report.push(`${part} virtual-time frames against native: ${detail}`);
    await page.close();
  }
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
