/*
 * Turns time-stamp-counter readings into elapsed microseconds. The constructor measures the tick
 * rate against the performance counter across a sleep; ElapsedMicros then scales the distance from
 * m_TscStart by that rate. Readings pass through the atomic m_TscLast, which threads share without
 * a lock.
 */
#include "base/TscClock.h"

#include <limits>

#include "platform/Platform.h"

CZunTscClock::CZunTscClock() {
    win::LARGE_INTEGER frequency{}, counterBefore{}, counterAfter{};
    win::QueryPerformanceFrequency(&frequency);
    win::QueryPerformanceCounter(&counterBefore);
    std::uint64_t tscBefore = win::ReadTimeStampCounter();
    win::Sleep(100);
    win::QueryPerformanceCounter(&counterAfter);
    std::uint64_t tscAfter = win::ReadTimeStampCounter();

    // For example, 300,000,000 ticks during 1,000,000 counts at 10,000,000 counts per second give
    // 3,000,000,000 ticks per second.
    m_TicksPerSecond = MulDiv64(tscAfter - tscBefore, std::uint64_t(frequency.QuadPart),
                                std::uint64_t(counterAfter.QuadPart - counterBefore.QuadPart));
    m_TscStart = win::ReadTimeStampCounter();
    // Starting level with m_TscStart keeps the unsigned subtraction in ElapsedMicros from
    // wrapping.
    m_TscLast = m_TscStart;
}

std::uint64_t ReadTscNotBelow(std::atomic<std::uint64_t>& last) {
    const std::uint64_t reading = win::ReadTimeStampCounter();
    std::uint64_t seen = last.load();
    // A failed exchange reloads `seen`, so the loop ends once this reading is stored or another
    // thread's is at least as high.
    while (reading > seen && !last.compare_exchange_weak(seen, reading)) {
    }
    return reading > seen ? reading : seen;
}

std::int64_t CZunTscClock::ElapsedMicros() {
    return std::int64_t(MulDiv64(ReadTscNotBelow(m_TscLast) - m_TscStart, 1000000, m_TicksPerSecond));
}

CZunTscClock& GetTscClock() {
    static CZunTscClock clock;
    return clock;
}

std::uint64_t MulDiv64(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    if (c == 0) return 0;
    unsigned __int128 quotient = static_cast<unsigned __int128>(a) * b / c;
    // A quotient beyond 64 bits saturates rather than wrapping to a small value.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    return quotient > kMax ? kMax : std::uint64_t(quotient);
}
