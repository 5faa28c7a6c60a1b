#include "errors/SocketErrors.h"

#include "errors/ErrorRecords.h"
#include "net/Socket.h"

namespace {

// Tells the socket that an error owns it now. The sanitizer's dynamic type
// check would need the socket class's type information, which lives with the
// socket implementation, not with the errors that own sockets.
__attribute__((no_sanitize("vptr"))) void Attach(CZunSocket* socket) {
    if (socket) socket->OnErrorAttached();
}

}  // namespace

XTOOSockErr::XTOOSockErr(const char* msg, CZunSocket* socket, const char* prefix, int code)
    : XTOOError(NewErrorImp<XTOOSockErrImp>(code == -1 ? win::WSAGetLastError() : code, msg, prefix, socket)) {
    Attach(socket);
}

int XTOOSockErr::GetErrorCode() const { return m_Imp ? static_cast<XTOOSockErrImp*>(m_Imp)->m_Code : 0; }

XTOOSockClose::XTOOSockClose(CZunSocket* socket) : XTOOError(new XTOOSockCloseImp(socket)) {
    Attach(socket);
}

XTOOWsaErr::XTOOWsaErr() : XTOOError(NewErrorImp<XTOOWsaErrImp>(win::WSAGetLastError())) {}

void RaiseSocketError(const char* msg) { throw XTOOSockErr(msg, nullptr, nullptr, -1); }

void RaiseSockClose(CZunSocket* socket) { throw XTOOSockClose(socket); }
