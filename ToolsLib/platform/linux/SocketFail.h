// How the socket calls report a failure: the Windows Sockets code goes to the
// calling thread's last error and the call returns SOCKET_ERROR.
#pragma once
#include "platform/LayerHeader.h"
#include "platform/linux/LastError.h"
#include "platform/linux/Sockets.h"

namespace win {

using namespace linuxlayer;  // the layer's own names

inline int FailWith(int code) {
    WSASetLastError(code);
    return SOCKET_ERROR;
}

inline int FailWithErrno(int err) { return FailWith(WsaErrorFromErrno(err)); }

}  // namespace win
