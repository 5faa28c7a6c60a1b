/*
 * Converts IPv4 and IPv6 address records between two layouts field by field, because the family
 * numbers and structures of the two sides need not agree. ToNative checks the caller's length
 * before it reads a family's fields, and FromNative checks the caller's room before it writes.
 * Both hand back a Windows Sockets code and leave the last error alone, so reporting a failure is
 * up to the caller. Ports and addresses are copied without swapping, being in network byte order
 * on both sides.
 */
#include "platform/SocketAddress.h"

#include <cstring>

#include "platform/NativeNet.h"  // before the layer's names: it clears the system's away
#include "platform/Sockets.h"

namespace win {

bool NativeAddress::IsUnspecified() const {
    if (storage.ss_family == posix::kAfInet)
        return reinterpret_cast<const ::sockaddr_in&>(storage).sin_addr.s_addr == 0;
    static const unsigned char kZeros[16] = {};
    const auto& address = reinterpret_cast<const ::sockaddr_in6&>(storage).sin6_addr;
    // The family is tested first, so the bytes are compared for IPv6 only; a record of any other
    // family counts as not unspecified.
    return storage.ss_family == posix::kAfInet6 && std::memcmp(&address, kZeros, sizeof kZeros) == 0;
}

int ToNative(const sockaddr* address, int length, NativeAddress& out) {
    // This length is enough for an IPv4 record, but not for IPv6, which is why that branch checks
    // again: an AF_INET6 record of 16 bytes passes here and fails there.
    if (address == nullptr || length < int(sizeof(sockaddr))) return WSAEFAULT;
    // Clears the padding and whatever an earlier use left behind, since the branches below set
    // just the named fields.
    std::memset(&out.storage, 0, sizeof out.storage);
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        auto* native = reinterpret_cast<::sockaddr_in*>(&out.storage);
        native->sin_family = posix::kAfInet;
        native->sin_port = in->sin_port;
        native->sin_addr.s_addr = in->sin_addr.s_addr;
        // The length is that of the family's own record, not of the whole storage, so that system
        // calls get the size they expect.
        out.length = sizeof *native;
        return 0;
    }
    if (address->sa_family == AF_INET6) {
        if (length < int(sizeof(sockaddr_in6))) return WSAEFAULT;
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        auto* native = reinterpret_cast<::sockaddr_in6*>(&out.storage);
        native->sin6_family = posix::kAfInet6;
        native->sin6_port = in6->sin6_port;
        native->sin6_flowinfo = in6->sin6_flowinfo;
        std::memcpy(&native->sin6_addr, in6->sin6_addr.s6_addr, 16);
        native->sin6_scope_id = in6->sin6_scope_id;
        out.length = sizeof *native;
        return 0;
    }
    return WSAEAFNOSUPPORT;
}

int FromNative(const ::sockaddr_storage& address, sockaddr* out, int* length) {
    // Each failure returns before anything is written, so the caller's buffer and length keep
    // their values.
    if (out == nullptr || length == nullptr) return WSAEFAULT;
    if (address.ss_family == posix::kAfInet) {
        if (*length < int(sizeof(sockaddr_in))) return WSAEFAULT;
        const auto& native = reinterpret_cast<const ::sockaddr_in&>(address);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = native.sin_port;
        in.sin_addr.s_addr = native.sin_addr.s_addr;
        // Copying a finished local record asks no alignment of the caller's buffer and gives it
        // zeroed padding.
        std::memcpy(out, &in, sizeof in);
        *length = sizeof in;
        return 0;
    }
    if (address.ss_family == posix::kAfInet6) {
        if (*length < int(sizeof(sockaddr_in6))) return WSAEFAULT;
        const auto& native = reinterpret_cast<const ::sockaddr_in6&>(address);
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = native.sin6_port;
        in6.sin6_flowinfo = native.sin6_flowinfo;
        std::memcpy(in6.sin6_addr.s6_addr, &native.sin6_addr, 16);
        in6.sin6_scope_id = native.sin6_scope_id;
        std::memcpy(out, &in6, sizeof in6);
        *length = sizeof in6;
        return 0;
    }
    return WSAEAFNOSUPPORT;
}

}  // namespace win
