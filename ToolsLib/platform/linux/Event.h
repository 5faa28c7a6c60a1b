// The event object behind an event handle.
#pragma once
#include "platform/LayerHeader.h"
#include <atomic>
#include <vector>

#include "platform/linux/Object.h"
#include "platform/linux/Signal.h"

namespace win {

struct SocketRecord;

class Event : public Object {
public:
    explicit Event(bool initial) : Object(ObjectKind::Event), m_Signal(initial) {}
    ~Event() override;
    Signal* GetSignal() override { return &m_Signal; }

    // The sockets whose network events signal this event (WSAEventSelect);
    // guarded by the socket table's lock. The flag lets a wait skip that lock
    // for events without sockets.
    std::vector<SocketRecord*> sockets;
    std::atomic<bool> hasSockets{false};

private:
    Signal m_Signal;
};

// The event a handle names, or null when it names something else.
inline Event* AsEvent(HANDLE h) {
    return !IsBadHandle(h) && h->kind == ObjectKind::Event ? static_cast<Event*>(h) : nullptr;
}

}  // namespace win
