// Event objects for sockets, event selection and network-event enumeration.
#include <cerrno>
#include <cstring>

#include "platform/linux/Event.h"
#include "platform/linux/NativeNet.h"  // before the layer's names: it clears the system's away
#include "platform/linux/SocketFail.h"
#include "platform/linux/SocketRecord.h"
#include "platform/linux/Sync.h"

namespace win {

using namespace linuxlayer;  // the layer's own names

namespace {

// Sets the last error of the socket calls from a failed event call.
BOOL EventCallFailed() {
    WSASetLastError(int(GetLastError()));
    return FALSE;
}

int FailOnDescriptor(int err) { return FailWith(err == EBADF ? WSAENOTSOCK : WsaErrorFromErrno(err)); }

// getsockname() reports port 0 until the socket is bound. An address that is not IPv4 is read as
// IPv6.
bool IsBound(SOCKET s) {
    ::sockaddr_storage address;
    socklen_t length = sizeof address;
    if (::getsockname(s, reinterpret_cast<::sockaddr*>(&address), &length) != 0) return false;
    if (address.ss_family == posix::kAfInet) return reinterpret_cast<::sockaddr_in&>(address).sin_port != 0;
    return reinterpret_cast<::sockaddr_in6&>(address).sin6_port != 0;
}

}  // namespace

WSAEVENT WSACreateEvent() {
    WSAEVENT event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) WSASetLastError(WSAENOBUFS);
    return event;
}

BOOL WSACloseEvent(WSAEVENT event) { return CloseHandle(event) ? TRUE : EventCallFailed(); }
BOOL WSAResetEvent(WSAEVENT event) { return ResetEvent(event) ? TRUE : EventCallFailed(); }

// Each call replaces the socket's earlier selection. With networkEvents 0 the handle may name no
// event: the record then leaves its event's list and nothing more is selected.
int WSAEventSelect(SOCKET s, WSAEVENT handle, LONG networkEvents) {
    Event* event = AsEvent(handle);
    if (networkEvents != 0 && event == nullptr) return FailWith(WSAEINVAL);
    // The socket becomes non-blocking even when the call only cancels a selection.
    const int flags = fcntl(s, F_GETFL);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0) return FailOnDescriptor(errno);
    SocketTable& table = SocketTable::Instance();
    std::lock_guard<std::mutex> guard(table.Lock());
    SocketRecord* record = table.FindOrAdd(s);
    if (record == nullptr) return FailWith(WSAENOTSOCK);
    record->Associate(networkEvents != 0 ? event : nullptr);
    record->selected = networkEvents;
    record->recorded = 0;
    std::memset(record->errors, 0, sizeof record->errors);
    record->readEnabled = true;
    // A stream can report FD_WRITE only once connected; a datagram socket needs no peer, so a
    // bound port is enough.
    record->writeEnabled = record->stream ? record->connected : IsBound(s);
    // No wait has the number 0, so the next enumeration polls afresh instead of relying on a wait
    // made under the old selection.
    record->polledBy = 0;
    // Conditions that already hold count too: if data is waiting and FD_READ is selected, the
    // event is signalled before this returns. It runs last because it records into the fields
    // reset above.
    record->RecordNow();
    return 0;
}

int WSAEnumNetworkEvents(SOCKET s, WSAEVENT handle, WSANETWORKEVENTS* events) {
    if (events == nullptr) return FailWith(WSAEFAULT);
    {
        SocketTable& table = SocketTable::Instance();
        std::lock_guard<std::mutex> guard(table.Lock());
        SocketRecord* record = table.FindOrAdd(s);
        if (record == nullptr) return FailWith(WSAENOTSOCK);
        record->RecordUnlessFresh();
        events->lNetworkEvents = record->recorded;
        std::memcpy(events->iErrorCode, record->errors, sizeof events->iErrorCode);
        // Clearing the record does not re-arm it: readEnabled stays false after a recorded
        // FD_READ, so a second enumeration reports no FD_READ until a receive call sets it again.
        record->recorded = 0;
        std::memset(record->errors, 0, sizeof record->errors);
    }
    if (Event* event = AsEvent(handle)) event->GetSignal()->Reset();
    return 0;
}

}  // namespace win
