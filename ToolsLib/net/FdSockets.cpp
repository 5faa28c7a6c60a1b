#include "net/FdSockets.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "errors/SocketErrors.h"
#include "net/SockLib.h"
#include "net/SockThread.h"
#include "net/Socket.h"
#include "net/SocketTimer.h"

CZunFdSockets::CZunFdSockets(CZunSockThread* pThread)
    : m_Sockets(64),
      m_SnapSockets(kInitialSockets, -1),
      m_SnapModes(kInitialSockets, -1),
      m_Handles(2 + 3 * kInitialSockets, -1),
      m_pThread(pThread) {
    if (m_SnapSockets.Count() < kInitialSockets || m_SnapModes.Count() < kInitialSockets ||
        m_Handles.Count() < 2 + 3 * kInitialSockets)
        RaiseSocketError("Data alloc in CZunFdSockets::CZunFdSockets()");
}

CZunFdSockets::~CZunFdSockets() {
    while (CZunSocketTimer* timer = m_Timers.GetFirst()) timer->Stop();
    CZunSockLibLock guard(g_pSockLib);
    m_TimerHeap.Clear();
}

void CZunFdSockets::AssertInLoopThread(const char* call) const {
    if (m_pThread->MayRunLoopWork()) return;
    std::fprintf(stderr, "%s called off the loop thread of its registry\n", call);
    std::abort();
}

void CZunFdSockets::AddSocket(CZunSocket* s, int mode) {
    AssertInLoopThread("CZunFdSockets::AddSocket");
    // No system call failed: the error carries no code (the thread's last
    // error, whatever it is, has nothing to do with it).
    if (m_Sockets.Count() >= kMaxSockets && !IsRegistered(s))
        throw XTOOSockErr("CZunFdSockets::AddSocket(): one registry holds at most 20 sockets", nullptr, nullptr, 0);
    m_Sockets.Add(s, mode, CZunUnivHash_New<CZunSocket*, int>::eOverwrite);
}

void CZunFdSockets::RemoveSocket(CZunSocket* s) {
    AssertInLoopThread("CZunFdSockets::RemoveSocket");
    m_Sockets.Remove(s);
}

int CZunFdSockets::GetMode(CZunSocket* s) const {
    int mode = 0;
    return m_Sockets.Find(s, &mode) == 0 ? mode : 0;
}

void CZunFdSockets::StoreMode(CZunSocket* s, int mode) {
    if (int* stored = m_Sockets.FindValue(s)) *stored = mode;
}

bool CZunFdSockets::HasMode(CZunSocket* s, int bits) const {
    int mode = 0;
    return m_Sockets.Find(s, &mode) == 0 && (mode & bits) == bits;
}

int CZunFdSockets::MergeFdMode(int mode, int change) {
    return (mode | change) & ~((change >> 8) & 0x001F001F) & int(0xE0FFE0FF);
}

win::LONG CZunFdSockets::EventsForMode(int mode, bool stream) {
    using S = CZunSocket;
    win::LONG events = 0;
    // A stream socket whose unread data is already known needs no FD_READ
    // while reading is off (each look at the data would bring it back at
    // once); while it watches for the close, FD_CLOSE stays.
    const bool readHeld = (mode & S::eReadReady) && !(mode & S::eRead);
    if ((mode & (S::eRead | S::eExcept)) && !readHeld) events = stream ? win::FD_READ | win::FD_CLOSE : win::FD_READ;
    if (readHeld && stream && (mode & S::eExcept)) events = win::FD_CLOSE;
    if (mode & S::eWrite) events |= win::FD_WRITE;
    if (mode & S::eConnect) events = (events & ~(win::FD_READ | win::FD_WRITE | win::FD_CLOSE)) | win::FD_CONNECT;
    if (mode & S::eReserved) events = 0;
    return events;
}

bool CZunFdSockets::ChangeFdMode(CZunSocket* s, int change) {
    AssertInLoopThread("CZunFdSockets::ChangeFdMode");
    int old = 0;
    if (change == 0 || m_Sockets.Find(s, &old) != 0) return true;
    const int mode = MergeFdMode(old, change);
    StoreMode(s, mode);
    const win::LONG events = EventsForMode(mode, s->m_pTcp != nullptr);
    if (s->m_AppliedMode == -1) {
        s->m_SelectedEvents = -1;
        m_bDirty = true;
    }
    if (mode != s->m_AppliedMode) {
        // A changed interest calls for a polling pass to pick up what holds now.
        if ((mode ^ s->m_AppliedMode) & 0x1F) m_bDirty = true;
        s->m_AppliedMode = mode;
    }
    // A datagram's FD_READ that came while reading was off is used up; only a
    // new selection records again what waits.
    const bool readResumed = !s->m_pTcp && (mode & CZunSocket::eRead) && !(old & CZunSocket::eRead);
    if (events != s->m_SelectedEvents || readResumed) SelectEvents(s, events);
    return true;
}

void CZunFdSockets::SelectEvents(CZunSocket* s, win::LONG events) {
    s->m_SelectedEvents = events;
    win::WSAEventSelect(s->m_Socket, s->m_hEvent, events);  // a failure leaves the socket without events
    if (events & (win::FD_READ | win::FD_WRITE | win::FD_CLOSE)) m_pThread->Wake();
}

void CZunFdSockets::DeleteAllSockets() {
    AssertInLoopThread("CZunFdSockets::DeleteAllSockets");
    std::vector<CZunSocket*> sockets;
    sockets.reserve(m_Sockets.Count());
    for (const auto& entry : m_Sockets) sockets.push_back(entry.m_Key);
    // A socket's destructor may delete others: only those still registered go.
    for (CZunSocket* s : sockets) {
        if (IsRegistered(s)) delete s;
    }
}
