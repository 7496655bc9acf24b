// The page's side of the browser host: the functions the WebAssembly program imports. They hand
// over to the page object (web/quillmar-page.js, Module.quillmarPage), which owns the canvas, the
// keyboard, the sound and the manual. The game folder is mounted here, before main runs.
mergeInto(LibraryManager.library, {
  // The browser's stored folder at /game, read in before the program starts. What the program
  // writes goes back to storage when it syncs a file (fsync), and the program waits for that.
  $quillmarMountFolder__deps: ['$FS', '$IDBFS'],
  $quillmarMountFolder__postset: 'addOnPreRun(quillmarMountFolder);',
  $quillmarMountFolder: function() {
    FS.mkdir('/game');
    FS.mount(IDBFS, {}, '/game');
    // Each save goes back to storage (an fsync); the page hears of the first.
    var sync = IDBFS.syncfs;
    IDBFS.syncfs = function(mount, populate, callback) {
      if (!populate && Module.quillmarPage.saving) Module.quillmarPage.saving();
      return sync.call(IDBFS, mount, populate, callback);
    };
    addRunDependency('quillmar-folder');
    FS.syncfs(true, function(err) {
      if (err) Module.quillmarPage.storageError(String(err));
      removeRunDependency('quillmar-folder');
    });
  },

  quillmar_page_clock__deps: ['$quillmarMountFolder'],
  quillmar_page_clock: function() { return performance.now(); },

  quillmar_start_clock: function(origin, textBlinkMs, cursorBlinkMs) {
    Module.quillmarPage.startClock(origin, textBlinkMs, cursorBlinkMs);
  },

  quillmar_present: function(page, shown, hidden, x, y, width, height, row, column, first, last,
                             rgb) {
    Module.quillmarPage.present(HEAPU8, page, shown, hidden, {x, y, width, height}, row, column,
                                first, last, rgb);
  },

  quillmar_sleep: function(ms, wakeOnKey) {
    return Asyncify.handleSleep(function(wakeUp) {
      Module.quillmarPage.sleep(ms, wakeOnKey !== 0, function() { wakeUp(); });
    });
  },

  quillmar_take_key: function(buffer, size, upToMs) {
    var record = Module.quillmarPage.takeKey(upToMs);
    if (record === null) return 0;
    if (lengthBytesUTF8(record) + 1 > size) return -1;
    stringToUTF8(record, buffer, size);
    return lengthBytesUTF8(record);
  },

  quillmar_speaker: function(at, on, frequency) {
    Module.quillmarPage.speaker(at, on !== 0, frequency);
  },

  quillmar_show_manual: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      Module.quillmarPage.showManual(function() { wakeUp(); });
    });
  },

  quillmar_prompt: function(name, helpTopic, anyKey) {
    Module.quillmarPage.prompt(UTF8ToString(name), helpTopic, anyKey !== 0);
  },

  // The screen told as text (hosts/common/narrator), for web/quillmar-speech.js.
  quillmar_tell: function(text, kind) {
    if (window.quillmarSpeech) window.quillmarSpeech.tell(UTF8ToString(text), kind);
  },

  quillmar_label: function(text) {
    if (window.quillmarSpeech) window.quillmarSpeech.label(UTF8ToString(text));
  },

  quillmar_import_done: function(taken, message) {
    Module.quillmarPage.importDone(taken !== 0, UTF8ToString(message));
  },

  quillmar_run_ended: function(status, report) {
    Module.quillmarPage.ended(status, UTF8ToString(report));
  },

  // A wait for a key (and the screen the run ends on), numbered from 1, with the screen's 4000
  // bytes, for web/quillmar-record.js.
  quillmar_key_wait: function(number, prompt, timed, screen) {
    if (Module.quillmarPage.keyWait) {
      Module.quillmarPage.keyWait(number, UTF8ToString(prompt), timed !== 0,
                                  HEAPU8.subarray(screen, screen + 4000));
    }
  },
});
