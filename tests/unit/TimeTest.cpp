/*
 * Checks the conversion of system file times to microseconds since 1970, and that GetTimeUs agrees
 * with the system clock.
 */
#include "base/Time.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

constexpr std::int64_t kEpoch = 116444736000000000;  // 1970-01-01 in 100 ns units since 1601

TEST(Time, SystemTimeBecomesMicrosecondsSince1970TruncatedTowardZero) {
    struct Case {
        std::int64_t fileTime;
        std::int64_t want;
    };
    // Ten units make one microsecond, and the remainder is dropped toward zero on both sides of
    // 1970: -5 units give 0, not -1, and -10000015 give -1000001.
    const Case cases[] = {
        {kEpoch, 0},
        {kEpoch + 10, 1},  // 1970-01-01 00:00:00.000001
        {kEpoch + 9, 0},
        {kEpoch + 10000000, 1000000},
        {kEpoch + 10000019, 1000001},
        {kEpoch - 5, 0},
        {kEpoch - 10, -1},
        {kEpoch - 10000015, -1000001},
        {kEpoch + 17000000000000000, 1700000000000000},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.fileTime);
        EXPECT_EQ(FileTimeToTimeUs(std::uint64_t(t.fileTime)), t.want);
    }
}

std::int64_t SystemClockUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

TEST(Time, GetTimeUsReadsTheSystemClock) {
    // One reading before and one after bracket the value, so no tolerance is needed.
    std::int64_t before = SystemClockUs();
    std::int64_t now = GetTimeUs();
    std::int64_t after = SystemClockUs();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

}  // namespace
