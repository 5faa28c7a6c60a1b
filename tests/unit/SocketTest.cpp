// The socket object: construction, time stamps, and the errors a socket
// raises, which either carry it (it dies with the error) or only name it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "LoopSockets.h"
#include "errors/SocketErrors.h"

namespace {

using loop::Seen;

struct SocketObject : loop::LoopFixture {
    peers::WinsockSession session;
};

// A socket with a description and a count of RaiseFatal's hook.
class NamedSocket : public loop::TestSocket {
public:
    NamedSocket(CZunFdSockets* registry, Seen& seen, const char* name)
        : TestSocket(registry, seen, win::SOCK_DGRAM, win::IPPROTO_UDP), m_Name(name) {}
    // May return null, in which case the error text has no name in front.
    const char* GetName() override { return m_Name; }
    int OnRaiseError() override { return ++raiseHooks; }
    const char* m_Name;
    int raiseHooks = 0;
};

// The base constructor throws, so no object comes into being and no destructor runs. The registry
// must therefore be untouched by the time the error leaves the constructor.
TEST_F(SocketObject, UnsupportedFamilyThrowsSocketErrorAndRegistersNothing) {
    class OddFamily : public CZunSocket {
    public:
        explicit OddFamily(CZunFdSockets* r) : CZunSocket(r, 12345, win::SOCK_DGRAM, 0) {}
    };
    std::string text;
    try {
        OddFamily s(registry);
        ADD_FAILURE() << "a socket of family 12345 was created";
    } catch (XTOOSockErr& e) {
        text = e.GetText();
        EXPECT_EQ(e.GetErrorCode(), win::WSAEAFNOSUPPORT);
    }
    // rfind with position 0 can only match at the start, so this is a prefix test and the text may
    // go on after it.
    EXPECT_EQ(text.rfind("socket () WSAEAFNOSUPPORT", 0), 0u) << text;
    EXPECT_EQ(registry->GetSocketCount(), 0u);
}

struct StampCase {
    int k;
    bool stored;
};

class TimeStamps : public SocketObject, public ::testing::WithParamInterface<StampCase> {};

// Construction fills stamp 0 and leaves the others at -1. Stamping 0 again gives a time no earlier
// than the first, and an index out of range returns -1 and changes none of the stamps 1 to 10.
TEST_P(TimeStamps, OnlyIndexesZeroToTenAreStamped) {
    loop::UdpSocket s(registry, Track());
    const std::int64_t created = s.m_Times[0];
    ASSERT_GT(created, 0);
    const std::int64_t result = s.StampTime(GetParam().k);
    if (GetParam().stored) {
        EXPECT_GE(result, created);
        EXPECT_EQ(s.m_Times[GetParam().k], result);
    } else {
        EXPECT_EQ(result, -1);
    }
    // Starts at 1 because stamp 0 already holds the creation time.
    for (int i = 1; i <= 10; ++i) {
        if (!GetParam().stored || i != GetParam().k) {
            EXPECT_EQ(s.m_Times[i], -1) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Indexes, TimeStamps,
                         ::testing::Values(StampCase{0, true}, StampCase{3, true}, StampCase{10, true},
                                           StampCase{11, false}, StampCase{-1, false}));

TEST_F(SocketObject, StampsAreWallClockMicrosecondsSince1970) {
    loop::UdpSocket s(registry, Track());
    // Within a day of the construction time read from the system clock.
    EXPECT_LT(std::llabs(s.m_Times[0] - s.m_CreateTime), 86400LL * 1000000);
    EXPECT_GT(s.m_CreateTime, 1600000000LL * 1000000);  // after September 2020
}

struct RaiseCase {
    bool fatal;
    const char* name;
    const char* expectedStart;
};

class Raising : public SocketObject, public ::testing::WithParamInterface<RaiseCase> {};

// RaiseFatal's error owns the socket, while RaiseError's only takes its name. The test tells them
// apart by keeping a copy of the error beyond the handler and then dropping it.
TEST_P(Raising, ErrorTextNamesTheSocketAndOnlyFatalErrorsOwnIt) {
    Seen& seen = Track();
    auto* s = new NamedSocket(registry, seen, GetParam().name);
    s->AddSocket();
    XTOOSockErr kept;
    // Set right before the raise, because the error text is built from the last error and a call
    // in between could replace it.
    win::WSASetLastError(win::WSAECONNRESET);
    try {
        if (GetParam().fatal)
            s->RaiseFatal("what");
        else
            s->RaiseError("what");
    } catch (XTOOSockErr& e) {
        // The thrown object dies with the handler, so this copy is what holds a fatal error's
        // socket from here on. That is also why `s` can still be read below.
        kept = e;
    }
    const std::string text = kept.GetText();
    EXPECT_EQ(text.rfind(GetParam().expectedStart, 0), 0u) << text;
    EXPECT_NE(text.find("WSAECONNRESET"), std::string::npos) << text;
    EXPECT_EQ(s->raiseHooks, GetParam().fatal ? 1 : 0);
    // The copy keeps a carried socket alive; its end deletes it.
    EXPECT_FALSE(seen.deleted);
    // Overwriting the copy gives up the last hold on the socket. After a fatal error this deletes
    // it and the count drops to 0; otherwise it stays registered and the count is 1.
    kept = XTOOSockErr();
    EXPECT_EQ(seen.deleted, GetParam().fatal);
    EXPECT_EQ(registry->GetSocketCount(), GetParam().fatal ? 0u : 1u);
}

// A name is put in front with a colon, as in "Sock:what", whether or not the error is fatal.
INSTANTIATE_TEST_SUITE_P(Cases, Raising,
                         ::testing::Values(RaiseCase{true, nullptr, "what WSAECONNRESET"},
                                           RaiseCase{true, "Sock", "Sock:what WSAECONNRESET"},
                                           RaiseCase{false, nullptr, "what WSAECONNRESET"},
                                           RaiseCase{false, "Sock", "Sock:what WSAECONNRESET"}));

TEST_F(SocketObject, DeletedSocketLeavesItsRegistry) {
    Seen& seen = Track();
    auto* s = new loop::UdpSocket(registry, seen);
    ASSERT_TRUE(registry->IsRegistered(s));
    delete s;
    EXPECT_TRUE(seen.deleted);
    EXPECT_EQ(registry->GetSocketCount(), 0u);
}

}  // namespace
