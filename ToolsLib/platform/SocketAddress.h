// Translation of address records between their Windows layout and the
// system's.
#pragma once
#include <sys/socket.h>

namespace win {

struct sockaddr;

struct NativeAddress {
    ::sockaddr_storage storage;
    socklen_t length;
    const ::sockaddr* Get() const { return reinterpret_cast<const ::sockaddr*>(&storage); }
    // The unspecified address (0.0.0.0 or ::), whatever the port.
    bool IsUnspecified() const;
};

// 0, or the Windows Sockets code of what is wrong with the record.
int ToNative(const sockaddr* address, int length, NativeAddress& out);
// Writes the system's record into the caller's (`length` in: its room, out:
// the size written); 0, or the Windows Sockets code of the failure.
int FromNative(const ::sockaddr_storage& address, sockaddr* out, int* length);

}  // namespace win
