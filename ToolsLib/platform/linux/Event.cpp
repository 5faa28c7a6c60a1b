/*
 * Creates manual-reset events and sets or resets them through the signal object each one holds. A
 * handle that AsEvent does not turn into an Event fails with ERROR_INVALID_HANDLE.
 */
#include "platform/linux/Event.h"

#include <cerrno>

#include "platform/linux/LastError.h"
#include "platform/linux/SocketRecord.h"
#include "platform/linux/Sync.h"

namespace win {

using namespace linuxlayer;  // the layer's own names

Event::~Event() {
    // When set, the event must leave the socket table, under the table's lock, before its memory
    // goes.
    if (!hasSockets) return;
    SocketTable& table = SocketTable::Instance();
    std::lock_guard<std::mutex> guard(table.Lock());
    table.DetachEvent(this);
}

HANDLE CreateEventW(void* attributes, BOOL manualReset, BOOL initialState, const WCHAR* name) {
    // Auto-reset, named or attributed events are refused, not quietly created as something else.
    if (attributes != nullptr || !manualReset || name != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* event = new Event(initialState != FALSE);
    if (!event->GetSignal()->IsValid()) {
        // errno is read before the delete, whose cleanup could change it.
        SetLastError(Win32ErrorFromErrno(errno));
        delete event;
        return nullptr;
    }
    return event;
}

BOOL SetEvent(HANDLE handle) {
    Event* event = AsEvent(handle);
    if (event == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->GetSignal()->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    Event* event = AsEvent(handle);
    if (event == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->GetSignal()->Reset();
    return TRUE;
}

}  // namespace win
