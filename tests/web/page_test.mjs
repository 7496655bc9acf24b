// The page in Debian's chromium: the title as the renderer draws it, a whole one-player game
// played with key events (Caps Lock on and off, Shift) and scored as the PC scores it, the sound
// of that game rendered offline, F1 and the manual, the high scores after a reload, and a reload
// in the middle of a save.
//
//   node page_test.mjs SITE_DIR TITLE.ppm
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {after, before, test} from 'node:test';

import {openTab, waitForScreen} from './browser.mjs';

const [site, titlePpm] = process.argv.slice(2);
let tab, server, page;

before(async () => {
  tab = await openTab(site);
  ({server, page} = tab);
});
after(async () => {
  await tab?.close();
});

// ---- Driving the page ----

const row = (text, n) => text.split('\n')[n - 1] || '';

// A key as the keyboard sends it: `code` the physical key, `key` what the layout makes of it,
// with the keyboard's Caps Lock state.
function press(code, key, {shift = false, caps = false} = {}) {
  return page.evaluate((code, key, shift, caps) => {
    window.dispatchEvent(new KeyboardEvent('keydown', {
      code, key, shiftKey: shift, modifierCapsLock: caps, bubbles: true, cancelable: true}));
  }, code, key, shift, caps);
}
const letter = (c, options = {}) => press('Key' + c.toUpperCase(), c, options);

// Waits for a screen, and then until the game waits with the speaker silent: after a prompt's
// beep the game throws away keys typed so far, so a key goes in only once it is waiting.
async function ready(predicate, what) {
  await waitForScreen(page, predicate, what, 60000);
  const start = Date.now();
  for (;;) {
    const settled = await page.evaluate(() => {
      const q = window.quillmar;
      const log = q.speakerOut.log;
      const last = log[log.length - 1];
      return (q.pendingSleep !== null || q.endedWith !== null) &&
             (!last || (!last.on && last.at <= q.pcNow()));
    });
    if (settled && predicate(await screenText())) return screenText();
    if (Date.now() - start > 60000) throw new Error('the game never settled at ' + what);
    await new Promise((r) => setTimeout(r, 20));
  }
}
const screenText = () => page.evaluate(() => window.quillmar.screenText());

async function open(words = '') {
  await page.goto(server.url + (words ? '?words=' + encodeURIComponent(words) : ''));
  await page.waitForFunction(() => window.quillmar && window.quillmar.presents > 0,
                             {timeout: 60000});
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

const atTitle = (t) => row(t, 24).includes('Press any key to start');

// ---- The title, pixel for pixel ----

function readPpm(path) {
  const bytes = readFileSync(path);
  const header = bytes.subarray(0, 20).toString('latin1');
  const m = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(header);
  assert.ok(m, 'not a binary PPM: ' + path);
  return {width: Number(m[1]), height: Number(m[2]), rgb: bytes.subarray(m[0].length)};
}

test('the title is the renderer\'s picture, pixel for pixel', async () => {
  await open();
  await ready(atTitle, 'the title');
  const reference = readPpm(titlePpm);
  const canvas = await page.evaluate(() => {
    const c = document.getElementById('shown');
    return {width: c.width, height: c.height,
            rgba: Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data)};
  });
  assert.equal(canvas.width, reference.width);
  assert.equal(canvas.height, reference.height);
  let differing = 0, first = -1;
  for (let p = 0; p < canvas.width * canvas.height; p++) {
    for (let k = 0; k < 3; k++) {
      if (canvas.rgba[4 * p + k] !== reference.rgb[3 * p + k]) {
        if (first < 0) first = p;
        differing++;
        break;
      }
    }
  }
  assert.equal(differing, 0, `${differing} pixels differ, the first at x ${first % 720}, ` +
                             `y ${Math.floor(first / 720)}`);
  // Shown at 4:3, whatever the window.
  const box = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return {width: r.width, height: r.height};
  });
  assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, JSON.stringify(box));
});

// ---- F1 and the manual ----

