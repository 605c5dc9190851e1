// The page's own controls in headless Chromium: the start screen's parts and warning, every bad
// address said in words, a failed load said so, the timeline in its own folder, the control bar
// (pause, a part of the timeline, volume and mute, the link to the moment), ?t= and play again.
//   node controls.mjs SITE_DIR
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

import { launchChromium, pageHelpers, serveSite } from './site.mjs';

const require = createRequire(path.join(process.env.QUILLIMAR_NODE_MODULES || process.cwd(), 'node_modules', 'x.js'));
const puppeteer = require('puppeteer-core');

const siteDir = path.resolve(process.argv[2] || '');
if (!process.argv[2] || !fs.existsSync(path.join(siteDir, 'index.html'))) {
  console.error('usage: controls.mjs SITE_DIR');
  process.exit(2);
}

let failures = 0;
function check(what, ok, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ' (' + detail + ')' : ''}`);
  if (!ok) failures++;
}

// A page opened with ?nodata is served without its data file.
const { server, base } = await serveSite(siteDir, (req) => Boolean(req.headers.referer && req.headers.referer.includes('nodata')));
const { browser, profile } = await launchChromium(puppeteer, 'quillimar-controls-');
async function open(query) {
  const page = await browser.newPage();
  // A busy machine can hold a load or a click back for long.
  page.setDefaultTimeout(120000);
  page.setDefaultNavigationTimeout(120000);
  await page.setViewport({ width: 960, height: 720 });
  await page.goto(base + query, { waitUntil: 'load' });
  return page;
}
const { q, sleep, waitFor } = pageHelpers(100);
const text = (page, sel) => q(page, (s) => { const e = document.querySelector(s); return e && !e.hidden ? e.textContent : null; }, sel);

try {
  // The start screen: the ten parts with their start times, the show's length, the warning.
  {
    const page = await open('');
    const items = await q(page, () => [...document.querySelectorAll('#chapter-list button')].map((b) => b.textContent));
    check('the start screen lists the ten parts with their times', items.length === 10 &&
          items[0].includes('0:06.6') && items[0].includes('lights') && items[9].includes('credits'), items.join(' | '));
    check('the start screen gives the show\'s length', (await text(page, '#length')) === '9:29.8');
    check('the start screen warns of the flashes', /7\.5 times a second/.test(await text(page, '#warning') || ''));
    await page.close();
  }

  // Every bad address is said in words on the start screen, beside the parts.
  for (const bad of ['?part=x', '?seed=-1', '?keys=', '?keys=10:bogus', '?t=abc', '?t=-1', '?t=9:30', '?t=10&part=waves']) {
    const page = await open(bad);
    const said = await text(page, '#error');
    const parts = await q(page, () => document.querySelectorAll('#chapter-list button').length);
    check(`${bad} is said in words with the parts`, !!said && said.length > 30 && parts === 10, said || 'nothing said');
    await page.close();
  }

  // A site without its data says so instead of loading for ever.
  {
    const page = await open('?nodata');
    const ok = await waitFor(page, () => /could not be loaded/.test(document.getElementById('status').textContent), 20000);
    check('a missing quillimar.data is said so', ok && /quillimar\.data/.test(await text(page, '#status') || ''),
          await text(page, '#status'));
    await page.close();
  }

  // ?timeline= is written in a folder of its own: naming the archive leaves it whole.
  {
    const page = await open('?autostart&virtual-time&keys=8000:escape&timeline=quillimar20.dat');
    const ended = await waitFor(page, () => window.quillimar.exited, 60000);
    const r = await q(page, () => ({ timeline: window.quillimar.readFile('/timeline/quillimar20.dat'),
                                     archive: window.quillimar.readBytes('/quillimar20.dat') }));
    check('?timeline= goes to /timeline/', ended && !!r.timeline && r.timeline.includes('"part":"lights"'));
    check('?timeline=quillimar20.dat leaves the archive whole', !!r.archive && Buffer.from(r.archive, 'base64').subarray(0, 4).toString() === 'CFL3');
    // At the end, beside the ANSI text, a button plays again.
    check('the end offers to play again', (await text(page, '#again')) === 'Play again' && !!(await text(page, '#ansi')));
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#again')]);
    check('play again starts the show again', await waitFor(page, () => window.quillimar.frames > 0, 60000));
    await page.close();
  }

  // The control bar in real time: shown on a mouse move and hidden again, the parts on the
  // timeline, pause, a part chosen, volume and mute, the link.
  {
    const page = await open('?autostart&seed=7');
    check('the show starts', await waitFor(page, () => window.quillimar.frames > 0 && window.quillimar.showMs > 0, 60000));
    await page.mouse.move(400, 300);
    check('a mouse move shows the control bar', await q(page, () => document.getElementById('controls').classList.contains('shown')));
    const chapters = await q(page, () => [...document.querySelectorAll('#timeline .chapter')].map((c) => c.textContent));
    check('the timeline holds the ten parts by name', chapters.length === 10 && chapters[2] === 'planet', chapters.join(','));
    check('the full-screen button is an inline picture', await q(page, () => !!document.querySelector('#fullscreen svg')));
    check('the control bar hides after a few seconds', await waitFor(page,
      () => !document.getElementById('controls').classList.contains('shown'), 6000));

    await page.mouse.move(410, 300);
    await page.click('#play');
    check('the play button pauses', await waitFor(page, () => window.quillimar.paused === true, 3000));
    const a = await q(page, () => window.quillimar.showMs);
    await sleep(1000);
    const b = await q(page, () => window.quillimar.showMs);
    check('paused, the show\'s time stands still', a === b, `${a} then ${b}`);
    await page.click('#play');
    check('the play button resumes', await waitFor(page, () => window.quillimar.paused === false, 3000));

    await q(page, () => document.querySelector('#timeline .chapter[data-ms="181834"]').click());
    check('a part on the timeline seeks to it', await waitFor(page,
      () => window.quillimar.showMs >= 181834 && window.quillimar.showMs < 191834, 30000),
      `at ${await q(page, () => window.quillimar.showMs)} ms`);

    // The control bar's calls are queued and taken at the show's next poll of its keys.
    await q(page, () => { const v = document.getElementById('volume'); v.value = 50; v.dispatchEvent(new Event('input')); });
    check('the volume slider sets the volume', await waitFor(page, () => Module._quillimar_volume_now() === 50, 3000),
          `volume ${await q(page, () => Module._quillimar_volume_now())}`);
    await page.click('#mute');
    check('mute mutes', await waitFor(page, () => Module._quillimar_volume_now() < 0, 3000),
          `volume ${await q(page, () => Module._quillimar_volume_now())}`);

    await page.click('#link');
    const link = await q(page, () => window.quillimar.lastLink);
    check('the link names the moment with ?t=', /\?t=\d+\.\d$/.test(link || '') && Number(new URL(link).searchParams.get('t')) >= 181.8, link);
    await page.close();
  }

  // ?t= starts at that time of the show.
  {
    const page = await open('?autostart&t=1:00');
    check('?t=1:00 starts at a minute', await waitFor(page,
      () => window.quillimar.frames > 0 && window.quillimar.showMs >= 60000 && window.quillimar.showMs < 70000, 60000),
      `at ${await q(page, () => window.quillimar.showMs)} ms`);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log(failures ? `${failures} page control check(s) failed` : 'page controls: all checks passed');
process.exit(failures ? 1 : 0);
