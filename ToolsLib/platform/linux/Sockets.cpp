// Start-up, socket creation, addresses, options and closing.
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/linux/NativeNet.h"  // before the layer's names: it clears the system's away
#include "platform/linux/SocketAddress.h"
#include "platform/linux/SocketFail.h"
#include "platform/linux/SocketRecord.h"

namespace win {

using namespace linuxlayer;  // the layer's own names

namespace {

std::atomic<int> g_Startups{0};

int NativeFamily(int af) { return af == AF_INET ? posix::kAfInet : af == AF_INET6 ? posix::kAfInet6 : -1; }
int NativeType(int type) {
    return type == SOCK_STREAM ? posix::kSockStream : type == SOCK_DGRAM ? posix::kSockDgram : -1;
}

// Where Linux's defaults differ from Windows': IPv6 sockets take no IPv4
// traffic, so that an IPv4 and an IPv6 socket may share a port; an IPv4
// datagram socket receives only the groups it joined itself, on the
// interface it joined them, not every group some socket of the host joined.
bool SetWindowsDefaults(int fd, int family, int type) {
    const int one = 1;
    const int zero = 0;
    if (family == posix::kAfInet6)
        return ::setsockopt(fd, posix::kIpProtoIpv6, posix::kIpv6V6Only, &one, sizeof one) == 0;
    if (type == posix::kSockDgram)
        return ::setsockopt(fd, posix::kIpProtoIp, posix::kIpMulticastAll, &zero, sizeof zero) == 0;
    return true;
}

// The sends to groups depend on these options: the socket's record keeps them.
void MulticastOptionSet(SOCKET s, int name, const char* value) {
    int option;
    std::memcpy(&option, value, sizeof option);
    SocketTable& table = SocketTable::Instance();
    std::lock_guard<std::mutex> guard(table.Lock());
    SocketRecord* record = table.FindOrAdd(s);
    if (record == nullptr) return;
    if (name == IP_MULTICAST_TTL)
        record->multicast.TtlSet(option);
    else
        record->multicast.InterfaceSet(std::uint32_t(option));
}

}  // namespace

int WSAStartup(WORD version, WSADATA* data) {
    if (data == nullptr) return WSAEFAULT;
    // Versions 1.0 to 2.2 are served; a later one is answered with 2.2.
    const BYTE major = BYTE(version & 0xff), minor = BYTE(version >> 8);
    if (major < 1) return WSAVERNOTSUPPORTED;
    std::memset(data, 0, sizeof *data);
    data->wVersion = major > 2 || (major == 2 && minor >= 2) ? MAKEWORD(2, 2) : version;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "Windows Sockets on Linux");
    std::strcpy(data->szSystemStatus, "Running");
    ++g_Startups;
    return 0;
}

int WSACleanup() {
    int count = g_Startups.load();
    do {
        if (count == 0) return FailWith(WSANOTINITIALISED);
    } while (!g_Startups.compare_exchange_weak(count, count - 1));
    return 0;
}

SOCKET socket(int af, int type, int protocol) {
    const int family = NativeFamily(af);
    if (family < 0) return FailWith(WSAEAFNOSUPPORT);
    const int nativeType = NativeType(type);
    if (nativeType < 0) return FailWith(WSAESOCKTNOSUPPORT);
    // Protocol numbers (0, IPPROTO_TCP, IPPROTO_UDP) are the same on both.
    const int fd = ::socket(family, nativeType | SOCK_CLOEXEC, protocol);
    if (fd < 0) return FailWithErrno(errno);
    if (!SetWindowsDefaults(fd, family, nativeType)) {
        const int err = errno;
        close(fd);
        return FailWithErrno(err);
    }
    SocketTable& table = SocketTable::Instance();
    std::lock_guard<std::mutex> guard(table.Lock());
    table.Add(fd, nativeType == posix::kSockStream);
    return fd;
}

