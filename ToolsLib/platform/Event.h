// The event object behind an event handle.
#pragma once
#include "platform/Object.h"
#include "platform/Signal.h"

namespace win {

class Event : public Object {
public:
    explicit Event(bool initial) : Object(ObjectKind::Event), m_Signal(initial) {}
    Signal* GetSignal() override { return &m_Signal; }

private:
    Signal m_Signal;
};

// The event a handle names, or null when it names something else.
inline Event* AsEvent(HANDLE h) {
    return !IsBadHandle(h) && h->kind == ObjectKind::Event ? static_cast<Event*>(h) : nullptr;
}

}  // namespace win
