// The objects behind handles. Private to the platform layer: the library only
// ever sees HANDLE.
#pragma once
#include "platform/LayerHeader.h"
#include "platform/linux/Types.h"

namespace win {
class Signal;
}  // namespace win

namespace linuxlayer {

// What a handle stands for. The wait functions switch on it instead of asking
// the type system, so that a wait over many handles stays cheap.
enum class ObjectKind { Event, Thread, Mutex, Other };

struct Object {
    explicit Object(ObjectKind objectKind = ObjectKind::Other) : kind(objectKind) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    // The signal that makes the object waitable by polling (events and
    // threads); null for objects that cannot be polled.
    virtual win::Signal* GetSignal() { return nullptr; }

    const ObjectKind kind;
};

}  // namespace linuxlayer

namespace win {

// The layer's own code names them as its own.
using linuxlayer::Object;
using linuxlayer::ObjectKind;

// True for the two values that never name an object.
inline bool IsBadHandle(HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }

}  // namespace win
