#!/usr/bin/env bash
# Builds and runs every test twice: an optimised build with assertions, and a
# build with AddressSanitizer and UndefinedBehaviorSanitizer; then fuzzes the parsers and the formatter for a bounded
# time (scripts/fuzz.sh). Every test runs inside a private network namespace
# made for this run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
status=0
# Tests are switched on explicitly: a tree configured without them must not
# pass by running nothing.
for cfg in "build -DZUN_TESTS=ON" "build-asan -DZUN_TESTS=ON -DZUN_SANITIZE=ON"; do
  set -- $cfg
  dir=$1; shift
  echo "=== $dir"
  start=$SECONDS
  scripts/build.sh "$dir" "$@"
  built=$SECONDS
  scripts/netns-run.sh ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" || status=1
  echo "=== $dir: built in $((built - start)) s, tested in $((SECONDS - built)) s"
done
echo "=== build-fuzz"
start=$SECONDS
scripts/fuzz.sh || status=1
echo "=== build-fuzz: built and fuzzed in $((SECONDS - start)) s"
exit $status
