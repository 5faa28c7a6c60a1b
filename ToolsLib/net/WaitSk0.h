// The service socket of the main socket thread: an unbound datagram socket
// whose kick timer wakes that thread's loop.
#pragma once
#include "net/Socket.h"
#include "net/SocketTimer.h"

class CZunWaitSk0 : public CZunSocket {
public:
    enum { eCloseTimer = 0, eKickTimer = 1, eOneShotTimer = 3 };

    // Registers itself and attaches its three timers, none running.
    explicit CZunWaitSk0(CZunFdSockets* pFdSockets);
    ~CZunWaitSk0() override;

    // 0 ends the socket ("close"), 1 and 3 run once.
    void OnTimer(int id);

    CZunSockTimerT<CZunWaitSk0> m_CloseTimer;
    CZunSockTimerT<CZunWaitSk0> m_KickTimer;
    CZunSockTimerT<CZunWaitSk0> m_OneShotTimer;
};

// The one instance, or null; read and cleared under GlobalSocketLock.
extern CZunWaitSk0* g_pWaitSk0;
