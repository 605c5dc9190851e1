#!/usr/bin/env bash
# The browser stage of the suite: builds the site (web/build.sh) and runs the browser tests in
# headless Chromium against the native build in build/ (web/test/browser.mjs);
# QUILLIMAR_WEB_NATIVE=PROGRAM takes another native program, QUILLIMAR_WEB_DATA=FILE another
# archive. Installs Debian's chromium and npm, and puppeteer-core from npm into the web cache,
# when missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# npm may come with Node itself rather than from Debian's package of it.
if command -v npm >/dev/null; then "$top/scripts/install-deps.sh" chromium
else "$top/scripts/install-deps.sh" chromium npm; fi

"$top/web/build.sh"

node_dir=${XDG_CACHE_HOME:-$HOME/.cache}/quillimar-web/node
puppeteer_version=24.10.0
if [ ! -f "$node_dir/node_modules/puppeteer-core/package.json" ] ||
   ! grep -q "\"version\": \"$puppeteer_version\"" "$node_dir/node_modules/puppeteer-core/package.json"; then
  mkdir -p "$node_dir"
  npm install --no-audit --no-fund --prefix "$node_dir" "puppeteer-core@$puppeteer_version" >/dev/null
fi
# The native program the frames are compared with, and the archive the site was built with.
native=${QUILLIMAR_WEB_NATIVE:-$top/build/quillimar}
data=${QUILLIMAR_WEB_DATA:-$top/build/quillimar20.dat}
# The sound comparison the browser tests use, on small recordings of its own, first.
node "$top/web/test/sound_test.mjs"
QUILLIMAR_NODE_MODULES=$node_dir node "$top/web/test/browser.mjs" "$top/build-web/site" \
  "$native" "$data" --report "$top/build-web/browser-report.txt"
# The page's controls.
QUILLIMAR_NODE_MODULES=$node_dir node "$top/web/test/controls.mjs" "$top/build-web/site"
