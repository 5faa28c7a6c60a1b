/*
 * Starts Winsock and then the main socket thread, takes them down in reverse, and derives the
 * library's microsecond clock from the time-stamp counter.
 */
#include "net/SockLib.h"

#include "base/TscClock.h"
#include "errors/SocketErrors.h"
#include "net/TcpFileMainThread.h"

std::atomic<CZunSockLib*> g_pSockLib{nullptr};

CZunSockLib::CZunSockLib() : m_TicksPerSecond(GetTscClock().m_TicksPerSecond) {
    m_TscBase = win::ReadTimeStampCounter();
    m_TscLast = m_TscBase;
    int result = win::WSAStartup(win::MAKEWORD(2, 2), &m_WsaData);
    if (result != 0) throw XTOOSockErr("WSAStartup failed", nullptr, nullptr, result);
    try {
        m_pMainThread = new CZunTcpFileMainThread;
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the start-up is undone
        // here.
        win::WSACleanup();
        throw;
    }
}

CZunSockLib::~CZunSockLib() {
    delete m_pMainThread;
    m_pMainThread = nullptr;
    m_ShaperThread.StopThread(10000);  // waits at most ten seconds
    win::WSACleanup();
}

std::int64_t CZunSockLib::Now() {
    CZunLockGuard guard(m_Lock);
    // With 3,000,000,000 ticks per second, 6,000 elapsed ticks give 2 microseconds.
    m_LastMicros = std::int64_t(MulDiv64(ReadTscNotBelow(m_TscLast) - m_TscBase, 1000000, m_TicksPerSecond));
    return m_LastMicros;
}
