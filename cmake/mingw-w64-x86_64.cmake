# Cross-build for Windows x86-64 with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix).
# The posix thread model gives std::thread and std::mutex; the C and C++ run-time
# libraries are linked statically so that zunnet.exe needs nothing installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZUN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZUN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZUN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZUN_MINGW_PREFIX}-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Libraries and headers come from the mingw-w64 tree and from the roots given
# as CMAKE_FIND_ROOT_PATH (GoogleTest built for Windows), never from Linux.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ZUN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
