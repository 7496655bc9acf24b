#!/bin/sh
# Builds the page into a folder (default build-web/): the page and its script, quillmar.js and
# quillmar.wasm, the supplied files packed as quillmar.data, the manual as HTML, the app's manifest
# and icons, and the service worker that keeps them all for offline play.
#
#   web/build.sh NATIVE_BUILD [SITE] [OBJECTS]
#
# NATIVE_BUILD is a build of the game for this machine, whose data/ holds the supplied QUILLMAR.*
# files and the manual page; OBJECTS is emscripten's build folder (default build-web-obj/).
set -eu
native=${1:?usage: web/build.sh NATIVE_BUILD [SITE] [OBJECTS]}
site=${2:-build-web}
objects=${3:-build-web-obj}
jobs=${JOBS:-2}
root=$(cd "$(dirname "$0")/.." && pwd)
font=/usr/share/consolefonts/default8x16.psf.gz

for tool in emcmake em++ mandoc; do
  command -v $tool >/dev/null 2>&1 || { echo "web/build.sh: $tool is missing (tools/install-deps web)" >&2; exit 1; }
done
for file in QUILLMAR.ANS QUILLMAR.SCR QUILLMAR.OPN quillmar.6; do
  [ -f "$native/data/$file" ] || { echo "web/build.sh: $native/data/$file is missing (make build)" >&2; exit 1; }
done
[ -f $font ] || { echo "web/build.sh: $font is missing (console-data)" >&2; exit 1; }

# Debian's emscripten: its JavaScript optimiser finds acorn only through NODE_PATH, and its cache
# is read-only and complete, so nothing is fetched.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

mkdir -p "$objects/supplied" "$site"
for file in QUILLMAR.ANS QUILLMAR.SCR QUILLMAR.OPN quillmar.6; do
  cmp -s "$native/data/$file" "$objects/supplied/$file" || cp "$native/data/$file" "$objects/supplied/$file"
done
gzip -dc $font > "$objects/supplied/default8x16.psf.new"
cmp -s "$objects/supplied/default8x16.psf.new" "$objects/supplied/default8x16.psf" ||
  mv "$objects/supplied/default8x16.psf.new" "$objects/supplied/default8x16.psf"
rm -f "$objects/supplied/default8x16.psf.new"

[ -f "$objects/CMakeCache.txt" ] ||
  emcmake cmake -S "$root/web" -B "$objects" -DCMAKE_BUILD_TYPE=Release \
    -DQUILLMAR_WEB_SUPPLIED="$(cd "$objects/supplied" && pwd)" >/dev/null
cmake --build "$objects" -j"$jobs"

for file in quillmar.js quillmar.wasm quillmar.data; do cp "$objects/$file" "$site/$file"; done
cp "$root/web/index.html" "$root/web/quillmar-page.js" "$root/web/quillmar-audio.js" \
  "$root/web/quillmar-keys.js" "$root/web/quillmar-app.js" "$root/web/quillmar-speech.js" \
  "$root/web/quillmar-record.js" \
  "$root/web/manifest.json" "$site/"
cp "$root/assets/icons/quillmar-192.png" "$site/icon-192.png"
cp "$root/assets/icons/quillmar-512.png" "$site/icon-512.png"
mandoc -T html -O style=manual.css "$native/data/quillmar.6" > "$site/manual.html"
cp "$root/web/manual.css" "$site/"
# The service worker keeps the files of this build under a version made from all of them: any
# change is a new version, which the next visit fetches whole.
version=$(cd "$site" && cat index.html quillmar-page.js quillmar-audio.js quillmar-keys.js \
  quillmar-app.js quillmar-speech.js quillmar-record.js quillmar.js quillmar.wasm quillmar.data manual.html manual.css manifest.json \
  icon-192.png icon-512.png "$root/web/quillmar-sw.js" | sha256sum | cut -c1-16)
sed "s/QUILLMAR_BUILD_VERSION/$version/" "$root/web/quillmar-sw.js" > "$site/quillmar-sw.js"
echo "web/build.sh: the page is in $site"