test('F1 shows the help page, F1 there the manual, and closing it gives the title back', async () => {
  const title = await ready(atTitle, 'the title');
  await press('F1', 'F1');
  await ready((t) => t.includes('F1 for on-line Manual or any other key to return'), 'help');
  await press('F1', 'F1');
  await page.waitForFunction(() => {
    const frame = document.getElementById('manual-frame');
    return document.getElementById('manual').classList.contains('open') &&
           /QUILLMAR/i.test(frame.contentDocument?.body?.innerText || "");
  }, {timeout: 30000});
  // Keys meant for the manual stay there.
  const presents = await page.evaluate(() => window.quillmar.presents);
  await press('KeyY', 'y');
  assert.equal(await page.evaluate(() => window.quillmar.keys.length), 0);
  await press('Escape', 'Escape');
  await page.waitForFunction(() => !document.getElementById('manual').classList.contains('open'));
  // The help page closes when the manual does, and the title is as it was.
  assert.equal(await ready(atTitle, 'the title again'), title);
  assert.ok(await page.evaluate((n) => window.quillmar.presents > n, presents));
});

// ---- A whole game ----

// Ten turns: how the Caps Lock stands, whether Shift is held, and whether the right letter is
// typed. The game switches the BIOS Caps Lock on before every answer, so a plain letter is a
// capital either way and Shift makes it small, which the game counts as wrong.
const kTurns = [
  {caps: false, shift: false, right: true},
  {caps: true, shift: false, right: true},
  {caps: true, shift: true, right: false},
  {caps: false, shift: true, right: false},
  {caps: false, shift: false, right: true, wrongLetter: true},
  {caps: true, shift: false, right: true},
  {caps: false, shift: false, right: true},
  {caps: true, shift: true, right: false},
  {caps: false, shift: false, right: true},
  {caps: false, shift: true, right: false},
];

const game = {turns: [], highScores: null};

