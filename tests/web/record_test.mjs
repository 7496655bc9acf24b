// The record of a game played in the page: downloaded from the manual's bar, by F8 and from the
// line that says the game has ended, it replays with quillmar-replay on the page's own data files
// to exactly the scores and high scores the page's game claims, and to the screens the page
// showed at every wait for a key.
//
//   node record_test.mjs SITE_DIR DATA_DIR QUILLMAR_REPLAY QUILLMAR_SCREEN
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import {existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync}
  from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, test} from 'node:test';

import {openTab, waitForScreen} from './browser.mjs';

const [site, data, replayTool, screenTool] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), 'quillmar-record-test-'));
const downloads = join(work, 'downloads');
mkdirSync(downloads);
let tab, server, page;

before(async () => {
  tab = await openTab(site, {downloads});
  ({server, page} = tab);
  // The page keeps the screen of every wait for a key, for the comparison with the replay's.
  await page.evaluateOnNewDocument(() => { window.quillmarKeepScreens = true; });
});
after(async () => {
  await tab?.close();
  rmSync(work, {recursive: true, force: true});
});

const row = (text, n) => text.split('\n')[n - 1] || '';
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

function press(code, key, shift = false) {
  return page.evaluate((code, key, shift) => {
    window.dispatchEvent(new KeyboardEvent('keydown', {code, key, shiftKey: shift, bubbles: true,
                                                       cancelable: true}));
  }, code, key, shift);
}
const letter = (c) => press('Key' + c.toUpperCase(), c, c !== c.toLowerCase());

// Waits for a screen, then until the program waits for a key with no time limit at a wait it had
// not reached before: a key typed then is taken (one typed during the prompt's beep is thrown
// away). There the page shows the screen the program waits at, byte for byte.
let lastWait = 0;
async function ready(predicate, what) {
  await waitForScreen(page, predicate, what, 60000);
  const start = Date.now();
  for (;;) {
    const now = await page.evaluate(() => {
      const q = window.quillmar;
      const w = q.keyWaitNow;
      const sleeping = q.pendingSleep !== null && q.pendingSleep.onKey &&
                       q.pendingSleep.timer === null;
      const kept = w && q.keyWaitScreens.find((s) => s.number === w.number);
      return {wait: w, sleeping, text: q.screenText(),
              same: !!kept && kept.screen.every((b, i) => b === q.screenBytes[i])};
    });
    if (now.wait && !now.wait.timed && now.wait.number > lastWait && now.sleeping &&
        predicate(now.text)) {
      assert.ok(now.same, `the page does not show the screen of wait ${now.wait.number} ` +
                          `(${now.wait.prompt}) at ${what}`);
      lastWait = now.wait.number;
      return now.text;
    }
    if (Date.now() - start > 60000) throw new Error('the game never waited for a key at ' + what);
    await pause(20);
  }
}

// The file a download leaves, once it is whole (chromium writes a .crdownload first).
async function downloaded(name) {
  const path = join(downloads, name);
  const start = Date.now();
  while (!existsSync(path)) {
    assert.ok(Date.now() - start < 30000, name + ' was never downloaded');
    await pause(50);
  }
  return readFileSync(path, 'latin1');
}
async function downloadBy(action) {
  const before = await page.evaluate(() => window.quillmar.recordsSaved || 0);
  await action();
  await page.waitForFunction((n) => (window.quillmar.recordsSaved || 0) > n, {timeout: 30000},
                             before);
  const name = await page.evaluate(() => window.quillmar.recordSaved);
  assert.match(name, /^quillmar-record-\d{4}-\d\d-\d\d-\d{4}\.txt$/);
  const text = await downloaded(name);
  rmSync(join(downloads, name));
  return text;
}

// The right answer of the question on the screen, from the bank the page plays with.
async function rightAnswer(text) {
  const number = Number(/Question\s+(\d+)/.exec(row(text, 24))[1]);
  const bank = await page.evaluate(() => Array.from(window.Module.FS.readFile('/game/QUILLMAR.ANS')));
  return String.fromCharCode(bank[2 + 205 * (number - 1) + 204]);
}

// A turn: the spinner started and stopped, then the answer typed once the countdown runs.
async function turn(name, answer) {
  await ready((s) => row(s, 3).includes(name + ', hit any key to start spinner.'), 'the turn');
  await press('Space', ' ');
  await waitForScreen(page, (s) => row(s, 3).includes('Hit any key to stop spinner.'), 'spin');
  await press('Space', ' ');
  const t = await waitForScreen(page, (s) => /here's your\s+\d+\s+pointer/.test(row(s, 3)) &&
                                            row(s, 14).slice(19, 55).trim() !== '',
                                'the question', 60000);
  await page.waitForFunction(() => {
    const q = window.quillmar;
    if (!q.keyWaitNow || q.keyWaitNow.prompt !== 'answer') return false;
    for (let r = 3; r <= 22; r++) if (q.screenBytes[((r - 1) * 80 + 9) * 2] !== 219) return false;
    return true;
  }, {timeout: 30000, polling: 10});
  const right = await rightAnswer(t);
  const typed = answer === 'right' ? right : 'ABCD'[('ABCD'.indexOf(right) + 1) % 4];
  await letter(typed.toLowerCase());  // the game's Caps Lock makes it a capital
  return typed === right;
}

