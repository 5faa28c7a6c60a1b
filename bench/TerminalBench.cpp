// The TCP terminal moving 1 GB through loopback in each direction, side by
// side with socat doing the same transfer in the same run: an input file to
// a sink that discards, and a source to the output file. Each round runs both
// tools, one after the other; the counters give each tool's best throughput
// and their ratio (terminal / socat). The clock runs from the first byte to
// the last (sink: the last byte read; output file: the file complete), so
// process start-up is left out. Run it inside a network namespace of its own:
//   scripts/netns-run.sh build/bench/TerminalBench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kTotal = std::int64_t(1) << 30;
const std::string kInput = "/dev/shm/zunnet-bench-in";
const std::string kOutput = "/dev/shm/zunnet-bench-out";

std::string ZunnetPath() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? std::size_t(n) : 0);
    path.resize(path.rfind('/'));  // build/bench
    path.resize(path.rfind('/'));  // build
    return path + "/zunnet";
}

// Starts a program with standard input and output on /dev/null.
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Reap(pid_t pid) {
    if (pid > 0) waitpid(pid, nullptr, 0);
}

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

double FileToSink(bool socat) {
    Listener listener;
    const std::string server = "127.0.0.1:" + listener.Port();
    const pid_t tool = socat ? Spawn({"/usr/bin/socat", "-u", "OPEN:" + kInput, "TCP:" + server})
                             : Spawn({ZunnetPath(), server, kInput, "/dev/null"});
    const double seconds = Sink(listener);
    Reap(tool);
    return seconds;
}

double SourceToFile(bool socat) {
    unlink(kOutput.c_str());
    Listener listener;
    const std::string server = "127.0.0.1:" + listener.Port();
    const pid_t tool = socat ? Spawn({"/usr/bin/socat", "-u", "TCP:" + server, "OPEN:" + kOutput + ",creat,trunc"})
                             : Spawn({ZunnetPath(), server, "stdin", kOutput});
    Clock::time_point first;
    std::thread source(Source, std::cref(listener), std::ref(first));
    source.join();
    // The file is complete once its last byte is written.
    while (FileSize(kOutput) < kTotal) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double seconds = std::chrono::duration<double>(Clock::now() - first).count();
    Reap(tool);
    unlink(kOutput.c_str());
    return seconds;
}

// Runs both tools each round and reports their best throughputs.
void SideBySide(benchmark::State& state, double (*transfer)(bool)) {
    double best[2] = {1e9, 1e9};
    for (auto _ : state) {
        double round = 0;
        for (const bool socat : {false, true}) {
            const double seconds = transfer(socat);
            if (seconds <= 0) state.SkipWithError("transfer incomplete");
            best[socat] = std::min(best[socat], seconds);
            round += seconds;
        }
        state.SetIterationTime(round);
    }
    const double mb = double(kTotal) / (1 << 20);
    state.counters["zunnet_MBps"] = mb / best[0];
    state.counters["socat_MBps"] = mb / best[1];
    state.counters["ratio"] = best[1] / best[0];
}

void BM_InputFileToSink(benchmark::State& state) {
    MakeInput();
    SideBySide(state, FileToSink);
    unlink(kInput.c_str());
}

void BM_SourceToOutputFile(benchmark::State& state) { SideBySide(state, SourceToFile); }

BENCHMARK(BM_InputFileToSink)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceToOutputFile)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
