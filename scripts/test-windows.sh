#!/usr/bin/env bash
# The Windows stage of the test command: builds build-win (scripts/build-windows.sh),
# makes a fresh wine prefix for this run, runs the Windows unit tests under
# wine, checks the zip for Windows users (scripts/check-windows-zip.sh), then
# the end-to-end suite of the optimised Linux tree `build` against
# build-win/zunnet.exe under wine (the console keyboard tests in a windowed
# wine console on a virtual display: xvfb, xdotool). Every program runs in a private network
# namespace with a wine server of its own (scripts/wine-run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# Each run of the tool starts a wine server of its own: one test per core.
jobs=${1:-$(nproc)}
status=0
scripts/build-windows.sh -DZUN_TESTS=ON
scripts/setup.sh --tool wine wine64 unzip xvfb xdotool
rm -rf build-win/wineprefix
WINEPREFIX=$PWD/build-win/wineprefix WINEDEBUG=-all wineboot --init >/dev/null 2>&1
# One program for every unit test: wine starts once; bounded, as a test may hang.
timeout 900 scripts/netns-run.sh scripts/wine-run.sh build-win/tests/unit_tests.exe || status=1
# The zip a Windows user downloads, and the program unpacked from it.
scripts/netns-run.sh scripts/check-windows-zip.sh || status=1
# The program sees itself under its Windows path, on wine's drive Z: (/).
exe=$PWD/build-win/zunnet.exe
ZUNNET_TOOL=$PWD/scripts/wine-zunnet.sh ZUNNET_TOOL_WINE=1 ZUNNET_TOOL_ARGV0="Z:${exe//\//\\}" scripts/netns-run.sh \
  ctest --test-dir build -L e2e --output-on-failure --no-tests=error -j "$jobs" || status=1
exit $status
