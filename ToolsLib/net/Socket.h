// The socket objects: the record a registry keeps of a socket, and the socket
// base class whose virtual notifications the event loop calls.
#pragma once
#include <cstdint>

#include "base/Reference.h"
#include "platform/Platform.h"

class CZunFdSockets;
class CZunTcpSocket;

class CZunFdSocket : public CZunEnum {
public:
    explicit CZunFdSocket(CZunFdSockets* pFdSockets);
    ~CZunFdSocket() override;

    virtual void SetFdMode(int change);

    CZunFdSockets* const m_pFdSockets;  // never null
    std::int64_t m_CreateTime;          // microseconds since 1970
    std::int64_t m_Times[11];           // event time stamps, -1 for never
    int m_AppliedMode;                  // mode the network events were last selected for; -1 before
    win::HANDLE m_hEvent;               // the socket's Winsock event
    int m_SelectedEvents;               // mask last given to WSAEventSelect
};

class CZunSocket : public CZunFdSocket {
public:
    // The fd-mode word and its change requests.
    enum {
        eRead = 0x1,
        eWrite = 0x2,
        eExcept = 0x4,
        eConnect = 0x8,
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

    CZunSocket(CZunFdSockets* pFdSockets, int family, int type, int protocol);
    ~CZunSocket() override;

    virtual int Notify_Read();
    virtual int Notify_Write();
    virtual int Notify_Error();
    virtual int Notify_Connected(unsigned ip, unsigned short port, const char* ipText);
    virtual int Notify_Connected6(const unsigned char* addr16, unsigned short port, const char* ipText);
    virtual int OnErrorAttached();
    virtual int OnRaiseError();
    virtual const char* GetName();

    void AddSocket();
    int GetFdMode();
    std::int64_t StampTime(int k);
    [[noreturn]] void RaiseFatal(const char* what);
    [[noreturn]] void RaiseError(const char* what);

    win::SOCKET m_Socket;
    int m_Family;
    CZunTcpSocket* m_pTcp;
};
