#!/usr/bin/env bash
# CI's scripts fail, naming the cause, where a run would otherwise pass
# without testing anything: a build with no tests, a test skipped because the
# machine lacks something (here: the shipped object states, and Xvfb), no
# fuzz target, no benchmark, no data generator. Each is also shown to pass
# where there is something to run. And a test program's run shows as skipped
# only when nothing in it failed, by hand as in CI.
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
# run in a data folder without them (its exit status says it skipped, as for
# every test program), and the X server test on a PATH without Xvfb. By hand
# both skip; under run-tests both fail, named.
mkdir -p "$T/nodata/Levels" "$T/bin"
: >"$T/nodata/Levels/levels.ini"  # the test programs stay in a folder that has it
ln -s "$(command -v realpath)" "$T/bin/realpath"
fake_build "$T/skip" "
add_test(NAME states COMMAND \"$GAMELOGIC\" --gtest_filter=ObjectStateFiles.TheShippedFilesLoad
         WORKING_DIRECTORY \"$T/nodata\")
set_tests_properties(states PROPERTIES SKIP_RETURN_CODE 77)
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

# ---- what a test program's run counts as: the build's own test functions
# (cmake/MiravTargets.cmake) and main (tests/support/TestMain.cpp), on a test
# program of planted tests, a process a suite and a process a test
# (EACH_TEST). A suite shows as skipped only when a test skipped for a
# missing capability and nothing failed: a failure beside the skip, or a
# process that fails as it exits after the skip, fails it. A skip of a test
# that only a parent test runs is no skip of its suite.
M=$T/mini
mkdir -p "$M/tests/probe" "$M/data/Levels"
: >"$M/data/Levels/levels.ini"
ln -s "$SRC/cmake" "$M/cmake"
ln -s "$SRC/src" "$M/src"
ln -s "$SRC/tests/support" "$M/tests/support"
cat >"$M/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(mini CXX)
enable_testing()
find_package(GTest REQUIRED)
set(MIRAV_UNITY_BUILD OFF)
include(cmake/MiravTargets.cmake)
# The test programs' main, as tests/CMakeLists.txt builds it.
add_library(mirav_testsupport STATIC tests/support/TestMain.cpp)
target_include_directories(mirav_testsupport PUBLIC tests)
target_link_libraries(mirav_testsupport PUBLIC GTest::gtest)
target_compile_definitions(mirav_testsupport PRIVATE MIRAV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                           MIRAV_MISSING_CAPABILITY_EXIT=${MIRAV_MISSING_CAPABILITY_EXIT})
mirav_test(probe DIRS probe)
# The same tests a process each, as mirav_test(... EACH_TEST) has them.
mirav_test_suites(probe "*" EACH_TEST)
CMAKE
cat >"$M/tests/probe/ProbeTest.cpp" <<'CPP'
#include <cstdlib>

#include "support/Capability.h"

TEST(FailAndSkip, Fails) { FAIL() << "planted failure"; }
TEST(FailAndSkip, Skips) { MIRAV_MISSING_CAPABILITY("the probe's planted want"); }
TEST(OnlySkip, Passes) {}
TEST(OnlySkip, Skips) { MIRAV_MISSING_CAPABILITY("the probe's planted want"); }
TEST(ChildSkip, Passes) {}
TEST(ChildSkip, Skips) { GTEST_SKIP() << "run by a parent test"; }
TEST(SkipThenExitFails, Skips) {
    std::atexit([] { std::_Exit(3); });
    MIRAV_MISSING_CAPABILITY("the probe's planted want");
}
CPP
GEN=""; command -v ninja >/dev/null && GEN="-G Ninja"
if ! { cmake -S "$M" -B "$M/build" $GEN >/dev/null && cmake --build "$M/build" -j2 >/dev/null; }; then
  echo "FAIL: cannot build the planted test program in $M"; exit 1
fi
# What a plain ctest run shows: the four suites, a process each, then the
# seven tests, a process each.
want="FailAndSkip Failed
OnlySkip Skipped
ChildSkip Passed
SkipThenExitFails Failed
FailAndSkip.Fails Failed
FailAndSkip.Skips Skipped
OnlySkip.Passes Passed
OnlySkip.Skips Skipped
ChildSkip.Passes Passed
ChildSkip.Skips Passed
SkipThenExitFails.Skips Failed"
out=$(env -u MIRAV_REQUIRE_CAPABILITIES ctest --test-dir "$M/build" 2>&1)
status=$?
got=$(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.+ *(\*\*\*)?([A-Za-z]+).*/\1 \3/p' <<<"$out")
if [ $status = 0 ] || [ "$(sort <<<"$got")" != "$(sort <<<"$want")" ]; then
  echo "FAIL: planted suites by hand: exit $status; expected (left) and shown (right):"
  diff <(sort <<<"$want") <(sort <<<"$got"); echo "$out" | tail -20; fail=1
else
  echo "ok: planted suites by hand: a failure or a failing exit beside a capability skip fails, a capability skip alone skips"
fi
expect "planted suites: run-tests fails a suite that only skipped for a missing capability" fail \
  "missing capability: the probe's planted want (MIRAV_REQUIRE_CAPABILITIES=1: it must run)" \
  "$SRC/scripts/run-tests" "$M/build" -R "^OnlySkip"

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
