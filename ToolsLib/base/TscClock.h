// The calibrated time-stamp-counter clock and 128-bit multiply-divide.
#pragma once
#include <atomic>
#include <cstdint>

// Reads the time-stamp counter so that time never runs backwards, whichever
// thread reads: a value below `last` (the highest one read so far) counts as
// `last`; a higher one becomes the new `last`.
std::uint64_t ReadTscNotBelow(std::atomic<std::uint64_t>& last);

struct CZunTscClock {
    // Calibrates against the performance counter (about 100 ms).
    CZunTscClock();
    CZunTscClock(const CZunTscClock&) = delete;
    CZunTscClock& operator=(const CZunTscClock&) = delete;

    std::uint64_t m_TscStart;
    std::atomic<std::uint64_t> m_TscLast;  // highest counter value read so far
    std::uint64_t m_TicksPerSecond;

    // Microseconds since m_TscStart; a counter value below the last one read
    // counts as the last one, so time never runs backwards.
    std::int64_t ElapsedMicros();
};

// The process's one clock, calibrated on the first call (about 100 ms).
CZunTscClock& GetTscClock();

// a × b ÷ c with a 128-bit intermediate product, truncated; 0 when c is 0.
std::uint64_t MulDiv64(std::uint64_t a, std::uint64_t b, std::uint64_t c);
