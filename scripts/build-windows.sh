#!/usr/bin/env bash
# Cross-builds the native Windows x86-64 executable and its test programs with
# mingw-w64: build-win/zunnet.exe, build-win/tests/unit_tests.exe. GoogleTest is
# built first from Debian's sources (/usr/src/googletest) with the same toolchain.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tool g++-mingw-w64-x86-64-posix googletest groff-base
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
gtest=$PWD/build-win/googletest
if [ ! -f "$gtest/lib/libgtest.a" ]; then
  cmake -S /usr/src/googletest -B build-win/googletest-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build build-win/googletest-build --target install >/dev/null
fi
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$gtest" \
  -DZUN_WERROR=ON -DZUN_BENCH=OFF "$@" >/dev/null
cmake --build build-win -j "$(nproc)"
