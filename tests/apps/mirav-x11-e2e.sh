#!/usr/bin/env bash
# The real game in a real X server, the way a person meets it: Xvfb, pointer
# and keys from the X server (xdotool, through XTest), screenshots of the
# whole screen. From the first frame through Play, a level choice, a match
# (run, look, jump, pick up, throw), the pause menu, leaving the match and
# Quit; the exit code must be 0. A second run, on a copy of the data where
# a match is won at once, reaches the end screen: a level chosen there, the
# next match played on it, the pause menu, leaving, Quit.
#
# The game reads the mouse in relative mode and draws its own pointer, so the
# pointer is first pushed far into the top-left corner, where the game clamps
# it, then moved by a known amount; the game's arrow must be drawn there (its
# white body and its black outline where the arrow's picture has them). After each click or key the
# screen must change where the menus stand.
#
# usage: mirav-x11-e2e.sh MIRAV_BINARY DATA_DIR [SHOTS_DIR]
# Exits 77 (skipped) only when no X server can be started; a missing tool
# that scripts/setup installs is a failure. Where every test must run
# (MIRAV_REQUIRE_CAPABILITIES=1, as ./test sets it) no X server is a failure
# too.
set -u

# The machine lacks what the run needs: a skip by hand, a failure in CI.
missing_capability() {
  if [ "${MIRAV_REQUIRE_CAPABILITIES:-0}" = 1 ]; then
    echo "FAIL: missing capability: $* (MIRAV_REQUIRE_CAPABILITIES=1: it must run)"
    exit 1
  fi
  echo "SKIP: missing capability: $*"
  exit 77
}

MIRAV=$(realpath "$1")
DATA=$2
SHOTS=${3:-$(mktemp -d /tmp/mirav-e2e-XXXXXX)}
W=1024
H=768

if ! command -v Xvfb >/dev/null; then
  missing_capability "Xvfb is missing (scripts/setup installs it); no X server can be started"
fi
for tool in xdotool import convert compare xdpyinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is missing (scripts/setup installs it)"
    exit 1
  fi
done

WORK=$(mktemp -d /tmp/mirav-e2e-run-XXXXXX)
mkdir -p "$SHOTS"
rm -f "$SHOTS"/*.png
XPID=""
GPID=""
cleanup() {
  [ -n "$GPID" ] && kill "$GPID" 2>/dev/null
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# ---- an X server on a free display number, which the server picks itself
# and writes to us (-displayfd): two runs at once on one machine (other
# builds, other worktrees) never share a server or stop each other's.
Xvfb -displayfd 3 -screen 0 ${W}x${H}x24 -nolisten tcp -noreset 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XPID=$!
OURS=""
for _ in $(seq 300); do
  n=$(head -1 "$WORK/display" 2>/dev/null)
  if [ -n "$n" ] && xdpyinfo -display ":$n" >/dev/null 2>&1; then
    OURS=":$n"
    break
  fi
  kill -0 "$XPID" 2>/dev/null || break
  sleep 0.1
done
export DISPLAY=$OURS
if [ -z "$OURS" ] || ! kill -0 "$XPID" 2>/dev/null; then
  cat "$WORK/xvfb.log"
  XPID=""
  missing_capability "no X server could be started"
fi
echo "X server on $DISPLAY"

FAILS=0
fail() {
  echo "FAIL: $*"
  FAILS=$((FAILS + 1))
}

# ---- the game
export SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null MIRAV_TRACE=1
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The GL driver's own allocations are no leaks of ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
# The player's options ask for a window the display cannot show: both keys
# are refused with a line naming the file and the key, and the game starts
# in the display's own mode.
mkdir -p "$XDG_CONFIG_HOME/Mirav"
printf '[UserConfig]\nwidth = -5\nheight = 99999\n' >"$XDG_CONFIG_HOME/Mirav/UserConfig.ini"
LOG="$WORK/game.log"
start_game() {  # data folder, log file
  LOG=$2
  (cd "$1" && exec "$MIRAV") >"$LOG" 2>&1 &
  GPID=$!
}
start_game "$DATA" "$WORK/game.log"

# Waits until the log has the line at least n times (or the game ended);
# seconds as the limit.
wait_log() {
  local pattern=$1 limit=$2 n=${3:-1}
  for _ in $(seq $((limit * 10))); do
    [ "$(grep -c "$pattern" "$LOG")" -ge "$n" ] && return 0
    kill -0 "$GPID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

SHOT=0
LAST=""
# A screenshot of the whole screen (the window fills it) as NN-name.png.
shot() {
  SHOT=$((SHOT + 1))
  LAST="$SHOTS/$(printf %02d $SHOT)-$1.png"
  import -window root "$LAST"
}

# Pixels of a box of the picture that differ between two shots (fuzz 15%).
box_diff() {
  local a=$1 b=$2 geom=$3
  convert "$a" -crop "$geom" +repage "$WORK/a.png"
  convert "$b" -crop "$geom" +repage "$WORK/b.png"
  compare -metric AE -fuzz 15% "$WORK/a.png" "$WORK/b.png" null: 2>&1 | sed 's/[^0-9].*//'
}

