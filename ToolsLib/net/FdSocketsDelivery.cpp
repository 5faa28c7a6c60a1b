// Delivery of one socket's network events in a loop pass.
#include "errors/SocketErrors.h"
#include "net/FdSockets.h"
#include "net/SockThread.h"
#include "net/Socket.h"
#include "net/SocketTimer.h"

namespace {

using S = CZunSocket;

constexpr std::int64_t kDrainIntervalUs = 2000;
constexpr std::int64_t kCloseIntervalUs = 200000;

// Runs one delivery step. A socket error it throws is dropped here, which
// deletes the socket the error carries.
template <class Step>
void Contained(Step step) {
    try {
        step();
    } catch (XTOOSockClose&) {
    } catch (XTOOSockErr&) {
    }
}

void AddEvent(win::WSANETWORKEVENTS& events, int bit, int error) {
    events.lNetworkEvents |= 1 << bit;
    events.iErrorCode[bit] = error;
}

bool Has(const win::WSANETWORKEVENTS& events, win::LONG event) { return (events.lNetworkEvents & event) != 0; }

}  // namespace

void CZunFdSockets::Deliver(CZunSocket* s, bool quiet, bool& readDelivered) {
    int* stored = m_Sockets.FindValue(s);
    if (!stored || (*stored & S::eReserved)) return;
    int mode = *stored;
    // A stream is looked at on every pass (its reads are level-triggered, its
    // slots may leave its event out), a writer is called on every pass: any
    // other socket whose event was not signalled has nothing to deliver.
    if (quiet && !s->m_pTcp && !(mode & S::eWrite)) return;
    // The enumeration resets the event with the record, in one step: a reset
    // of its own after it could drop an event recorded in between, and the
    // socket would then be found quiet while its record holds that event.
    SEvents events{};
    win::WSAEnumNetworkEvents(s->m_Socket, s->m_hEvent, &events);
    if (s->m_pTcp && !(mode & S::eConnect)) ApplyStreamRules(s, mode, events);
    *stored = mode;
    // Data found waiting while only the close is watched: the socket sleeps
    // until the close instead of being woken by that data on every pass.
    const win::LONG selected = EventsForMode(mode, s->m_pTcp != nullptr);
    if (s->m_pTcp && selected != s->m_SelectedEvents) SelectEvents(s, selected);
    if (events.lNetworkEvents != 0) s->m_EventPass = m_Pass;
    if (events.lNetworkEvents == 0 && !(mode & S::eWrite)) return;
    DeliverError(s, events);
    DeliverRead(s, events, readDelivered);
    DeliverClose(s, events, readDelivered);
    DeliverWrite(s, events);
    DeliverConnect(s, events);
}

void CZunFdSockets::ApplyStreamRules(CZunSocket* s, int& mode, SEvents& events) {
    const int* errors = events.iErrorCode;
    // Writable stays known until a send finds the buffer full.
    if (Has(events, win::FD_WRITE)) {
        if (errors[win::FD_WRITE_BIT] == 0) mode |= S::eWriteReady;
    } else if ((mode & S::eWrite) && (mode & S::eWriteReady)) {
        AddEvent(events, win::FD_WRITE_BIT, 0);
    }
    if (Has(events, win::FD_READ) && errors[win::FD_READ_BIT] == 0) mode |= S::eReadReady;
    int error = 0;
    // While only the peer's close is watched, a peek tells a close from data;
    // an orderly close is the peer's close even with data still unread.
    if (Has(events, win::FD_READ | win::FD_CLOSE) && (mode & S::eExcept) && !(mode & S::eRead) &&
        errors[win::FD_READ_BIT] == 0) {
        const int n = PeekByte(s->m_Socket, &error);
        const bool closed = Has(events, win::FD_CLOSE) && errors[win::FD_CLOSE_BIT] == 0;
        if (n == 0 || (n > 0 && closed))
            AddEvent(events, win::FD_READ_BIT, kWsaClosedByPeer);
        else if (n < 0 && error != win::WSAEWOULDBLOCK)
            AddEvent(events, win::FD_READ_BIT, error);
    }
    if (Has(events, win::FD_READ) || !(mode & S::eRead)) return;
    // Reads are level-triggered: data still waiting is delivered again.
    const int n = PeekByte(s->m_Socket, &error);
    if (n > 0 || (n < 0 && error != win::WSAEWOULDBLOCK)) {
        AddEvent(events, win::FD_READ_BIT, n > 0 ? 0 : error);
        mode |= S::eReadReady;
    } else if (mode & S::eReadReady) {
        AddEvent(events, win::FD_READ_BIT, 0);
    }
}

