// Sending and receiving.
#include <cerrno>

#include "platform/linux/NativeNet.h"  // before the layer's names: it clears the system's away
#include "platform/linux/SocketAddress.h"
#include "platform/linux/SocketFail.h"
#include "platform/linux/SocketRecord.h"

namespace win {

using namespace linuxlayer;  // the layer's own names

namespace {

// A send that would block re-arms FD_WRITE: it is recorded once there is
// room again. Linux says EPIPE both for a stream that never connected and for
// one whose connection is gone; Windows tells the two apart.
int SendFailed(SOCKET s, int err) {
    if (err != EWOULDBLOCK && err != EPIPE) return FailWithErrno(err);
    SocketTable& table = SocketTable::Instance();
    std::lock_guard<std::mutex> guard(table.Lock());
    SocketRecord* record = table.FindOrAdd(s);
    if (err == EPIPE) return FailWith(record != nullptr && !record->connected ? WSAENOTCONN : WSAECONNRESET);
    if (record != nullptr) record->writeEnabled = true;
    return FailWith(WSAEWOULDBLOCK);
}

struct Receive {
    bool datagram;  // its truncation is the caller's to detect
    bool noData;    // known to fail with WSAEWOULDBLOCK
};

// Every receive call re-enables FD_READ and outdates what the last wait saw
// of the socket. A peek right after a wait that saw no data needs no system
// call: it would block (as the enumeration that preceded it, the peek learns
// of data that came after that wait at the next wait).
Receive ReceiveCalled(SOCKET s, bool peek) {
    SocketTable& table = SocketTable::Instance();
    std::lock_guard<std::mutex> guard(table.Lock());
    SocketRecord* record = table.FindOrAdd(s);
    if (record == nullptr) return Receive{false, false};
    if (peek && record->SawNoData()) return Receive{!record->stream, true};
    record->readEnabled = true;
    record->polledBy = 0;
    return Receive{!record->stream, false};
}

// Receive flags: MSG_PEEK alone.
int NativeReceiveFlags(int flags) { return flags == MSG_PEEK ? posix::kMsgPeek : flags == 0 ? 0 : -1; }

// The result of a receive of at most `length` bytes. Linux cuts a datagram
// that does not fit without a word (MSG_TRUNC makes it tell the full size);
// Windows fails with WSAEMSGSIZE, the datagram consumed unless peeked.
int ReceiveResult(ssize_t n, int length) {
    if (n < 0) return FailWithErrno(errno);
    if (n > length) return FailWith(WSAEMSGSIZE);
    return int(n);
}

// A send to an IPv4 group follows the TTL 0 rule of the socket's record.
bool KeepTtlZeroHome(SOCKET s, const NativeAddress& to) {
    if (to.storage.ss_family != posix::kAfInet) return true;
    const ::in_addr group = reinterpret_cast<const ::sockaddr_in*>(&to.storage)->sin_addr;
    if (!IN_MULTICAST(ntohl(group.s_addr))) return true;
    SocketTable& table = SocketTable::Instance();
    std::lock_guard<std::mutex> guard(table.Lock());
    SocketRecord* record = table.FindOrAdd(s);
    return record == nullptr || record->multicast.KeepHome(s, group.s_addr);
}

}  // namespace

int send(SOCKET s, const char* buffer, int length, int flags) {
    if (flags != 0) return FailWith(WSAEOPNOTSUPP);
    if (length < 0) return FailWith(WSAEINVAL);
    const ssize_t n = ::send(s, buffer, std::size_t(length), posix::kMsgNoSignal);
    return n < 0 ? SendFailed(s, errno) : int(n);
}

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) {
    if (flags != 0) return FailWith(WSAEOPNOTSUPP);
    if (length < 0) return FailWith(WSAEINVAL);
    NativeAddress address{};
    if (to != nullptr) {
        if (const int code = ToNative(to, toLength, address)) return FailWith(code);
        // Linux takes it for the host itself; Windows refuses it.
        if (address.IsUnspecified()) return FailWith(WSAEADDRNOTAVAIL);
        if (!KeepTtlZeroHome(s, address)) return FailWithErrno(errno);
    }
    const ssize_t n = ::sendto(s, buffer, std::size_t(length), posix::kMsgNoSignal, to ? address.Get() : nullptr,
                               to ? address.length : 0);
    return n < 0 ? SendFailed(s, errno) : int(n);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    const int nativeFlags = NativeReceiveFlags(flags);
    if (nativeFlags < 0) return FailWith(WSAEOPNOTSUPP);
    if (length < 0) return FailWith(WSAEINVAL);
    const Receive receive = ReceiveCalled(s, flags == MSG_PEEK);
    if (receive.noData) return FailWith(WSAEWOULDBLOCK);
    const int truncation = receive.datagram ? posix::kMsgTrunc : 0;
    return ReceiveResult(::recv(s, buffer, std::size_t(length), nativeFlags | truncation), length);
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength) {
    const int nativeFlags = NativeReceiveFlags(flags);
    if (nativeFlags < 0) return FailWith(WSAEOPNOTSUPP);
    if (length < 0) return FailWith(WSAEINVAL);
    if (from != nullptr && fromLength == nullptr) return FailWith(WSAEFAULT);
    const Receive receive = ReceiveCalled(s, flags == MSG_PEEK);
    if (receive.noData) return FailWith(WSAEWOULDBLOCK);
    const int truncation = receive.datagram ? posix::kMsgTrunc : 0;
    ::sockaddr_storage address{};
    socklen_t addressLength = sizeof address;
    const ssize_t n = ::recvfrom(s, buffer, std::size_t(length), nativeFlags | truncation,
                                 reinterpret_cast<::sockaddr*>(&address), &addressLength);
    const int err = errno;
    if (n >= 0 && from != nullptr && addressLength > 0) {
        if (const int code = FromNative(address, from, fromLength)) return FailWith(code);
    }
    errno = err;
    return ReceiveResult(n, length);
}

}  // namespace win
