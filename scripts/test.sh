#!/usr/bin/env bash
# Builds and runs every test twice: an optimised build with assertions, and a
# build with AddressSanitizer and UndefinedBehaviorSanitizer. Every test runs
# inside a private network namespace made for this run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
status=0
for cfg in "build" "build-asan -DZUN_SANITIZE=ON"; do
  set -- $cfg
  dir=$1; shift
  echo "=== $dir"
  scripts/build.sh "$dir" "$@"
  scripts/netns-run.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=1
done
exit $status
