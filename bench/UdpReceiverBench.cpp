// The /udpr receiver (the built program, its output to /dev/null) flooded
// with datagrams, side by side with a minimal blocking loop written here
// (a process too) that receives, prints one line to /dev/null and echoes. Two floods:
// closed-loop with a window of datagrams in flight (echoes per second), and
// paced at fixed rates (echoes lost). Run it inside a network namespace:
//     scripts/netns-run.sh build/bench/UdpReceiverBench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDatagrams = 20000;
constexpr int kWindow = 32;
constexpr auto kSilence = std::chrono::milliseconds(500);

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int BoundSocket(int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in a = Loopback(port);
    bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    return fd;
}

bool AwaitEcho(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, int(timeout.count())) != 1) return false;
    char buffer[2048];
    return recv(fd, buffer, sizeof buffer, 0) >= 0;
}

// The built program beside this benchmark: build/bench/X -> build/zunnet.
std::string ZunnetPath() {
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) < 0) return "zunnet";
    std::string path(self);
    path.resize(path.rfind('/'));
    return path.substr(0, path.rfind('/')) + "/zunnet";
}

// A receiver in a process of its own, so that the tool and the minimal
// loop pay the same switches; it ends with its owner.
class ChildReceiver {
public:
    ChildReceiver(int port, void (*body)(int port)) : m_Pid(fork()) {
        if (m_Pid == 0) {
            body(port);
            _exit(127);
        }
    }
    ~ChildReceiver() {
        kill(m_Pid, SIGTERM);
        waitpid(m_Pid, nullptr, 0);
    }

private:
    pid_t m_Pid;
};

void RunTool(int port) {
    const std::string program = ZunnetPath();
    const std::string portText = std::to_string(port);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(program.c_str(), program.c_str(), "/udpr", portText.c_str(), "127.0.0.1", nullptr);
}

void RunMinimal(int port) {
    const int fd = BoundSocket(port);
    FILE* out = std::fopen("/dev/null", "w");
    std::setvbuf(out, nullptr, _IONBF, 0);
    char buffer[10240];
    for (int count = 1;; ++count) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(fd, buffer, sizeof buffer - 1, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) continue;
        buffer[n] = 0;
        std::fprintf(out, "Recv#%d: %s\n", count, buffer);
        sendto(fd, buffer, std::strlen(buffer) + 1, 0, reinterpret_cast<sockaddr*>(&from), length);
    }
}

// Waits until the receiver echoes (at most 10 s), then until the echoes of
// the probes stop.
bool Ready(int client, int port) {
    const sockaddr_in to = Loopback(port);
    for (int i = 0; i < 100; ++i) {
        sendto(client, "probe", 6, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (AwaitEcho(client, std::chrono::milliseconds(100))) {
            while (AwaitEcho(client, std::chrono::milliseconds(200))) {
            }
            return true;
        }
    }
    return false;
}

struct Outcome {
    double seconds = 0;
    int echoes = 0;
};

// Keeps kWindow datagrams in flight; a window that stays silent for
// kSilence counts its datagrams as lost and the flood ends.
Outcome ClosedLoop(int client, int port) {
    const sockaddr_in to = Loopback(port);
    const char payload[] = "Data #12345";
    Outcome o;
    int sent = 0;
    const auto start = Clock::now();
    while (o.echoes < kDatagrams) {
        while (sent < kDatagrams && sent - o.echoes < kWindow) {
            sendto(client, payload, sizeof payload, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            ++sent;
        }
        if (!AwaitEcho(client, std::chrono::duration_cast<std::chrono::milliseconds>(kSilence))) break;
        ++o.echoes;
    }
    o.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return o;
}

// Sends at `rate` datagrams per second while a thread counts the echoes
// until kSilence passes without one.
Outcome Paced(int client, int port, int rate) {
    const sockaddr_in to = Loopback(port);
    const char payload[] = "Data #12345";
    std::atomic<int> echoes{0};
    std::thread counter([&] {
        while (AwaitEcho(client, std::chrono::duration_cast<std::chrono::milliseconds>(kSilence))) ++echoes;
    });
    const auto start = Clock::now();
    for (int sent = 0; sent < kDatagrams;) {
        const auto due = start + std::chrono::nanoseconds(std::int64_t(sent) * 1000000000 / rate);
        std::this_thread::sleep_until(due);
        sendto(client, payload, sizeof payload, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        ++sent;
    }
    counter.join();
    Outcome o;
    o.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    o.echoes = echoes;
    return o;
}

void Run(benchmark::State& state, void (*body)(int port), int port, bool paced) {
    ChildReceiver receiver(port, body);
    const int client = BoundSocket(0);
    if (!Ready(client, port)) {
        state.SkipWithError("the receiver does not answer");
        close(client);
        return;
    }
    for (auto _ : state) {
        const Outcome o = paced ? Paced(client, port, int(state.range(0))) : ClosedLoop(client, port);
        state.SetIterationTime(o.seconds);
        state.counters["echoes_per_s"] = o.echoes / o.seconds;
        state.counters["lost"] = kDatagrams - o.echoes;
    }
    close(client);
}

void BM_ClosedLoopTool(benchmark::State& state) { Run(state, RunTool, 15901, false); }
void BM_ClosedLoopMinimal(benchmark::State& state) { Run(state, RunMinimal, 15902, false); }
void BM_PacedTool(benchmark::State& state) { Run(state, RunTool, 15903, true); }
void BM_PacedMinimal(benchmark::State& state) { Run(state, RunMinimal, 15904, true); }

BENCHMARK(BM_ClosedLoopMinimal)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosedLoopTool)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacedMinimal)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacedTool)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
