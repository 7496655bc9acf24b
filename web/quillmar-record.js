// The record of the game for a problem report: the program keeps the record of its run in the
// page's memory (apps/quillmar-web.cpp, never among the player's files), and the page offers it as
// a file, quillmar-record-DATE.txt, from the manual's bar, from the line that says the game has
// ended, and by F8 anywhere (a key the game has no use for, kept from it). Also where the page
// hears of every wait for a key, which the tests follow.
'use strict';

(function() {
  const page = window.quillmar;
  const kRecordPath = '/record/quillmar-record.txt';
  const kKey = 'F8';

  // A line for the player over the foot of the picture (quillmar-app.js), or the console.
  function say(text) {
    if (window.quillmarApp && window.quillmarApp.note) {
      window.quillmarApp.note(text);
    } else {
      console.warn(text);
    }
  }

  const two = (n) => String(n).padStart(2, '0');
  function fileName(when) {
    return 'quillmar-record-' + when.getFullYear() + '-' + two(when.getMonth() + 1) + '-' +
           two(when.getDate()) + '-' + two(when.getHours()) + two(when.getMinutes()) + '.txt';
  }

  // The record as the program saved it at its last wait for a key (or at the end of the run).
  function recordText() {
    try {
      return window.Module.FS.readFile(kRecordPath, {encoding: 'utf8'});
    } catch (e) {
      return null;  // the program has not started, or could not make the record
    }
  }

  function download() {
    const text = recordText();
    if (text === null) {
      say('There is no record yet: the game has not started.');
      return;
    }
    const name = fileName(new Date());
    const blob = new Blob([text], {type: 'text/plain'});
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    page.recordSaved = name;
    page.recordsSaved = (page.recordsSaved || 0) + 1;
    say('The record of the game is saved as ' + name + ': attach it to the report.');
  }

  // F8, from the page or the manual: never a key of the game's.
  function ownKey(e) {
    if (e.key !== kKey || e.ctrlKey || e.altKey || e.metaKey) return false;
    e.preventDefault();
    if (!e.repeat) download();
    return true;
  }
  page.ownKey = ownKey;
  const frame = document.getElementById('manual-frame');
  frame.addEventListener('load', () => {
    frame.contentWindow.addEventListener('keydown', ownKey, true);
  });
  const button = document.getElementById('manual-record');
  if (button) button.addEventListener('click', download);

  // Once the run has ended the record is whole: offered beside "Play again", which starts anew.
  const ended = page.ended;
  page.ended = function(...args) {
    ended.apply(this, args);
    const line = document.getElementById('status').firstElementChild;
    if (!line || recordText() === null) return;  // a run that ended before its record began
    const save = document.createElement('button');
    save.type = 'button';
    save.id = 'ended-record';
    save.textContent = 'Save the record';
    save.setAttribute('aria-label', 'Save the record of the game, for a problem report (F8)');
    save.addEventListener('click', download);
    line.appendChild(save);
  };

  // Every wait for a key, numbered as quillmar-replay numbers them; a test that sets
  // window.quillmarKeepScreens before the page loads also gets the screen of each.
  page.keyWaitNow = null;
  page.keyWaitScreens = window.quillmarKeepScreens ? [] : null;
  page.keyWait = (number, prompt, timed, screen) => {
    page.keyWaitNow = {number, prompt, timed};
    if (page.keyWaitScreens) page.keyWaitScreens.push({number, prompt, timed,
                                                        screen: Array.from(screen)});
  };

  window.quillmarRecord = {download, recordText, fileName, kKey};
})();
