// A bound datagram socket that counts what it receives and reports its
// totals every 500 ms, once per change: the receivers and the proxy.
#pragma once
#include <cstdint>

#include "net/SocketTimer.h"
#include "net/UdpSocket.h"

class CMyReportingServer : public CZunUdpServer {
public:
    // Binds as CZunUdpServer does (`bind`: the port, and for IPv6 the 16
    // address bytes) and starts the report timer.
    template <class... Bind>
    explicit CMyReportingServer(CZunFdSockets* pFdSockets, Bind... bind)
        : CZunUdpServer(pFdSockets, bind...), m_Timer(this, 1) {
        StartReports();
    }

    // The report timer: prints the report when m_Count moved since the last.
    void OnTimer(int id);

    std::int64_t m_Count = 0;
    std::int64_t m_TotalBytes = 0;
    std::int64_t m_LastReported = -1;
    CZunSockTimerT<CMyReportingServer> m_Timer;

protected:
    // The receivers' line; the proxy has its own.
    virtual void Report();

private:
    void StartReports();
};
