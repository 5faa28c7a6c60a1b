#include <gtest/gtest.h>

#include <string>

#include "LoopSockets.h"
#include "PlatformSkips.h"
#include "ScratchFiles.h"
#include "tools/Vantrel.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using S = CZunSocket;

std::string ServerOf(const peers::Listener& listener) { return "127.0.0.1:" + std::to_string(listener.Port()); }

// The library and the files outlive the loop thread, whose end deletes the
// terminal.
struct BeforeTheLoop {
    loop::PublishedLibrary library;
    ScratchDir dir;
};

// The terminal on a loop whose passes the test runs; on Linux its keyboard
// is /dev/null, whose end stops keyboard input at once.
struct VantrelTest : BeforeTheLoop, loop::LoopFixture {
    VantrelTest() {
        registry->m_Timeout = {0, 2000};
#ifndef _WIN32
        const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(none, 0);
        close(none);
#endif
    }
};

// Bytes the peer has for it now, appended to `got`; never waits.
void TakeWaiting(win::SOCKET peer, std::string& got) {
    pollfd ready{peer, POLLIN, 0};
    if (poll(&ready, 1, 0) != 1) return;
    char piece[3000];
    const int n = win::recv(peer, piece, sizeof piece, 0);
    if (n > 0) got.append(piece, std::size_t(n));
}

TEST_F(VantrelTest, InputFileGoesInBufferSizedPiecesThenWritingStops) {
    const std::string data = Pattern(1 << 20, 4);
    const std::string in = dir.Write("in.bin", data);
    peers::Listener listener(4096);
    const std::string server = ServerOf(listener);
    auto* terminal = new CZunVantrel(registry, server.c_str(), in.c_str(), dir.Path("out.bin").c_str());
    EXPECT_EQ(std::string(terminal->GetName()), "Connection to " + server);
    // Small buffers on both ends: the connection holds little.
    const int small = 4096;
    ASSERT_EQ(setsockopt(terminal->m_Socket, posix::kSolSocket, SO_SNDBUF, &small, sizeof small), 0);
    peers::Socket peer(listener.Accept());
    ASSERT_NE(peer.s, win::INVALID_SOCKET);

    // The peer takes a little after each pass, so the terminal often finds
    // the connection full and must hold the rest.
    std::string got;
    int mostHeld = 0;
    for (int i = 0; i < 20000 && got.size() < data.size(); ++i) {
        ASSERT_TRUE(thread.Step());
        mostHeld = std::max(mostHeld, terminal->m_BufLen);
        TakeWaiting(peer, got);
    }
    EXPECT_TRUE(got == data) << got.size() << " of " << data.size() << " bytes";
    EXPECT_GT(mostHeld, 0);  // the connection could not take all at once
    EXPECT_LE(mostHeld, CZunVantrel::kBufferSize);
    // File sent and buffer empty: no more write notifications.
    EXPECT_TRUE(StepUntil([&] { return (terminal->GetFdMode() & S::eWrite) == 0; }));
    EXPECT_EQ(terminal->m_BufLen, 0);
    // The keyboard's end stops its polling.
    SKIP_ON_WINDOWS("the keyboard is the console's, which only Ctrl+F10 ends; the console keyboard tests type it");
    EXPECT_TRUE(StepUntil([&] { return !terminal->m_Timer.IsActive(); }, 1000));
}

// A directory is no file, to read or to write: the constructor fails as for
// a file that cannot be opened, before any connection is made.
TEST_F(VantrelTest, DirectoryGivenAsAFileFailsTheConstructor) {
    peers::Listener listener;
    const std::string server = ServerOf(listener);
    const std::string directory = dir.Path("");
    const struct {
        const char* in;
        const char* out;
        int thrown;
    } cases[] = {{directory.c_str(), "stdout", 1}, {"stdin", directory.c_str(), 2}};
    for (const auto& c : cases) {
        int thrown = 0;
        try {
            new CZunVantrel(registry, server.c_str(), c.in, c.out);
        } catch (int code) {
            thrown = code;
        }
        EXPECT_EQ(thrown, c.thrown) << c.in << " " << c.out;
    }
    peers::Socket none(listener.Accept(0));
    EXPECT_EQ(none.s, win::INVALID_SOCKET);
}

}  // namespace
