// The page around the game: the screen (a canvas of the VGA's 720 x 400 pixels shown at 4:3), the
// keyboard, the speaker and the manual. The WebAssembly program calls in through
// Module.quillmarPage (see browser_library.js); everything here only reacts to it or to the
// player, so at a prompt the page runs no code at all. Blinking text and the cursor blink by the
// page's animations, on the compositor, in time with the VGA by the host's blink clock: text every
// 16 of its 70 frames a second, the cursor every 8.
'use strict';

(function() {
  const kWidth = 720, kHeight = 400;

  const screen = document.getElementById('screen');
  const shownCanvas = document.getElementById('shown');
  const hiddenCanvas = document.getElementById('hidden');
  const cursor = document.getElementById('cursor');
  const status = document.getElementById('status');
  const manual = document.getElementById('manual');
  const manualFrame = document.getElementById('manual-frame');
  const shownContext = shownCanvas.getContext('2d');
  const hiddenContext = hiddenCanvas.getContext('2d');

  // The box {x, y, width, height} of a picture the program keeps as RGBA, put on a canvas straight
  // from the program's memory: nothing is copied here, and the canvas takes only the box's pixels.
  function putBox(context, heap, at, box) {
    const pixels = new Uint8ClampedArray(heap.buffer, at + box.y * kWidth * 4,
                                         box.height * kWidth * 4);
    context.putImageData(new ImageData(pixels, kWidth, box.height), 0, box.y, box.x, 0, box.width,
                         box.height);
  }

  function cp437Char(byte) {
    return byte >= 32 && byte < 127 ? String.fromCharCode(byte) : byte === 0 ? ' ' : '\u00b7';
  }

  const page = {
    origin: 0,            // performance.now() at PC time 0
    textBlink: null,      // the animations of blinking text and of the cursor
    cursorBlink: null,
    screenBytes: new Uint8Array(4000),
    presents: 0,
    sleeps: 0,            // waits that went back to the browser
    keys: [],             // {record, at}: key records the program has not taken yet, and when
                          // they came (performance.now())
    pendingSleep: null,   // {wake, onKey, timer}
    manualOpen: false,
    manualDone: null,
    endedWith: null,      // {status, report} once the run has ended
    promptNow: {name: 'none', helpTopic: 0, anyKey: false},  // the prompt the program waits at
    promptListeners: [],  // told of every new prompt (the keys on the screen, the pads)
    speakerOut: new PageSpeaker(),

    pcNow() { return performance.now() - this.origin; },

    // The blink periods come from the host's blink clock, the one every host blinks by.
    startClock(origin, textBlinkMs, cursorBlinkMs) {
      this.origin = origin;
      // Phase 0 of both blinks starts at PC time 0: text shown, cursor shown.
      // Half of each period one way, half the other: keyframes that jump, which the compositor
      // plays without the page.
      const half = (first, second) => [
        {opacity: first, offset: 0}, {opacity: first, offset: 0.5},
        {opacity: second, offset: 0.5}, {opacity: second, offset: 1}];
      this.textBlink = hiddenCanvas.animate(half(0, 1),
                                            {duration: textBlinkMs, iterations: Infinity});
      this.cursorBlink = cursor.animate(half(1, 0),
                                        {duration: cursorBlinkMs, iterations: Infinity});
      this.textBlink.cancel();
      this.cursorBlink.cancel();
      const loading = document.getElementById('loading');
      if (loading) loading.remove();
    },

    // An animation runs only while what it blinks is shown (one that runs costs the page work on
    // every frame), and always in phase with the PC's clock.
    blinking(animation, on) {
      if (!animation) return;
      if (on && animation.playState !== 'running') {
        animation.play();
        animation.startTime = this.origin;
      } else if (!on && animation.playState !== 'idle') {
        animation.cancel();
      }
    },

    // Only the pixels of `box` changed (none when it is empty: the cursor alone moved).
    present(heap, pageAt, shownAt, hiddenAt, box, row, column, first, last, rgb) {
      this.screenBytes.set(heap.subarray(pageAt, pageAt + 4000));
      if (box.height > 0) putBox(shownContext, heap, shownAt, box);
      if (hiddenAt) {
        if (box.height > 0) putBox(hiddenContext, heap, hiddenAt, box);
        hiddenCanvas.style.display = 'block';
      } else {
        hiddenCanvas.style.display = 'none';
      }
      this.blinking(this.textBlink, hiddenAt !== 0);
      if (rgb >= 0) {
        cursor.style.left = (column - 1) * 100 / 80 + '%';
        cursor.style.width = 100 / 80 + '%';
        cursor.style.top = ((row - 1) * 16 + first) * 100 / kHeight + '%';
        cursor.style.height = (last - first + 1) * 100 / kHeight + '%';
        cursor.style.background = '#' + rgb.toString(16).padStart(6, '0');
        cursor.style.display = 'block';
      } else {
        cursor.style.display = 'none';
      }
      this.blinking(this.cursorBlink, rgb >= 0);
      this.presents++;
    },

    sleep(ms, onKey, wake) {
      this.sleeps++;
      const pending = {wake, onKey, timer: null};
      this.pendingSleep = pending;
      if (onKey && this.keys.length > 0) return this.wake();
      // A timer cannot wait longer than 2^31 - 1 ms; the program sleeps again if it woke early.
      if (ms >= 0) pending.timer = setTimeout(() => this.wake(), Math.min(ms, 2147483647));
    },

    wake() {
      const pending = this.pendingSleep;
      if (!pending) return;
      this.pendingSleep = null;
      if (pending.timer !== null) clearTimeout(pending.timer);
      pending.wake();
    },

    // A key record (code, key and modifier letters, a line each) for the program, which wakes if
    // it waits for keys.
    queueKey(record) {
      this.speakerOut.start(this.pcNow());
      this.keys.push({record, at: performance.now()});
      if (this.keys.length > 256) this.keys.shift();
      if (this.pendingSleep && this.pendingSleep.onKey) this.wake();
    },

    // The program tells which prompt it waits at, whenever that changes.
    prompt(name, helpTopic, anyKey) {
      this.promptNow = {name, helpTopic, anyKey};
      for (const listener of this.promptListeners) listener(this.promptNow);
    },

    // The next key record that came by `upToMs` (performance.now()), or null.
    takeKey(upToMs) {
      return this.keys.length && this.keys[0].at <= upToMs ? this.keys.shift().record : null;
    },

    speaker(at, on, frequency) { this.speakerOut.change(at, on, frequency); },

    showManual(done) {
      this.manualOpen = true;
      this.manualDone = done;
      manual.classList.add('open');
      // The manual takes the keys: arrows and Page Up/Down scroll it, Esc or Q closes it.
      if (!manualFrame.getAttribute('src')) {
        manualFrame.setAttribute('src', 'manual.html');
      } else {
        manualFrame.contentWindow.focus();
      }
    },

    closeManual() {
      if (!this.manualOpen) return;
      this.manualOpen = false;
      manual.classList.remove('open');
      screen.focus();
      const done = this.manualDone;
      this.manualDone = null;
      done();
    },

    ended(code, report) {
      this.endedWith = {status: code, report};
      const line = document.createElement('div');
      line.textContent = (report ? report.trim() + ' ' : '') + 'The game has ended. ';
      const again = document.createElement('button');
      again.textContent = 'Play again';
      again.addEventListener('click', () => location.reload());
      line.appendChild(again);
      status.replaceChildren(line);
    },

    storageError(message) {
      const line = document.createElement('div');
      line.textContent = 'This browser keeps no files for the page (' + message +
                         '): the high scores last only until it is closed.';
      status.replaceChildren(line);
    },

    // The screen's text, a line per row, for a look from the developer tools (and the tests).
    screenText() {
      const rows = [];
      for (let r = 0; r < 25; r++) {
        let line = '';
        for (let c = 0; c < 80; c++) line += cp437Char(this.screenBytes[(r * 80 + c) * 2]);
        rows.push(line);
      }
      return rows.join('\n');
    },
  };

  // Keys the browser keeps for itself: reloading, closing, new windows and tabs.
  function browserShortcut(e) {
    return e.metaKey || (e.ctrlKey && !e.altKey && /^Key[RWTNQL]$/.test(e.code));
  }

  // Keys that belong to the page's own controls when one has the focus: Tab moves between them
  // (except in the name editor, whose key it is), Enter and Space press the focused one.
  function pageControlKey(e) {
    const control = e.target instanceof Element && e.target.closest('button');
    if (control && (e.key === 'Enter' || e.key === ' ')) return true;
    return e.key === 'Tab' && page.promptNow.name !== 'player-name';
  }

  function onKeyDown(e) {
    // The page's own keys (the record's download, quillmar-record.js) never reach the game.
    if (page.ownKey && page.ownKey(e)) return;
    if (page.manualOpen) {
      if (e.key === 'Escape' || e.key === 'q' || e.key === 'Q') {
        e.preventDefault();
        page.closeManual();
      }
      return;
    }
    if (browserShortcut(e) || page.endedWith || pageControlKey(e)) return;
    if (/^(Shift|Control|Alt|Meta|OS)(Left|Right)$/.test(e.code)) return;
    // A soft keyboard names no key: what it typed comes as an input event (quillmar-keys.js).
    if (e.isComposing || e.key === 'Unidentified' || e.key === 'Process') return;
    e.preventDefault();
    // Soft keyboards send Enter and Backspace without the key's place, and have no Caps Lock the
    // game could follow.
    const code = e.code || ({Enter: 'Enter', Backspace: 'Backspace', Escape: 'Escape',
                             Tab: 'Tab'})[e.key] || '';
    const flags = (e.shiftKey ? 's' : '') + (e.ctrlKey ? 'c' : '') + (e.altKey ? 'a' : '') +
                  (e.getModifierState('AltGraph') ? 'g' : '') +
                  (e.getModifierState('CapsLock') ? 'L' : '') + (e.code ? '' : 'v');
    page.queueKey(code + '\n' + e.key + '\n' + flags);
  }
  window.addEventListener('keydown', onKeyDown, true);
  document.getElementById('manual-close').addEventListener('click', () => page.closeManual());
  manualFrame.addEventListener('load', () => {
    manualFrame.contentWindow.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' || e.key === 'q' || e.key === 'Q') page.closeManual();
    });
    if (page.manualOpen) manualFrame.contentWindow.focus();
  });

  const words = new URLSearchParams(location.search).get('words');
  window.Module = {
    arguments: words ? words.split(/\s+/).filter(Boolean) : [],
    quillmarPage: page,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
  window.quillmar = page;
})();
