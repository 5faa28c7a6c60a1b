// The UDP sender whose sends fail: the datagram waits for the next tick, even
// on a stack that records FD_WRITE again after a failed send (wine does; the
// test plays such a stack by signalling the socket's event on every pass).
#include <gtest/gtest.h>

#include "LoopSockets.h"
#include "tools/UdpSend.h"

namespace {

constexpr std::uint32_t kBroadcast = 0xFFFFFFFF;  // refused: the socket may not broadcast

struct UdpSender : loop::LoopFixture {
    loop::PublishedLibrary library;
};

TEST_F(UdpSender, FailedSendWaitsForTheNextTick) {
    auto* sender = new CMyUdpSend(registry, kBroadcast, 16456);
    sender->m_Limit = 1;  // one tick has let a datagram go
    sender->SetFdMode(CZunSocket::eWrite);
    for (int pass = 0; pass < 3; ++pass) {
        win::SetEvent(sender->m_hEvent);
        ASSERT_TRUE(Steps(1));
    }
    EXPECT_EQ(sender->m_Sent, 0);
    EXPECT_EQ(sender->GetFdMode() & CZunSocket::eWrite, 0);
    sender->OnTimer(1);  // the next tick tries again
    EXPECT_EQ(sender->m_Limit, 2);
    EXPECT_NE(sender->GetFdMode() & CZunSocket::eWrite, 0);
}

}  // namespace
