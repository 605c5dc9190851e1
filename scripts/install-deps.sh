#!/usr/bin/env bash
# Installs Debian packages that are missing: scripts/install-deps.sh [PACKAGE...]. Without
# arguments, the packages the project's native build, tests and package need; the browser build
# and its tests name their own, as does the arm64 stage (scripts/install-cross.sh, which first
# adds the architecture and refuses an install that would remove a package). The one place the
# project installs from.
set -euo pipefail

packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(
  build-essential cmake pkg-config
  libsdl1.2-dev zlib1g-dev liblzo2-dev libpng-dev libopenmpt-dev
  libgtest-dev libbenchmark-dev
  lib3ds-dev  # the yardstick of the scene benchmark (bench/vude), nothing else
  ffmpeg xvfb xdotool
  dpkg-dev lintian appstream desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
