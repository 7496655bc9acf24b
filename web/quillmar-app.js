// The page as an app: started offline by its service worker (quillmar-sw.js), the screen kept on
// during a game, the browser asked to keep the game's files at the first save, and the folder's
// high scores, question order and cursor carried in one file, out and back in.
'use strict';

(function() {
  const page = window.quillmar;
  const status = document.getElementById('status');
  const kImportKey = 'quillmar-import';
  const kImportPath = '/import/folder.txt';
  const kFolderFiles = ['QUILLMAR.WIN', 'QUILLMAR.QUE', 'QUILLMAR.CFG'];
  const kLimit = 64 * 1024;

  // A line for the player over the foot of the picture, with a button that puts it away; it goes by
  // itself after a while.
  function note(text) {
    const line = document.createElement('div');
    line.className = 'note';
    line.textContent = text + ' ';
    const close = document.createElement('button');
    close.type = 'button';
    close.textContent = 'OK';
    close.addEventListener('click', () => line.remove());
    line.appendChild(close);
    status.appendChild(line);
    setTimeout(() => line.remove(), 30000);
  }

  // ---- Offline ----

  if ('serviceWorker' in navigator && window.isSecureContext) {
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('quillmar-sw.js').catch(
          (e) => console.warn('the page cannot be kept for offline play:', e.message));
    });
  }

  // ---- The screen kept on while a game runs ----

  let wakeLock = null;
  let playing = false;
  async function keepAwake() {
    if (!playing || wakeLock || !navigator.wakeLock || document.visibilityState !== 'visible') {
      return;
    }
    try {
      wakeLock = await navigator.wakeLock.request('screen');
      wakeLock.addEventListener('release', () => { wakeLock = null; });
    } catch (e) {
      wakeLock = null;  // refused (a battery saver): the screen sleeps as it will
    }
  }
  function letSleep() {
    playing = false;
    if (wakeLock) wakeLock.release();
  }
  page.promptListeners.push((prompt) => {
    if (prompt.name === 'farewell') {
      letSleep();
    } else if (playing || !['title', 'none', 'help-page'].includes(prompt.name)) {
      playing = true;
      keepAwake();
    }
  });
  // The browser lets the lock go when the page is hidden; it is taken again when it comes back.
  document.addEventListener('visibilitychange', keepAwake);
  const ended = page.ended;
  page.ended = function(...args) {
    letSleep();
    ended.apply(this, args);
  };

  // ---- Keeping the files ----

  // At the first save the browser is asked to keep the folder even when it is short of space.
  let asked = false;
  page.saving = async function() {
    if (asked || !navigator.storage || !navigator.storage.persist) return;
    asked = true;
    const kept = (await navigator.storage.persisted()) || (await navigator.storage.persist());
    page.storagePersisted = kept;
    if (!kept) {
      note('This browser has not promised to keep the game\'s files: short of space, it may ' +
           'clear the high scores. "Save" on the title keeps them in a file.');
    }
  };

  // ---- The folder in one file ----

  const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');

  // The folder's kept files in the form the program takes back (folder_transfer.h).
  function folderText() {
    const lines = ['Quillmar game folder 1'];
    for (const name of kFolderFiles) {
      let bytes;
      try {
        bytes = window.Module.FS.readFile('/game/' + name);
      } catch (e) {
        continue;  // not made yet
      }
      lines.push(name + ' ' + bytes.length + ' ' + hex(bytes));
    }
    return lines.join('\n') + '\n';
  }

  function exportFolder() {
    const blob = new Blob([folderText()], {type: 'text/plain'});
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = 'quillmar-scores.txt';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // A file chosen is kept for the next start of the program, which checks it and takes it into
  // the folder before the game begins.
  const chooser = document.createElement('input');
  chooser.type = 'file';
  chooser.accept = '.txt,text/plain';
  chooser.id = 'import-file';
  chooser.hidden = true;
  chooser.setAttribute('aria-label', 'A file of saved scores');
  document.body.appendChild(chooser);
  chooser.addEventListener('change', async () => {
    const file = chooser.files && chooser.files[0];
    chooser.value = '';
    if (!file) return;
    if (file.size > kLimit) {
      note('Nothing was taken: the file is too large to be one of the game\'s.');
      return;
    }
    try {
      sessionStorage.setItem(kImportKey, await file.text());
    } catch (e) {
      note('Nothing was taken: the file cannot be read (' + e.message + ').');
      return;
    }
    location.reload();
  });
  const importFolder = () => chooser.click();

  window.Module.preRun = [].concat(window.Module.preRun || [], () => {
    let text = null;
    try {
      text = sessionStorage.getItem(kImportKey);
      sessionStorage.removeItem(kImportKey);
    } catch (e) {
      return;
    }
    if (text === null) return;
    window.Module.FS.mkdirTree('/import');
    window.Module.FS.writeFile(kImportPath, text);
  });
  page.importDone = (taken, message) => {
    page.imported = {taken, message};
    note(message);
  };

  window.quillmarApp = {exportFolder, importFolder, folderText, note};
})();
