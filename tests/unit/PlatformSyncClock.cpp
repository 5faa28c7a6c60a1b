// The clocks: time-stamp counter, performance counter, tick count, system time.
#include <gtest/gtest.h>

#include <chrono>

#include "PlatformSkips.h"
#include "platform/Platform.h"

using namespace win;

namespace {

using namespace std::chrono;

// Brackets the layer's reading between two steady_clock readings: before <= count <= after can
// hold on each pass only if both count from the same start in the same unit.
TEST(PlatformSyncClock, PerformanceCounterIsTheMonotonicClockInNanoseconds) {
    SKIP_ON_WINDOWS("the counter runs at the system's own frequency, not the monotonic clock's nanoseconds");
    LARGE_INTEGER frequency{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // At 10^9 counts per second one count is one nanosecond, so the loop compares QuadPart with
    // steady_clock without scaling.
    EXPECT_EQ(frequency.QuadPart, 1000000000);
    for (int i = 0; i < 3; ++i) {
        const auto before = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
        LARGE_INTEGER count{};
        ASSERT_TRUE(QueryPerformanceCounter(&count));
        const auto after = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
        EXPECT_LE(before, count.QuadPart);
        EXPECT_LE(count.QuadPart, after);
    }
}

TEST(PlatformSyncClock, TickCountIsMonotonicMillisecondsIn32Bits) {
    SKIP_ON_WINDOWS("the tick count counts from the system's own start, not the monotonic clock's");
    const auto ms = [] { return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count(); };
    const auto before = ms();
    // Worked wrap: with before = 4294967290, after = 4294967301 and a tick of 4, the differences
    // modulo 2^32 are 10 and 11, so the check holds. A tick from before the first reading would
    // give a huge difference and fail.
    const DWORD tick = GetTickCount();
    const auto after = ms();
    // Compared modulo 2^32: the tick count wraps.
    EXPECT_LE(DWORD(tick - DWORD(before)), DWORD(after - before));
}

TEST(PlatformSyncClock, SystemTimeCountsHundredNanosecondsSince1601) {
    const auto toFileTime = [](system_clock::time_point t) {
        // The constant is the span from 1601 to 1970 in 100 ns units, 11644473600 s times 10^7.
        // The division drops the remainder on both bounds alike, so neither is finer than a
        // FILETIME unit.
        return duration_cast<nanoseconds>(t.time_since_epoch()).count() / 100 + 116444736000000000LL;
    };
    const auto before = toFileTime(system_clock::now());
    FILETIME ft{0, 0};
    GetSystemTimeAsFileTime(&ft);
    const auto after = toFileTime(system_clock::now());
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const long long units = (static_cast<long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    EXPECT_LE(before, units);
    EXPECT_LE(units, after);
}

TEST(PlatformSyncClock, TimeStampCounterAdvances) {
    const ULONGLONG first = ReadTimeStampCounter();
    // Puts time between the readings, as the check below is strict and equal counts would fail it.
    Sleep(1);
    const ULONGLONG second = ReadTimeStampCounter();
    EXPECT_GT(second, first);
}

}  // namespace
