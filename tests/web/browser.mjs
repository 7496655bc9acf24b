// Debian's chromium, headless, driven by puppeteer-core, and the page served from a folder on
// 127.0.0.1: what the page's tests and benchmark share.
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';

export const kChromium = process.env.QUILLMAR_CHROMIUM || '/usr/bin/chromium';

// Serves `folder` on a free port of 127.0.0.1 with python's http.server; resolves to
// {url, close()} once it answers.
export async function serve(folder) {
  const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '--directory',
                                   folder, '0'], {stdio: ['ignore', 'pipe', 'pipe']});
  const port = await new Promise((resolve, reject) => {
    let text = '';
    const look = (chunk) => {
      text += chunk;
      const m = /port (\d+)/.exec(text);
      if (m) resolve(Number(m[1]));
    };
    server.stdout.on('data', look);
    server.stderr.on('data', look);
    server.on('exit', (code) => reject(new Error('http.server ended with ' + code + ': ' + text)));
  });
  return {url: `http://127.0.0.1:${port}/`, close: () => server.kill()};
}

// A fresh browser with a profile of its own (so a fresh game folder); `profile` reuses one.
export async function launch(profile) {
  const own = !profile;
  const dir = profile || mkdtempSync(join(tmpdir(), 'quillmar-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--autoplay-policy=no-user-gesture-required', `--user-data-dir=${dir}`,
                '--window-size=1000,800'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: kChromium, headless: true, args,
                                          defaultViewport: {width: 960, height: 720}});
  return {
    browser, profile: dir,
    async close() {
      await browser.close();
      if (own) rmSync(dir, {recursive: true, force: true});
    },
  };
}

// The site in `folder` served, a fresh browser and a tab in it whose script errors are printed;
// with `downloads`, the browser saves what the page downloads into that folder. Resolves to
// {server, chromium, page, close()}.
export async function openTab(folder, {downloads} = {}) {
  const server = await serve(folder);
  const chromium = await launch();
  const page = await chromium.browser.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  if (downloads) {
    const session = await chromium.browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  }
  return {server, chromium, page, async close() { await chromium.close(); server.close(); }};
}

// Waits until `predicate(text)` holds for the page's screen text (polling the page, generously).
export async function waitForScreen(page, predicate, what, timeoutMs = 30000) {
  const start = Date.now();
  let text = '';
  for (;;) {
    text = await page.evaluate(() => window.quillmar ? window.quillmar.screenText() : '');
    if (predicate(text)) return text;
    if (Date.now() - start > timeoutMs) {
      throw new Error(`the screen never showed ${what}; it shows:\n${text}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}
