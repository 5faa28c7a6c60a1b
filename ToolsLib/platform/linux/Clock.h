// Clocks: time-stamp counter, performance counter, tick count, system time.
#pragma once
#include "platform/LayerHeader.h"
#include "platform/linux/Types.h"

namespace win {

// The processor's time-stamp counter, read directly.
ULONGLONG ReadTimeStampCounter();

// Monotonic clock in nanoseconds (frequency 1000000000).
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Monotonic milliseconds, wrapping at 32 bits.
DWORD GetTickCount();

// Wall-clock time as 100 ns units since 1601-01-01 UTC.
void GetSystemTimeAsFileTime(FILETIME* time);

}  // namespace win
