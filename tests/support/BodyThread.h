// A CZunThread whose body is a function, for tests that need the library's
// own threads. The object waits for its thread before its members go.
#pragma once
#include <functional>
#include <utility>

#include "base/Thread.h"

class BodyThread : public CZunThread {
public:
    explicit BodyThread(std::function<win::DWORD(BodyThread&)> body) : m_Body(std::move(body)) {}
    ~BodyThread() override { StopAndWait(); }

    win::DWORD ThreadProc() override { return m_Body(*this); }

    // The exit code of the ended thread (STILL_ACTIVE while it runs).
    win::DWORD ExitCode() const {
        win::DWORD code = 0;
        win::GetExitCodeThread(m_hThread, &code);
        return code;
    }

private:
    std::function<win::DWORD(BodyThread&)> m_Body;
};
