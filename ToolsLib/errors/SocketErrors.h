// Errors of the socket layer: a failed socket call (optionally owning the
// socket, which dies with the last copy of the error), a failed host lookup,
// a finished connection, and the current Winsock error.
#pragma once
#include "errors/XTOOError.h"

class CZunOwnedSocket;

class XTOOSockErr : public XTOOError {
public:
    XTOOSockErr() = default;
    // Text: "prefix:msg " (or "msg ") and the Winsock text of `code`; code -1
    // takes the thread's current Winsock error. A non-null socket is owned.
    XTOOSockErr(const char* msg, CZunOwnedSocket* socket, const char* prefix, int code);
    int GetErrorCode() const;
};

class XTOOSockDnsErr : public XTOOSockErr {
public:
    XTOOSockDnsErr() = default;
    XTOOSockDnsErr(const char* msg, const char* prefix) : XTOOSockErr(msg, nullptr, prefix, -1) {}
};

class XTOOSockClose : public XTOOError {
public:
    XTOOSockClose() = default;
    explicit XTOOSockClose(CZunOwnedSocket* socket);
};

class XTOOWsaErr : public XTOOError {
public:
    XTOOWsaErr();
};

// Throws XTOOSockErr(msg, null, null, -1).
[[noreturn]] void RaiseSocketError(const char* msg);
// Throws XTOOSockClose(socket): a socket ends itself from inside a handler.
[[noreturn]] void RaiseSockClose(CZunOwnedSocket* socket);
