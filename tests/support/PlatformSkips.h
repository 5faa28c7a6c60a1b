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
#define SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "Windows: " << reason
#else
inline bool UnderWine() { return false; }
#define SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

#define SKIP_UNDER_WINE(reason) \
    if (UnderWine()) GTEST_SKIP() << "wine: " << reason

#ifdef _WIN32
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

// The cases of a table that the platform under test skips: the test checks
// the others, then Report() ends it skipped with every case's reason.
class SkippedCases {
public:
    // True, and the reason kept, when the case is skipped.
    bool Skip(bool skipped, const std::string& what, const std::string& reason) {
        if (skipped) m_Reasons += what + ": " + reason + "; ";
        return skipped;
    }
    void Report() const {
        if (!m_Reasons.empty()) GTEST_SKIP() << m_Reasons;
    }

private:
    std::string m_Reasons;
};
