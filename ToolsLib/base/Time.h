// Wall-clock time in microseconds since 1970-01-01 UTC.
#pragma once
#include <cstdint>

std::int64_t GetTimeUs();
