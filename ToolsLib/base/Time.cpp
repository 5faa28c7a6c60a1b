/*
 * Reads the system clock and converts its 100 ns units to Unix microseconds.
 */
#include "base/Time.h"

#include "platform/Platform.h"

namespace {

constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000;  // 100 ns units from 1601 to 1970
constexpr std::int64_t kFileTimePerSecond = 10000000;

}  // namespace

std::int64_t FileTimeToTimeUs(std::uint64_t fileTime) {
    std::int64_t sinceEpoch = std::int64_t(fileTime) - kUnixEpochAsFileTime;
    // Seconds and remainder are converted apart: 10000015 units give 1000000 + 15 / 10 = 1000001.
    return sinceEpoch / kFileTimePerSecond * 1000000 + sinceEpoch % kFileTimePerSecond / 10;
}

std::int64_t GetTimeUs() {
    win::FILETIME now;
    win::GetSystemTimeAsFileTime(&now);
    // The high half is widened before the shift, or its bits would be lost.
    return FileTimeToTimeUs(std::uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime);
}
