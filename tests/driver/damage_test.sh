#!/usr/bin/env bash
# Damaged data is refused before the show starts: an archive with a flipped byte, a swapped or
# missing member, a text that is not text or a module too short for its parts ends the run with
# one message naming the member and the fault and status 1; a module that never reaches a
# position a part waits for is refused before it plays. None of them plays a different show,
# none hangs.
#   damage_test.sh QUILLIMAR CFL ARCHIVE STANDIN_MODULE
set -u
bin=$(realpath "$1") cfl=$(realpath "$2") data=$(realpath "$3") standin=$(realpath "$4")
. "$(dirname "$0")/../check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The members as files, to rebuild archives from.
"$cfl" extract "$data" -C "$work/m" >/dev/null
cp "$data.sha256" "$work/digests"

offset() {  # offset ARCHIVE NAME: file position of the member's first stored byte
  "$cfl" list "$1" | awk -v n="$2" '$1 == n { print $4 + 4 }'
}
flip() {  # flip FILE POSITION: inverts the bits of one byte
  local v
  v=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "\\x$(printf %02x $((v ^ 0xFF)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
rebuild() {  # rebuild NAME: an archive of the member files now in $work/m, stored as is
  (cd "$work/m" && "$cfl" create "$work/$1.dat" --compress none dat tex anim res >/dev/null)
}
run() {  # run NAME: plays $work/NAME.dat in virtual time; $rc, $out
  out=$(cd "$work" && timeout 120 "$bin" --headless --virtual-time --data "$1.dat" 2>&1)
  rc=$?
}

# Each case: the archive made, then the fault the message must name. With the digest file
# beside the archive, a flip anywhere and a swap are seen; without it, what the codings and the
# members' own structure can prove.
cases=(
  "zlib-flip|member 'tex\\wall.tga': zlib stream"
  "lzo-flip-digest|member 'tex\\layer1.tga': "
  "stored-flip-digest|member 'tex\\mirelle_6tga.pak': SHA-256 differs from"
  "swap-digest|member 'tex\\layer0.tga': SHA-256 differs from"
  "missing-digest|member 'tex\\halo.tga' listed in"
  "ansi-binary|member 'dat\\ansi.txt': is not text"
  "ansi-short|member 'dat\\ansi.txt': is 1007 bytes, the text is 1008"
  "pak-length|member 'tex\\mirelle_2tga.pak': is 169628 bytes, the show reads exactly 169629"
  "module-header|member 'dat\\part1.pak': is not a whole XM module"
  "image-header|member 'tex\\greetz.tga': is not an image the show can read"  # a PNG inside
)
make_case() {
  local name=$1 a="$work/$1.dat"
  case $name in
    zlib-flip) cp "$data" "$a"; flip "$a" $(( $(offset "$a" 'tex\wall.tga') + 2000 )) ;;
    lzo-flip-digest) cp "$data" "$a"; flip "$a" $(( $(offset "$a" 'tex\layer1.tga') + 30000 )) ;;
    stored-flip-digest) cp "$data" "$a"; flip "$a" $(( $(offset "$a" 'tex\mirelle_6tga.pak') + 70000 )) ;;
    swap-digest)
      cp -r "$work/m" "$work/keep"
      mv "$work/m/tex/layer0.tga" "$work/x" && mv "$work/m/tex/layer2.tga" "$work/m/tex/layer0.tga"
      mv "$work/x" "$work/m/tex/layer2.tga"
      rebuild "$name"; rm -rf "$work/m"; mv "$work/keep" "$work/m" ;;
    missing-digest)
      mv "$work/m/tex/halo.tga" "$work/halo"; rebuild "$name"; mv "$work/halo" "$work/m/tex/halo.tga" ;;
    ansi-binary)
      cp "$work/m/dat/ansi.txt" "$work/ansi"; head -c 1008 "$work/m/dat/1.3ds" >"$work/m/dat/ansi.txt"
      rebuild "$name"; mv "$work/ansi" "$work/m/dat/ansi.txt" ;;
    ansi-short)
      cp "$work/m/dat/ansi.txt" "$work/ansi"; head -c 1007 "$work/ansi" >"$work/m/dat/ansi.txt"
      rebuild "$name"; mv "$work/ansi" "$work/m/dat/ansi.txt" ;;
    pak-length)
      cp "$work/m/tex/mirelle_2tga.pak" "$work/pak"; head -c 169628 "$work/pak" >"$work/m/tex/mirelle_2tga.pak"
      rebuild "$name"; mv "$work/pak" "$work/m/tex/mirelle_2tga.pak" ;;
    module-header)  # an LZO stream of the right length whose payload is no module
      cp "$data" "$a"; flip "$a" $(( $(offset "$a" 'dat\part1.pak') + 3 )) ;;
    image-header)  # the chunk type of a stored PNG's header made zero
      cp "$data" "$a"; local at=$(( $(offset "$a" 'tex\greetz.tga') + 12 ))
      printf '\0\0' | dd of="$a" bs=1 seek=$at conv=notrunc status=none ;;
  esac
  [[ $name == *-digest ]] && cp "$work/digests" "$a.sha256"
  return 0
}
for c in "${cases[@]}"; do
  name=${c%%|*} want=${c#*|}
  make_case "$name"
  run "$name"
  check "$name: status 1 (got $rc)" '[ $rc -eq 1 ]'
  check "$name: names the member and the fault" '[[ "$out" == *"Damaged data file '"'"'$name.dat'"'"': $want"* ]]'
  if [ "$name" = image-header ]; then  # the image readers run once video is up
    check "$name: refused before the first part" '[[ "$out" == *"setting up video...ok!"*"Damaged data file"* ]]'
  else
    check "$name: refused before audio and video start" '[[ "$out" != *"setting up audio"* ]]'
  fi
done

# The whole archive with its digests passes (and so do its members without them).
cp "$data" "$work/good.dat"; cp "$work/digests" "$work/good.dat.sha256"
out=$(cd "$work" && "$bin" --headless --virtual-time --data good.dat --keys 7000:escape 2>&1); rc=$?
check "the good archive plays (got $rc)" '[ $rc -eq 0 ] && [[ "$out" == *"setting up video...ok!"* ]]'

# Module 2 a copy of module 1, packed to module 2's length (no digest file): it never reaches
# the mirror's positions, so it is refused when it is loaded, before it plays, instead of
# leaving the mirror waiting forever.
"$standin" "$data" "$work/swap-module.dat"
check "the stand-in module is made" '[ -s "$work/swap-module.dat" ]'
run swap-module
check "module 2 copied from module 1: status 1 (got $rc)" '[ $rc -eq 1 ]'
want=$'\nFatal error loading xm module!\nmodule 2 never reaches order 22 row 32, where the mirror part waits!'
check "module 2 copied from module 1: the fatal line and the position" '[[ "$out" == *"$want" ]]'
check "module 2 copied from module 1: the picture before it was shown" '[[ "$out" == *"setting up video...ok!"* ]]'

exit $fail
