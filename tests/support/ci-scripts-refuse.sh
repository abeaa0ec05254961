#!/usr/bin/env bash
# CI's scripts fail, naming the cause, where a run would otherwise pass
# without testing anything: a build with no tests, a test skipped because the
# machine lacks something (here: the shipped object states, and Xvfb), no
# fuzz target, no benchmark, no data generator. Each is also shown to pass
# where there is something to run.
#   ci-scripts-refuse.sh <source dir> <a gamelogic test program>
set -u
SRC=$1
GAMELOGIC=$2
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail=0

# expect <what> <exit status wanted: 0 or "fail"> <text the output must hold> <command ...>
expect() {
  local what=$1 want=$2 text=$3 out status=0
  shift 3
  out=$("$@" 2>&1) || status=$?
  if [ "$want" = 0 ] && [ "$status" != 0 ]; then
    echo "FAIL: $what: exit $status, expected success"; echo "$out" | tail -20; fail=1; return
  fi
  if [ "$want" = fail ] && [ "$status" = 0 ]; then
    echo "FAIL: $what: passed, expected a failure"; echo "$out" | tail -20; fail=1; return
  fi
  if ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL: $what: the output does not say \"$text\""; echo "$out" | tail -20; fail=1; return
  fi
  echo "ok: $what"
}

# A build folder of a project of the given tests (CMake code), configured.
fake_build() {
  local dir=$1 tests=$2
  mkdir -p "$dir/src"
  printf 'cmake_minimum_required(VERSION 3.20)\nproject(fake NONE)\nenable_testing()\n%s\n' "$tests" >"$dir/src/CMakeLists.txt"
  cmake -S "$dir/src" -B "$dir/build" >/dev/null || { echo "FAIL: cannot configure $dir"; exit 1; }
}

# ---- scripts/run-tests
fake_build "$T/none" ""
expect "no tests: ctest alone passes it" 0 "No tests were found" env -u MIRAV_REQUIRE_CAPABILITIES ctest --test-dir "$T/none/build"
expect "no tests: run-tests refuses" fail "run-tests: no tests in $T/none/build" "$SRC/scripts/run-tests" "$T/none/build"

fake_build "$T/pass" 'add_test(NAME passes COMMAND true)'
expect "a passing test: run-tests passes" 0 "100% tests passed" "$SRC/scripts/run-tests" "$T/pass/build"

# Real capability skips: the game logic test of the shipped object states,
# run in a data folder without them, and the X server test on a PATH without
# Xvfb. By hand both skip; under run-tests both fail, named.
mkdir -p "$T/nodata/Levels" "$T/bin"
: >"$T/nodata/Levels/levels.ini"  # the test programs stay in a folder that has it
ln -s "$(command -v realpath)" "$T/bin/realpath"
fake_build "$T/skip" "
add_test(NAME states COMMAND \"$GAMELOGIC\" --gtest_filter=ObjectStateFiles.TheShippedFilesLoad
         WORKING_DIRECTORY \"$T/nodata\")
set_tests_properties(states PROPERTIES SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\")
add_test(NAME x11 COMMAND env PATH=$T/bin /bin/bash \"$SRC/tests/apps/mirav-x11-e2e.sh\" /bin/true \"$T/nodata\" \"$T/shots\")
set_tests_properties(x11 PROPERTIES SKIP_RETURN_CODE 77)"
expect "capability skips: ctest alone passes them" 0 "100% tests passed, 0 tests failed out of 2" \
  env -u MIRAV_REQUIRE_CAPABILITIES ctest --test-dir "$T/skip/build"
out=$("$SRC/scripts/run-tests" "$T/skip/build" --output-on-failure 2>&1)
status=$?
if [ $status = 0 ]; then
  echo "FAIL: capability skips: run-tests passed them"; echo "$out"; fail=1
else
  named=1
  for text in "run-tests: tests could not run on this machine:" \
    "missing capability: the shipped object states are missing from data/" \
    "missing capability: Xvfb is missing" "0% tests passed, 2 tests failed out of 2"; do
    grep -qF -- "$text" <<<"$out" || { echo "FAIL: capability skips: run-tests does not say \"$text\""; named=0; }
  done
  if [ $named = 1 ]; then echo "ok: capability skips: run-tests refuses, naming them"; else echo "$out"; fail=1; fi
fi

# ---- scripts/run-fuzz, scripts/bench, scripts/gen-data on a build without them
mkdir -p "$T/empty/fuzz" "$T/empty/bench" "$T/empty/apps"
expect "no fuzz target" fail "run-fuzz: no fuzz target in $T/empty/fuzz" "$SRC/scripts/run-fuzz" "$T/empty" 1 1
expect "no benchmark" fail "bench: no benchmark in $T/empty/bench" "$SRC/scripts/bench" "$T/empty" --tiny
expect "no data generator" fail "gen-data: no data generator at $T/empty/apps/mirav-gen-data" \
  "$SRC/scripts/gen-data" "$T/empty"

mkdir -p "$T/some/fuzz" "$T/some/bench"
printf '#!/bin/sh\necho "#1 DONE cov: 1"\n' >"$T/some/fuzz/fuzz_probe"
printf '#!/bin/sh\necho "tiny: $*"\n' >"$T/some/bench/bench_probe"
chmod +x "$T/some/fuzz/fuzz_probe" "$T/some/bench/bench_probe"
expect "a fuzz target: run-fuzz passes" 0 "fuzz: fuzz_probe ok" env TMPDIR="$T" "$SRC/scripts/run-fuzz" "$T/some" 1 1
expect "a fuzz target named that is none" fail "run-fuzz: no fuzz target named nothing" \
  env TMPDIR="$T" "$SRC/scripts/run-fuzz" "$T/some" 1 1 1 probe nothing
expect "a benchmark: bench passes" 0 "tiny: --tiny" "$SRC/scripts/bench" "$T/some" --tiny

# Two targets at a time: one that fails at once while a slow one runs fails
# the whole run, and the targets after it still run.
mkdir -p "$T/mixed/fuzz"
printf '#!/bin/sh
sleep 1
echo "#2 DONE cov: 2"
' >"$T/mixed/fuzz/fuzz_a_slow"
printf '#!/bin/sh
echo "crash here"
exit 1
' >"$T/mixed/fuzz/fuzz_b_fails"
printf '#!/bin/sh
echo "#3 DONE cov: 3"
' >"$T/mixed/fuzz/fuzz_c_after"
chmod +x "$T/mixed/fuzz/"*
for text in "fuzz: fuzz_b_fails FAILED" "fuzz: fuzz_a_slow ok" "fuzz: fuzz_c_after ok"; do
  expect "a failing fuzz target among others, two at a time: $text" fail "$text" \
    env TMPDIR="$T" "$SRC/scripts/run-fuzz" "$T/mixed" 1 1 2
done
exit $fail
