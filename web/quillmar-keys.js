// The game without a keyboard: keys on the screen that follow the prompt the program waits at (it
// tells the page, see browser_host.cpp), a tap on the picture where any key serves, the phone's
// soft keyboard for the names, and game pads. Also where the picture goes: as large as the room
// beside the keys allows, at 4:3 and with sharp pixels.
'use strict';

(function() {
  const page = window.quillmar;
  const kWidth = 720;
  const room = document.getElementById('room');
  const screen = document.getElementById('screen');
  const keysPanel = document.getElementById('keys');
  const promptKeys = document.getElementById('prompt-keys');
  const fixedKeys = document.getElementById('fixed-keys');
  const soft = document.getElementById('soft');

  // ---- The picture ----

  // The largest 4:3 picture the room holds, on whole device pixels: a whole multiple of the 720
  // pixels where that fills at least 90% of the room (every pixel the same size), otherwise the
  // exact fit, drawn nearest-neighbour.
  function layOut() {
    const ratio = window.devicePixelRatio || 1;
    const roomWidth = room.clientWidth, roomHeight = room.clientHeight;
    const fit = Math.floor(Math.min(roomWidth, roomHeight * 4 / 3) * ratio);
    const whole = Math.floor(fit / kWidth);
    const width = whole >= 1 && whole * kWidth >= 0.9 * fit ? whole * kWidth : fit;
    const height = Math.floor(width * 3 / 4);
    screen.style.width = width / ratio + 'px';
    screen.style.height = height / ratio + 'px';
    screen.style.left = Math.floor((roomWidth * ratio - width) / 2) / ratio + 'px';
    screen.style.top = Math.floor((roomHeight * ratio - height) / 2) / ratio + 'px';
  }
  if (window.ResizeObserver) new ResizeObserver(layOut).observe(room);
  window.addEventListener('resize', layOut);
  layOut();

  // ---- Keys on the screen ----

  // A key of the page's own: the PC key's code and key, marked as having no real keyboard behind
  // it (the game's Caps Lock is left alone and a letter comes as written).
  function send(code, key) {
    if (page.manualOpen || page.endedWith) return;
    page.queueKey(code + '\n' + key + '\nv');
  }
  const anyKey = () => send('Space', ' ');

  // What a button shows, says to a screen reader and does.
  const key = (label, name, code, keyValue, caption) => ({label, name, caption,
                                                          press: () => send(code, keyValue)});
  const letter = (c, name) => key(c, c + ': ' + name, 'Key' + c, c, name);
  // The player count is followed by the names: the soft keyboard is raised within the tap, where
  // every phone's browser lets a page open it (some allow it nowhere else).
  const digit = (d) => ({label: d, name: d + (d === '1' ? ' player' : ' players'), press: () => {
    send('Digit' + d, d);
    raiseSoftKeyboard();
  }});
  const goOn = (label) => Object.assign(key(label, label + ' (any key)', 'Space', ' '),
                                        {wide: true});
  const yesNo = [letter('Y', 'yes'), letter('N', 'no')];

  // The folder in a file and back (quillmar-app.js), offered where a player would look for it.
  const app = (what) => () => window.quillmarApp && window.quillmarApp[what]();
  const kPromptKeys = {
    'title': [Object.assign(goOn('Start'), {wide: false, double: true}),
              {label: 'Save', name: 'Save the high scores to a file', caption: 'scores',
               press: app('exportFolder')},
              {label: 'Load', name: 'Load the high scores from a file', caption: 'scores',
               press: app('importFolder')}],
    'sound-question': yesNo,
    'player-count': ['1', '2', '3', '4'].map(digit),
    'player-name': [
      {label: 'Type', name: 'Type the name', press: () => raiseSoftKeyboard()},
      key('\u232b', 'Backspace', 'Backspace', 'Backspace'),
      Object.assign(key('Enter', 'Enter: take the name', 'Enter', 'Enter'), {double: true}),
    ],
    'turn': [goOn('Spin')],
    'spinner': [goOn('Stop')],
    'answer': ['A', 'B', 'C', 'D'].map((c) => letter(c, 'answer ' + c)),
    'reveal-offer': [Object.assign(key('F5', 'F5: show the right answer', 'F5', 'F5', 'answer'),
                                   {double: true}),
                     Object.assign(key('Go on', 'Go on (any key)', 'Space', ' '), {double: true})],
    'revealed': [goOn('Go on')],
    'record': [goOn('Go on')],
    'help-page': [goOn('Back')],
    'play-again': yesNo,
    'exit': yesNo,
    'farewell': [goOn('Leave')],
  };
  const kFixedKeys = [
    key('F1', 'F1: help', 'F1', 'F1', 'help'),
    key('F2', 'F2: sound on or off', 'F2', 'F2', 'sound'),
    key('Esc', 'Esc', 'Escape', 'Escape'),
  ];

  function button(key) {
    const b = document.createElement('button');
    b.type = 'button';
    b.setAttribute('aria-label', key.name);
    b.dataset.key = key.label;
    b.textContent = key.label;
    if (key.caption) {
      const small = document.createElement('small');
      small.textContent = key.caption;
      b.appendChild(small);
    }
    if (key.wide) b.classList.add('wide');
    if (key.double) b.style.gridColumn = 'span 2';
    b.addEventListener('click', (e) => {
      e.preventDefault();
      key.press();
    });
    return b;
  }

  function showKeys(group, keys) {
    const hadFocus = group.contains(document.activeElement) ||
                     document.activeElement === keysPanel;
    group.replaceChildren(...keys.map(button));
    // A player who moves through the keys with Tab stays among them, also across a pause that
    // has none.
    if (hadFocus) (group.firstElementChild || keysPanel).focus({preventScroll: true});
  }
  showKeys(fixedKeys, kFixedKeys);
  // A tap or a click on a key leaves the focus where it was, so that the keyboard's Enter and
  // Space keep going to the game; Tab still reaches every key.
  keysPanel.addEventListener('mousedown', (e) => e.preventDefault());

  function onPrompt(prompt) {
    showKeys(promptKeys, kPromptKeys[prompt.name] || []);
    keysPanel.dataset.prompt = prompt.name;
    if (prompt.name === 'player-name') {
      raiseSoftKeyboard();
    } else if (prompt.name !== 'none' && document.activeElement === soft) {
      // The soft keyboard goes away with the name editor; between two names (a pause) it stays.
      soft.blur();
    }
  }
  page.promptListeners.push(onPrompt);

  const ended = page.ended;
  page.ended = function(...args) {
    ended.apply(this, args);
    showKeys(promptKeys, []);
    showKeys(fixedKeys, []);
    keysPanel.dataset.prompt = 'ended';
    soft.blur();
  };

  // A tap on the picture is any key where any key serves; in the name editor it brings the soft
  // keyboard back.
  screen.addEventListener('click', () => {
    if (page.promptNow.name === 'player-name') {
      raiseSoftKeyboard();
    } else if (page.promptNow.anyKey) {
      anyKey();
    }
  });

  // ---- The phone's soft keyboard ----

  // The field keeps one blank, so that the soft keyboard's Backspace has something to delete (an
  // empty field sends no input event for it); after every change it is put back.
  const kSentinel = ' ';
  let composed = '';  // what the current composition has typed so far

  function raiseSoftKeyboard() {
    soft.value = kSentinel;
    composed = '';
    soft.focus({preventScroll: true});
  }

  function typeText(text) {
    for (const c of text) {
      if (c === '\n' || c === '\r') {
        send('Enter', 'Enter');
      } else if (/^[A-Za-z]$/.test(c)) {
        send('Key' + c.toUpperCase(), c);
      } else if (/^[0-9]$/.test(c)) {
        send('Digit' + c, c);
      } else if (c === ' ') {
        send('Space', ' ');
      } else {
        send('', c);  // the host finds the character's byte in the code page, if it has one
      }
    }
  }
  const backspaces = (n) => { for (let i = 0; i < n; i++) send('Backspace', 'Backspace'); };

  soft.addEventListener('input', (e) => {
    const data = e.data || '';
    switch (e.inputType) {
      case 'insertCompositionText': {
        // A word being composed comes whole each time: what changed is sent.
        let same = 0;
        while (same < composed.length && same < data.length && composed[same] === data[same]) {
          same++;
        }
        backspaces(composed.length - same);
        typeText(data.slice(same));
        composed = data;
        return;
      }
      case 'insertText':
      case 'insertReplacementText':
      case 'insertFromPaste':
        typeText(data || (e.dataTransfer ? e.dataTransfer.getData('text/plain') : ''));
        break;
      case 'insertLineBreak':
      case 'insertParagraph':
        send('Enter', 'Enter');
        break;
      case 'deleteContentBackward':
      case 'deleteWordBackward':
        backspaces(1);
        break;
      default:
        break;
    }
    soft.value = kSentinel;
  });
  soft.addEventListener('compositionend', () => {
    composed = '';
    soft.value = kSentinel;
  });

  // ---- Game pads ----

  // The standard layout's buttons the game uses, by index: the four face buttons (south, east,
  // west, north), Back (Select) and Start. The host makes each the key it is at the prompt.
  const kPadButtons = [[0, 'South'], [1, 'East'], [2, 'West'], [3, 'North'], [8, 'Back'],
                       [9, 'Start']];
  const held = new Map();  // pad index -> the buttons held at the last look
  let polling = false;

  function pads() {
    return Array.from(navigator.getGamepads ? navigator.getGamepads() : []).filter(Boolean);
  }

  // Pads are looked at once a frame while one is there, and not at all without one.
  function lookAtPads() {
    const present = pads();
    for (const pad of present) {
      const before = held.get(pad.index) || new Set();
      const now = new Set();
      for (const [index, name] of kPadButtons) {
        const b = pad.buttons[index];
        if (!b || !(b.pressed || b.value > 0.5)) continue;
        now.add(index);
        if (!before.has(index) && !page.manualOpen && !page.endedWith) {
          page.queueKey('Pad\n' + name + '\n');
        }
      }
      held.set(pad.index, now);
    }
    polling = present.length > 0;
    if (polling) requestAnimationFrame(lookAtPads);
  }
  function startPads() {
    if (!polling) {
      polling = true;
      requestAnimationFrame(lookAtPads);
    }
  }

  // While a page listens for pads (and after a look at getGamepads(), until its last pad listener
  // goes) the browser polls every pad 60 times a second, with none plugged in too: several times
  // what the whole game costs at a prompt. So the page listens where a pad joins the game, at the
  // title, for a minute after the title appears or the player was last seen there (the mouse
  // moved, a tap, the page shown again); and once a pad has been heard, for the rest of its life,
  // so that a pad that sleeps and wakes again is heard at once.
  const kTitleListenMs = 60000;
  let listening = false;
  let heard = false;       // a pad connected while the page listened
  let listenUntil = 0;     // performance.now() until which the title listens
  let listenTimer = null;

  function onConnected() {
    heard = true;
    startPads();
  }
  function onDisconnected(e) {
    if (e.gamepad) held.delete(e.gamepad.index);
  }
  function listen(on) {
    if (on === listening) return;
    listening = on;
    if (on) {
      window.addEventListener('gamepadconnected', onConnected);
      window.addEventListener('gamepaddisconnected', onDisconnected);
      if (pads().length > 0) onConnected();  // one the browser has shown the page before
    } else {
      window.removeEventListener('gamepadconnected', onConnected);
      window.removeEventListener('gamepaddisconnected', onDisconnected);
    }
  }
  function reviewListening() {
    const left = listenUntil - performance.now();
    const atTitle = page.promptNow.name === 'title' && left > 0;
    listen(heard || atTitle);
    if (atTitle && !heard && listenTimer === null) {
      listenTimer = setTimeout(() => {
        listenTimer = null;
        reviewListening();
      }, left);
    }
  }
  function playerAtTitle() {
    if (heard || page.promptNow.name !== 'title') return;
    listenUntil = performance.now() + kTitleListenMs;
    reviewListening();
  }
  page.promptListeners.push(() => {
    if (page.promptNow.name === 'title') listenUntil = performance.now() + kTitleListenMs;
    reviewListening();
  });
  for (const type of ['pointermove', 'pointerdown']) {
    window.addEventListener(type, playerAtTitle, {capture: true, passive: true});
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') playerAtTitle();
  });

  window.quillmarKeys = {layOut, pads};
})();
