// The page without a keyboard, in Debian's chromium with a phone's viewport and touch: whole games
// played by taps on the picture and the keys on the screen with names from the soft keyboard's
// input events, and by a game pad; the keys that each prompt shows; where the picture goes on a
// phone and on a laptop.
//
//   node phone_test.mjs SITE_DIR
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {launch, serve, waitForScreen} from './browser.mjs';

const [site] = process.argv.slice(2);
let server, chromium, page;

const kPortrait = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
const kLandscape = {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true};

before(async () => {
  server = await serve(site);
  chromium = await launch();
});
after(async () => {
  await chromium?.close();
  server?.close();
});

async function freshPage(viewport, beforeLoad) {
  if (page) await page.close();
  page = await chromium.browser.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.setViewport(viewport);
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  await page.goto(server.url);
  await page.waitForFunction(() => window.quillmar && window.quillmar.presents > 0,
                             {timeout: 60000});
}

const row = (text, n) => text.split('\n')[n - 1] || '';
const screenText = () => page.evaluate(() => window.quillmar.screenText());

// The prompt the page was told, once the game waits there with the speaker silent (a prompt's
// beep throws away the keys typed before it ends) and `predicate` holds for the screen.
async function settledAt(predicate = () => true, what = 'a prompt') {
  const start = Date.now();
  for (;;) {
    const state = await page.evaluate(() => {
      const q = window.quillmar;
      const log = q.speakerOut.log;
      const last = log[log.length - 1];
      return {prompt: q.promptNow.name, ended: q.endedWith !== null,
              waiting: q.pendingSleep !== null,
              quiet: !last || (!last.on && last.at <= q.pcNow()), text: q.screenText()};
    });
    if (state.ended) return {prompt: 'ended', text: state.text};
    if (state.waiting && state.quiet && state.prompt !== 'none' && predicate(state)) return state;
    if (Date.now() - start > 60000) {
      throw new Error(`the game never settled at ${what}; it shows:\n${state.text}`);
    }
    await new Promise((r) => setTimeout(r, 20));
  }
}
// Waits until the game has left the prompt it was at.
async function leaves(state) {
  await page.waitForFunction((p) => {
    const q = window.quillmar;
    return q.endedWith !== null || q.promptNow.name !== p;
  }, {timeout: 60000, polling: 10}, state.prompt);
}

// The keys on the screen: their labels for the prompt, all of them, and each one's box.
const shownKeys = () => page.evaluate(() => [...document.querySelectorAll('#prompt-keys button')]
                                                .map((b) => b.dataset.key));
const keyBoxes = () => page.evaluate(() => [...document.querySelectorAll('#keys button')].map(
    (b) => ({name: b.getAttribute('aria-label'), ...b.getBoundingClientRect().toJSON()})));
const pictureBox = () => page.evaluate(
    () => document.getElementById('screen').getBoundingClientRect().toJSON());
const tapKey = (label) => page.tap(`#prompt-keys button[data-key="${label}"]`);
const tapPicture = () => page.tap('#screen');

const kExpectedKeys = {
  'title': ['Start', 'Save', 'Load'], 'sound-question': ['Y', 'N'], 'player-count': ['1', '2', '3', '4'],
  'player-name': ['Type', '\u232b', 'Enter'], 'turn': ['Spin'], 'spinner': ['Stop'],
  'answer': ['A', 'B', 'C', 'D'], 'reveal-offer': ['F5', 'Go on'], 'revealed': ['Go on'],
  'play-again': ['Y', 'N'], 'exit': ['Y', 'N'], 'farewell': ['Leave'],
};

function readGameFile(name) {
  return page.evaluate((name) => Array.from(window.Module.FS.readFile('/game/' + name)), name);
}
// The letter of the right answer of the question on the screen, from the bank.
async function rightAnswer(text) {
  const number = Number(/Question\s+(\d+)/.exec(row(text, 24))[1]);
  const bank = await readGameFile('QUILLMAR.ANS');
  return String.fromCharCode(bank[2 + 205 * (number - 1) + 204]);
}

// No key covers the picture, every key is at least 48 CSS pixels each way and has a name, and
// the picture keeps 4:3.
async function checkLayout(what) {
  const picture = await pictureBox();
  assert.ok(Math.abs(picture.width / picture.height - 4 / 3) < 0.01, what + JSON.stringify(picture));
  for (const k of await keyBoxes()) {
    assert.ok(k.width >= 48 && k.height >= 48, `${what}: ${k.name} is ${k.width}x${k.height}`);
    assert.ok(k.name, what + ': a key without a name');
    const overlaps = k.left < picture.right && k.right > picture.left &&
                     k.top < picture.bottom && k.bottom > picture.top;
    assert.ok(!overlaps, `${what}: ${k.name} covers the picture`);
  }
  return picture;
}

