/*
 * Drives a datagram socket's three timers: the constructor attaches them to the socket set,
 * OnTimer acts on the id it is given, and the destructor withdraws the global pointer before it
 * stops them.
 */
#include "net/WaitSk0.h"

#include "base/Win32Lock.h"

CZunWaitSk0* g_pWaitSk0 = nullptr;

CZunWaitSk0::CZunWaitSk0(CZunFdSockets* pFdSockets)
    : CZunSocket(pFdSockets, win::AF_INET, win::SOCK_DGRAM, win::IPPROTO_UDP),
      m_CloseTimer(this, eCloseTimer),
      m_KickTimer(this, eKickTimer),
      m_OneShotTimer(this, eOneShotTimer) {
    AddSocket();
    m_CloseTimer.Attach(pFdSockets);
    m_KickTimer.Attach(pFdSockets);
    m_OneShotTimer.Attach(pFdSockets);
}

CZunWaitSk0::~CZunWaitSk0() {
    {
        CZunLockGuard guard(GlobalSocketLock());
        // Only the instance the pointer names clears it, so destroying another leaves it alone.
        // The lock is released before the timers are stopped.
        if (g_pWaitSk0 == this) g_pWaitSk0 = nullptr;
    }
    m_CloseTimer.Stop();
    m_KickTimer.Stop();
    m_OneShotTimer.Stop();
}

void CZunWaitSk0::OnTimer(int id) {
    if (id == eCloseTimer) RaiseFatal("close");
    if (id == eKickTimer) {
        CZunLockGuard guard(GlobalSocketLock());
        m_KickTimer.EndFromOnTimer();
    }
    if (id == eOneShotTimer) m_OneShotTimer.EndFromOnTimer();
}