void CZunFdSockets::DeliverError(CZunSocket* s, const SEvents& events) {
    if (!IsRegistered(s)) return;
    int error = 0;
    for (int bit : {win::FD_CONNECT_BIT, win::FD_READ_BIT, win::FD_WRITE_BIT, win::FD_CLOSE_BIT}) {
        if ((events.lNetworkEvents & (1 << bit)) && events.iErrorCode[bit] != 0) {
            error = events.iErrorCode[bit];
            break;
        }
    }
    if (error == 0) return;
    Contained([&] {
        win::WSASetLastError(error);
        const int change = s->Notify_Error();
        if (change) ChangeFdMode(s, change);
    });
}

void CZunFdSockets::DeliverRead(CZunSocket* s, const SEvents& events, bool& readDelivered) {
    if (!HasMode(s, S::eRead) || !Has(events, win::FD_READ)) return;
    Contained([&] {
        if (s->m_pTcp) {
            // Data arriving after the peer's close: drain it quickly.
            CZunSocketTimer& closeTimer = s->m_pTcp->GetCloseTimer();
            if (closeTimer.IsActive() && closeTimer.m_Interval > kDrainIntervalUs) closeTimer.Start(kDrainIntervalUs, 1);
        }
        readDelivered = true;
        const int change = s->Notify_Read();
        if (change) ChangeFdMode(s, change);
    });
}

void CZunFdSockets::DeliverClose(CZunSocket* s, const SEvents& events, bool readDelivered) {
    if (!HasMode(s, S::eRead) || !Has(events, win::FD_CLOSE) || !s->m_pTcp) return;
    Contained([&] {
        // The close timer drains what is left and then reports the close.
        CZunSocketTimer& closeTimer = s->m_pTcp->BindCloseTimer();
        closeTimer.Attach(s->m_pFdSockets);
        closeTimer.Start(readDelivered ? kDrainIntervalUs : kCloseIntervalUs, 1);
    });
}

void CZunFdSockets::DeliverWrite(CZunSocket* s, const SEvents& events) {
    int mode = 0;
    if (m_Sockets.Find(s, &mode) != 0 || !(mode & S::eWrite)) return;
    // Called on every pass while writing is on and no connect is pending.
    if (!Has(events, win::FD_WRITE) && (mode & S::eConnect)) return;
    Contained([&] {
        CZunStreamSocketView* stream = s->m_pTcp;
        const std::int64_t sentBefore = stream ? stream->GetBytesSent() : 0;
        const int change = s->Notify_Write();
        if (!IsRegistered(s)) return;
        // A stream that sent and wants to go on comes back at once.
        if ((change & S::eWrite) && stream && stream->GetBytesSent() != sentBefore) m_pThread->Wake();
        if (change) ChangeFdMode(s, change);
    });
}

// Only a connect that succeeded goes on; a failed one was Notify_Error's.
void CZunFdSockets::DeliverConnect(CZunSocket* s, const SEvents& events) {
    if (!Has(events, win::FD_CONNECT) || events.iErrorCode[win::FD_CONNECT_BIT] != 0) return;
    if (!HasMode(s, S::eConnect) || !s->m_pTcp) return;
    bool failed = false;
    try {
        const int change = s->m_pTcp->ConnectAgain(100);
        if (change) ChangeFdMode(s, change);
    } catch (XTOOSockClose&) {
    } catch (XTOOSockErr&) {
        failed = true;
    }
    // The error is gone now, and with it a socket it carried; a failed
    // connect whose error carried no socket ends the socket here.
    if (failed && IsRegistered(s)) delete s;
}
