// What the side-by-side benchmarks share: datagram sockets on the system's
// calls, the built program beside the benchmark, and child processes that
// end with their owner.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// A process of its own running `body` with its standard output in
// `outPath`; SIGTERM ends it when the object goes.
class ChildProgram {
public:
    explicit ChildProgram(const std::function<void()>& body, const std::string& outPath = "/dev/null") : m_Pid(fork()) {
        if (m_Pid != 0) return;
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        body();
        _exit(127);
    }
    ~ChildProgram() {
        kill(m_Pid, SIGTERM);
        waitpid(m_Pid, nullptr, 0);
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

private:
    pid_t m_Pid;
};

}  // namespace bench
