// What the side-by-side benchmarks share: datagram sockets on the system's
// calls, the built program beside the benchmark, and child processes that
// end with their owner.
#pragma once
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline sockaddr_in Address(const char* ip, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

inline int BoundSocket(const char* ip, int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in a = Address(ip, port);
    bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    return fd;
}

// Joins `group` on the interface the system chooses.
inline void Join(int fd, const char* group) {
    ip_mreq m{};
    inet_pton(AF_INET, group, &m.imr_multiaddr);
    setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
}

inline int GroupListener(const char* group, int port) {
    const int fd = BoundSocket("0.0.0.0", port);
    Join(fd, group);
    return fd;
}

inline void SendTo(int fd, const sockaddr_in& to, const void* data, std::size_t length) {
    sendto(fd, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// Sends `count` datagrams at `rate` per second.
inline void SendPaced(int fd, const sockaddr_in& to, const void* data, std::size_t length, int count, int rate) {
    const auto start = Clock::now();
    for (int sent = 0; sent < count; ++sent) {
        std::this_thread::sleep_until(start + std::chrono::nanoseconds(std::int64_t(sent) * 1000000000 / rate));
        SendTo(fd, to, data, length);
    }
}

// Takes one datagram; false when none came within `timeout`.
inline bool AwaitDatagram(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, int(timeout.count())) != 1) return false;
    char buffer[2048];
    return recv(fd, buffer, sizeof buffer, 0) >= 0;
}

// The built program beside this benchmark: build/bench/X -> build/zunnet.
inline std::string ZunnetPath() {
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) < 0) return "zunnet";
    std::string path(self);
    path.resize(path.rfind('/'));
    return path.substr(0, path.rfind('/')) + "/zunnet";
}

// Runs a program with its arguments (argv[0] is the program).
inline void Exec(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
}

// Peak resident memory of a running process in kB (VmHWM of
// /proc/<pid>/status); 0 once it is gone.
inline long PeakRssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return std::stol(line.substr(6));
    return 0;
}

// CPU seconds a process's living threads have used so far: the first
// field of /proc/<pid>/task/<tid>/schedstat, in nanoseconds (utime and stime
// count in 10 ms ticks, too coarse for an idle process).
inline double CpuSeconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return 0;
    unsigned long long ns = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
        unsigned long long onCpu = 0;
        if (in >> onCpu) ns += onCpu;
    }
    closedir(dir);
    return double(ns) / 1e9;
}

// A process of its own running `body` with its standard input from
// /dev/null and its standard output in `outPath`; SIGTERM ends it when the
// object goes.
class ChildProgram {
public:
    explicit ChildProgram(const std::function<void()>& body, const std::string& outPath = "/dev/null") : m_Pid(fork()) {
        if (m_Pid != 0) return;
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        body();
        _exit(127);
    }
    ~ChildProgram() {
        if (m_Pid <= 0) return;
        kill(m_Pid, SIGTERM);
        Wait();
    }
    pid_t Pid() const { return m_Pid; }
    // Waits for the end of a process that ends by itself.
    void Wait() {
        waitpid(m_Pid, nullptr, 0);
        m_Pid = -1;
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

private:
    pid_t m_Pid;
};

}  // namespace bench
