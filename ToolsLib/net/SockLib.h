// The socket library object: Windows Sockets started, the library lock, the
// library clock that timers count in, the shaper thread and the main socket
// thread. The entry function keeps it for the whole run and publishes it in
// g_pSockLib.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/Win32Lock.h"
#include "platform/Platform.h"
#include "shaper/ShaperThread.h"

class CZunTcpFileMainThread;

class CZunSockLib {
public:
    // Starts the library; throws XTOOSockErr "WSAStartup failed" with the
    // start-up's result as its code.
    CZunSockLib();
    // Stops it: main socket thread, shaper thread, Windows Sockets.
    ~CZunSockLib();
    CZunSockLib(const CZunSockLib&) = delete;
    CZunSockLib& operator=(const CZunSockLib&) = delete;

    // Microseconds since the library started, from the time-stamp counter;
    // never runs backwards. Takes the library lock.
    std::int64_t Now();

    win::WSADATA m_WsaData;
    // Guards the timer heaps, the timers' due times and the clock. Taken
    // after GlobalSocketLock where both are held.
    CZunWin32Lock m_Lock;
    std::uint64_t m_TscBase;
    std::atomic<std::uint64_t> m_TscLast;
    std::int64_t m_LastMicros = 0;
    std::uint64_t m_TicksPerSecond;
    // The shaper: its constructor starts its thread; ~CZunSockLib stops it.
    CZunShaperThread m_ShaperThread;
    CZunTcpFileMainThread* m_pMainThread = nullptr;
};

// The library while a run has one; null otherwise. Timers become due only
// while it is set.
extern std::atomic<CZunSockLib*> g_pSockLib;

// Holds the library lock of `lib` for a scope; nothing without a library.
class CZunSockLibLock {
public:
    explicit CZunSockLibLock(CZunSockLib* lib, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : m_pLib(lib), m_File(file), m_Line(line) {
        if (m_pLib) m_pLib->m_Lock.Lock();
    }
    ~CZunSockLibLock() {
        if (m_pLib) m_pLib->m_Lock.UnLockF(m_File, m_Line);
    }
    CZunSockLibLock(const CZunSockLibLock&) = delete;
    CZunSockLibLock& operator=(const CZunSockLibLock&) = delete;

private:
    CZunSockLib* const m_pLib;
    const char* const m_File;
    const int m_Line;
};
