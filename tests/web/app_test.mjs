// The page as an app, in Debian's chromium: a manifest chromium finds installable, the page started
// offline after one visit and a new build taken at the next, the browser asked to keep the files,
// and the high scores, order and cursor saved to a file, cleared, and loaded back.
//
//   node app_test.mjs SITE_DIR
import assert from 'node:assert/strict';
import {cpSync, existsSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync}
  from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, test} from 'node:test';

import {openTab, waitForScreen} from './browser.mjs';

const [site] = process.argv.slice(2);
// A copy of the site, so that a test can put a new build in its place.
const copy = mkdtempSync(join(tmpdir(), 'quillmar-site-'));
const downloads = mkdtempSync(join(tmpdir(), 'quillmar-downloads-'));
let tab, server, page;

before(async () => {
  cpSync(site, copy, {recursive: true});
  tab = await openTab(copy, {downloads});
  ({server, page} = tab);
});
after(async () => {
  await tab?.close();
  rmSync(copy, {recursive: true, force: true});
  rmSync(downloads, {recursive: true, force: true});
});

const row = (text, n) => text.split('\n')[n - 1] || '';
const atTitle = (t) => row(t, 24).includes('Press any key to start');

async function open() {
  await page.goto(server.url);
  await page.waitForFunction(() => window.quillmar && window.quillmar.presents > 0,
                             {timeout: 60000});
  await waitForScreen(page, atTitle, 'the title', 60000);
}

// The page once its service worker has kept this build and controls the page.
async function controlled() {
  await page.waitForFunction(async () => {
    const ready = await navigator.serviceWorker.ready;
    return ready.active && ready.active.state === 'activated' &&
           navigator.serviceWorker.controller !== null;
  }, {timeout: 60000});
}

function readGameFile(name) {
  return page.evaluate((name) => {
    try {
      return Array.from(window.Module.FS.readFile('/game/' + name));
    } catch (e) {
      return null;
    }
  }, name);
}

// ---- Installable ----

test('the manifest has what an installable page needs, and chromium finds none missing',
     async () => {
  await open();
  await controlled();
  const cdp = await page.createCDPSession();
  const {url, errors, data} = await cdp.send('Page.getAppManifest');
  assert.ok(url.endsWith('/manifest.json'), url);
  assert.deepEqual(errors, []);
  const manifest = JSON.parse(data);
  assert.ok(manifest.name && manifest.short_name);
  assert.equal(manifest.display, 'standalone');
  assert.equal(manifest.start_url, './');
  assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
  for (const size of ['192x192', '512x512']) {
    const icon = manifest.icons.find((i) => i.sizes === size);
    assert.ok(icon, 'no icon of ' + size);
    // The icon is there, a PNG of that size.
    const png = readFileSync(join(site, icon.src));
    assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
    assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, size);
  }
  const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
});

// ---- Offline ----

test('after one visit the page starts offline, and a new build comes at the next visit',
     async () => {
  await open();
  await controlled();
  // Offline, and the server has nothing left to give either (the service worker's own fetches do
  // not go through the page's offline mode).
  await page.setOfflineMode(true);
  renameSync(copy, copy + '.away');
  try {
    await open();
    assert.equal(await page.evaluate(() => window.quillmar.endedWith), null);
  } finally {
    renameSync(copy + '.away', copy);
    await page.setOfflineMode(false);
  }

  // A new build: another page and another version.
  const oldVersion = await page.evaluate(async () => (await caches.keys()).join());
  const index = readFileSync(join(copy, 'index.html'), 'latin1');
  writeFileSync(join(copy, 'index.html'), index.replace('<title>', '<!-- build 2 --><title>'));
  const worker = readFileSync(join(copy, 'quillmar-sw.js'), 'latin1');
  writeFileSync(join(copy, 'quillmar-sw.js'),
                worker.replace(/const kVersion = '([^']*)'/, "const kVersion = '$1-2'"));
  // The visit that finds the new worker is still served the build it had; the one after it, the
  // new build, with the old one's files gone.
  await open();
  await page.waitForFunction(async (old) => {
    const names = await caches.keys();
    return names.length === 1 && names[0] !== old;
  }, {timeout: 60000}, oldVersion);
  await open();
  assert.ok((await page.content()).includes('<!-- build 2 -->'));
});