// Plays a whole one-player game from the title to the farewell through `act(state)`, which answers
// each prompt; checks the keys shown at every prompt. Resolves to what the game went through.
async function playWhole(act) {
  const seen = new Set();
  const game = {turns: 0, scored: 0, points: 0, seen};
  for (let steps = 0; steps < 500; steps++) {
    const state = await settledAt();
    if (state.prompt === 'ended') return game;
    seen.add(state.prompt);
    if (kExpectedKeys[state.prompt]) {
      assert.deepEqual(await shownKeys(), kExpectedKeys[state.prompt], 'at ' + state.prompt);
    }
    await act(state, game);
    await leaves(state);
  }
  throw new Error('the game did not end');
}

// ---- Where the picture goes ----

test('the picture fills a phone\'s width in portrait and a laptop\'s window', async () => {
  await freshPage(kPortrait);
  const portrait = await checkLayout('portrait');
  assert.ok(portrait.width >= 0.95 * 390, 'portrait width ' + portrait.width);
  // Below the picture: every key's top under its bottom.
  for (const k of await keyBoxes()) assert.ok(k.top >= portrait.bottom, k.name + ' is not below');

  await page.setViewport(kLandscape);
  await page.waitForFunction(() => document.getElementById('screen').getBoundingClientRect()
                                       .width > 390);
  const landscape = await checkLayout('landscape');
  for (const k of await keyBoxes()) assert.ok(k.left >= landscape.right, k.name + ' is not beside');
  // Two device pixels a pixel fill 92% of the height: sharp pixels win over the last 8%.
  assert.equal(landscape.width, 480);

  for (const [width, height] of [[1280, 800], [1366, 768]]) {
    await page.setViewport({width, height, deviceScaleFactor: 1});
    await page.waitForFunction((w) => document.getElementById('screen').getBoundingClientRect()
                                          .width !== w, {}, landscape.width);
    const laptop = await checkLayout(`${width}x${height}`);
    assert.ok(laptop.width >= 1000 || laptop.height >= height - 1,
              `${width}x${height}: ${laptop.width}x${laptop.height}`);
  }
  // Whole device pixels where they fill 90% of the room: 1440 of a 2x window's 1500.
  await page.setViewport({width: 900, height: 600, deviceScaleFactor: 2});
  await page.waitForFunction(() => document.getElementById('screen').getBoundingClientRect()
                                       .width === 720);
});

test('the keys on the screen are reached and pressed from a keyboard too', async () => {
  await freshPage({width: 1280, height: 800, deviceScaleFactor: 1});
  await settledAt((s) => s.prompt === 'title', 'the title');
  let focused = '';
  for (let tab = 0; tab < 6 && focused !== 'Start'; tab++) {
    await page.keyboard.press('Tab');
    focused = await page.evaluate(() => document.activeElement.dataset.key || '');
  }
  assert.equal(focused, 'Start');
  assert.equal(await page.evaluate(() => window.quillmar.keys.length), 0, 'Tab went to the game');
  await page.keyboard.press('Enter');
  await settledAt((s) => s.prompt === 'sound-question', 'the sound question');
  // The focus stays among the keys as they change.
  assert.equal(await page.evaluate(() => document.activeElement.dataset.key), 'Y');
});

// ---- A whole game by touch ----

// The screen lock as a recorder: what the page asked for and let go.
function recordWakeLock() {
  window.wakeLocks = [];
  Object.defineProperty(navigator, 'wakeLock', {value: {
    request: async (type) => {
      const sentinel = new EventTarget();
      sentinel.type = type;
      sentinel.released = false;
      sentinel.release = async () => {
        sentinel.released = true;
        sentinel.dispatchEvent(new Event('release'));
      };
      window.wakeLocks.push(sentinel);
      return sentinel;
    },
  }});
}
const wakeLocks = () => page.evaluate(() => window.wakeLocks.map((l) => l.released));

