/*
 * Wraps socket failures and finished connections in error handles. Each constructor that takes a
 * socket first stores it in a new record, then notifies it through Attach; the Raise functions
 * throw the result.
 */
#include "errors/SocketErrors.h"

#include "errors/ErrorRecords.h"
#include "errors/OwnedSocket.h"

namespace {

// Tells the socket that an error owns it now.
void Attach(CZunOwnedSocket* socket) {
    if (socket) socket->OnErrorAttached();
}

}  // namespace

XTOOSockErr::XTOOSockErr(const char* msg, CZunOwnedSocket* socket, const char* prefix, int code)
    : XTOOError(NewErrorImp<XTOOSockErrImp>(code == -1 ? win::WSAGetLastError() : code, msg, prefix, socket)) {
    Attach(socket);
}

// Without a record the code is 0; otherwise the cast requires an XTOOSockErrImp.
int XTOOSockErr::GetErrorCode() const { return m_Imp ? static_cast<XTOOSockErrImp*>(m_Imp)->m_Code : 0; }

XTOOSockClose::XTOOSockClose(CZunOwnedSocket* socket) : XTOOError(new XTOOSockCloseImp(socket)) {
    Attach(socket);
}

XTOOWsaErr::XTOOWsaErr() : XTOOError(NewErrorImp<XTOOWsaErrImp>(win::WSAGetLastError())) {}

void RaiseSocketError(const char* msg) { throw XTOOSockErr(msg, nullptr, nullptr, -1); }

void RaiseSockClose(CZunOwnedSocket* socket) { throw XTOOSockClose(socket); }