# The middle of the screen, where the menus stand.
MIDDLE="$((W * 4 / 10))x$((H * 6 / 10))+$((W * 3 / 10))+$((H * 2 / 10))"

# Takes shots until the box differs in at least min pixels from the shot
# before (or the limit in seconds passes): the screen changed.
expect_change() {
  local name=$1 limit=$2 min=${3:-4000} geom=${4:-$MIDDLE}
  local before=$LAST diff=0
  for _ in $(seq $((limit * 2))); do
    sleep 0.5
    shot "$name"
    diff=$(box_diff "$before" "$LAST" "$geom")
    [ "${diff:-0}" -ge "$min" ] && { echo "ok: $name (changed $diff pixels)"; return 0; }
    rm -f "$LAST"
    SHOT=$((SHOT - 1))
  done
  shot "$name"
  fail "$name: the screen did not change after the input ($diff pixels in $geom)"
  return 1
}

# The pointer into the top-left corner, where the game holds it, then onto
# the fraction (fx, fy) of the picture.
POINTER_X=0
POINTER_Y=0
# The two moves must reach the game in different frames (motion within one
# frame adds up): the pause between them is a few frames even of a slow
# (sanitizer) build; a third argument makes it longer.
point_at() {
  local pause=${3:-0.5}
  xdotool mousemove_relative -- -3000 -3000
  sleep "$pause"
  POINTER_X=$(awk -v f="$1" -v w=$W 'BEGIN { printf "%d", f * w + 0.5 }')
  POINTER_Y=$(awk -v f="$2" -v h=$H 'BEGIN { printf "%d", f * h + 0.5 }')
  xdotool mousemove_relative -- "$POINTER_X" "$POINTER_Y"
  sleep "$pause"
}

# The game's arrow is drawn at the pointer. Its picture (32 pixels, placed
# just right of and below the spot) has a white body with a black outline
# down its straight left edge: a 2 x 12 strip inside the body must be white
# and a 3 x 10 strip over the edge must hold outline pixels. Buttons, texts
# and the backdrop give neither (measured on these screens: at most 10 of 24
# white and no outline away from the pointer).
count_px() {  # shot, geometry, fx test
  convert "$1" -crop "$2" +repage -fx "$3" -format "%[fx:round(mean*w*h)]" info:
}
WHITE=0
DARK=0
# True when the shot has the arrow drawn at (x, y); WHITE and DARK get the
# counts.
arrow_at() {  # shot, x, y
  WHITE=$(count_px "$1" "2x12+$(($2 + 9))+$(($3 + 7))" "r>0.85&&g>0.85&&b>0.85")
  DARK=$(count_px "$1" "3x10+$(($2 + 4))+$(($3 + 8))" "r<0.3&&g<0.3&&b<0.3")
  [ "${WHITE:-0}" -ge 22 ] && [ "${DARK:-0}" -ge 6 ]
}
# A slow game may not have drawn the frame yet: the screen is taken again
# every second, for a minute at most. A game so slow that both moves came in
# one frame has its pointer still in the corner: the same moves are made
# again with pauses of 2, 4 and 8 seconds.
expect_pointer() {
  local name=$1 fx fy
  fx=$(awk -v p="$POINTER_X" -v w=$W 'BEGIN { print p / w }')
  fy=$(awk -v p="$POINTER_Y" -v h=$H 'BEGIN { print p / h }')
  for attempt in $(seq 60); do
    if arrow_at "$LAST" "$POINTER_X" "$POINTER_Y"; then
      echo "ok: $name: the pointer is drawn at $POINTER_X,$POINTER_Y ($WHITE of 24 white, $DARK outline pixels)"
      return 0
    fi
    echo "($name: no pointer yet at $POINTER_X,$POINTER_Y, $WHITE of 24 white, $DARK outline pixels; attempt $attempt)"
    sleep 1
    case $attempt in
      5) point_at "$fx" "$fy" 2 ;;
      15) point_at "$fx" "$fy" 4 ;;
      30) point_at "$fx" "$fy" 8 ;;
    esac
    import -window root "$LAST"
  done
  fail "$name: no pointer drawn at $POINTER_X,$POINTER_Y ($WHITE of 24 white, $DARK outline pixels)"
}