test('a whole game played by taps and the soft keyboard', {timeout: 600000}, async () => {
  await freshPage(kPortrait, recordWakeLock);
  let revealed = false;
  const softFocused = () => page.evaluate(() => document.activeElement ===
                                                document.getElementById('soft'));
  const game = await playWhole(async (state, game) => {
    switch (state.prompt) {
      case 'title':
        return tapPicture();
      case 'sound-question': {
        // The game has begun: the screen is kept on.
        assert.deepEqual(await wakeLocks(), [false]);
        // A tap on the picture is no answer here: no key goes to the game.
        await tapPicture();
        assert.equal(await page.evaluate(() => window.quillmar.keys.length), 0);
        return tapKey('N');
      }
      case 'player-count':
        return tapKey('1');
      case 'player-name': {
        assert.ok(await softFocused(), 'the name editor raises the soft keyboard');
        // As a phone's keyboard types: a keydown that names no key, then the input event.
        await page.evaluate(() => {
          const soft = document.getElementById('soft');
          const type = (inputType, data) => {
            soft.dispatchEvent(new KeyboardEvent('keydown', {key: 'Unidentified', bubbles: true,
                                                             cancelable: true}));
            soft.dispatchEvent(new InputEvent('input', {inputType, data, bubbles: true}));
          };
          for (const c of 'Jox') type('insertText', c);
          type('deleteContentBackward', null);
          type('insertText', 'y');
        });
        await waitForScreen(page, (t) => row(t, 3).includes('Joy'), 'the name typed');
        return tapKey('Enter');
      }
      case 'turn':
        assert.ok(!(await softFocused()), 'the soft keyboard goes away after the name');
        return tapPicture();
      case 'spinner':
        // Stopped at different moments, so that the turns are worth different points.
        await new Promise((r) => setTimeout(r, 97 * game.turns));
        return tapPicture();
      case 'answer': {
        await page.waitForFunction(() => {
          const bytes = window.quillmar.screenBytes;
          for (let r = 3; r <= 22; r++) if (bytes[((r - 1) * 80 + 9) * 2] !== 219) return false;
          return true;
        }, {timeout: 30000, polling: 10});
        const right = await rightAnswer(state.text);
        const points = Number(/here's your\s+(\d+)\s+pointer/.exec(row(state.text, 3))[1]);
        const wrong = game.turns % 3 === 1;
        game.turns++;
        if (!wrong) {
          game.scored++;
          game.points += points;
        }
        return tapKey(wrong ? 'ABCD'['ABCD'.indexOf(right) ^ 1] : right);
      }
      case 'reveal-offer':
        if (!revealed) {
          revealed = true;
          return tapKey('F5');
        }
        return tapPicture();
      case 'revealed':
        assert.ok(row(state.text, 7).includes('The correct answer is:'), state.text);
        return tapKey('Go on');
      case 'play-again':
        return tapKey('N');
      case 'exit':
        return tapKey('Y');
      case 'farewell':
        return tapPicture();
      default:
        throw new Error('an unexpected prompt: ' + state.prompt + '\n' + state.text);
    }
  });
  assert.equal(game.turns, 10);
  assert.ok(revealed);
  // One lock for the whole game, let go at the farewell.
  assert.deepEqual(await wakeLocks(), [true]);
  for (const p of ['title', 'sound-question', 'player-count', 'player-name', 'turn', 'spinner',
                   'answer', 'reveal-offer', 'revealed', 'play-again', 'exit']) {
    assert.ok(game.seen.has(p), 'never at ' + p);
  }
  assert.equal(await page.evaluate(() => window.quillmar.endedWith.status), 0);
  const lines = String.fromCharCode(...await readGameFile('QUILLMAR.WIN')).split('\r\n');
  assert.equal(lines[0].trim(), 'Joy');
  assert.equal(Number(lines[1].trim()), game.points);
});

test('two names typed one after the other keep the soft keyboard up between them', async () => {
  await freshPage(kPortrait, () => {
    window.softBlurs = 0;
    document.addEventListener('focusout', (e) => {
      if (e.target.id === 'soft') window.softBlurs++;
    }, true);
  });
  const typeName = (name) => page.evaluate((name) => {
    const soft = document.getElementById('soft');
    for (const c of name) {
      soft.dispatchEvent(new InputEvent('input', {inputType: 'insertText', data: c, bubbles: true}));
    }
  }, name);
  const softState = () => page.evaluate(() => ({
    focused: document.activeElement === document.getElementById('soft'),
    blurs: window.softBlurs}));
  await settledAt((s) => s.prompt === 'title');
  await tapPicture();
  await settledAt((s) => s.prompt === 'sound-question');
  await tapKey('N');
  await settledAt((s) => s.prompt === 'player-count');
  await tapKey('2');
  for (const [n, name] of [[1, 'Al'], [2, 'Bo']]) {
    await settledAt((s) => s.prompt === 'player-name' && row(s.text, 3).includes('Player #' + n));
    assert.deepEqual(await softState(), {focused: true, blurs: 0}, 'at player ' + n);
    await typeName(name);
    await waitForScreen(page, (t) => row(t, 3).includes(name), name + ' typed');
    await tapKey('Enter');
  }
  const turn = await settledAt((s) => s.prompt === 'turn');
  assert.match(row(turn.text, 20), /Al\s+Bo/);
  assert.deepEqual(await softState(), {focused: false, blurs: 1});
  // Esc with nobody scoring: straight to the exit prompt, and out.
  await page.tap('#fixed-keys button[data-key="Esc"]');
  await settledAt((s) => s.prompt === 'exit');
  await tapKey('Y');
  await settledAt((s) => s.prompt === 'farewell');
  await tapPicture();
  await page.waitForFunction(() => window.quillmar.endedWith !== null, {timeout: 60000});
});

// ---- A whole game by a pad ----

// A pad of the standard layout that the test presses, in place of the browser's own.
function installPad() {
  const buttons = Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}));
  window.testPad = {index: 0, id: 'test pad', mapping: 'standard', connected: true,
                    timestamp: 0, axes: [0, 0, 0, 0], buttons};
  navigator.getGamepads = () => [window.testPad, null, null, null];
  window.addEventListener('load', () => {
    const e = new Event('gamepadconnected');
    e.gamepad = window.testPad;
    window.dispatchEvent(e);
  });
}
const kPadIndex = {South: 0, East: 1, West: 2, North: 3, Back: 8, Start: 9};
// Held for a few frames and let go, as a thumb does.
async function padPress(name) {
  await page.evaluate(async (index) => {
    const frames = (n) => new Promise((r) => {
      const step = () => (n-- > 0 ? requestAnimationFrame(step) : r());
      step();
    });
    const b = window.testPad.buttons[index];
    Object.assign(b, {pressed: true, touched: true, value: 1});
    await frames(3);
    Object.assign(b, {pressed: false, touched: false, value: 0});
    await frames(3);
  }, kPadIndex[name]);
}

