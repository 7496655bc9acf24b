// The page offline: every file of one build kept together under that build's version, served
// from there before the network. A new build has a new version (web/build.sh writes it below), so
// its worker replaces this one at the next visit, fetches the new build whole and drops the old.
'use strict';

const kVersion = 'QUILLMAR_BUILD_VERSION';
const kCache = 'quillmar-' + kVersion;
const kFiles = ['./', 'index.html', 'quillmar-page.js', 'quillmar-audio.js', 'quillmar-keys.js',
                'quillmar-app.js', 'quillmar-speech.js', 'quillmar-record.js', 'quillmar.js', 'quillmar.wasm', 'quillmar.data', 'manual.html',
                'manual.css', 'manifest.json', 'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    // Past the browser's own cache: the files of this build, not of one before it.
    await cache.addAll(kFiles.map((f) => new Request(f, {cache: 'reload'})));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('quillmar-') && name !== kCache) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    // The page's address may carry the game's words (?words=NOSOUND): the same page.
    const kept = await cache.match(request, {ignoreSearch: request.mode === 'navigate'});
    return kept || fetch(request);
  })());
});
