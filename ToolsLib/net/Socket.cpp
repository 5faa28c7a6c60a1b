/*
 * Gives sockets their creation, teardown, default notifications and error raising. The registry
 * calls the Notify functions from its loop pass and applies the change word each returns; derived
 * classes override those they need.
 */
#include "net/Socket.h"

#include "base/Time.h"
#include "errors/SocketErrors.h"
#include "net/FdSockets.h"
#include "net/StampClock.h"

int PeekByte(win::SOCKET s, int* error) {
    char byte;
    const int n = win::recv(s, &byte, 1, win::MSG_PEEK);
    if (error) *error = n < 0 ? win::WSAGetLastError() : 0;
    return n;
}

CZunFdSocket::CZunFdSocket(CZunFdSockets* pFdSockets)
    : m_pFdSockets(pFdSockets), m_CreateTime(GetTimeUs()), m_hEvent(win::WSACreateEvent()) {
    for (std::int64_t& stamp : m_Times) stamp = -1;
    StampTime(0);
}

CZunFdSocket::~CZunFdSocket() {
    if (m_hEvent) win::WSACloseEvent(m_hEvent);
}

void CZunFdSocket::SetFdMode(int change) {
    if (change) m_pFdSockets->ChangeFdMode(static_cast<CZunSocket*>(this), change);
}

std::int64_t CZunFdSocket::StampTime(int k) {
    // The cast lets one comparison reject both ends: -1 becomes 4294967295, which is above 10.
    if (unsigned(k) > 10) return -1;
    return m_Times[k] = StampClockNow();
}

CZunSocket::CZunSocket(CZunFdSockets* pFdSockets, int family, int type, int protocol) : CZunFdSocket(pFdSockets) {
    m_Socket = win::socket(family, type, protocol);
    // The event is closed by the base part as the half-built object goes.
    if (m_Socket == win::INVALID_SOCKET) RaiseError("socket ()");
    m_Family = family;
}

CZunSocket::~CZunSocket() {
    // The derived part is already destroyed, so the removal below must not find a stream view.
    m_pTcp = nullptr;
    m_pFdSockets->RemoveSocket(this);
    if (m_Socket != win::INVALID_SOCKET) win::closesocket(m_Socket);
}

// The defaults switch their own interest off: eDisableRead (0x100) clears eRead (0x1). A socket
// left in write mode would otherwise be called on every pass.
int CZunSocket::Notify_Read() { return eDisableRead; }
int CZunSocket::Notify_Write() { return eDisableWrite; }
int CZunSocket::Notify_Error() { RaiseFatal("Some socket error occured"); }
int CZunSocket::Notify_Connected(unsigned, unsigned short, const char*) { return eAll; }
int CZunSocket::Notify_Connected6(const unsigned char*, unsigned short, const char*) { return eAll; }
int CZunSocket::OnErrorAttached() { return 0; }
int CZunSocket::OnRaiseError() { return 0; }
const char* CZunSocket::GetName() { return nullptr; }

void CZunSocket::AddSocket() {
    m_pFdSockets->AddSocket(this, eAll);
    m_pFdSockets->ChangeFdMode(this, eAll);
}

int CZunSocket::GetFdMode() { return m_pFdSockets->GetMode(this); }

void CZunSocket::RaiseFatal(const char* what) {
    OnRaiseError();
    throw XTOOSockErr(what, this, GetName(), -1);
}

// No socket is passed along, so the constructor can use this too: the half-built object is unwound
// by the language, not deleted by the error.
void CZunSocket::RaiseError(const char* what) { throw XTOOSockErr(what, nullptr, GetName(), -1); }