// The page's pad listeners, counted: while there is one the browser polls every pad 60 times a
// second, with none plugged in too.
function countPadListeners() {
  window.padListeners = 0;
  const add = EventTarget.prototype.addEventListener;
  const remove = EventTarget.prototype.removeEventListener;
  const count = (target, type, n) => {
    if (target === window && /^gamepad/.test(type)) window.padListeners += n;
  };
  EventTarget.prototype.addEventListener = function(type, ...rest) {
    count(this, type, 1);
    return add.call(this, type, ...rest);
  };
  EventTarget.prototype.removeEventListener = function(type, ...rest) {
    count(this, type, -1);
    return remove.call(this, type, ...rest);
  };
}
const padListeners = () => page.evaluate(() => window.padListeners);

test('without a pad the page listens for one at the title only', async () => {
  await freshPage(kPortrait, countPadListeners);
  await settledAt((s) => s.prompt === 'title');
  assert.ok(await padListeners() > 0, 'a pad can start the game');
  await tapPicture();
  await settledAt((s) => s.prompt === 'sound-question');
  assert.equal(await padListeners(), 0, 'the browser still polls pads');
  await tapKey('N');
  await settledAt((s) => s.prompt === 'player-count');
  assert.equal(await padListeners(), 0);
});

test('a whole game played with a game pad, in landscape', {timeout: 600000}, async () => {
  await freshPage(kLandscape, installPad);
  await checkLayout('landscape');
  const kFace = {A: 'South', B: 'East', C: 'West', D: 'North'};
  let revealed = false;
  const game = await playWhole(async (state, game) => {
    switch (state.prompt) {
      case 'sound-question':
        return padPress('East');  // no
      case 'player-name':
        return padPress('Start');  // the name as it stands: "Player 1"
      case 'answer': {
        await page.waitForFunction(() => {
          const bytes = window.quillmar.screenBytes;
          for (let r = 3; r <= 22; r++) if (bytes[((r - 1) * 80 + 9) * 2] !== 219) return false;
          return true;
        }, {timeout: 30000, polling: 10});
        const right = await rightAnswer(state.text);
        const points = Number(/here's your\s+(\d+)\s+pointer/.exec(row(state.text, 3))[1]);
        const wrong = game.turns % 4 === 2;
        game.turns++;
        if (!wrong) game.points += points;
        return padPress(kFace[wrong ? 'ABCD'['ABCD'.indexOf(right) ^ 2] : right]);
      }
      case 'reveal-offer':
        if (!revealed) {
          revealed = true;
          return padPress('North');  // F5
        }
        return padPress('West');
      case 'play-again':
        return padPress('East');  // no
      case 'exit':
        return padPress('South');  // yes
      default:
        // The title, the turn, the spinner, the answer shown, the farewell: any button.
        return padPress(game.turns % 2 ? 'West' : 'South');
    }
  });
  assert.equal(game.turns, 10);
  assert.ok(game.seen.has('revealed'), 'North showed the right answer');
  assert.equal(await page.evaluate(() => window.quillmar.endedWith.status), 0);
  const lines = String.fromCharCode(...await readGameFile('QUILLMAR.WIN')).split('\r\n');
  // The table holds the best five of both games: this one's "Player 1" with its points.
  const entries = [0, 2, 4, 6, 8].map((i) => [lines[i].trim(), Number(lines[i + 1].trim())]);
  assert.ok(entries.some(([name, score]) => name === 'Player 1' && score === game.points),
            JSON.stringify(entries) + ' ' + game.points);
});
