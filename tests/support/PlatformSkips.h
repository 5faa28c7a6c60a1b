// Skips for where the platform under test is known to part from what a test
// holds, each with its reason in the skip message: the Windows build run under
// wine, whose Windows Sockets differ from the documented behaviour in a few
// places, and tests of what only the Linux layer provides.
#pragma once
#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>

// wine's ntdll names its own version; Windows' does not.
inline bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
constexpr bool kOnWindows = true;
#define SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "Windows: " << reason
#else
inline bool UnderWine() { return false; }
constexpr bool kOnWindows = false;
#define SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

#define SKIP_UNDER_WINE(reason) \
    if (UnderWine()) GTEST_SKIP() << "wine: " << reason

// The departures that several tests meet.
namespace wine {
constexpr const char* kCloseHeldBehindData =
    "an orderly close is held back until the data is read; Windows may record it with data unread, which the "
    "close timer is built for";
constexpr const char* kNoRecordAtReselection = "a new selection does not record again what already holds";
constexpr const char* kRecordsLater =
    "arrivals are recorded by the server later: a wait right after a send may find a later handle first";
constexpr const char* kResetClosesWithZero = "a reset connection's FD_CLOSE carries error 0, not WSAECONNRESET";
}  // namespace wine

// The cases of a table that the platform under test skips: the test checks
// the others, then Report() ends it skipped with every case's reason.
class SkippedCases {
public:
    // True, and the reason kept, when the case is skipped.
    bool Skip(bool skipped, const std::string& what, const char* reason) {
        if (skipped) m_Reasons += what + ": " + reason + "; ";
        return skipped;
    }
    void Report() const {
        if (!m_Reasons.empty()) GTEST_SKIP() << m_Reasons;
    }

private:
    std::string m_Reasons;
};
