/*
 * Gives tests plain TCP sockets on loopback. A listener binds to a port the system picks and hands
 * out connections that own their descriptor; reads and accepts are bounded by poll. The functions
 * at the end look up a port's row in /proc/net/tcp, which shows its state without touching the
 * connection.
 */
#include "TcpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

constexpr std::uint32_t kLoopback = 0x7f000001;

sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(kLoopback);
    return a;
}

// Gives 0 when the socket has no such address, for instance when it is not connected.
std::uint16_t PortOf(int fd, bool remote) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    const int rc = remote ? getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length)
                          : getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return rc == 0 ? ntohs(a.sin_port) : 0;
}

// Milliseconds left until `end`, at least 0.
int Left(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<Millis>(end - std::chrono::steady_clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// The rows of /proc/net/tcp for local address 127.0.0.1:port: state and receive queue.
bool FindRow(std::uint16_t port, int state, long* receiveQueue) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // header
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    while (std::getline(table, line)) {
        std::istringstream row(line);
        std::string slot, local, remote, stateText, queues;
        row >> slot >> local >> remote >> stateText >> queues;
        if (local != wanted || std::stoi(stateText, nullptr, 16) != state) continue;
        // The field is send queue, colon, receive queue, both hexadecimal: 00000000:00000400 gives
        // 1024.
        if (receiveQueue) *receiveQueue = std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
        return true;
    }
    return false;
}

constexpr int kEstablished = 0x01;
constexpr int kListen = 0x0A;

}  // namespace

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
    if (this != &other) {
        Close();
        m_Fd = other.m_Fd;
        other.m_Fd = -1;
    }
    return *this;
}

std::uint16_t TcpConnection::RemotePort() const { return PortOf(m_Fd, true); }

bool TcpConnection::SendAll(const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error instead of a SIGPIPE that would end the test.
        const ssize_t n = send(m_Fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

std::string TcpConnection::Read(std::size_t count, Millis timeout) {
    std::string data;
    const auto end = std::chrono::steady_clock::now() + timeout;
    char buffer[65536];
    while (data.size() < count) {
        pollfd p{m_Fd, POLLIN, 0};
        // One deadline covers the whole read: each poll gets only the time left. On timeout,
        // stream end or error the bytes read so far are returned.
        if (poll(&p, 1, Left(end)) != 1) break;
        const ssize_t n = recv(m_Fd, buffer, std::min(sizeof buffer, count - data.size()), 0);
        if (n <= 0) break;
        data.append(buffer, std::size_t(n));
    }
    return data;
}

// npos is the largest size, so the count is never reached.
std::string TcpConnection::ReadToEnd(Millis timeout) { return Read(std::string::npos, timeout); }

void TcpConnection::ShutdownWrite() { shutdown(m_Fd, SHUT_WR); }

void TcpConnection::Close() {
    if (m_Fd >= 0) close(m_Fd);
    m_Fd = -1;
}

TcpListener::TcpListener(int receiveBuffer) : m_Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Set before listen, because accepted connections inherit the size and the window scale is
    // settled in the handshake.
    if (receiveBuffer > 0) setsockopt(m_Fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const sockaddr_in a = LoopbackAddress(0);
    if (bind(m_Fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(m_Fd, 8) != 0)
        throw std::runtime_error("listener");
    m_Port = PortOf(m_Fd, false);
}

TcpListener::~TcpListener() { close(m_Fd); }

std::string TcpListener::Server() const { return "127.0.0.1:" + std::to_string(m_Port); }

TcpConnection TcpListener::Accept(Millis timeout) {
    pollfd p{m_Fd, POLLIN, 0};
    // Without a connection in time the result holds -1, which IsOpen reports as closed.
    if (poll(&p, 1, int(timeout.count())) != 1) return TcpConnection();
    return TcpConnection(accept4(m_Fd, nullptr, nullptr, SOCK_CLOEXEC));
}

std::uint16_t UnusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = LoopbackAddress(0);
    bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    const std::uint16_t port = PortOf(fd, false);
    close(fd);
    return port;
}

bool WaitListening(std::uint16_t port, Millis timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!FindRow(port, kListen, nullptr)) {
        // Checked after the lookup, so a zero timeout still looks once.
        if (Left(end) == 0) return false;
        std::this_thread::sleep_for(Millis(5));
    }
    return true;
}

long ReceiveQueue(std::uint16_t port) {
    long queue = -1;
    // The state matters: a listener and its accepted connections share the local port.
    return FindRow(port, kEstablished, &queue) ? queue : -1;
}

