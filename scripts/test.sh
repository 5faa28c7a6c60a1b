#!/usr/bin/env bash
# Checks first that the library and the tool compile for Windows
# (scripts/check-windows-syntax.sh, syntax only). Then builds and runs every
# test three times: an optimised build with assertions, a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and one
# with ThreadSanitizer; then fuzzes the parsers, the formatter, the text
# conversions and the command-line readers for a bounded time
# (scripts/fuzz.sh); last, the Windows build under wine (scripts/test-windows.sh:
# its unit tests, and the end-to-end suite against zunnet.exe). Every test runs
# inside a private network namespace made for this run.
set -euo pipefail
cd "$(dirname "$0")/.."
# Every test runs in a network namespace made for it (scripts/netns-run.sh):
# a user who may not make one hears so now, not after the builds.
if ! unshare --net --mount true 2>/dev/null; then
  echo "scripts/test.sh: cannot make a network namespace ('unshare --net --mount' failed);" \
       "the tests need one: run this as root" >&2
  exit 1
fi
status=0
scripts/setup.sh
# First, in about a minute: what the Windows build will not compile (a name
# that only the Linux layer offers), long before the Windows stage.
echo "=== Windows syntax"
start=$SECONDS
scripts/check-windows-syntax.sh || status=1
echo "=== Windows syntax: checked in $((SECONDS - start)) s"
# Most tests spend their time waiting for a tool to answer: twice as many run
# at once as there are cores.
jobs=$((2 * $(nproc)))
# Requests too large to meet come back as null, as they do without the
# sanitizer; tests/tsan.supp holds the reports known to be false.
export TSAN_OPTIONS="allocator_may_return_null=1 suppressions=$PWD/tests/tsan.supp"
# Tests are switched on explicitly: a tree configured without them must not
# pass by running nothing.
for cfg in "build -DZUN_TESTS=ON" "build-asan -DZUN_TESTS=ON -DZUN_SANITIZE=ON" \
           "build-tsan -DZUN_TESTS=ON -DZUN_TSAN=ON"; do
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
scripts/fuzz.sh 20 || status=1
echo "=== build-fuzz: built and fuzzed in $((SECONDS - start)) s"
# The Windows stage; ZUN_WINDOWS=0 leaves it out (a quicker local run).
if [ "${ZUN_WINDOWS:-1}" != 0 ]; then
  echo "=== build-win"
  start=$SECONDS
  scripts/test-windows.sh || status=1
  echo "=== build-win: built and tested under wine in $((SECONDS - start)) s"
fi
exit $status
