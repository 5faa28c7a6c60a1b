// The baselines: minimal programs that do each tool's job with plain
// blocking calls, run as child processes (bench::ChildProgram) beside the
// tool. They never return.
#pragma once
#include <atomic>
#include <cstdio>
#include <cstring>

#include "BenchPeers.h"

namespace bench {

// Receives, prints one line to /dev/null and echoes the text with its zero byte (/udpr).
[[noreturn]] inline void EchoLoop(int port) {
    const int fd = BoundSocket("127.0.0.1", port);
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

// Receives on the group's port and counts into `count`, memory shared with the benchmark (/mrc).
[[noreturn]] inline void CountLoop(const char* group, int port, std::atomic<long>* count) {
    const int fd = GroupListener(group, port);
    char buffer[10240];
    for (;;)
        if (recv(fd, buffer, sizeof buffer, 0) >= 0) ++*count;
}

// Receives on the group's port and sends each datagram to Port + 1 and Port + 2 with TTL 0 (/mp).
[[noreturn]] inline void RelayLoop(const char* group, int port) {
    const int fd = GroupListener(group, port);
    const int ttl = 0;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    const sockaddr_in first = Address(group, port + 1), second = Address(group, port + 2);
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) continue;
        SendTo(fd, first, buffer, std::size_t(n));
        SendTo(fd, second, buffer, std::size_t(n));
    }
}

// Copies `from` to `to` through the terminal's 10240-byte buffer, then ends the process.
[[noreturn]] inline void CopyLoop(int from, int to) {
    char buffer[10240];
    for (;;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buffer + done, std::size_t(n - done));
            if (w <= 0) _exit(1);
            done += w;
        }
    }
    close(to);
    _exit(0);
}

}  // namespace bench
