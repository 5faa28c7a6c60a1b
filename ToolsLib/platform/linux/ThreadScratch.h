// Per-thread objects that need no thread-exit registration when first used.
// A thread_local with a destructor makes glibc register that destructor on
// the thread's first use, and a registration that finds no memory aborts the
// process; a thread key holds the object instead (its slot needs no memory)
// and its destructor frees it when the thread ends.
#pragma once
#include <pthread.h>

#include <new>

#include "platform/LayerHeader.h"

namespace win {

template <class T>
class ThreadScratch {
public:
    // The calling thread's object, made on its first call; null when there is
    // no memory for it (nor for what its constructor reserves).
    static T* Get() {
        T* object = static_cast<T*>(pthread_getspecific(Key()));
        if (object) return object;
        try {
            object = new T;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        if (object && pthread_setspecific(Key(), object) != 0) {
            delete object;
            object = nullptr;
        }
        return object;
    }

private:
    static pthread_key_t Key() {
        static const pthread_key_t key = [] {
            pthread_key_t made{};
            pthread_key_create(&made, [](void* object) { delete static_cast<T*>(object); });
            return made;
        }();
        return key;
    }
};

}  // namespace win
