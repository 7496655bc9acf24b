#!/bin/sh
# The page's tests in headless chromium (ctest web_page): builds the page once into the build
# folder (later runs only relink what changed), makes the renderer's picture of the title, and
# runs page_test.mjs, phone_test.mjs, app_test.mjs, speech_test.mjs and record_test.mjs (a game
# replayed from its downloaded record by quillmar-replay). Exit status 77 (skipped) when
# emscripten, node, npm's puppeteer-core or chromium is not there.
#
#   run-page-tests.sh BUILD_DIR REFERENCE_TOOL
set -eu
build=$1
reference=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

skip() { echo "web_page skipped: $*" >&2; exit 77; }
command -v em++ >/dev/null 2>&1 || skip "no emscripten (tools/install-deps web)"
command -v node >/dev/null 2>&1 || skip "no node"
[ -x "${QUILLMAR_CHROMIUM:-/usr/bin/chromium}" ] || skip "no chromium (tools/install-deps web)"
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
  command -v npm >/dev/null 2>&1 || skip "no npm to fetch puppeteer-core"
  # puppeteer-core never downloads a browser: the tests drive Debian's chromium.
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error) >&2 ||
    skip "puppeteer-core could not be fetched from the npm registry"
fi

JOBS=${JOBS:-2} "$root/web/build.sh" "$build" "$build/web-site" "$build/web-objects" >&2
mkdir -p "$build/web-reference"
rm -rf "$build/web-reference/folder"
"$reference" "$build/data" "$build/web-reference/folder" "$build/web-reference/title.ppm"
cd "$here"
# The keyboard's page, the phone's and the app's, side by side: each has a browser of its own.
node page_test.mjs "$build/web-site" "$build/web-reference/title.ppm" &
keyboard=$!
node phone_test.mjs "$build/web-site" &
phone=$!
node app_test.mjs "$build/web-site" &
app=$!
node speech_test.mjs "$build/web-site" &
speech=$!
node record_test.mjs "$build/web-site" "$build/web-objects/supplied" "$build/apps/quillmar-replay" \
  "$build/tools/quillmar-screen/quillmar-screen" &
record=$!
status=0
wait $keyboard || status=1
wait $phone || status=1
wait $app || status=1
wait $speech || status=1
wait $record || status=1
exit $status
