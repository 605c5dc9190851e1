#!/usr/bin/env bash
# Every member the show reads, replaced in a copy of the archive by a bad file: a 1x1 picture, a
# picture of the right size at a depth the part cannot use (or, for a part that converts any
# depth, the same picture at another depth), and the member cut to half its length. Each case
# runs the part that reads the member, headless in virtual time, and must either be refused
# with that part's fixed report and status 1 (or, for a member whose damage the check of the
# archive at start proves, that check's "Damaged data file" line), or, where the show does not
# need the member in that form, play exactly the frames of the unchanged archive with status 0.
#   members_test.sh QUILLIMAR ARCHIVE CFL IMGCONV
set -u
bin=$(realpath "$1") data=$(realpath "$2") cfl=$(realpath "$3") imgconv=$(realpath "$4")
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir -p "$tree"
"$cfl" extract "$data" -C "$tree" >/dev/null || { echo "FAIL: cannot extract $data"; exit 1; }

# Each part's run: frames while the part (and the animation before it) plays, then a quit. The
# times are virtual milliseconds from the start of a `--part` run.
declare -A keys=(
  [lights]="7000:frame,9000:frame,9100:escape"
  [waves]="3000:frame,5000:frame,5100:escape"
  [planet]="1000:frame,5000:frame,5100:escape"
  [translucent]="1000:frame,3000:frame,5000:frame,5100:escape"
  [mirror]="1000:frame,4500:frame,6000:frame,6100:escape"
  [scene]="1500:frame,5000:frame,5100:escape"
  [tunnel]="1000:frame,5000:frame,5100:escape"
  [credits]="1500:frame,5000:frame,5100:escape"
)

# The members, the part that reads each, and what the part takes:
#   p8    an 8-bit picture with its palette, of the member's size
#   rgb   a picture of the member's size at any depth (the part converts it)
#   data  not a picture
#   none  a member the show does not need: any bytes play the same show
# and the report of a refusal (the file's name stands for itself in it).
members=(
  'dat\part1.pak|lights|data|Damaged data file'
  'tex\mirelle_6tga.pak|lights|data|Damaged data file'
  'tex\cloud.tga|waves|p8|error reading file '\''tex\cloud.tga'\''...'
  'tex\mirelle.tga|waves|p8|error reading file '\''tex\mirelle.tga'\''...'
  'tex\mirelle0.tga|waves|p8|error reading file '\''tex\mirelle0.tga'\''...'
  'dat\part2.pak|planet|data|Damaged data file'
  'tex\splink.tga|planet|rgb|error reading file '\''tex\splink.tga'\''...'
  'tex\planet.tga|planet|rgb|error reading file '\''tex\planet.tga'\''...'
  'tex\moon.tga|planet|rgb|error reading file '\''tex\moon.tga'\''...'
  'anim\agedbw10.pak|planet|data|Damaged data file'
  'anim\hnd1an30.pak|translucent|data|Damaged data file'
  'tex\mirelle_2tga.pak|translucent|data|Damaged data file'
  'tex\gourtex1.tga|translucent|rgb|error reading file '\''tex\gourtex1.tga'\''...'
  'anim\pijkan30.pak|mirror|data|Damaged data file'
  'tex\mirelle_3tga.pak|mirror|data|Damaged data file'
  'tex\thing4x4.tga|mirror|p8|can'\''t read file '\''tex\thing4x4.tga'\''!'
  'dat\1.3ds|scene|data|error(after):'
  'tex\floor.tga|scene|rgb|textures loading failed!'
  'tex\wall.tga|scene|rgb|textures loading failed!'
  'tex\core.tga|scene|rgb|textures loading failed!'
  'tex\pillar.tga|scene|p8|textures loading failed!'
  'tex\halo.tga|scene|p8|textures loading failed!'
  'tex\layer0.tga|tunnel|p8|error reading file '\''tex\layer0.tga'\''...'
  'tex\layer1.tga|tunnel|p8|error reading file '\''tex\layer1.tga'\''...'
  'tex\layer2.tga|tunnel|p8|error reading file '\''tex\layer2.tga'\''...'
  'tex\mirelle_1tga.pak|credits|data|Damaged data file'
  'tex\greetz.tga|credits|rgb|coudn'\''t read file '\''tex\greetz.tga'\''!'
  'tex\credits2.tga|credits|rgb|coudn'\''t read file '\''tex\credits2.tga'\''!'
  'anim\chpsan30.pak|credits|data|Damaged data file'
  'res\vantorlogo.bmp|credits|none|'
  'dat\ansi.txt|credits|data|Damaged data file'
)

# Every member of the archive is in the table (a new member must say how it is checked).
listed=$("$cfl" list "$data" | awk 'NR > 1 && $1 ~ /\\/ {print $1}' | sort)
tabled=$(printf '%s\n' "${members[@]}" | cut -d'|' -f1 | sort)
if [ "$listed" != "$tabled" ]; then
  echo "FAIL: the table does not list exactly the archive's members:"
  diff <(echo "$listed") <(echo "$tabled")
  fail=1
