// A stream through loopback under a limiter hung below a node of 100 kB/s:
// the stream moves about that rate, and the event loop sleeps between the
// shaper's cycles instead of spinning on a direction without quota.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "LoopSockets.h"
#include "base/Win32Lock.h"
#include "errors/SocketErrors.h"
#include "net/TcpSocket.h"

namespace {

constexpr int kSpeed = 102400;            // bytes per second
constexpr int kBudget = kSpeed / 5;       // bytes per cycle
constexpr int kCycles = 15;               // the length of the measured stretch
constexpr int kPassesPerCycle = 10;       // far above what a sleeping loop makes

// Sends as much as it may whenever the loop asks, or reads what arrives.
class Streamer : public CZunTcpSocket {
public:
    Streamer(CZunFdSockets* registry, bool sending) : CZunTcpSocket(registry), m_bSending(sending) {}
    int Notify_Connected(unsigned, unsigned short, const char*) override {
        connected = true;
        return m_bSending ? eWrite | eExcept | eDisableRead : eRead | eExcept | eDisableWrite;
    }
    int Notify_Write() override {
        ++passes;
        static const std::string chunk(1 << 16, 'z');
        for (int i = 0; i < 64 && Send(chunk.data(), int(chunk.size())) > 0; ++i) {
        }
        return 0;
    }
    int Notify_Read() override {
        ++passes;
        char buffer[1 << 16];
        if (Recv(buffer, sizeof buffer) < 0) RaiseFatal("Close");
        return 0;
    }
    std::int64_t Moved() const { return m_bSending ? m_BytesSent : m_BytesReceived; }

    const bool m_bSending;
    bool connected = false;
    int passes = 0;
};

struct LibraryFirst {
    loop::PublishedLibrary library;
};

struct ShapedTransfer : LibraryFirst, loop::LoopFixture, ::testing::WithParamInterface<bool> {
    int Cycles() {
        CZunLockGuard guard(GlobalSocketLock());
        const CZunShaperTree& tree = library->m_ShaperThread.GetTree();
        return tree.GetSecond() * CZunShaperTree::kCyclesPerSecond + tree.GetSubCycle();
    }
};

TEST_P(ShapedTransfer, MovesAboutTheNodesRateWhileTheLoopSleeps) {
    const bool sending = GetParam();
    peers::Listener listener;
    peers::Socket peer{win::INVALID_SOCKET};
    auto* s = new Streamer(registry, sending);
    s->AddSocket();
    ASSERT_EQ(s->Connect(peers::kLoopback, listener.Port()), 2);
    peer.s = listener.Accept();
    ASSERT_TRUE(StepUntil([&] { return s->connected; }));

    CZunShaperThread& shaper = library->m_ShaperThread;
    auto* node = new CZunTcpShaper("100k", 1.0, kSpeed);  // the tree deletes it at the end
    ASSERT_TRUE((sending ? shaper.GetSendRoot() : shaper.GetRecvRoot())->AddChild(node));
    (sending ? s->m_SendShaper : s->m_RecvShaper).Attach(node);
    registry->m_Timeout = {20, 0};  // only events end a wait

    // The peer reads everything, or keeps its send buffer full; the event
    // selection makes it non-blocking (with no event selected).
    peers::Event peerEvent;
    ASSERT_EQ(win::WSAEventSelect(peer, peerEvent, 0), 0);
    static char buffer[1 << 16];
    auto servePeer = [&] {
        for (int i = 0; i < 64; ++i) {
            const int n = sending ? win::recv(peer, buffer, sizeof buffer, 0) : win::send(peer, buffer, sizeof buffer, 0);
            if (n <= 0) break;
        }
    };
    servePeer();
    ASSERT_TRUE(Steps(2));
    const int firstCycle = Cycles();
    const std::int64_t firstBytes = s->Moved();
    const int firstPasses = s->passes;
    const auto start = std::chrono::steady_clock::now();
    int steps = 0;
    // Bounded in steps and, should the loop never sleep nor wake, in time.
    while (Cycles() - firstCycle < kCycles && steps < 100000 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        ASSERT_TRUE(thread.Step());
        ++steps;
        servePeer();
    }
    const int cycles = Cycles() - firstCycle;
    const std::int64_t moved = s->Moved() - firstBytes;
    const int passes = s->passes - firstPasses;

    ASSERT_GE(cycles, kCycles);
    EXPECT_LE(moved, std::int64_t(kBudget) * (cycles + 2));
    EXPECT_GE(moved, std::int64_t(kBudget) * cycles / 4);
    EXPECT_LE(steps, kPassesPerCycle * (cycles + 2));
    EXPECT_LE(passes, kPassesPerCycle * (cycles + 2));
}

INSTANTIATE_TEST_SUITE_P(Directions, ShapedTransfer, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Send" : "Recv"; });

}  // namespace
