// A run blocked where its clean stop cannot reach it (a write to a pipe
// nobody reads, a FIFO nobody opens, writes or reads, a name server that never
// answers) still ends on Ctrl+C or SIGTERM within a few seconds, with the
// interrupt's exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "DatagramPeer.h"
#include "Process.h"
#include "TcpPeer.h"

namespace {

constexpr int kPort = 5311;

// A FIFO in a scratch directory; Hold() opens it for both ends without ever
// reading or writing, so that the tool's open does not wait for a peer.
class Fifo {
public:
    Fifo() { mkfifo(Path().c_str(), 0600); }
    ~Fifo() {
        if (m_Fd >= 0) close(m_Fd);
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;
    std::string Path() const { return m_Dir.Path("fifo"); }
    void Hold() { m_Fd = open(Path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); }
    // Bytes written to it and not read.
    int Held() const {
        int bytes = 0;
        return ioctl(m_Fd, FIONREAD, &bytes) == 0 ? bytes : -1;
    }

private:
    ScratchDir m_Dir;
    int m_Fd = -1;
};

// Polls `done` every 10 ms for at most 10 s.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(Millis(10));
    }
    return false;
}

// One blocked run: what it needs stays alive with it.
struct BlockedRun {
    Fifo fifo;
    TcpListener listener;
    std::unique_ptr<DatagramPeer> peer;
    ScratchDir dir;
    std::unique_ptr<ChildProcess> run;

    void Start(const std::vector<std::string>& argv) {
        run = std::make_unique<ChildProcess>(argv);
        ASSERT_TRUE(CatchesSignal(run->Pid(), SIGINT));
    }
};

// /udpr writing its lines into a pipe that nobody reads, under a flood.
void StdoutPipeNobodyReads(BlockedRun& b) {
    b.fifo.Hold();
    b.Start({"/bin/sh", "-c", "exec " + ZunnetPath() + " /udpr " + std::to_string(kPort) + " 127.0.0.1 > " +
                                  b.fifo.Path()});
    b.peer = std::make_unique<DatagramPeer>("127.0.0.1", 0);
    const std::string datagram(1000, 'x');
    int held = 0, still = 0;
    ASSERT_TRUE(WaitFor([&] {
        b.peer->SendTo("127.0.0.1", kPort, datagram);
        const int now = b.fifo.Held();
        still = now == held ? still + 1 : 0;
        held = now;
        return held > 32768 && still >= 20;  // the pipe is full: the loop waits in its write
    }));
}

// The terminal's input file: a FIFO that no writer opens.
void InputFifoNobodyOpens(BlockedRun& b) { b.Start({ZunnetPath(), b.listener.Server(), b.fifo.Path()}); }

// The terminal's input file: a FIFO open for writing, where nothing comes.
void InputFifoNobodyWrites(BlockedRun& b) {
    b.fifo.Hold();
    b.Start({ZunnetPath(), b.listener.Server(), b.fifo.Path()});
    ASSERT_TRUE(b.run->WaitForOutput("Notify_Connected", Millis(10000)));
}

// The terminal's output file: a FIFO that no reader opens.
void OutputFifoNobodyReads(BlockedRun& b) {
    b.Start({ZunnetPath(), b.listener.Server(), "stdin", b.fifo.Path()});
}

// A host lookup whose name server never answers: a socket of the test's own
// takes the queries, in a mount namespace where resolv.conf names it.
void HostLookupHangs(BlockedRun& b) {
    b.peer = std::make_unique<DatagramPeer>("127.0.0.1", 53);
    ASSERT_TRUE(b.peer->Ok());
    const std::string conf = b.dir.Write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n");
    b.Start({"/usr/bin/unshare", "--mount", "/bin/sh", "-c",
             "mount --bind " + conf + " /etc/resolv.conf && exec " + ZunnetPath() + " unanswered.test:80"});
    ASSERT_TRUE(b.peer->Receive(Millis(10000)).has_value());  // the lookup has begun
}

struct BlockCase {
    const char* name;
    void (*block)(BlockedRun&);
};

void PrintTo(const BlockCase& block, std::ostream* out) { *out << block.name; }

const BlockCase kBlocks[] = {
    {"StdoutPipeNobodyReads", StdoutPipeNobodyReads}, {"InputFifoNobodyOpens", InputFifoNobodyOpens},
    {"InputFifoNobodyWrites", InputFifoNobodyWrites}, {"OutputFifoNobodyReads", OutputFifoNobodyReads},
    {"HostLookupHangs", HostLookupHangs},
};

class BlockedRunInterrupt : public ::testing::TestWithParam<std::tuple<BlockCase, int>> {};

TEST_P(BlockedRunInterrupt, EndsSoonWithTheInterruptsExitCode) {
    const auto [block, signal] = GetParam();
    if (!SignalStopsToolCleanly(signal)) SKIP_FOR_WINDOWS_TOOL("wine ends the program at once on SIGTERM");
    if (std::string(block.name).find("Fifo") != std::string::npos)
        SKIP_FOR_WINDOWS_TOOL("Windows has no FIFOs in its file system");
    BlockedRun b;
    ASSERT_NO_FATAL_FAILURE(block.block(b));
    ASSERT_FALSE(b.run->Wait(Millis(200)));  // blocked, still running
    b.run->Signal(signal);
    ASSERT_TRUE(b.run->Wait(Millis(5000)));
    EXPECT_EQ(b.run->TermSignal(), 0);
    EXPECT_EQ(b.run->ExitCode(), 128 + signal);
    EXPECT_EQ(b.run->Err(), "");
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockedRunInterrupt,
                         ::testing::Combine(::testing::ValuesIn(kBlocks), ::testing::Values(SIGINT, SIGTERM)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param) == SIGINT ? "_Int" : "_Term");
                         });

}  // namespace
