// What the event loop needs of a stream socket. The stream socket class
// implements this view and points CZunSocket::m_pTcp at itself, which makes
// the registry select FD_CLOSE together with FD_READ and apply the stream
// rules of a loop pass: readiness bits, peeks for level-triggered reads, the
// close timer, the limiters' quotas and connect completion.
#pragma once
#include <cstdint>

#include "platform/Platform.h"

class CZunSocketTimer;

class CZunStreamSocketView {
public:
    // The most a quota query asks a limiter for.
    static constexpr int kQuotaQuery = 1000000;

    // Bytes each direction's limiter allows now (at most kQuotaQuery), -1 for
    // a direction whose limiter is not attached to a shaper node; and the
    // limiters' events, set while they allow bytes.
    struct SQuota {
        int m_Send;
        int m_Recv;
        win::HANDLE m_hSendEvent;
        win::HANDLE m_hRecvEvent;
    };

    virtual ~CZunStreamSocketView() = default;

    // Callers hold GlobalSocketLock: the shaper thread changes the limiters.
    virtual SQuota GetQuota() = 0;
    // Bytes sent so far; the loop compares it around Notify_Write.
    virtual std::int64_t GetBytesSent() const = 0;
    // Called with 100 once FD_CONNECT has arrived; returns a change word.
    virtual int ConnectAgain(int how) = 0;
    // The close timer that drains the stream after the peer's close.
    virtual CZunSocketTimer& GetCloseTimer() = 0;
    // The close timer, bound to this socket before the loop arms it.
    virtual CZunSocketTimer& BindCloseTimer() = 0;
};
