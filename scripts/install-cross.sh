#!/usr/bin/env bash
# Installs what the arm64 cross build and its run under qemu need, if any is missing: Debian's
# aarch64 cross compilers, qemu's user-mode emulator, and the arm64 libraries the show links as
# Debian's own arm64 packages (the machine gets the foreign architecture arm64 for them).
# SDL 1.2 comes as the arm64 run-time library only: the arm64 libsdl1.2-dev cannot be installed
# beside the amd64 one (it would remove it), so the build takes the amd64 headers and a
# pkg-config file of its own (cmake/aarch64-linux-gnu.cmake). Every arm64 install is simulated first and
# refused if apt would remove a package to make it; the install itself is
# scripts/install-deps.sh's. A failure prints one line, "install-cross: WHY", and ends with
# status 1.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

fail() { echo "install-cross: $*" >&2; exit 1; }

host_packages=(g++-aarch64-linux-gnu qemu-user)
arm64_packages=(zlib1g-dev liblzo2-dev libpng-dev libopenmpt-dev libsdl1.2debian)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${host_packages[@]}"; do installed "$p" || missing+=("$p"); done
for p in "${arm64_packages[@]}"; do installed "$p:arm64" || missing+=("$p:arm64"); done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || fail "need root (or sudo) to install: ${missing[*]}"
  sudo="sudo"
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# apt's last error lines, on one line, as the reason of a failure.
reason() { grep -E '^(E|W):' "$log" | tail -n 2 | tr '\n' ' ' | sed 's/ *$//'; }

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64 || fail "cannot add the architecture arm64 to dpkg"
fi
$sudo apt-get update -qq >"$log" 2>&1 || fail "apt-get update failed: $(reason)"

# A dry run first: a package that apt would take off for these (as the arm64 libsdl1.2-dev
# would take the amd64 one) refuses the whole install.
apt-get -s install --no-install-recommends "${missing[@]}" >"$log" 2>&1 ||
  fail "apt cannot install ${missing[*]}: $(reason)"
removed=$(awk '$1 == "Remv" { print $2 }' "$log" | tr '\n' ' ' | sed 's/ *$//')
[ -z "$removed" ] || fail "installing ${missing[*]} would remove $removed; nothing installed"

"$top/scripts/install-deps.sh" "${missing[@]}" >"$log" 2>&1 || fail "installing ${missing[*]} failed: $(reason)"
for p in "${host_packages[@]}"; do installed "$p" || fail "$p is still not installed"; done
for p in "${arm64_packages[@]}"; do installed "$p:arm64" || fail "$p:arm64 is still not installed"; done
echo "install-cross: installed ${missing[*]}"