click() {
  xdotool click 1
}

finish() {
  echo "screenshots in $SHOTS"
  if [ "$FAILS" -ne 0 ]; then
    echo "--- the game's output"
    grep -v "^mirav: script" "$LOG" | tail -30
    echo "$FAILS check(s) failed"
    exit 1
  fi
  echo "all steps passed"
  exit 0
}

if ! wait_log "menu backdrop match started" 240; then
  fail "the main menu never came (no menu backdrop match)"
  finish
fi
sleep 2
for line in "Mirav/UserConfig.ini: \[UserConfig\] width = -5 is no window size; the window is ${W} x ${H}" \
            "Mirav/UserConfig.ini: \[UserConfig\] height = 99999 is more than the display offers (${H} at most); the window is ${W} x ${H}"; do
  if [ "$(grep -c "$line" "$LOG")" -eq 1 ]; then echo "ok: refused once: $line"; else fail "not refused once: $line"; fi
done
GEOMETRY=$(xdotool search --pid "$GPID" 2>/dev/null | while read -r id; do xdotool getwindowgeometry "$id"; done | grep -o "Geometry: [0-9x]*" | head -1)
if [ "$GEOMETRY" = "Geometry: ${W}x${H}" ]; then echo "ok: the window is ${W}x${H}"; else fail "the window is not ${W}x${H}: $GEOMETRY"; fi
# The rest of the run keeps the player's folder clean of the test's sizes.
rm -f "$XDG_CONFIG_HOME/Mirav/UserConfig.ini"

# 1. The main menu, the pointer on Play.
shot "start"
point_at 0.5 0.38
shot "main-menu-pointer-on-play"
expect_pointer "main menu"

# 2. Play: the level chooser.
click
expect_change "level-chooser" 60
point_at 0.755 0.52
shot "level-chooser-pointer-on-arrow"
expect_pointer "level chooser"

# 3. The level arrow: the level's name and picture change.
click
expect_change "level-chooser-next-level" 60 600 "$((W * 3 / 10))x$((H * 4 / 10))+$((W * 35 / 100))+$((H * 25 / 100))"

# 4. Start: the match (the pointer seen on Start first, so a slow game's
# merged moves are made again before the click).
point_at 0.65 0.9
shot "level-chooser-pointer-on-start"
expect_pointer "level chooser: start"
click
if ! wait_log "played match started" 240; then
  fail "no played match after Start"
  finish
fi
sleep 2
shot "match"
expect_change "match-after-start" 60 20000

# 5. A few seconds of play: run, look round, jump, pick up, throw.
xdotool keydown w
sleep 1.5
xdotool mousemove_relative -- 150 0
sleep 0.5
xdotool key space
sleep 0.5
xdotool keyup w
xdotool key e
sleep 0.5
click
sleep 0.5
xdotool mousemove_relative -- -300 0
expect_change "match-after-play" 60 20000

# 6. Escape: the pause menu.
xdotool key Escape
expect_change "pause-menu" 60 8000
point_at 0.5 0.62
shot "pause-menu-pointer-on-leave"
expect_pointer "pause menu"

# 7. Leave the match: back to the main menu.
click
if ! wait_log "menu backdrop match started" 240 2; then
  fail "no main menu after leaving the match"
