/*
 * Wraps one UDP socket, IPv4 or IPv6 as the address text decides. ToAddress turns text and port
 * into a socket address for both the bind and each send, so host names are refused. The
 * constructor sets m_Fd only once the bind has worked; otherwise it stays -1 and the calls report
 * failure. Receive gives back the sender's address as text, which can go straight into a send as
 * its destination.
 */
#include "DatagramPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// Tries IPv4 first, then IPv6. The port keeps its low 16 bits, so 65536 becomes 0.
bool ToAddress(const std::string& text, int port, sockaddr_storage& out, socklen_t& length) {
    std::memset(&out, 0, sizeof out);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(port));
        length = sizeof *v4;
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        length = sizeof *v6;
        return true;
    }
    return false;
}

}  // namespace

DatagramPeer::DatagramPeer(const std::string& address, int port) {
    sockaddr_storage a;
    socklen_t length = 0;
    if (!ToAddress(address, port, a, length)) return;
    const int fd = socket(a.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const int one = 1;
    // Keeps an IPv6 socket off IPv4 traffic: bound to "::", it leaves the same port free for an
    // IPv4 socket.
    if (a.ss_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), length) != 0) {
        close(fd);
        return;
    }
    m_Fd = fd;
}

DatagramPeer::~DatagramPeer() {
    if (m_Fd >= 0) close(m_Fd);
}

// Asks the system, so a socket bound with port 0 gets its real port; -1 on failure.
int DatagramPeer::Port() const {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    if (getsockname(m_Fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return -1;
    return a.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port)
                                  : ntohs(reinterpret_cast<sockaddr_in6&>(a).sin6_port);
}

bool DatagramPeer::SendTo(const std::string& address, int port, const std::string& bytes) const {
    sockaddr_storage a;
    socklen_t length = 0;
    if (!ToAddress(address, port, a, length)) return false;
    return sendto(m_Fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), length) ==
           ssize_t(bytes.size());
}

std::optional<Datagram> DatagramPeer::Receive(std::chrono::milliseconds timeout) const {
    pollfd p{m_Fd, POLLIN, 0};
    // A timeout of 0 takes only what has already arrived.
    if (poll(&p, 1, int(timeout.count())) != 1) return std::nullopt;
    // Larger than any UDP payload (at most 65527 bytes without jumbograms), so nothing is cut off.
    std::vector<char> buffer(70000);
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(m_Fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) return std::nullopt;
    Datagram d;
    // Copied by length, which keeps zero bytes; an empty datagram gives empty bytes, not nullopt.
    d.bytes.assign(buffer.data(), size_t(n));
    char text[INET6_ADDRSTRLEN] = {};
    if (from.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<sockaddr_in&>(from);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        d.fromPort = ntohs(v4.sin_port);
    } else {
        const auto& v6 = reinterpret_cast<sockaddr_in6&>(from);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        d.fromPort = ntohs(v6.sin6_port);
    }
    d.fromAddress = text;
    return d;
}

// IPv4 only; `interface` is the numeric address of a local interface, not its name.
bool DatagramPeer::Join(const std::string& group, const std::string& interface) const {
    ip_mreq m{};
    return inet_pton(AF_INET, group.c_str(), &m.imr_multiaddr) == 1 &&
           inet_pton(AF_INET, interface.c_str(), &m.imr_interface) == 1 &&
           setsockopt(m_Fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
}
