// The calibrated time-stamp-counter clock and 128-bit multiply-divide.
#pragma once
#include <cstdint>

struct CZunTscClock {
    std::uint64_t m_TscStart;
    std::uint64_t m_TscLast;  // highest counter value read so far
    std::uint64_t m_TicksPerSecond;

    // Microseconds since m_TscStart; a counter value below the last one read
    // counts as the last one, so time never runs backwards.
    std::int64_t ElapsedMicros();
};

// The process's one clock, calibrated on the first call (about 100 ms).
CZunTscClock& GetTscClock();

// a × b ÷ c with a 128-bit intermediate product, truncated; 0 when c is 0.
std::uint64_t MulDiv64(std::uint64_t a, std::uint64_t b, std::uint64_t c);