test('a one-player game scores as the PC would', {timeout: 600000}, async () => {
  // The keyboard's Caps Lock is on from the start, so the BIOS flag starts on: the name comes out
  // in capitals where Shift is not held, before the game has switched Caps Lock on itself.
  let realCaps = true;
  let turn = 0;
  let revealed = false;
  await open();
  for (;;) {
    const t = await waitForScreen(page, () => true, 'anything');
    if (atTitle(t)) {
      await ready(atTitle, 'the title');
      await press('Space', ' ', {caps: realCaps});
    } else if (row(t, 3).includes('Do you want the sound on (Y/N)?')) {
      await ready((s) => row(s, 3).includes('(Y/N)?'), 'the sound question');
      await letter('Y', {caps: realCaps});
    } else if (row(t, 3).includes('How many players (1-4)?')) {
      await ready((s) => row(s, 3).includes('How many players'), 'the player count');
      await press('Digit1', '1', {caps: realCaps});
    } else if (row(t, 3).includes('Player #1')) {
      await ready((s) => row(s, 3).includes('Player #1'), 'the name editor');
      await letter('A', {caps: realCaps});
      await letter('n', {caps: realCaps, shift: true});
      await letter('N', {caps: realCaps});
      await press('Enter', 'Enter', {caps: realCaps});
      await waitForScreen(page, (s) => !row(s, 3).includes('Player #1'), 'the name taken');
    } else if (row(t, 3).includes(', hit any key to start spinner.')) {
      await ready((s) => row(s, 3).includes('start spinner'), 'the turn prompt');
      const plan = kTurns[turn];
      if (plan.caps !== realCaps) {  // the player presses Caps Lock, as on a keyboard
        realCaps = plan.caps;
        await press('CapsLock', 'CapsLock', {caps: realCaps});
      }
      await press('Space', ' ', {caps: realCaps});
    } else if (row(t, 3).includes('Hit any key to stop spinner.')) {
      // Stopped at different moments, so that the turns are worth different points.
      await new Promise((r) => setTimeout(r, 130 * turn));
      await press('Space', ' ', {caps: realCaps});
      await waitForScreen(page, (s) => !row(s, 3).includes('stop spinner'), 'the spinner stop');
    } else if (/Question\s+\d+/.test(row(t, 24)) && row(t, 14).slice(19, 55).trim() !== '' &&
               /here's your\s+\d+\s+pointer/.test(row(t, 3))) {
      const plan = kTurns[turn];
      const number = Number(/Question\s+(\d+)/.exec(row(t, 24))[1]);
      const points = Number(/here's your\s+(\d+)\s+pointer/.exec(row(t, 3))[1]);
      const bank = await readGameFile('QUILLMAR.ANS');
      const right = String.fromCharCode(bank[2 + 205 * (number - 1) + 204]);
      const typed = plan.wrongLetter ? 'ABCD'[('ABCD'.indexOf(right) + 1) % 4] : right;
      // What the layout would put in `key`: the keyboard's own Caps Lock and Shift.
      const shown = plan.caps !== plan.shift ? typed : typed.toLowerCase();
      // Typed once the countdown runs, whose start switches the BIOS Caps Lock on (before it, a
      // plain letter is small while the Caps Lock is off, and wrong): the whole bar is there.
      await page.waitForFunction(() => {
        const bytes = window.quillmar.screenBytes;
        for (let r = 3; r <= 22; r++) if (bytes[((r - 1) * 80 + 9) * 2] !== 219) return false;
        return true;
      }, {timeout: 30000, polling: 10});
      const at = await page.evaluate(() => window.quillmar.pcNow());
      await letter(shown, {shift: plan.shift, caps: realCaps});
      game.turns.push({number, points, scored: plan.right && !plan.wrongLetter, at});
      turn++;
      await waitForScreen(page, (s) => row(s, 14).slice(19, 55).trim() === '' ||
                                       row(s, 8).includes('F5 for correct answer'),
                          'the answer taken');
    } else if (row(t, 8).includes('F5 for correct answer')) {
      await ready((s) => row(s, 8).includes('F5 for correct'), 'the F5 offer');
      if (!revealed) {
        revealed = true;
        await press('F5', 'F5', {caps: realCaps});
        await ready((s) => row(s, 7).includes('The correct answer is:'), 'the answer');
      }
      await press('Space', ' ', {caps: realCaps});
      await waitForScreen(page, (s) => !row(s, 8).includes('F5 for correct') &&
                                       !row(s, 7).includes('The correct answer is:'),
                          'the F5 offer closed');
    } else if (row(t, 14).includes('Play again (Y/N)') && !row(t, 21).includes('Exit to DOS')) {
      await ready((s) => row(s, 14).includes('Play again'), 'play again');
      await letter('n', {caps: realCaps});
      await waitForScreen(page, (s) => row(s, 21).includes('Exit to DOS'), 'the exit prompt');
    } else if (row(t, 21).includes('Exit to DOS (Y/N)?')) {
      await ready((s) => row(s, 21).includes('Exit to DOS'), 'the exit prompt');
      await letter('y', {caps: realCaps});
      break;
    }
    await new Promise((r) => setTimeout(r, 30));
  }
  await page.waitForFunction(() => window.quillmar.endedWith !== null, {timeout: 60000});
  assert.deepEqual(await page.evaluate(() => window.quillmar.endedWith.status), 0);
  assert.equal(game.turns.length, 10);

  const expected = game.turns.reduce((sum, t) => sum + (t.scored ? t.points : 0), 0);
  game.highScores = await readGameFile('QUILLMAR.WIN');
  assert.ok(game.highScores, 'no QUILLMAR.WIN after the game');
  const table = String.fromCharCode(...game.highScores);
  const lines = table.split('\r\n');
  assert.equal(lines[0].trim(), 'AnN', table);
  assert.equal(Number(lines[1].trim()), expected, table + JSON.stringify(game.turns));
});

// ---- The sound of that game ----

// Sounding stretches of a rendered buffer: start and end in ms, frequency from zero crossings.
function stretchesIn(samples, rate) {
  const out = [];
  const gap = Math.round(rate * 0.001);
  let i = 0;
  while (i < samples.length) {
    while (i < samples.length && Math.abs(samples[i]) < 0.05) i++;
    if (i >= samples.length) break;
    let j = i, quiet = 0;
    while (j < samples.length && quiet < gap) {
      quiet = Math.abs(samples[j]) < 0.05 ? quiet + 1 : 0;
      j++;
    }
    const end = j - quiet;
    out.push({start: i, end});
    i = j;
  }
  return out.map(({start, end}) => {
    // Frequency from the rising zero crossings inside the stretch, away from its edges.
    const rising = [];
    for (let k = start + 1; k < end; k++) {
      if (samples[k - 1] < 0 && samples[k] >= 0) rising.push(k);
    }
    const frequency = rising.length > 2 ?
        (rising.length - 1) * rate / (rising[rising.length - 1] - rising[0]) : 0;
    return {start: start * 1000 / rate, end: end * 1000 / rate, frequency,
            rising: rising.map((k) => k * 1000 / rate)};
  });
}

// Sounding stretches of the speaker's changes, with the frequency of each.
function stretchesOf(changes, from) {
  const out = [];
  let current = null;
  for (const c of changes) {
    const at = c.at - from;
    if (current && (!c.on || c.frequency !== current.frequency)) {
      current.end = at;
      if (current.end > current.start) out.push(current);
      current = null;
    }
    if (c.on && !current) current = {start: at, frequency: c.frequency};
  }
  return out;
}

test('the right-answer tune and the buzz sound at their pitches for their times', async () => {
  assert.ok(game.turns.length > 0, 'needs the game above');
  const right = game.turns.find((t) => t.scored);
  const wrong = game.turns.find((t) => !t.scored);
  const log = await page.evaluate(() => window.quillmar.speakerOut.log);
  for (const [what, turn] of [['the tune', right], ['the buzz', wrong]]) {
    const after = stretchesOf(log.filter((c) => c.at >= turn.at), turn.at);
    // The cue is what the speaker plays first after the answer: the tune's seven notes, or the
    // buzz's tones one after the other without a pause.
    let cue;
    if (turn === right) {
      cue = after.slice(0, 7);
    } else {
      cue = [after[0]];
      while (cue.length < after.length &&
             Math.abs(after[cue.length].start - cue[cue.length - 1].end) < 0.5) {
        cue.push(after[cue.length]);
      }
    }
    assert.ok(cue.length > 0 && cue[0], what + ': the speaker played nothing');
    const endMs = turn.at + cue[cue.length - 1].end + 1;
    const rendered = await page.evaluate(async (from, to) => {
      const changes = window.quillmar.speakerOut.log.filter((c) => c.at >= from && c.at < to);
      const buffer = await renderSpeaker(changes, from, to + 50);
      return {rate: buffer.sampleRate, samples: Array.from(buffer.getChannelData(0))};
    }, turn.at, endMs);
    const heard = stretchesIn(Float32Array.from(rendered.samples), rendered.rate);
    // Tones of the same pitch that follow without a pause sound as one.
    const merged = [];
    for (const s of cue) {
      const last = merged[merged.length - 1];
      if (last && Math.abs(s.start - last.end) < 0.5 && s.frequency === last.frequency) {
        last.end = s.end;
      } else {
        merged.push({...s});
      }
    }
    // Tones of different pitches that follow without a pause are told apart by their pitch.
    const split = [];
    for (const h of heard) {
      const within = merged.filter((m) => m.start >= h.start - 5 && m.end <= h.end + 5);
      if (within.length <= 1) {
        split.push(h);
        continue;
      }
      for (const m of within) {
        const rising = h.rising.filter((t) => t >= m.start && t < m.end);
        const frequency = (rising.length - 1) * 1000 / (rising[rising.length - 1] - rising[0]);
        const first = m === within[0] ? h.start : m.start;
        const last = m === within[within.length - 1] ? h.end : m.end;
        split.push({start: first, end: last, frequency, shared: true});
      }
    }
    assert.equal(split.length, merged.length,
                 `${what}: heard ${JSON.stringify(split)}, played ${JSON.stringify(merged)}`);
    merged.forEach((s, k) => {
      const h = split[k];
      assert.ok(Math.abs(h.frequency - s.frequency) <= 0.01 * s.frequency,
                `${what}, sound ${k}: ${h.frequency} Hz for ${s.frequency} Hz`);
      assert.ok(Math.abs((h.end - h.start) - (s.end - s.start)) <= 5,
                `${what}, sound ${k}: ${h.end - h.start} ms for ${s.end - s.start} ms`);
      assert.ok(Math.abs(h.start - s.start) <= 5, `${what}, sound ${k} starts at ${h.start} ms`);
    });
    if (turn === right) {
      // Four A's, then three G's a whole tone below.
      const a = cue[0].frequency;
      for (const n of cue.slice(0, 4)) assert.ok(Math.abs(n.frequency - a) < 0.01 * a);
      for (const n of cue.slice(4)) {
        assert.ok(Math.abs(n.frequency * Math.pow(2, 2 / 12) - a) < 0.01 * a, JSON.stringify(n));
      }
    }
  }
});

// ---- Reloads ----

test('a reload keeps the high scores', async () => {
  assert.ok(game.highScores, 'needs the game above');
  await open();
  await ready(atTitle, 'the title after the reload');
  assert.deepEqual(await readGameFile('QUILLMAR.WIN'), game.highScores);
});

test('a reload in the middle of a save loses nothing saved before', async () => {
  assert.ok(game.highScores, 'needs the game above');
  const before = {cfg: await readGameFile('QUILLMAR.CFG'), que: await readGameFile('QUILLMAR.QUE')};
  // The page reloads as soon as its storage begins a writing transaction, once armed.
  await page.evaluateOnNewDocument(() => {
    const original = IDBDatabase.prototype.transaction;
    IDBDatabase.prototype.transaction = function(stores, mode, ...rest) {
      const transaction = original.call(this, stores, mode, ...rest);
      if (mode === 'readwrite' && window.reloadAtNextSave) {
        window.reloadAtNextSave = false;
        location.reload();
      }
      return transaction;
    };
  });
  await open('P:BOB');
  await ready(atTitle, 'the title');
  await press('Space', ' ');
  await ready((s) => row(s, 3).includes('(Y/N)?'), 'the sound question');
  await letter('n');
  await ready((s) => row(s, 3).includes('start spinner'), 'the turn prompt');
  await press('Escape', 'Escape');  // the game ends at once: no winner, the exit prompt
  await ready((s) => row(s, 21).includes('Exit to DOS'), 'the exit prompt');
  await page.evaluate(() => { window.reloadAtNextSave = true; });
  const reloaded = page.waitForNavigation({timeout: 60000});
  await letter('y');
  await reloaded;
  await page.waitForFunction(() => window.quillmar && window.quillmar.presents > 0,
                             {timeout: 60000});
  await ready(atTitle, 'the title after the reload');
  assert.deepEqual(await readGameFile('QUILLMAR.WIN'), game.highScores);
  const cfg = await readGameFile('QUILLMAR.CFG');
  assert.ok(cfg && cfg.length === before.cfg.length, 'QUILLMAR.CFG: ' + JSON.stringify(cfg));
  const que = await readGameFile('QUILLMAR.QUE');
  assert.equal(que.length, before.que.length);
});

// The audio context runs only while the speaker may sound: a running one costs the browser work on
// every quantum even at gain 0. It sleeps after a silence and wakes for the next beep, whole.
test('the sound sleeps through a silence and wakes whole for the next beep', async () => {
  await open();
  await waitForScreen(page, (t) => row(t, 24).includes('Press any key to start'), 'the title', 60000);
  await press('Space', ' ');
  await ready((s) => row(s, 3).includes('(Y/N)?'), 'the sound question');
  await page.waitForFunction(
      () => window.quillmar.speakerOut.voice?.context.state === 'suspended', {timeout: 20000, polling: 50});
  const changes = await page.evaluate(() => window.quillmar.speakerOut.log.length);
  await letter('y');  // the sound on: the next prompt beeps
  await page.waitForFunction((n) => {
    const s = window.quillmar.speakerOut;
    return s.log.length > n && s.lastWake !== null && s.voice.context.state === 'running';
  }, {timeout: 20000, polling: 20}, changes);
  const wake = await page.evaluate(() => window.quillmar.speakerOut.lastWake);
  assert.ok(wake.first >= wake.now, `the first change after the wake lies in the past (${wake.first} s at ${wake.now} s)`);
});
