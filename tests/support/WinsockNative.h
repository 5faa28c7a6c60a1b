// The system's own socket names for the platform tests' native peers on
// Windows, where the layer's calls are the system's: the same names the Linux
// layer's tests take from platform/linux/NativeNet.h.
#pragma once
#include "platform/Platform.h"

namespace posix {

constexpr int kAfInet6 = win::AF_INET6;
constexpr int kSockStream = win::SOCK_STREAM;
constexpr int kSolSocket = win::SOL_SOCKET;
constexpr int kSoKeepAlive = win::SO_KEEPALIVE;
constexpr int kIpProtoIp = win::IPPROTO_IP;
constexpr int kIpProtoTcp = win::IPPROTO_TCP;
constexpr int kTcpNoDelay = win::TCP_NODELAY;
constexpr int kIpMulticastIf = win::IP_MULTICAST_IF;
constexpr int kIpMulticastTtl = win::IP_MULTICAST_TTL;

}  // namespace posix

using socklen_t = int;
constexpr int SOCK_CLOEXEC = 0;  // Windows sockets are not inherited unless asked

inline int poll(pollfd* fds, unsigned long count, int ms) { return ::WSAPoll(fds, count, ms); }
inline win::SOCKET accept4(win::SOCKET s, win::sockaddr* address, int* length, int) {
    return ::accept(s, address, length);
}
// Option values as the system's calls take them.
template <typename T>
int getsockopt(win::SOCKET s, int level, int name, T* value, int* length) {
    return ::getsockopt(s, level, name, reinterpret_cast<char*>(value), length);
}
template <typename T>
int setsockopt(win::SOCKET s, int level, int name, const T* value, int length) {
    return ::setsockopt(s, level, name, reinterpret_cast<const char*>(value), length);
}
