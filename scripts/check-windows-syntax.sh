#!/usr/bin/env bash
# The library and the tool as the Windows build sees them, checked in seconds:
# every source above the platform layer and the Windows backend compiled with
# the mingw-w64 compiler in syntax-only mode, with the Windows build's
# definitions and warnings. A name that only the Linux layer offers fails
# here, long before the Windows stage builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tool g++-mingw-w64-x86-64-posix
flags=(-std=c++17 -fsyntax-only -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter -Werror
       -D_WIN32_WINNT=0x0A00 -DWIN32_LEAN_AND_MEAN -DNOMINMAX -DZUNNET_VERSION='"syntax-check"' -IToolsLib -Imain)
find ToolsLib main -name '*.cpp' -not -path 'ToolsLib/platform/linux/*' -not -path 'ToolsLib/platform/windows/*' |
  xargs -P "$(nproc)" -n 8 x86_64-w64-mingw32-g++-posix "${flags[@]}"
find ToolsLib/platform/windows -name '*.cpp' |
  xargs -n 8 x86_64-w64-mingw32-g++-posix "${flags[@]}" -DZUN_PLATFORM_INTERNALS