fi
expect_change "main-menu-again" 90 8000
point_at 0.5 0.8
shot "main-menu-pointer-on-quit"
expect_pointer "main menu again"

# 8. Quit: the game ends with exit code 0.
expect_exit_zero() {
  click
  for _ in $(seq 600); do
    kill -0 "$GPID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$GPID" 2>/dev/null; then
    fail "$1: the game did not end after Quit"
  else
    wait "$GPID"
    rc=$?
    GPID=""
    if [ "$rc" -eq 0 ]; then echo "ok: $1: Quit ended the game with exit code 0"; else fail "$1: exit code $rc after Quit"; fi
  fi
}
expect_exit_zero "first run"
[ "$FAILS" -ne 0 ] && finish

# ---- the second run: a match is won at once (one flag a team, picked up
# from anywhere), and the end of the match follows three seconds later.
QUICK="$WORK/data-quick"
mkdir -p "$QUICK/Config"
DATA_ABS=$(realpath "$DATA")
for f in "$DATA_ABS"/*; do [ "$(basename "$f")" = Config ] || ln -s "$f" "$QUICK/"; done
for f in "$DATA_ABS"/Config/*; do [ "$(basename "$f")" = Config.ini ] || ln -s "$f" "$QUICK/Config/"; done
# The end screen stays 15 seconds, so the pointer has time to reach its arrow
# and the click to show even on a busy machine (on one loaded five times
# over, the click came 7 seconds after the end screen). Its arrow starts
# the count again: the next match follows 15 seconds after the click.
sed -e 's/^NumFlags *=.*/NumFlags = 1/' -e 's/^PickUpDistance *=.*/PickUpDistance = 1000000/' \
    -e 's/^GameOverDelayTime *=.*/GameOverDelayTime = 3000/' \
    -e 's/^\[VIEW\]$/[VIEW]\nEndScreenDisplayTime = 15000/' "$DATA_ABS/Config/Config.ini" >"$QUICK/Config/Config.ini"
grep -q "^EndScreenDisplayTime = 15000" "$QUICK/Config/Config.ini" || fail "the quick data's end screen time was not set"
start_game "$QUICK" "$WORK/game-quick.log"
if ! wait_log "menu backdrop match started" 240; then
  fail "second run: the main menu never came"
  finish
fi
sleep 2
shot "b-start"
point_at 0.5 0.38
shot "b-main-menu-pointer-on-play"
expect_pointer "second run: main menu"
click
expect_change "b-level-chooser" 60
point_at 0.65 0.9
shot "b-level-chooser-pointer-on-start"
expect_pointer "second run: level chooser"
click
if ! wait_log "played match started on level 0" 240; then
  fail "second run: no match on the first level after Start"
  finish
fi

# 9. The end screen offers the level just played; the arrow picks the next.
if ! wait_log "end screen" 120; then
  fail "no end screen after the match was won"
  finish
fi
END_SCREEN_AT=$SECONDS
sleep 1
shot "b-end-screen"
point_at 0.755 0.52
shot "b-end-screen-pointer-on-arrow"
expect_pointer "end screen"
click
# How much of the end screen's 15 seconds the way to its arrow took.
echo "(the end screen's arrow was clicked $((SECONDS - END_SCREEN_AT)) s after the end screen came)"
# The level's name and its picture under it change.
expect_change "b-end-screen-next-level" 10 600 "$((W * 24 / 100))x$((H * 40 / 100))+$((W * 50 / 100))+$((H * 48 / 100))"

# 10. Its countdown starts the next match on the level chosen there; the
# pause menu holds it before it is won again, and the match is left.
if ! wait_log "played match started on level 1" 120; then
  fail "the next match is not on the level chosen on the end screen"
  finish
fi
xdotool key Escape
expect_change "b-pause-menu" 60 8000
point_at 0.5 0.62
shot "b-pause-menu-pointer-on-leave"
expect_pointer "second run: pause menu"
click
if ! wait_log "menu backdrop match started" 240 2; then
  fail "second run: no main menu after leaving the match"
fi
expect_change "b-main-menu-again" 90 8000
point_at 0.5 0.8
shot "b-main-menu-pointer-on-quit"
expect_pointer "second run: main menu again"
expect_exit_zero "second run"
finish
