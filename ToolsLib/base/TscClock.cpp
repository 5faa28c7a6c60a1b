#include "base/TscClock.h"

#include <limits>

#include "platform/Platform.h"

namespace {

CZunTscClock Calibrate() {
    win::LARGE_INTEGER frequency{}, counterBefore{}, counterAfter{};
    win::QueryPerformanceFrequency(&frequency);
    win::QueryPerformanceCounter(&counterBefore);
    std::uint64_t tscBefore = win::ReadTimeStampCounter();
    win::Sleep(100);
    win::QueryPerformanceCounter(&counterAfter);
    std::uint64_t tscAfter = win::ReadTimeStampCounter();

    CZunTscClock clock;
    clock.m_TicksPerSecond = MulDiv64(tscAfter - tscBefore, std::uint64_t(frequency.QuadPart),
                                      std::uint64_t(counterAfter.QuadPart - counterBefore.QuadPart));
    clock.m_TscStart = clock.m_TscLast = win::ReadTimeStampCounter();
    return clock;
}

}  // namespace

std::int64_t CZunTscClock::ElapsedMicros() {
    std::uint64_t now = win::ReadTimeStampCounter();
    if (now >= m_TscLast)
        m_TscLast = now;
    else
        now = m_TscLast;
    return std::int64_t(MulDiv64(now - m_TscStart, 1000000, m_TicksPerSecond));
}

CZunTscClock& GetTscClock() {
    static CZunTscClock clock = Calibrate();
    return clock;
}

std::uint64_t MulDiv64(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    if (c == 0) return 0;
    unsigned __int128 quotient = static_cast<unsigned __int128>(a) * b / c;
    // A quotient beyond 64 bits saturates rather than wrapping to a small value.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    return quotient > kMax ? kMax : std::uint64_t(quotient);
}
