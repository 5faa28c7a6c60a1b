// The tool run in a real terminal: a tmux session of its own, typed at with
// send-keys. The session's shell records the terminal's mode (stty -g) before
// and after the run and the run's exit code; its screen stays after the run.
#pragma once
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TcpPeer.h"

// Polls `done` every 10 ms for at most `timeout`.
template <class Done>
bool WaitFor(Done done, Millis timeout = Millis(10000)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(Millis(10));
    }
    return true;
}

class TerminalSession {
public:
    // Runs the tool with `arguments` (a shell word list, may be empty).
    explicit TerminalSession(const std::string& arguments);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    std::string Tty();
    void Keys(std::vector<std::string> keys);
    std::string Screen();
    // True once the terminal is unechoed and non-canonical.
    bool InKeyMode();
    // The tool, the child of the session's shell.
    int ToolPid();
    // True once the run has ended (waits up to 10 s).
    bool Ended();
    int ExitCode();
    std::string ModeBefore();
    std::string ModeAfter();

private:
    std::string Tmux(std::vector<std::string> args);
    std::string PaneValue(const std::string& name);

    static int s_Count;
    ScratchDir m_Dir;
    std::string m_Name;
};
