// The texts the error objects build from Winsock codes, errno and Win32 codes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "PlatformSkips.h"
#include "errors/SocketErrors.h"
#include "errors/SystemErrors.h"
#include "errors/WsaErrorNames.h"
#include "errors/WsaText.h"
#include "platform/Platform.h"

namespace {

constexpr const char* kSystemTexts = "the message texts are the system's own on Windows";

// Turns a null text into a visible word, so a row can tell it from "" and no std::string is built
// from a null pointer.
std::string Text(const XTOOError& e) {
    const char* text = e.GetText();
    return text ? text : "<null>";
}

// Checks each code by two routes: as the thread's current Winsock error and as an explicit
// argument. Both must give the same text.
TEST(WsaErrorText, CodesGiveNameSystemTextOrFallback) {
    struct Case {
        int code;
        std::string text;
        bool systemText = false;
    };
    const Case cases[] = {
        {10061, std::string("WSAECONNREFUSED - ") + std::strerror(ECONNREFUSED), true},
        {10048, std::string("WSAEADDRINUSE - ") + std::strerror(EADDRINUSE), true},
        {9999, "Connection is closed by remote host"},
        {0, ""},
        {11012, "WSA_QOS_BAD_STYLE"},  // named, but the system has no text for it
        {12345, "Winsock error 12345"},
        {-7, "Winsock error -7"},
    };
    SkippedCases skipped;
    for (const Case& c : cases) {
        // Only the rows whose text comes from the system are left out on Windows. The names, the
        // pseudo code and the numbered fallbacks are checked everywhere.
        if (skipped.Skip(c.systemText && kOnWindows, std::to_string(c.code), kSystemTexts)) continue;
        SCOPED_TRACE(c.code);
        win::WSASetLastError(c.code);
        EXPECT_EQ(Text(XTOOWsaErr()), c.text);
        // Without message and prefix the part before the Winsock text is still one blank, so code
        // 0 gives " " and not "".
        EXPECT_EQ(Text(XTOOSockErr(nullptr, nullptr, nullptr, c.code)), " " + c.text);
    }
    skipped.Report();
}

TEST(WsaErrorText, NameTableHoldsEveryCodeOnceAndEndsWithThePseudoCode) {
    int count = 0;
    std::set<int> codes;
    // The table ends at an entry with a null name. The bound of 1000 stops the walk should that
    // entry be missing.
    for (const WsaErrorName* e = WsaErrorNames; e->m_Name && count < 1000; ++e, ++count)
        EXPECT_TRUE(codes.insert(e->m_Code).second) << e->m_Name;
    EXPECT_EQ(count, 90);
    EXPECT_STREQ(WsaErrorNames[count - 1].m_Name, "__CONNECTION_IS_CLOSED__");
    EXPECT_EQ(WsaErrorNames[count - 1].m_Code, 9999);
    EXPECT_STREQ(FindWsaErrorName(10101), "WSAEDISCON");
    EXPECT_STREQ(FindWsaErrorName(11024), "WSA_QOS_EUNKOWNPSOBJ");
    // A code without an entry gives null, so a caller has to test the result before using it as
    // text.
    EXPECT_EQ(FindWsaErrorName(10000), nullptr);
}

// The colon comes with the prefix, even when there is no message, and the blank before the Winsock
// text is there in all four forms.
TEST(SockErr, PrefixPartForms) {
    struct Case {
        const char* msg;
        const char* prefix;
        const char* text;
    };
    const Case cases[] = {
        {"socket ()", "Terminal", "Terminal:socket () Connection is closed by remote host"},
        {"socket ()", nullptr, "socket () Connection is closed by remote host"},
        {nullptr, "Terminal", "Terminal: Connection is closed by remote host"},
        {nullptr, nullptr, " Connection is closed by remote host"},
    };
    for (const Case& c : cases) {
        XTOOSockErr e(c.msg, nullptr, c.prefix, 9999);
        EXPECT_EQ(Text(e), c.text);
        EXPECT_EQ(e.GetErrorCode(), 9999);
    }
}

TEST(SockErr, CodeMinusOneTakesTheThreadsCurrentWinsockError) {
    win::WSASetLastError(10054);
    XTOOSockErr e("recv()", nullptr, nullptr, -1);
    // The code is checked before the skip, so this half of the test runs on Windows too.
    EXPECT_EQ(e.GetErrorCode(), 10054);
    SKIP_ON_WINDOWS(kSystemTexts);
    EXPECT_EQ(Text(e), std::string("recv() WSAECONNRESET - ") + std::strerror(ECONNRESET));
}

// The part before the Winsock text, with its closing blank, takes at most 255 bytes. 200 + 1 + 53
// + 1 is just 255, so a 54th 'm' is dropped while the blank stays.
TEST(SockErr, LongPrefixAndMessageAreCutBelow256BytesOnACharacterBoundary) {
    struct Case {
        std::string prefix;
        std::string msg;
        std::string part;  // what must come before the Winsock text
    };
    std::string e2(200, 'p');
    // After "xy:" there is room for 251 more bytes before the blank. 83 characters take 249 of
    // them, and the 84th would need 252, so it goes as a whole.
    std::string snowmen;  // three bytes each: the cut must not split one
    for (int i = 0; i < 100; ++i) snowmen += "\xE2\x98\x83";
    const Case cases[] = {
        {e2, std::string(53, 'm'), e2 + ":" + std::string(53, 'm') + " "},           // 255 bytes: whole
        {e2, std::string(54, 'm'), e2 + ":" + std::string(53, 'm') + " "},           // one too many
        {std::string(600, 'p'), "msg", std::string(254, 'p') + " "},                  // the prefix alone overflows
        {"xy", snowmen, "xy:" + snowmen.substr(0, 249) + " "},                      // 3 + 83 whole characters
    };
    for (const Case& c : cases) {
        std::string text = Text(XTOOSockErr(c.msg.c_str(), nullptr, c.prefix.c_str(), 9999));
        EXPECT_EQ(text, c.part + "Connection is closed by remote host");
    }
}

TEST(SockDnsErr, TakesMessagePrefixAndCurrentCode) {
    win::WSASetLastError(11001);
    XTOOSockDnsErr e("gethostbyname(\"nowhere\")", "host");
    EXPECT_EQ(e.GetErrorCode(), 11001);
    std::string text = Text(e);
    // Only the start is compared, because the system's own text follows the name. The test
    // therefore needs no skip on Windows.
    EXPECT_EQ(text.rfind("host:gethostbyname(\"nowhere\") WSAHOST_NOT_FOUND", 0), 0u) << text;
}

TEST(ErrnoError, TextOfTheCurrentErrno) {
    struct Case {
        int err;
        std::string text;
    };
    const Case cases[] = {{0, ""}, {ENOENT, std::strerror(ENOENT)}, {EACCES, std::strerror(EACCES)}};
    for (const Case& c : cases) {
        // Set inside the loop, right before the error is built: the strerror calls that fill the
        // table are over by then and cannot change it.
        errno = c.err;
        EXPECT_EQ(Text(XTOOErrno()), c.text);
    }
}

// Code 0 leaves the error with a null text, whereas errno 0 gives an empty one. A code the system
// has no message for still shows its number.
TEST(LastError, TextOfTheCurrentWin32Code) {
    struct Case {
        win::DWORD code;
        std::string text;
        bool systemText = false;
    };
    const Case cases[] = {
        {0, "<null>"},
        {win::ERROR_FILE_NOT_FOUND, std::string("Error code=2 (") + std::strerror(ENOENT) + ")", true},
        {99999, "Error code=99999 (Unknown error)"},
        {0xFFFFFFFF, "Error code=-1 (Unknown error)"},  // printed as a signed number
    };
    SkippedCases skipped;
    for (const Case& c : cases) {
        if (skipped.Skip(c.systemText && kOnWindows, std::to_string(c.code), kSystemTexts)) continue;
        win::SetLastError(c.code);
        EXPECT_EQ(Text(XTOOLastError()), c.text);
    }
    skipped.Report();
}

TEST(WsaSubstitution, StandsInForTheCodeOnItsOwnThreadOnlyWhileItLives) {
    win::WSASetLastError(10061);
    XTOOWsaErr replacement;  // its text becomes that of 10061
    win::WSASetLastError(9999);
    // Holds the closed-connection text of 9999, which the substitution below gives out in place of
    // the text of 10048.
    XTOOWsaErr closed;
    std::string refused = Text(replacement);
    {
        CZunWsaMsgSubst substitution(10048, closed);
        EXPECT_EQ(Text(XTOOSockErr("bind()", nullptr, nullptr, 10048)), "bind() Connection is closed by remote host");
        EXPECT_EQ(Text(XTOOSockErr(nullptr, nullptr, nullptr, 10061)), " " + refused);  // another code
        std::string elsewhere;
        // The thread runs while the substitution lives, yet gets the ordinary text, because the
        // substitution holds for the thread that made it.
        std::thread other([&] { elsewhere = Text(XTOOSockErr(nullptr, nullptr, nullptr, 10048)); });
        other.join();
        // Position 1, since the blank of the empty message part stands at 0.
        EXPECT_EQ(elsewhere.find("WSAEADDRINUSE"), 1u) << elsewhere;
    }
    // The end of the block above has ended the substitution, so the code has its own name again.
    EXPECT_EQ(Text(XTOOSockErr(nullptr, nullptr, nullptr, 10048)).find("WSAEADDRINUSE"), 1u);
}

TEST(WsaSubstitution, ErrorWithoutRecordGivesEmptyText) {
    // The handle passed here has no record and is gone when this statement ends, while the
    // substitution lasts to the end of the test. The code's part is then empty, and the message
    // keeps its blank.
    CZunWsaMsgSubst substitution(10060, XTOOError());
    EXPECT_EQ(Text(XTOOSockErr("connect()", nullptr, nullptr, 10060)), "connect() ");
}

}  // namespace
