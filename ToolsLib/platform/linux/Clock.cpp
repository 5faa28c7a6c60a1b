/*
 * Answers the Windows clock calls from clock_gettime. The performance counter and the tick count
 * share one monotonic nanosecond reading, while the system time comes from the realtime clock,
 * moved to the 1601 epoch.
 */
#include "platform/linux/Clock.h"

#include <x86intrin.h>

#include <ctime>

namespace win {
namespace {

constexpr LONGLONG kNanosPerSecond = 1000000000;
// 100 ns units from 1601-01-01 to 1970-01-01.
constexpr ULONGLONG kFileTimeOf1970 = 116444736000000000ULL;

LONGLONG MonotonicNanos() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return LONGLONG(t.tv_sec) * kNanosPerSecond + t.tv_nsec;
}

}  // namespace

ULONGLONG ReadTimeStampCounter() { return __rdtsc(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    count->QuadPart = MonotonicNanos();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = kNanosPerSecond;
    return TRUE;
}

// Cutting to 32 bits brings the count back to 0 after 2^32 ms, about 49.7 days.
DWORD GetTickCount() { return DWORD(ULONGLONG(MonotonicNanos() / 1000000)); }

void GetSystemTimeAsFileTime(FILETIME* time) {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    const ULONGLONG units = kFileTimeOf1970 + ULONGLONG(t.tv_sec) * 10000000ULL + ULONGLONG(t.tv_nsec / 100);
    time->dwLowDateTime = DWORD(units);
    time->dwHighDateTime = DWORD(units >> 32);
}

}  // namespace win