test('a game in the page replays from its downloaded record to the same scores and screens',
     {timeout: 600000}, async () => {
  await page.goto(server.url);
  await page.waitForFunction(() => window.quillmar && window.quillmar.presents > 0,
                             {timeout: 60000});
  await ready((t) => row(t, 24).includes('Press any key to start'), 'the title');
  await press('Space', ' ');
  await ready((t) => row(t, 3).includes('(Y/N)?'), 'the sound question');
  await letter('y');
  await ready((t) => row(t, 3).includes('How many players'), 'the player count');
  await press('Digit2', '2');
  for (const [n, name] of [[1, 'AL'], [2, 'Bo']]) {
    await ready((t) => row(t, 3).includes('Player #' + n), 'the name of player ' + n);
    for (const c of name) await letter(c);
    await press('Enter', 'Enter');
  }
  assert.ok(await turn('AL', 'right'));
  assert.ok(!(await turn('Bo', 'wrong')));
  await ready((t) => row(t, 8).includes('F5 for correct answer'), 'the F5 offer');
  await press('F5', 'F5');
  await ready((t) => row(t, 7).includes('The correct answer is:'), 'the answer shown');
  await press('Space', ' ');

  // At the next turn prompt: the help, the manual over it, and the record from the manual's bar.
  await ready((t) => row(t, 3).includes('AL, hit any key to start spinner.'), 'the second round');
  await press('F1', 'F1');
  await ready((t) => t.includes('F1 for on-line Manual or any other key to return'), 'help');
  await press('F1', 'F1');
  await page.waitForFunction(() => document.getElementById('manual').classList.contains('open') &&
      /F8/.test(document.getElementById('manual-frame').contentDocument?.body?.innerText || ''),
                             {timeout: 30000});
  const named = await page.evaluate(() => {
    const b = document.getElementById('manual-record');
    const r = b.getBoundingClientRect();
    return {label: b.getAttribute('aria-label'), text: b.textContent, width: r.width,
            height: r.height, top: r.top, left: r.left, right: r.right,
            innerWidth: window.innerWidth};
  });
  assert.match(named.label, /record/i);
  assert.match(named.text, /record/i);
  assert.ok(named.width > 0 && named.height >= 32 && named.left >= 0 &&
            named.right <= named.innerWidth, JSON.stringify(named));
  const fromBar = await downloadBy(() => page.click('#manual-record'));
  // F8 in the manual (whose frame has the keys) saves the same record, and is no key of the game's.
  const fromKey = await downloadBy(() => page.keyboard.press('F8'));
  assert.equal(fromKey, fromBar);
  // The game waits at the help page: its record is whole up to there, and not at its end yet.
  assert.match(fromBar, /^quillmar-record 1\ngame 0\.1\.0\n/);
  assert.doesNotMatch(fromBar, /\nend \d+\n/);
  assert.doesNotMatch(fromBar, /^k \d+ \S+ 66 0( caps)?$/m, 'F8 went into the record');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.getElementById('manual').classList.contains('open'));
  // F8 at a prompt of the game: the record, and the game still waits there.
  await ready((t) => row(t, 3).includes('AL, hit any key to start spinner.'), 'the turn again');
  const waiting = await page.evaluate(() => window.quillmar.keyWaitNow.number);
  await downloadBy(() => press('F8', 'F8'));
  assert.equal(await page.evaluate(() => window.quillmar.keys.length), 0);
  assert.equal(await page.evaluate(() => window.quillmar.keyWaitNow.number), waiting);

  // Esc ends the game; no other game; the exit; the farewell ends the run.
  await press('Escape', 'Escape');
  await ready((t) => row(t, 14).includes('Play again'), 'play again');
  await letter('n');
  await ready((t) => row(t, 21).includes('Exit to DOS'), 'the exit prompt');
  await letter('y');
  await page.waitForFunction(() => window.quillmar.endedWith !== null, {timeout: 60000});
  assert.equal(await page.evaluate(() => window.quillmar.endedWith.status), 0);
  const record = await downloadBy(() => page.click('#ended-record'));
  assert.match(record, /\nend 0\n$/);
  const events = record.split('\nevents\n')[1] || '';
  const game = /^game (.*)$/m.exec(events);
  assert.ok(game, 'no game in the record');
  assert.match(game[1], /^AL [1-9]\d* Bo 0( ~ 0)*$/);
  assert.match(events, /^table AL [1-9]\d* /m);

  // The page's screen at every wait for a key, in the text form quillmar-screen writes.
  const screens = await page.evaluate(() => window.quillmar.keyWaitScreens);
  assert.ok(screens.length > 10 && screens[screens.length - 1].prompt === 'end');
  const folder = join(work, 'page-screens');
  mkdirSync(folder);
  for (const s of screens) {
    const name = String(s.number).padStart(4, '0') + '-' + s.prompt;
    const image = join(work, name + '.scr');
    writeFileSync(image, Buffer.concat([Buffer.from([0xFD, 0x00, 0xB8, 0, 0, 0xA0, 0x0F]),
                                        Buffer.from(s.screen)]));
    execFileSync(screenTool, ['decompile', image, join(folder, name + '.txt')]);
  }
  const file = join(work, 'record.txt');
  writeFileSync(file, record, 'latin1');
  const run = spawnSync(replayTool, ['--verify', '--compare', folder, '--data', data, file],
                        {encoding: 'utf8'});
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /verified: the replay gives exactly what the record claims/);
  assert.match(run.stdout, /exit status 0/);
  assert.ok(readdirSync(folder).length === screens.length);

  // A claim changed in the record is found.
  const forged = join(work, 'forged.txt');
  writeFileSync(forged, record.replace('\ngame AL ', '\ngame AL 9'), 'latin1');
  const check = spawnSync(replayTool, ['--verify', '--data', data, forged], {encoding: 'utf8'});
  assert.equal(check.status, 1, check.stdout + check.stderr);
  assert.match(check.stderr, /differs from the record/);
});
