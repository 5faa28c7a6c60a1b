// A manual-reset signal on an eventfd: readable (POLLIN) exactly while set, so
// that any number of them can be waited on with one poll().
#pragma once
#include <mutex>

namespace win {

class Signal {
public:
    explicit Signal(bool initial);
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    ~Signal();

    bool IsValid() const { return m_Fd >= 0; }
    int Fd() const { return m_Fd; }
    void Set();
    void Reset();

    // Called by a waiter once poll() found the signal set: taking the lock the
    // setter released orders the setter's earlier writes before the waiter's
    // next reads (poll itself carries no such ordering for thread checkers).
    void Synchronise() { std::lock_guard<std::mutex> guard(m_Lock); }

private:
    int m_Fd;
    bool m_State;  // mirrors the eventfd counter being non-zero
    std::mutex m_Lock;
};

}  // namespace win
