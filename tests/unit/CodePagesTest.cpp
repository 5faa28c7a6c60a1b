/*
 * Checks the text conversions on Linux, where the ANSI, OEM and UTF-8 code pages all produce
 * UTF-8; both tests are skipped on Windows. The first calls the conversion function directly, with
 * its length and error rules, and the second sends an error text through the string class and on
 * to the OEM conversion.
 */
#include <gtest/gtest.h>

#include <string>

#include "PlatformSkips.h"
#include "platform/Platform.h"
#include "text/ZunString.h"

namespace {

constexpr const char* kSystemCodePages = "the ANSI and OEM code pages are the system's own there (UTF-8 on Linux)";

TEST(CodePages, WideCharToMultiByteWritesUtf8AndReportsShortBuffers) {
    SKIP_ON_WINDOWS(kSystemCodePages);
    // 0xD83D, 0xDE00 is a surrogate pair and becomes one four-byte sequence. The 0xDC00 after it
    // has no partner and becomes U+FFFD, so the output is 1 + 2 + 4 + 3 = 10 bytes.
    const win::WCHAR text[] = {u'A', u'\u00e9', 0xD83D, 0xDE00, 0xDC00, 0};
    const std::string utf8 = "A\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD";
    char out[32] = {};
    for (win::UINT codePage : {win::CP_ACP, win::CP_OEMCP, win::CP_UTF8}) {
        EXPECT_EQ(win::WideCharToMultiByte(codePage, 0, text, 5, out, sizeof out, nullptr, nullptr), int(utf8.size()));
        EXPECT_EQ(std::string(out, utf8.size()), utf8);
    }
    // -1 converts the terminator too; size 0 asks for the length.
    EXPECT_EQ(win::WideCharToMultiByte(win::CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr), int(utf8.size()) + 1);
    win::SetLastError(0);
    // Ten bytes do not fit in three: the call returns 0 and sets the error, not a partial count.
    EXPECT_EQ(win::WideCharToMultiByte(win::CP_ACP, 0, text, 5, out, 3, nullptr, nullptr), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(win::WideCharToMultiByte(1252, 0, text, 5, out, sizeof out, nullptr, nullptr), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

TEST(CodePages, ErrorTextsReachTheOemCodePageUnchanged) {
    SKIP_ON_WINDOWS(kSystemCodePages);
    // The proxy's error line: UTF-8 to UTF-16, to the ANSI code page, then OEM.
    CZunString ansi = CZunString("Fehler: \xC3\xBC\xE2\x82\xAC").Utf8ToUtf16().Utf16ToAnsi();
    // One more than the text for the terminator; the 'x' filling shows whether it is written.
    std::string oem(std::size_t(ansi.GetLength()) + 1, 'x');
    EXPECT_TRUE(win::CharToOemA(ansi.GetBuffer(), &oem[0]));
    EXPECT_STREQ(oem.c_str(), "Fehler: \xC3\xBC\xE2\x82\xAC");
    char inPlace[] = "abc";
    // Source and destination may be the same buffer.
    EXPECT_TRUE(win::CharToOemA(inPlace, inPlace));
    EXPECT_STREQ(inPlace, "abc");
    EXPECT_FALSE(win::CharToOemA(nullptr, inPlace));
}

}  // namespace
