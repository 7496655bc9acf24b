// The page spoken: what the narrator tells of the screen (src/hosts/common/narrator) goes into two
// live regions that screen readers read out, politely for what is told and at once for a right or
// a wrong answer and the time up; the picture carries a role and a label that says the current
// screen in a line, and the focusable screen around it says the same, so that focus never lands
// on a bare canvas. It also offers the relaxed pace, which reloads the page with RELAXED among its
// words. The browser host calls tell() and label() through browser_library.js.
'use strict';

(function() {
  // Lines kept in each region: a reader that missed one can still go back over the last ones.
  const kKept = 40;

  function region(id, politeness) {
    const el = document.createElement('div');
    el.id = id;
    el.setAttribute('aria-live', politeness);
    el.setAttribute('aria-atomic', 'false');
    el.setAttribute('aria-relevant', 'additions');
    el.setAttribute('role', politeness === 'assertive' ? 'alert' : 'log');
    el.setAttribute('aria-label', politeness === 'assertive' ? 'Results' : 'The game says');
    // Out of sight, not out of the accessibility tree.
    el.style.cssText = 'position:absolute;width:1px;height:1px;margin:-1px;padding:0;' +
                       'overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap;border:0;';
    document.body.appendChild(el);
    return el;
  }

  const told = region('told', 'polite');
  const alerts = region('alerts', 'assertive');
  const screen = document.getElementById('screen');
  const shown = document.getElementById('shown');
  const hidden = document.getElementById('hidden');
  if (hidden) hidden.setAttribute('aria-hidden', 'true');
  if (shown) shown.setAttribute('role', 'img');
  if (screen) {
    // Keys go to the game while the screen has focus: a screen reader passes them through.
    screen.setAttribute('role', 'application');
    screen.setAttribute('aria-describedby', 'told');
  }

  function add(el, text) {
    const line = document.createElement('p');
    line.textContent = text;
    el.appendChild(line);
    while (el.childNodes.length > kKept) el.removeChild(el.firstChild);
  }

  const speech = {
    lines: [],  // every line told, with its kind, for tests
    // kind: 0 text, 1 prompt, 2 news to be said at once.
    tell(text, kind) {
      this.lines.push({text, kind});
      add(kind === 2 ? alerts : told, text);
    },
    label(text) {
      const label = 'Quillmar: ' + text;
      if (shown) shown.setAttribute('aria-label', label);
      if (screen) screen.setAttribute('aria-label', label);
    },
  };
  speech.label('loading');

  // The relaxed pace: a choice that starts the game afresh with RELAXED among its words.
  const params = new URLSearchParams(location.search);
  const words = (params.get('words') || '').split(/\s+/).filter(Boolean);
  const relaxed = words.some((w) => /relaxed/i.test(w));
  const choice = document.createElement('label');
  choice.id = 'pace';
  choice.style.cssText = 'position:absolute;top:2px;right:4px;font:12px sans-serif;color:#aaa;' +
                         'z-index:1;';
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.checked = relaxed;
  choice.appendChild(box);
  choice.appendChild(document.createTextNode(' Relaxed pace (twice the time to answer)'));
  box.addEventListener('change', () => {
    const rest = words.filter((w) => !/relaxed/i.test(w));
    if (box.checked) rest.push('RELAXED');
    if (rest.length) {
      params.set('words', rest.join(' '));
    } else {
      params.delete('words');
    }
    const query = params.toString();
    location.search = query ? '?' + query : '';
  });
  document.body.appendChild(choice);
  // Every key is the game's, but Space, Enter and Tab on the box: this script comes before the
  // page's, so its look at the key comes first.
  window.addEventListener('keydown', (e) => {
    if (e.target === box && (e.key === ' ' || e.key === 'Enter' || e.key === 'Tab')) {
      e.stopImmediatePropagation();
      if (e.key === 'Enter') box.click();
    }
  }, true);

  window.quillmarSpeech = speech;
})();