// ---- Keeping the scores ----

const kScores = 'JO\r\n 1200 \r\nSMITH,J\r\n 950 \r\n\r\n 0 \r\n\r\n 0 \r\n\r\n 0 \r\n';
const hex = (s) => Buffer.from(s, 'latin1').toString('hex');

async function loadFile(path) {
  const [chooser] = await Promise.all([page.waitForFileChooser({timeout: 30000}),
                                       page.click('#prompt-keys button[data-key="Load"]')]);
  const reloaded = page.waitForNavigation({timeout: 60000});
  await chooser.accept([path]);
  await reloaded;
  await page.waitForFunction(() => window.quillmar && window.quillmar.imported, {timeout: 60000});
  await waitForScreen(page, atTitle, 'the title', 60000);
  return page.evaluate(() => window.quillmar.imported);
}

test('the high scores, the order and the cursor saved to a file, cleared and loaded back',
     async () => {
  await open();
  // Scores from a file made by hand, checked by the program and taken.
  const made = join(downloads, 'made.txt');
  writeFileSync(made, `Quillmar game folder 1\nQUILLMAR.WIN ${kScores.length} ${hex(kScores)}\n`);
  const taken = await loadFile(made);
  assert.ok(taken.taken, taken.message);
  assert.equal(String.fromCharCode(...await readGameFile('QUILLMAR.WIN')), kScores);
  // The browser was asked to keep the files at the first save, and the page says so when it
  // would not promise to.
  await page.waitForFunction(() => window.quillmar.storagePersisted !== undefined);
  if (!(await page.evaluate(() => window.quillmar.storagePersisted))) {
    assert.match(await page.evaluate(() => document.getElementById('status').textContent),
                 /has not promised to keep the game's files/);
  }
  // One the program refuses changes nothing, and the page says why.
  const damaged = join(downloads, 'damaged.txt');
  writeFileSync(damaged, 'Quillmar game folder 1\nQUILLMAR.WIN 2 zz00\n');
  const refused = await loadFile(damaged);
  assert.ok(!refused.taken);
  assert.match(await page.evaluate(() => document.getElementById('status').textContent),
               /Nothing was taken/);
  assert.equal(String.fromCharCode(...await readGameFile('QUILLMAR.WIN')), kScores);

  // Past the title the game makes its question order and saves the cursor.
  await page.evaluate(() => window.quillmar.queueKey('Space\n \n'));
  await waitForScreen(page, (t) => row(t, 3).includes('Do you want the sound on'), 'the sound '
                      + 'question', 60000);
  await open();
  const before = {};
  for (const name of ['QUILLMAR.WIN', 'QUILLMAR.QUE', 'QUILLMAR.CFG']) {
    before[name] = await readGameFile(name);
  }
  await page.click('#prompt-keys button[data-key="Save"]');
  const saved = join(downloads, 'quillmar-scores.txt');
  const start = Date.now();
  while (!existsSync(saved)) {
    assert.ok(Date.now() - start < 30000, 'nothing was downloaded');
    await new Promise((r) => setTimeout(r, 50));
  }
  await new Promise((r) => setTimeout(r, 200));  // the download's last bytes

  // Cleared as a browser short of space clears a site; the game starts with a fresh folder.
  const cdp = await page.createCDPSession();
  await cdp.send('Storage.clearDataForOrigin', {origin: server.url.replace(/\/$/, ''),
                                                storageTypes: 'all'});
  await open();
  assert.notDeepEqual(await readGameFile('QUILLMAR.WIN'), before['QUILLMAR.WIN']);

  const back = await loadFile(saved);
  assert.ok(back.taken, back.message);
  assert.match(back.message, /question order and the cursor/);
  for (const name of Object.keys(before)) {
    assert.deepEqual(await readGameFile(name), before[name], name);
  }
});
