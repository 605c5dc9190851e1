#!/usr/bin/env bash
# Installing: `cmake --install` into a scratch prefix, moved elsewhere afterwards, and the
# installed program started from an unrelated folder; or, with --deb, the Debian package that
# CPack builds, unpacked into a scratch root.
#   install_test.sh CMAKE|CPACK BUILD_DIR [--deb [hardened|unhardened]]
# The sanitizer build keeps its own flags, so its package is checked for everything but the
# hardening flags of the release build. A cross build's package is checked the same way:
# QUILLIMAR_DEB_ARCH names its architecture (default: this machine's) and QUILLIMAR_RUNNER the
# emulator that runs its program here (e.g. qemu-aarch64).
set -u
tool=$1 build=$2 mode=${3:-} hardening=${4:-hardened}
read -ra runner <<<"${QUILLIMAR_RUNNER:-}"
. "$(dirname "$0")/../check.sh"
# appstreamcli passes notes of the info level; a warning or an error fails it.
appstream_ok() { local out; out=$(appstreamcli "$1" --no-net "$2" 2>&1); local rc=$?; echo "$out"; [ $rc -eq 0 ] && ! grep -q '^[WE]:' <<<"$out"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

if [ "$mode" = --deb ]; then
  # The package is checked as a distribution would check it; the tools come with
  # scripts/install-deps.sh, so a missing one is a failure, not a reason to skip.
  for t in dpkg-deb lintian appstreamcli desktop-file-validate; do
    command -v $t >/dev/null || { echo "FAIL: $t is not installed (scripts/install-deps.sh installs it)"; exit 1; }
  done
  (cd "$build" && "$tool" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
  deb=$(ls "$work"/pkg/quillimar_*.deb 2>/dev/null | head -n1)
  check "cpack made a .deb" '[ -n "$deb" ]'
  [ -n "$deb" ] || exit 1
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libsdl1.2debian libopenmpt0 liblzo2-2 libpng16-16 zlib1g libc6; do
    check "the package depends on $lib (Depends: $depends)" '[[ ", $depends" == *", $lib"* ]]'
  done
  arch=${QUILLIMAR_DEB_ARCH:-$(dpkg --print-architecture)}
  check "the package is for $arch" '[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ]'
  check "section games" '[ "$(dpkg-deb -f "$deb" Section)" = games ]'
  check "priority optional" '[ "$(dpkg-deb -f "$deb" Priority)" = optional ]'
  # No error and no warning. Notes below them pass, but not the ones that say the program
  # lacks a hardening flag or keeps a section Debian strips. (What the package overrides is in
  # dist/lintian-overrides; showing it here would count it as failing.)
  lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1
  rc=$?
  cat "$work/lintian.log"
  check "lintian finds no error or warning (status $rc)" '[ $rc -eq 0 ]'
  if [ "$hardening" = hardened ]; then
    check "lintian finds the program hardened and stripped" '! grep -E "hardening-|binary-has-unneeded-section|unstripped" "$work/lintian.log"'
  else
    check "lintian finds the program stripped" '! grep -E "binary-has-unneeded-section|unstripped" "$work/lintian.log"'
  fi
  dpkg-deb -x "$deb" "$work/root"
  prefix=$work/root/usr
else
  "$tool" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; echo "FAIL: install"; exit 1; }
  # A relocated tree still finds its archive: the program looks for it from its own folder.
  mv "$work/prefix" "$work/moved"
  prefix=$work/moved
fi

check "the program is in games/" '[ -x "$prefix/games/quillimar" ]'
check "the archive is in share/games/quillimar/" '[ -s "$prefix/share/games/quillimar/quillimar20.dat" ]'
check "the desktop entry starts the program" 'grep -qx "Exec=quillimar" "$prefix/share/applications/quillimar.desktop"'
check "the desktop entry names the icon" 'grep -qx "Icon=quillimar" "$prefix/share/applications/quillimar.desktop"'
icon=$prefix/share/icons/hicolor/32x32/apps/quillimar.png
# PNG signature, then the IHDR width and height (32 x 32).
check "the icon is a 32x32 PNG" '[ "$(od -An -tx1 -N24 "$icon" 2>/dev/null | tr -d " \n")" = 89504e470d0a1a0a0000000d494844520000002000000020 ]'
if [ "$mode" = --deb ]; then
  check "the desktop entry is valid" 'desktop-file-validate "$prefix/share/applications/quillimar.desktop"'
  # The metainfo on its own, then the installed tree (its file name, its desktop entry).
  metainfo=$prefix/share/metainfo/invalid.vantor.quillimar.metainfo.xml
  check "the AppStream metainfo is valid" 'appstream_ok validate "$metainfo"'
  check "the installed tree's AppStream data is valid" 'appstream_ok validate-tree "$work/root"'
  check "the licence is installed as the package's copyright" '[ -s "$prefix/share/doc/quillimar/copyright" ]'
fi
man=$prefix/share/man/man6/quillimar.6.gz
check "the manual page is installed" '[ -s "$man" ]'
# Every option of the usage is in the manual page (where troff writes "-" as "\-").
for option in $("${runner[@]}" "$prefix/games/quillimar" --help | grep -o -- '--[a-z0-9-]*' | sort -u); do
  check "the manual page has $option" 'zcat "$man" | grep -qF -- "$(sed "s/-/\\\\-/g" <<<"$option")"'
done

# Started from an unrelated folder: it finds the installed archive and plays until Escape.
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && "${runner[@]}" "$prefix/games/quillimar" --headless --seed 1 --keys 8000:escape >"$work/run.out" 2>"$work/run.err")
rc=$?
check "the installed program exits 0 (was $rc)" '[ $rc -eq 0 ]'
check "it opened the installed archive and the video" 'grep -q "setting up video...ok!" "$work/run.out"'
check "it printed nothing on the error output" '[ ! -s "$work/run.err" ]'
exit $fail