int bind(SOCKET s, const sockaddr* name, int nameLength) {
    NativeAddress address;
    if (const int code = ToNative(name, nameLength, address)) return FailWith(code);
    if (::bind(s, address.Get(), address.length) != 0) return FailWithErrno(errno);
    SocketTable& table = SocketTable::Instance();
    std::lock_guard<std::mutex> guard(table.Lock());
    SocketRecord* record = table.FindOrAdd(s);
    if (record != nullptr && !record->stream) record->writeEnabled = true;  // a bound datagram socket can send
    return 0;
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
    NativeAddress address;
    if (const int code = ToNative(name, nameLength, address)) return FailWith(code);
    const int rc = ::connect(s, address.Get(), address.length);
    const int err = rc == 0 ? 0 : errno;
    if (rc != 0 && err != EINPROGRESS) return FailWithErrno(err);
    SocketTable& table = SocketTable::Instance();
    std::lock_guard<std::mutex> guard(table.Lock());
    SocketRecord* record = table.FindOrAdd(s);
    if (record == nullptr || !record->stream) return rc == 0 ? 0 : FailWith(WSAEWOULDBLOCK);
    // Linux accepts the first connect after a non-blocking one completed;
    // Windows reports the connection.
    if (rc == 0 && (record->connectPending || record->connected)) return FailWith(WSAEISCONN);
    if (rc != 0) {
        record->connectPending = true;
        return FailWith(WSAEWOULDBLOCK);
    }
    // Done at once: a non-blocking connect still reports FD_CONNECT.
    record->connected = true;
    record->connectPending = (record->selected & FD_CONNECT) != 0;
    return 0;
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    if (value == nullptr || length < int(sizeof(int))) return FailWith(WSAEFAULT);
    int nativeLevel = -1;
    int nativeName = -1;
    socklen_t nativeLength = sizeof(int);
    if (level == SOL_SOCKET && name == SO_KEEPALIVE) {
        nativeLevel = posix::kSolSocket;
        nativeName = posix::kSoKeepAlive;
    } else if (level == IPPROTO_TCP && name == TCP_NODELAY) {
        nativeLevel = posix::kIpProtoTcp;
        nativeName = posix::kTcpNoDelay;
    } else if (level == IPPROTO_IP && name == IP_MULTICAST_IF) {
        nativeLevel = posix::kIpProtoIp;
        nativeName = posix::kIpMulticastIf;  // an in_addr on both
    } else if (level == IPPROTO_IP && name == IP_MULTICAST_TTL) {
        nativeLevel = posix::kIpProtoIp;
        nativeName = posix::kIpMulticastTtl;  // an int on both
    } else if (level == IPPROTO_IP && name == IP_ADD_MEMBERSHIP) {
        if (length < int(sizeof(ip_mreq))) return FailWith(WSAEFAULT);
        nativeLevel = posix::kIpProtoIp;
        nativeName = posix::kIpAddMembership;  // ip_mreq has the same layout on both
        nativeLength = sizeof(ip_mreq);
    } else {
        return FailWith(WSAENOPROTOOPT);
    }
    if (::setsockopt(s, nativeLevel, nativeName, value, nativeLength) != 0) return FailWithErrno(errno);
    if (level == IPPROTO_IP && (name == IP_MULTICAST_TTL || name == IP_MULTICAST_IF)) MulticastOptionSet(s, name, value);
    return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* nameLength) {
    ::sockaddr_storage address;
    socklen_t length = sizeof address;
    if (::getsockname(s, reinterpret_cast<::sockaddr*>(&address), &length) != 0) return FailWithErrno(errno);
    if (const int code = FromNative(address, name, nameLength)) return FailWith(code);
    return 0;
}

int closesocket(SOCKET s) {
    SocketTable& table = SocketTable::Instance();
    {
        // Forgotten before the descriptor is freed for reuse.
        std::lock_guard<std::mutex> guard(table.Lock());
        table.Remove(s);
    }
    if (close(s) != 0) return FailWith(errno == EBADF ? WSAENOTSOCK : WsaErrorFromErrno(errno));
    return 0;
}

}  // namespace win
