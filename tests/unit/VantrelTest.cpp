#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "LoopSockets.h"
#include "TcpPeer.h"
#include "tools/Vantrel.h"

namespace {

using S = CZunSocket;

// The library and the files outlive the loop thread, whose end deletes the
// terminal.
struct BeforeTheLoop {
    loop::PublishedLibrary library;
    ScratchDir dir;
};

// The terminal on a loop whose passes the test runs; its keyboard is
// /dev/null, whose end stops keyboard input at once.
struct VantrelTest : BeforeTheLoop, loop::LoopFixture {
    VantrelTest() {
        registry->m_Timeout = {0, 2000};
        const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(none, 0);
        close(none);
    }
};

TEST_F(VantrelTest, InputFileGoesInBufferSizedPiecesThenWritingStops) {
    const std::string data = Pattern(1 << 20, 4);
    const std::string in = dir.Write("in.bin", data);
    TcpListener listener(4096);
    auto* terminal = new CZunVantrel(registry, listener.Server().c_str(), in.c_str(), dir.Path("out.bin").c_str());
    EXPECT_EQ(std::string(terminal->GetName()), "Connection to " + listener.Server());
    // Small buffers on both ends: the connection holds little.
    const int small = 4096;
    ASSERT_EQ(setsockopt(terminal->m_Socket, posix::kSolSocket, SO_SNDBUF, &small, sizeof small), 0);
    TcpConnection peer = listener.Accept();
    ASSERT_TRUE(peer.IsOpen());

    // The peer takes a little after each pass, so the terminal often finds
    // the connection full and must hold the rest.
    std::string got;
    int mostHeld = 0;
    for (int i = 0; i < 20000 && got.size() < data.size(); ++i) {
        ASSERT_TRUE(thread.Step());
        mostHeld = std::max(mostHeld, terminal->m_BufLen);
        char piece[3000];
        const ssize_t n = recv(peer.Fd(), piece, sizeof piece, MSG_DONTWAIT);
        if (n > 0) got.append(piece, std::size_t(n));
    }
    EXPECT_TRUE(got == data) << got.size() << " of " << data.size() << " bytes";
    EXPECT_GT(mostHeld, 0);  // the connection could not take all at once
    EXPECT_LE(mostHeld, CZunVantrel::kBufferSize);
    // File sent and buffer empty: no more write notifications.
    EXPECT_TRUE(StepUntil([&] { return (terminal->GetFdMode() & S::eWrite) == 0; }));
    EXPECT_EQ(terminal->m_BufLen, 0);
    // The keyboard's end stops its polling.
    EXPECT_TRUE(StepUntil([&] { return !terminal->m_Timer.IsActive(); }, 1000));
}

// A directory is no file, to read or to write: the constructor fails as for
// a file that cannot be opened, before any connection is made.
TEST_F(VantrelTest, DirectoryGivenAsAFileFailsTheConstructor) {
    TcpListener listener;
    const std::string directory = dir.Path("");
    const struct {
        const char* in;
        const char* out;
        int thrown;
    } cases[] = {{directory.c_str(), "stdout", 1}, {"stdin", directory.c_str(), 2}};
    for (const auto& c : cases) {
        int thrown = 0;
        try {
            new CZunVantrel(registry, listener.Server().c_str(), c.in, c.out);
        } catch (int code) {
            thrown = code;
        }
        EXPECT_EQ(thrown, c.thrown) << c.in << " " << c.out;
    }
    EXPECT_FALSE(listener.Accept(Millis(0)).IsOpen());
}

}  // namespace
