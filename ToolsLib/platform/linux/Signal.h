// A manual-reset signal. Its state is a flag; an eventfd, readable while the
// signal is set, wakes the threads that sleep in poll() on it. The descriptor
// is written only while a waiter may be sleeping, so that setting and
// resetting a signal nobody sleeps on costs no system call.
#pragma once
#include "platform/LayerHeader.h"
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/linux/Serial.h"

namespace win {

class Signal {
public:
    explicit Signal(bool initial);
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    ~Signal();

    bool IsValid() const { return m_Fd >= 0; }
    int Fd() const { return m_Fd; }
    std::uint64_t Serial() const { return m_Serial; }
    void Set();
    void Reset();
    // Acquires what the setter wrote before Set().
    bool IsSet() const { return m_State.load(); }
    // Returns once a Set() or Reset() in progress has finished with the
    // object: a waiter woken by a set may then close it at once.
    void Synchronise() { std::lock_guard<std::mutex> guard(m_Lock); }

    // A waiter registers before its last look at IsSet() and its poll(), and
    // leaves once it is awake: a Set() in between writes the descriptor.
    void AddSleeper() { m_Sleepers.fetch_add(1); }
    void RemoveSleeper() { m_Sleepers.fetch_sub(1); }

private:
    int m_Fd;
    const std::uint64_t m_Serial = NewSerial();
    std::atomic<bool> m_State;
    std::atomic<int> m_Sleepers{0};
    bool m_bFdSet = false;  // the eventfd counter is non-zero; under m_Lock
    std::mutex m_Lock;
};

}  // namespace win
