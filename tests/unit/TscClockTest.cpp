#include "base/TscClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "platform/Platform.h"

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(MulDiv64, UsesFullProductAndTruncates) {
    struct Case {
        std::uint64_t a, b, c, want;
    };
    const Case cases[] = {
        {5, 7, 0, 0},
        {std::uint64_t(1) << 62, 8, 4, std::uint64_t(1) << 63},  // product needs 66 bits
        {7, 3, 2, 10},
        {kMax, kMax, kMax, kMax},
        {kMax, 1000000, 3000000000, 6148914691236517},
        {kMax, 2, 1, kMax},  // quotient beyond 64 bits saturates
        {0, kMax, 1, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.a << " * " << t.b << " / " << t.c);
        EXPECT_EQ(MulDiv64(t.a, t.b, t.c), t.want);
    }
}

TEST(TscClock, OneCalibratedClockForTheProcess) {
    CZunTscClock& clock = GetTscClock();
    EXPECT_EQ(&clock, &GetTscClock());
    EXPECT_GT(clock.m_TicksPerSecond, 0u);
    EXPECT_GE(clock.m_TscLast, clock.m_TscStart);
}

// Each test below calibrates a clock of its own, so that moving its counter
// reading ahead leaves the process's clock alone.
TEST(TscClock, ElapsedTimeNeverRunsBackwards) {
    CZunTscClock clock;
    std::int64_t last = clock.ElapsedMicros();
    for (int i = 0; i < 10000; ++i) {
        std::int64_t now = clock.ElapsedMicros();
        ASSERT_GE(now, last);
        last = now;
    }
    // A reading below the highest one seen counts as the highest.
    clock.m_TscLast = win::ReadTimeStampCounter() + clock.m_TicksPerSecond * 1000;
    std::uint64_t ahead = clock.m_TscLast;
    EXPECT_EQ(clock.ElapsedMicros(), std::int64_t(MulDiv64(ahead - clock.m_TscStart, 1000000, clock.m_TicksPerSecond)));
    EXPECT_EQ(clock.m_TscLast, ahead);
}

// The rule shared by every clock of the library: several threads reading
// through one highest value never see it go down.
TEST(TscClock, ReadingsThroughOneLastValueNeverGoBackAcrossThreads) {
    std::atomic<std::uint64_t> last{win::ReadTimeStampCounter()};
    auto reader = [&last] {
        std::uint64_t previous = 0;
        for (int i = 0; i < 20000; ++i) {
            const std::uint64_t now = ReadTscNotBelow(last);
            if (now < previous) return false;
            previous = now;
        }
        return true;
    };
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] { failures += reader() ? 0 : 1; });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    const std::uint64_t ahead = last + 1000000000000ull;
    last = ahead;
    EXPECT_EQ(ReadTscNotBelow(last), ahead);
}

TEST(TscClock, CountsMicrosecondsNotOtherUnits) {
    CZunTscClock clock;
    std::int64_t before = clock.ElapsedMicros();
    win::Sleep(50);  // a sleep never ends early, so only a lower bound is sure
    EXPECT_GE(clock.ElapsedMicros() - before, 40000);
}

}  // namespace
