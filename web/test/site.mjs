// What the browser tests share: the site served on a free local port, and headless Chromium
// started with a private profile.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.data': 'application/octet-stream' };

// Serves siteDir on 127.0.0.1; `withoutData(req)` true serves that request's data file as
// missing (a page opened to see a failed load). Resolves to { server, base }.
export async function serveSite(siteDir, withoutData = () => false) {
  const root = path.resolve(siteDir);
  const server = http.createServer((req, res) => {
    const file = path.join(root, decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const target = file.endsWith('/') ? path.join(file, 'index.html') : file;
    const missing = target.endsWith('.data') && withoutData(req);
    if (!target.startsWith(root) || !fs.existsSync(target) || missing) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(target)] || 'application/octet-stream' });
    fs.createReadStream(target).pipe(res);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { server, base: `http://127.0.0.1:${server.address().port}/` };
}

// Chromium on PATH's Debian place (or $CHROMIUM), headless, with a new profile and without the
// background traffic a closed network refuses. Resolves to { browser, profile }; the caller
// closes the browser and removes the profile.
export async function launchChromium(puppeteer, profilePrefix) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), profilePrefix));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--headless', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
           '--autoplay-policy=no-user-gesture-required', '--disable-background-timer-throttling',
           '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'],
  });
  return { browser, profile };
}

// What both tests ask of a page: q evaluates in it, sleep waits, waitFor(page, expr, ms, ...args)
// polls expr every pollMs and says whether it came true within ms.
export function pageHelpers(pollMs) {
  const q = (page, expr, ...args) => page.evaluate(expr, ...args);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  async function waitFor(page, expr, ms, ...args) {
    try {
      await page.waitForFunction(expr, { timeout: ms, polling: pollMs }, ...args);
      return true;
    } catch {
      return false;
    }
  }
  return { q, sleep, waitFor };
}
