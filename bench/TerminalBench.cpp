// The TCP terminal moving 1 GB through loopback in each direction, side by
// side with socat doing the same transfer in the same run: an input file to
// a sink that discards, and a source to the output file, beside the minimal
// blocking copy loop too. Each round runs the three, one after the other;
// the counters give their median throughputs. The clock runs from the first byte to
// the last (sink: the last byte read; output file: the file complete), so
// process start-up is left out. Run it inside a network namespace of its own:
//   scripts/netns-run.sh build/bench/TerminalBench
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Baselines.h"
#include "BenchFigures.h"
#include "BenchPeers.h"

namespace {

using bench::Clock;

constexpr std::int64_t kTotal = std::int64_t(1) << 30;
const std::string kInput = "/dev/shm/zunnet-bench-in";
const std::string kOutput = "/dev/shm/zunnet-bench-out";

class Listener {
public:
    Listener() : m_Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_Fd, 1);
        socklen_t length = sizeof a;
        getsockname(m_Fd, reinterpret_cast<sockaddr*>(&a), &length);
        m_Port = ntohs(a.sin_port);
    }
    ~Listener() { close(m_Fd); }
    int Accept() const { return accept4(m_Fd, nullptr, nullptr, SOCK_CLOEXEC); }
    std::string Port() const { return std::to_string(m_Port); }

private:
    int m_Fd;
    std::uint16_t m_Port = 0;
};

// Accepts one connection and reads kTotal bytes; seconds from the first to the last.
double Sink(const Listener& listener) {
    const int fd = listener.Accept();
    std::vector<char> buffer(1 << 18);
    std::int64_t total = 0;
    Clock::time_point first;
    while (total < kTotal) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        if (total == 0) first = Clock::now();
        total += n;
    }
    const Clock::time_point last = Clock::now();
    close(fd);
    return total == kTotal ? std::chrono::duration<double>(last - first).count() : -1;
}

// Accepts one connection, sends kTotal bytes and closes; returns when the
// first byte went.
void Source(const Listener& listener, Clock::time_point& first) {
    const int fd = listener.Accept();
    const std::vector<char> buffer(1 << 20, 'z');
    first = Clock::now();
    for (std::int64_t sent = 0; sent < kTotal;) {
        const ssize_t n = send(fd, buffer.data(), std::size_t(std::min<std::int64_t>(kTotal - sent, buffer.size())),
                               MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
    }
    close(fd);
}

std::int64_t FileSize(const std::string& path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0 ? std::int64_t(s.st_size) : -1;
}

void MakeInput() {
    if (FileSize(kInput) == kTotal) return;
    FILE* file = std::fopen(kInput.c_str(), "wb");
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = char(i * 131 + 7);
    for (std::int64_t i = 0; i < kTotal / std::int64_t(block.size()); ++i) std::fwrite(block.data(), 1, block.size(), file);
    std::fclose(file);
}

// A blocking connection to the listener on loopback.
int Connect(const Listener& listener) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in to = bench::Address("127.0.0.1", std::stoi(listener.Port()));
    connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return fd;
}

// The terminal, socat or the minimal copy loop moving one transfer; the
// baseline is a forked process and ends with the returned object.
std::unique_ptr<bench::ChildProgram> StartParty(bench::Party party, const std::vector<std::string>& tool,
                                                const std::vector<std::string>& socat,
                                                const std::function<void()>& baseline) {
    if (party == bench::kBaseline) return std::make_unique<bench::ChildProgram>(baseline);
    const std::vector<std::string>& argv = party == bench::kTool ? tool : socat;
    return std::make_unique<bench::ChildProgram>([&] { bench::Exec(argv); });
}

double FileToSink(bench::Party party) {
    Listener listener;
    const std::string server = "127.0.0.1:" + listener.Port();
    const auto child = StartParty(party, {bench::ZunnetPath(), server, kInput, "/dev/null"},
                                  {"/usr/bin/socat", "-u", "OPEN:" + kInput, "TCP:" + server},
                                  [&] { bench::CopyLoop(open(kInput.c_str(), O_RDONLY), Connect(listener)); });
    return Sink(listener);
}

double SourceToFile(bench::Party party) {
    unlink(kOutput.c_str());
    Listener listener;
    const std::string server = "127.0.0.1:" + listener.Port();
    const auto child = StartParty(
        party, {bench::ZunnetPath(), server, "stdin", kOutput},
        {"/usr/bin/socat", "-u", "TCP:" + server, "OPEN:" + kOutput + ",creat,trunc"},
        [&] { bench::CopyLoop(Connect(listener), open(kOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)); });
    Clock::time_point first;
    std::thread source(Source, std::cref(listener), std::ref(first));
    source.join();
    // The file is complete once its last byte is written (at most 60 s).
    for (int i = 0; i < 300000 && FileSize(kOutput) < kTotal; ++i) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double seconds = FileSize(kOutput) == kTotal ? std::chrono::duration<double>(Clock::now() - first).count() : -1;
    unlink(kOutput.c_str());
    return seconds;
}

// Runs the three parties each round; MB per second.
void SideBySide(benchmark::State& state, const std::string& title, double (*transfer)(bench::Party)) {
    bench::Figures figures;
    for (auto _ : state) {
        double round = 0;
        for (const bench::Party party : {bench::kTool, bench::kPeer, bench::kBaseline}) {
            const double seconds = transfer(party);
            if (seconds <= 0) state.SkipWithError("transfer incomplete");
            figures.Add(title, party, double(kTotal) / (1 << 20) / seconds);
            round += seconds;
        }
        state.SetIterationTime(round);
    }
    figures.Report(state);
}

void BM_InputFileToSink(benchmark::State& state) {
    MakeInput();
    SideBySide(state, "1 terminal: 1 GB input file to a TCP sink (MB/s);>= 1.0 of peer", FileToSink);
    unlink(kInput.c_str());
}

void BM_SourceToOutputFile(benchmark::State& state) {
    SideBySide(state, "1 terminal: 1 GB from a TCP source to the output file (MB/s);>= 1.0 of peer", SourceToFile);
}

BENCHMARK(BM_InputFileToSink)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceToOutputFile)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
