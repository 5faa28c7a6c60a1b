// The process-wide clock of socket time stamps: wall-clock microseconds since
// 1970, read from the system once and advanced by the time-stamp counter.
#pragma once
#include <cstdint>

// Built on first use (thread-safe); the first call may calibrate the counter
// clock (about 100 ms).
std::int64_t StampClockNow();
