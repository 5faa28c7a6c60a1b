// The loop pass over sockets that are no streams: delivery, deletion during
// a pass, errors that carry their socket, writes on every pass, many sockets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoopSockets.h"
#include "PlatformSkips.h"
#include "errors/SocketErrors.h"

namespace {

using loop::LoopFixture;
using loop::Seen;
using loop::UdpSocket;

// The session is declared before the sender because members are built in that order: Winsock has
// to be started before a socket can be bound, and ended after it is closed.
struct EventLoop : LoopFixture {
    peers::WinsockSession session;
    peers::Socket sender{peers::BoundUdp()};

    // Returns void because the ASSERT macros need it. A failure ends this helper only, and the
    // calling test goes on.
    void SendTo(const UdpSocket& to, const std::string& data) {
        const win::sockaddr_in a = peers::Ipv4(peers::kLoopback, to.Port());
        ASSERT_EQ(win::sendto(sender, data.data(), int(data.size()), 0, peers::AsAddress(a), sizeof a),
                  int(data.size()));
    }
    // Reads each datagram into `got` and goes on reading.
    static void ReadInto(UdpSocket* s, std::string& got) {
        // The callback keeps a reference to the caller's string, which must therefore live as long
        // as the loop may still call the socket.
        s->onRead = [s, &got] {
            got = s->Take();
            return CZunSocket::eRead;
        };
    }
};

TEST_F(EventLoop, DatagramReachesNotifyReadWithItsBytes) {
    Seen& seen = Track();
    auto* s = new UdpSocket(registry, seen);
    std::string got;
    ReadInto(s, got);
    SendTo(*s, "hello");
    // Steps until the read is seen rather than once, as the datagram may not have arrived by the
    // next pass.
    ASSERT_TRUE(StepUntil([&] { return seen.reads > 0; }));
    EXPECT_EQ(got, "hello");
    EXPECT_EQ(seen.reads, 1);
}

TEST_F(EventLoop, SocketDeletedByAnotherSocketsNotificationIsSkippedForTheRestOfThePass) {
    // Whichever of the two comes first in the pass deletes the other.
    Seen* seen[2] = {&Track(), &Track()};
    UdpSocket* sockets[2] = {new UdpSocket(registry, *seen[0]), new UdpSocket(registry, *seen[1])};
    for (int i = 0; i < 2; ++i) {
        sockets[i]->onRead = [&, i] {
            // The Seen record outlives its socket, so the flag can still be asked after the
            // deletion. Without this test the survivor would delete the other socket a second time
            // if it were called again.
            if (!seen[1 - i]->deleted) delete sockets[1 - i];
            return CZunSocket::eRead;
        };
    }
    ASSERT_TRUE(Steps(1));  // the first pass after registration: writes switched off
    SendTo(*sockets[0], "a");
    SendTo(*sockets[1], "b");
    ASSERT_TRUE(StepUntil([&] { return seen[0]->reads + seen[1]->reads > 0; }));
    // The order within a pass is not fixed, so the test finds out which socket went and checks
    // both roles: no read for the deleted one, one for the survivor.
    const int victim = seen[0]->deleted ? 0 : 1;
    EXPECT_TRUE(seen[victim]->deleted);
    EXPECT_FALSE(seen[1 - victim]->deleted);
    EXPECT_EQ(seen[victim]->reads, 0);
    EXPECT_EQ(seen[1 - victim]->reads, 1);
    EXPECT_EQ(registry->GetSocketCount(), 1u);
}

TEST_F(EventLoop, RaiseFatalInNotifyReadDeletesTheSocketWhichIsNotCalledAgain) {
    Seen& seen = Track();
    auto* s = new UdpSocket(registry, seen);
    // The body has no return statement, so the return type would be deduced as void. It is spelled
    // out to fit a callback that answers with a mode.
    s->onRead = [&]() -> int { s->RaiseFatal("done"); };
    SendTo(*s, "left unread");
    ASSERT_TRUE(StepUntil([&] { return seen.deleted; }));
    EXPECT_EQ(seen.reads, 1);
    EXPECT_EQ(registry->GetSocketCount(), 0u);
    EXPECT_FALSE(thread.Step());  // nothing left: the thread would end
    EXPECT_EQ(seen.reads, 1);
}

TEST_F(EventLoop, RaiseErrorInNotifyReadLeavesTheSocketServed) {
    Seen& seen = Track();
    auto* s = new UdpSocket(registry, seen);
    // The datagram is taken before the error is raised, so each one sent accounts for one read:
    // the count goes to 1, then to 2.
    s->onRead = [&]() -> int {
        s->Take();
        s->RaiseError("named, not ended");
    };
    SendTo(*s, "one");
    ASSERT_TRUE(StepUntil([&] { return seen.reads == 1; }));
    SendTo(*s, "two");
    ASSERT_TRUE(StepUntil([&] { return seen.reads == 2; }));
    EXPECT_FALSE(seen.deleted);
    EXPECT_TRUE(registry->IsRegistered(s));
}

TEST_F(EventLoop, FailedWaitEndsTheStepWithSelectError) {
    SKIP_ON_WINDOWS("INVALID_HANDLE_VALUE is the process's own handle there, which a wait accepts");
    auto* s = new UdpSocket(registry, Track());
    // The real handle is kept and put back after the step, so that the socket has its own event
    // again when it is torn down.
    const win::HANDLE event = s->m_hEvent;
    s->m_hEvent = win::INVALID_HANDLE_VALUE;  // a handle no wait accepts
    std::string text;
    try {
        thread.Step();
    } catch (XTOOSockErr& e) {
        text = e.GetText();
    }
    s->m_hEvent = event;
    EXPECT_EQ(text.rfind("Select() ", 0), 0u) << text;
}

struct WriteCase {
    bool answersZero;
    int expectedWrites;
};

// An answer of 0 leaves the write bit on, and five passes give five calls. The socket's default
// answer switches writing off after the first call, so the count stays at 1.
class WritePasses : public EventLoop, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WritePasses, NotifyWriteRunsOnEveryPassWhileWriteStaysOn) {
    Seen& seen = Track();
    auto* s = new UdpSocket(registry, seen);
    if (GetParam().answersZero) s->onWrite = [] { return 0; };
    ASSERT_TRUE(Steps(5));
    EXPECT_EQ(seen.writes, GetParam().expectedWrites);
    EXPECT_EQ(s->GetFdMode() & CZunSocket::eWrite, GetParam().answersZero ? CZunSocket::eWrite : 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, WritePasses, ::testing::Values(WriteCase{true, 5}, WriteCase{false, 1}));

// A datagram that came while reading was off is read once reading is back.
TEST_F(EventLoop, DatagramThatCameWhileReadingWasOffIsReadWhenItIsBack) {
    // The test depends on a new event selection recording a datagram that is already waiting.
    SKIP_UNDER_WINE(wine::kNoRecordAtReselection);
    Seen& seen = Track();
    auto* s = new UdpSocket(registry, seen);
    std::string got;
    ReadInto(s, got);
    s->SetFdMode(CZunSocket::eDisableRead);
    ASSERT_TRUE(Steps(2));
    SendTo(*s, "waiting");
    ASSERT_TRUE(Steps(3));  // its FD_READ comes and goes unused
    EXPECT_EQ(seen.reads, 0);
    // No second datagram is sent. Switching reading back on selects FD_READ anew, and that
    // selection reports the data still in the socket.
    s->SetFdMode(CZunSocket::eRead);
    ASSERT_TRUE(StepUntil([&] { return seen.reads > 0; }, 10));
    EXPECT_EQ(got, "waiting");
}

TEST_F(EventLoop, MoreThanTwentySocketsAreAllServed) {
    constexpr int kSockets = 45;
    if (CZunFdSockets::kMaxSockets < kSockets) GTEST_SKIP() << "one wait takes 64 handles here: 20 sockets at most";
    std::vector<UdpSocket*> sockets;
    for (int i = 0; i < kSockets; ++i) {
        sockets.push_back(new UdpSocket(registry, Track()));
        UdpSocket* s = sockets.back();
        // The pointer is captured by value, since the local variable ends with each turn of the
        // loop.
        s->onRead = [s] {
            s->Take();
            return CZunSocket::eRead;
        };
    }
    ASSERT_TRUE(Steps(1));
    for (UdpSocket* s : sockets) SendTo(*s, "x");
    auto allRead = [&] {
        // Asks for exactly one read on every record, so a socket called twice fails the test just
        // as one left out does.
        for (const Seen& one : records)
            if (one.reads != 1) return false;
        return true;
    };
    EXPECT_TRUE(StepUntil(allRead));
    EXPECT_EQ(registry->GetSocketCount(), std::uint64_t(kSockets));
}

TEST_F(EventLoop, DatagramsSentDuringAPassReachEverySocketWhereverItStands) {
    // The sockets before and after the reader in the pass's order each get a
    // datagram once the pass's wait is over.
    constexpr int kSockets = 12;
    std::vector<UdpSocket*> sockets;
    for (int i = 0; i < kSockets; ++i) {
        sockets.push_back(new UdpSocket(registry, Track()));
        UdpSocket* s = sockets.back();
        // Only the reader of "first" sends, and the receivers of "later" stay quiet, so the
        // exchange ends by itself after one read per socket: 1 + 11.
        s->onRead = [this, s, &sockets] {
            if (s->Take() == "first")
                for (UdpSocket* other : sockets)
                    if (other != s) SendTo(*other, "later");
            return CZunSocket::eRead;
        };
    }
    ASSERT_TRUE(Steps(1));
    // Starts at index 6 of 12, which leaves six sockets registered before the reader and five
    // after it.
    SendTo(*sockets[kSockets / 2], "first");
    auto allRead = [&] {
        for (const Seen& one : records)
            if (one.reads != 1) return false;
        return true;
    };
    EXPECT_TRUE(StepUntil(allRead));
}

TEST_F(EventLoop, ASocketBeyondWhatOneWaitHoldsIsRefusedWithItsReason) {
    if (CZunFdSockets::kMaxSockets > 1000) GTEST_SKIP() << "one wait takes any number of handles here";
    for (std::uint64_t i = 0; i < CZunFdSockets::kMaxSockets; ++i) new UdpSocket(registry, Track());
    // An ASSERT, because the refusal below means something only if the registry is exactly full.
    ASSERT_EQ(registry->GetSocketCount(), std::uint64_t(20));
    std::string text;
    win::WSASetLastError(win::WSAEWOULDBLOCK);  // no part of the refusal
    try {
        // The constructor throws, so new frees the memory itself and there is no pointer left to
        // delete.
        new UdpSocket(registry, Track());
    } catch (XTOOSockErr& e) {
        text = e.GetText();
    }
    // The code's part, empty for code 0, follows the message after a space.
    EXPECT_EQ(text, "CZunFdSockets::AddSocket(): one registry holds at most 20 sockets ");
    EXPECT_EQ(registry->GetSocketCount(), std::uint64_t(20));
    // The last record belongs to the refused socket. It shows that the parts already built were
    // destroyed, and the count above that no entry stayed behind.
    EXPECT_TRUE(records.back().deleted);
}

}  // namespace
