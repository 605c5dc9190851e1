# Sourced by the web scripts: what emcc and the configure scripts it drives need on Debian.
# Node's global fetch makes emscripten's runtime fetch a file path instead of reading it.
export NODE_OPTIONS=--no-experimental-fetch
# emcc's optimiser loads acorn from Debian's node-acorn.
export NODE_PATH=/usr/share/nodejs
export EM_SYSROOT=${EM_SYSROOT:-/usr/share/emscripten/cache/sysroot}
