#include "shaper/TcpLLShaper.h"
#include <algorithm>
#include "base/Win32Lock.h"
#include "shaper/TcpShaper.h"

CZunTcpLLShaper::CZunTcpLLShaper(CZunShapedConnection* connection)
    : m_pSocket(connection), m_hEvent(win::CreateEventW(nullptr, win::TRUE, win::TRUE, nullptr)) {}

CZunTcpLLShaper::~CZunTcpLLShaper() {
    Detach();
    if (m_hEvent) win::CloseHandle(m_hEvent);
}

void CZunTcpLLShaper::Attach(CZunTcpShaper* node) {
    CZunLockGuard guard(GlobalSocketLock());
    Detach();
    if (!node) return;
    m_Shaper = node;
    node->LinkLimiter(this);
    // Nothing is allocated or reserved before the node's next distribution:
    // until then the banks alone limit the connection.
    m_AllowedBytes = 2147483647;
    m_ReservedBytes = 0;
}

void CZunTcpLLShaper::Detach() {
    if (!m_Shaper) return;
    CZunLockGuard guard(GlobalSocketLock());
    m_Shaper->UnlinkLimiter(this);
    m_Shaper = nullptr;
}

int CZunTcpLLShaper::GetAllowed(int want) {
    int r = want;
    if (m_MaxSpeedLimit >= 0) r = std::min(r, m_MaxSpeedLimit - m_V);
    // Without an allocation a connection may still move one byte per cycle.
    int e = std::min(r, (m_AllowedBytes >= 1 ? m_AllowedBytes : 1) - m_V);
    int f = m_Shaper ? std::max(0, m_Shaper->Allowed(e)) : e;
    // The reserved part is granted even when the banks are empty.
    int answer = std::max(0, std::min(e, std::max(f, m_ReservedBytes - m_V)));
    if (want > 0) {
        if (answer > 0)
            win::SetEvent(m_hEvent);
        else
            win::ResetEvent(m_hEvent);
    }
    return answer;
}

void CZunTcpLLShaper::Consume(int n) {
    m_V += n;
    for (CZunTcpShaper* node = m_Shaper; node; node = node->m_Shaper) {
        node->m_Bank -= n;
        node->m_V += n;
        if (node->m_pHistory[0])
            for (CZunConnectionInTimeCharacteristics* history : node->m_pHistory) history->AddToCounter(n);
    }
}
