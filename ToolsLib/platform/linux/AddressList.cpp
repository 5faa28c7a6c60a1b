// SIO_ADDRESS_LIST_QUERY: the host's addresses of a socket's family. The list
// is read once and kept; a routing socket that hears every address change
// says when to read it again, so that a query costs no descriptor. Without
// that socket (no descriptor to be had) each query reads the list anew, and
// fails when it cannot.
#include "platform/linux/NativeNet.h"
#include "platform/Platform.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/linux/SocketAddress.h"
#include "platform/linux/SocketFail.h"

namespace win {
namespace {

class HostAddresses {
public:
    static HostAddresses& Instance() {
        static HostAddresses* addresses = new HostAddresses;  // used until the process ends
        return *addresses;
    }

    // The addresses of `family`; false when the list cannot be read.
    bool Of(int family, std::vector<::sockaddr_storage>& out) {
        std::lock_guard<std::mutex> guard(m_Lock);
        const bool changed = Changed();  // first: it opens the routing socket before the first read
        if (changed || !m_bKnown) m_bKnown = Read();
        if (!m_bKnown) return false;
        out.clear();
        for (const ::sockaddr_storage& address : m_Addresses)
            if (address.ss_family == family) out.push_back(address);
        return true;
    }

private:
    // True when an address may have changed since the list was read. The
    // routing socket is opened before the first read, so no change between
    // the two goes unheard.
    bool Changed() {
        if (m_Monitor < 0 && !OpenMonitor()) return true;
        bool changed = false;
        char message[8192];
        for (;;) {
            const ssize_t n = ::recv(m_Monitor, message, sizeof message, MSG_DONTWAIT);
            if (n > 0) {
                changed = true;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // ENOBUFS: changes were lost, so something changed.
                return changed || (n < 0 && errno != EAGAIN);
            }
        }
    }

    bool OpenMonitor() {
        m_Monitor = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (m_Monitor < 0) return false;
        ::sockaddr_nl groups{};
        groups.nl_family = AF_NETLINK;
        groups.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
        if (::bind(m_Monitor, reinterpret_cast<::sockaddr*>(&groups), sizeof groups) == 0) return true;
        ::close(m_Monitor);
        m_Monitor = -1;
        return false;
    }

    bool Read() {
        ::ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0) return false;
        m_Addresses.clear();
        for (const ::ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
            if (i->ifa_addr == nullptr) continue;
            const int family = i->ifa_addr->sa_family;
            if (family != posix::kAfInet && family != posix::kAfInet6) continue;
            ::sockaddr_storage address{};
            std::memcpy(&address, i->ifa_addr,
                        family == posix::kAfInet ? sizeof(::sockaddr_in) : sizeof(::sockaddr_in6));
            m_Addresses.push_back(address);
        }
        freeifaddrs(list);
        return true;
    }

    std::mutex m_Lock;
    std::vector<::sockaddr_storage> m_Addresses;  // under m_Lock
    bool m_bKnown = false;
    int m_Monitor = -1;
};

int SocketFamily(SOCKET s) {
    int family = 0;
    socklen_t length = sizeof family;
    return ::getsockopt(s, posix::kSolSocket, SO_DOMAIN, &family, &length) == 0 ? family : -1;
}

// Writes the list in the Windows layout: the count, the entries, then the
// address records they point at.
int WriteList(const std::vector<::sockaddr_storage>& addresses, int family, void* out, DWORD outSize, DWORD* done) {
    const int recordSize = family == posix::kAfInet ? int(sizeof(sockaddr_in)) : int(sizeof(sockaddr_in6));
    const std::size_t entries = offsetof(SOCKET_ADDRESS_LIST, Address) + addresses.size() * sizeof(SOCKET_ADDRESS);
    const std::size_t needed = entries + addresses.size() * std::size_t(recordSize);
    if (done) *done = DWORD(needed);
    if (out == nullptr || outSize < needed) return FailWith(WSAEFAULT);
    auto* list = static_cast<SOCKET_ADDRESS_LIST*>(out);
    list->iAddressCount = int(addresses.size());
    char* record = static_cast<char*>(out) + entries;
    for (std::size_t i = 0; i < addresses.size(); ++i, record += recordSize) {
        int length = recordSize;
        FromNative(addresses[i], reinterpret_cast<sockaddr*>(record), &length);
        list->Address[i].lpSockaddr = reinterpret_cast<sockaddr*>(record);
        list->Address[i].iSockaddrLength = length;
    }
    return 0;
}

}  // namespace

int WSAIoctl(SOCKET s, DWORD code, void*, DWORD, void* out, DWORD outSize, DWORD* done, void* overlapped,
             void* completion) {
    if (code != SIO_ADDRESS_LIST_QUERY || overlapped || completion) return FailWith(WSAEINVAL);
    const int family = SocketFamily(s);
    if (family < 0) return FailWith(errno == ENOTSOCK || errno == EBADF ? WSAENOTSOCK : WsaErrorFromErrno(errno));
    std::vector<::sockaddr_storage> addresses;
    if (!HostAddresses::Instance().Of(family, addresses)) return FailWithErrno(errno);
    return WriteList(addresses, family, out, outSize, done);
}

}  // namespace win
