// Wall-clock time in microseconds since 1970-01-01 UTC.
#pragma once
#include <cstdint>

std::int64_t GetTimeUs();

// A system time in 100 ns units since 1601-01-01 UTC as microseconds since
// 1970-01-01 UTC, truncated toward zero.
std::int64_t FileTimeToTimeUs(std::uint64_t fileTime);
