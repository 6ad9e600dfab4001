#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the thread test under ThreadSanitizer, the fuzz
# targets for a bounded time, then every unit, package (the .deb, with lintian)
# and end-to-end test on the release build. Ends with ctest's summary line;
# fails when any test fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
status=0

bash scripts/setup.sh test || exit 1

stage() { echo; echo "=== $*"; }

stage "source format, casts and floors"
bash scripts/check_format.sh || status=1
bash scripts/check_casts.sh || status=1
python3 scripts/check_layers.py || status=1

stage "unit tests with AddressSanitizer and UndefinedBehaviorSanitizer (clang)"
# Built with clang, as the fuzz stage is: its UBSan is the one CI trusts for
# float-to-integer overflow (a received float converted beyond int's range).
if CC=clang CXX=clang++ bash scripts/build.sh build-asan-clang -DCMAKE_BUILD_TYPE=Debug -DSW_SANITIZE=ON \
     -DSW_E2E=OFF -DBUILD_TESTING=ON; then
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan-clang -L unit -j "$jobs" --output-on-failure || status=1
else
  status=1
fi

stage "thread tests with ThreadSanitizer"
if bash scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSW_TSAN=ON -DSW_E2E=OFF -DBUILD_TESTING=ON; then
  # Each thread test sets its own TSAN_OPTIONS.
  ctest --test-dir build-tsan -L tsan -j "$jobs" --output-on-failure || status=1
else
  status=1
fi

stage "fuzz targets (libFuzzer, bounded time)"
if CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSW_FUZZ=ON \
     -DSW_SANITIZE=ON -DSW_E2E=OFF -DBUILD_TESTING=ON; then
  ctest --test-dir build-fuzz -L fuzz -j "$jobs" --output-on-failure || status=1
else
  status=1
fi

[ "$status" = 0 ] || echo "=== a sanitizer or fuzz stage failed (see above)"

stage "unit and end-to-end tests (release build)"
# Each end-to-end test runs real clients on software GL, which spreads over every
# core: a few at a time keeps their timed waits honest. A test that fails is run
# once more, alone in its slot, before it counts as failed.
e2e_jobs=$(( jobs / 4 > 0 ? jobs / 4 : 1 ))
# The play command builds the same folder without tests: they are switched on here.
if bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON; then
  ctest --test-dir build -j "$jobs" --output-on-failure -LE 'fuzz|tsan|e2e' || status=1
  ctest --test-dir build -j "$e2e_jobs" --output-on-failure -L e2e --repeat until-pass:2 || status=1
else
  echo "0 passed, 1 failed"
  status=1
fi
exit "$status"
