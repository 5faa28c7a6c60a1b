// The socket objects: the record a registry keeps of a socket, and the socket
// base class whose virtual notifications the event loop calls. A socket
// belongs to its registry's loop thread: it is created, changed, notified and
// deleted there, or while no thread runs that loop (start-up, the end).
#pragma once
#include <cstdint>

#include "base/Reference.h"
#include "errors/OwnedSocket.h"
#include "errors/WsaErrorNames.h"
#include "platform/Platform.h"

class CZunFdSockets;
class CZunStreamSocketView;

// Peeks one byte of a stream: above 0 data waits, 0 the peer has closed,
// below 0 the receive failed (the last error says why). With `error`, the
// failure's code is stored there too (0 when the peek did not fail).
int PeekByte(win::SOCKET s, int* error = nullptr);

class CZunFdSocket : public CZunEnum {
public:
    explicit CZunFdSocket(CZunFdSockets* pFdSockets);
    ~CZunFdSocket() override;  // closes the event
    CZunFdSocket(const CZunFdSocket&) = delete;
    CZunFdSocket& operator=(const CZunFdSocket&) = delete;

    // Applies a change word to this socket's mode in its registry; 0 does nothing.
    virtual void SetFdMode(int change);

    // Stores the wall-clock time in microseconds since 1970 in m_Times[k]
    // (0 <= k <= 10) and returns it; -1 for any other k.
    std::int64_t StampTime(int k);

    CZunFdSockets* const m_pFdSockets;  // never null
    std::int64_t m_CreateTime;          // microseconds since 1970
    std::int64_t m_Times[11];           // 0 created, 1 connected, 2 last received, 3 last sent; -1 never
    int m_AppliedMode = -1;             // the mode events were last selected for; -1 before
    win::HANDLE m_hEvent;               // the socket's Winsock event
    int m_SelectedEvents = -1;          // the mask last given to WSAEventSelect
    std::uint64_t m_EventPass = 0;      // the loop pass that last found network events
};

class CZunSocket : public CZunFdSocket, public CZunOwnedSocket {
public:
    // The fd-mode word, and the clear requests of a change word: bits 8 to 12
    // clear bits 0 to 4, bits 24 to 28 clear bits 16 to 20.
    enum {
        eRead = 0x1,
        eWrite = 0x2,
        eExcept = 0x4,
        eConnect = 0x8,
        eReserved = 0x10,  // nothing sets it; a socket with it is left out of the loop
        eAll = 0x7,
        eReadReady = 0x10000,
        eWriteReady = 0x20000,
        eDisableRead = 0x100,
        eDisableWrite = 0x200,
        eDisableExcept = 0x400,
        eDisableConnect = 0x800,
        eClearReadReady = 0x1000000,
        eClearWriteReady = 0x2000000,
    };

    // Creates the system socket; throws "socket ()" when it cannot. The
    // socket is not registered: a derived class calls AddSocket() last.
    CZunSocket(CZunFdSockets* pFdSockets, int family, int type, int protocol);
    // Leaves the registry and closes the socket.
    ~CZunSocket() override;

    // Notifications: each returns a change word for the socket's mode.
    virtual int Notify_Read();   // eDisableRead
    virtual int Notify_Write();  // eDisableWrite
    virtual int Notify_Error();  // RaiseFatal("Some socket error occured")
    virtual int Notify_Connected(unsigned ip, unsigned short port, const char* ipText);                   // eAll
    virtual int Notify_Connected6(const unsigned char* addr16, unsigned short port, const char* ipText);  // eAll
    int OnErrorAttached() override;
    // Called by RaiseFatal before the error is built.
    virtual int OnRaiseError();
    // The socket's description, put in front of its error texts; null for none.
    virtual const char* GetName();

    // Registers the socket with mode eAll and selects its events.
    void AddSocket();
    // The socket's mode in its registry; 0 when it has no entry.
    int GetFdMode();
    // Throws an error that carries this socket: the socket dies with the
    // error's last copy.
    [[noreturn]] void RaiseFatal(const char* what);
    // Throws an error that names this socket but leaves it alive.
    [[noreturn]] void RaiseError(const char* what);
    // The IPv4 address (host order) of a "host[:port]" text; a dotted quad
    // needs no lookup. With `port`, a port after the colon is stored there
    // (the caller's value stays when the text has none); without it the whole
    // text is the name. Throws XTOOSockDnsErr, prefixed with GetName(), when
    // the name is not found.
    unsigned ResolveHost(const char* host, unsigned short* port = nullptr);

    win::SOCKET m_Socket = win::INVALID_SOCKET;
    int m_Family = -1;
    // The stream-socket view of this object; null for every other socket.
    CZunStreamSocketView* m_pTcp = nullptr;
};