fi

# Little-endian 16-bit value as printf escapes.
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8)); }
# A grey ramp of 256 colours for the palettised pictures.
for i in $(seq 0 255); do printf "\\\\x%02x\\\\x%02x\\\\x%02x" "$i" "$i" "$i"; done | xargs -0 printf >"$work/grey.pal"
# tga8 W H: an 8-bit palettised TGA (the grey palette, all pixels index 1).
tga8() {
  printf '\x00\x01\x01\x00\x00\x00\x01\x18\x00\x00\x00\x00'"$(le16 "$1")$(le16 "$2")"'\x08\x20'
  cat "$work/grey.pal"
  head -c $(($1 * $2)) /dev/zero | tr '\0' '\1'
}
# tga24 W H: a 24-bit TGA, all pixels one grey.
tga24() {
  printf '\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00'"$(le16 "$1")$(le16 "$2")"'\x18\x20'
  head -c $(($1 * $2 * 3)) /dev/zero | tr '\0' '\100'
}
# The size of a picture member, as the show's readers see it.
size_of() {
  "$imgconv" "$tree/$(echo "$1" | tr '\\' /)" "$work/probe.png" | sed -n 's/^\([0-9]*\)x\([0-9]*\).*/\1 \2/p'
}

# run PART ARCHIVE NAME: the part's run; status to $rc, output to NAME.out, frames to NAME/
run() {
  mkdir -p "$work/$3"
  (cd "$work/$3" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 "$bin" --headless --seed 3 \
    --data "$2" --part "$1" --keys "${keys[$1]}" >"$work/$3.out" 2>&1)
  rc=$?
}
frames() { (cd "$work/$1" && sha256sum frame-*.tga 2>/dev/null); }

# The frames each part plays from the unchanged members (packed again, like every case).
(cd "$tree" && "$cfl" create "$work/same.dat" --compress none dat tex anim res >/dev/null)
declare -A baseline
for part in "${!keys[@]}"; do
  run "$part" "$work/same.dat" "base-$part"
  if [ $rc -ne 0 ] || [ -z "$(frames "base-$part")" ]; then
    echo "FAIL: $part from the unchanged members: status $rc, frames: $(frames "base-$part" | wc -l)"
    fail=1
  fi
  baseline[$part]=$(frames "base-$part")
done

n=0
for entry in "${members[@]}"; do
  IFS='|' read -r member part kind report <<<"$entry"
  file=$(echo "$member" | tr '\\' /)
  keep=$work/keep
  cp "$tree/$file" "$keep"
  variants="tiny cut"
  [ "$kind" = p8 ] || [ "$kind" = rgb ] && variants="$variants depth"
  for variant in $variants; do
    expect=refused want=$report
    [ "$kind" = none ] && expect=same
    case $variant in
      tiny) tga8 1 1 >"$tree/$file" ;;
      cut) head -c $(($(stat -c %s "$keep") / 2)) "$keep" >"$tree/$file"
        # A cut picture is no image at all: the show's readers refuse it at start, whichever
        # part would read it.
        [[ $file == *.tga || $file == *.bmp ]] && expect=refused want="Damaged data file" ;;
      depth)
        if [ "$kind" = p8 ]; then
          read -r w h <<<"$(cp "$keep" "$tree/$file" && size_of "$member")"
          tga24 "$w" "$h" >"$tree/$file"
        else
          # The same picture written again by the show's own readers and writer: 24-bit RGB
          # (or 8-bit with a palette for a grey image), another depth than most members have.
          "$imgconv" "$keep" "$work/recoded.png" >/dev/null && cp "$work/recoded.png" "$tree/$file"
          expect=same
        fi ;;
    esac
    n=$((n + 1))
    archive=$work/case.dat
    rm -f "$archive"
    (cd "$tree" && "$cfl" create "$archive" --compress none dat tex anim res >/dev/null)
    name=case$n
    run "$part" "$archive" "$name"
    what="$member as $variant ($part)"
    if [ "$expect" = refused ]; then
      if [ $rc -ne 1 ]; then
        echo "FAIL: $what: status $rc, not 1"; fail=1
      elif ! grep -qF -- "$want" "$work/$name.out"; then
        echo "FAIL: $what: no \"$want\" in: $(tail -c 200 "$work/$name.out")"; fail=1
      fi
    else
      if [ $rc -ne 0 ]; then
        echo "FAIL: $what: status $rc, not 0"; fail=1
      elif [ "$(frames "$name")" != "${baseline[$part]}" ]; then
        echo "FAIL: $what: frames differ from the unchanged archive's"; fail=1
      fi
    fi
    rm -rf "${work:?}/$name"
  done
  cp "$keep" "$tree/$file"
done
echo "$n cases"
exit $fail
