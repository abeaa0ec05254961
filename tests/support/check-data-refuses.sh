#!/usr/bin/env bash
# The data check passes an untouched folder (whatever order the files were
# made in) and fails one where a file was changed, even by a byte of the same
# size, added, removed or renamed, naming the file.
set -u
CHECK=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
D=$T/data
reset_data() {
  rm -rf "$D"
  mkdir -p "$D/Levels/src" "$D/Config"
  printf 'BM0123' >"$D/Levels/level0.bmp"
  printf '[level]\nteamsize = 3\n' >"$D/Levels/level0.ini"
  printf 'output Levels/level0.bmp\n' >"$D/Levels/src/level0.txt"
  printf '[LOGIC]\nPouchSize = 4\n' >"$D/Config/Config.ini"
  "$CHECK" save "$D" "$T/sums" || { echo "save failed"; exit 1; }
}
fail=0
reset_data
"$CHECK" verify "$D" "$T/sums" >/dev/null 2>&1 || { echo "an untouched folder was refused"; fail=1; }
# Read, and touched without a change: still the same data.
cat "$D/Levels/level0.bmp" >/dev/null
touch "$D/Config/Config.ini"
"$CHECK" verify "$D" "$T/sums" >/dev/null 2>&1 || { echo "a folder read and touched was refused"; fail=1; }

expect_refused() {  # what, file the message must name, damage (shell code)
  local out
  reset_data
  eval "$3"
  if out=$("$CHECK" verify "$D" "$T/sums" 2>&1); then
    echo "not refused: $1"
    fail=1
    return
  fi
  grep -q "$2" <<<"$out" || { echo "$1: refused without naming $2: $out"; fail=1; }
}
expect_refused "a bitmap rewritten, same size" "Levels/level0.bmp" "printf 'BM0124' >\"\$D/Levels/level0.bmp\""
expect_refused "a setting changed" "Config/Config.ini" "printf '[LOGIC]\nPouchSize = 0\n' >\"\$D/Config/Config.ini\""
expect_refused "a file added" "Levels/level0.bmp.tmp" "printf x >\"\$D/Levels/level0.bmp.tmp\""
expect_refused "a file removed" "Levels/level0.bmp" "rm \"\$D/Levels/level0.bmp\""
expect_refused "a file renamed" "Levels/src/level9.txt" "mv \"\$D/Levels/src/level0.txt\" \"\$D/Levels/src/level9.txt\""
expect_refused "an empty file added deep down" "Config/menus/new.ini" "mkdir -p \"\$D/Config/menus\"; : >\"\$D/Config/menus/new.ini\""
exit $fail
