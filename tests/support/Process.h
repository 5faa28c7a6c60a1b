// Runs the built program (or any other) as a child process, the way a user
// does, with its output captured in files so that nothing can block.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The command that starts the tool: ZUNNET_TOOL when set (for instance the
// Windows build under wine, scripts/wine-zunnet.sh), else this tree's zunnet.
std::string ZunnetPath();
// The program path the tool is given as its first argument: ZUNNET_TOOL_ARGV0
// when set (the Windows path that wine gives the program), else ZunnetPath().
std::string ZunnetArgv0();
// A line of the tool's standard error: the Windows build writes it in text
// mode, so its line ends in CR LF there.
std::string ErrLine(const std::string& text);
// The line on standard error of a run whose mode word names no mode.
std::string NoModeLine(const std::string& word);
// True when the tool under test is the Windows build run by wine
// (ZUNNET_TOOL_WINE=1).
bool ToolIsWindowsBuild();
// Whether `sig` stops the tool through its clean stop: always for the Linux
// build; for the Windows build only SIGINT, which wine turns into Ctrl+C
// (Windows has no other of these signals, and wine ends a program on them
// at once).
bool SignalStopsToolCleanly(int sig);
// SIGTERM where it stops the tool cleanly, else SIGINT.
int TerminationSignal();

// wine's answer where Windows documents another: the reason of the cases it skips.
constexpr const char* kWineForeignInterface =
    "wine: a join or IP_MULTICAST_IF on an address that no interface has fails with WSAEINVAL, where Windows "
    "documents WSAEADDRNOTAVAIL";

#define SKIP_FOR_WINDOWS_TOOL(reason) \
    if (ToolIsWindowsBuild()) GTEST_SKIP() << "Windows build under wine: " << reason

class ChildProcess {
public:
    // Starts argv[0] with the arguments. Standard input comes from `input`
    // (a file path; empty means /dev/null).
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& input = "");
    ~ChildProcess();  // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int Pid() const { return m_Pid; }
    // Output so far.
    std::string Out() const;
    std::string Err() const;
    // Waits until standard output contains `text`; false after `timeout`.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) const;
    // Waits for the end; false after `timeout` (the child then still runs).
    bool Wait(std::chrono::milliseconds timeout);
    void Signal(int sig) const;
    bool Exited() const { return m_Done; }
    // Exit code when it exited normally, -1 otherwise.
    int ExitCode() const { return m_ExitCode; }
    // Signal number when a signal ended it, 0 otherwise.
    int TermSignal() const { return m_Signal; }

private:
    int m_Pid = -1;
    std::string m_OutPath, m_ErrPath;
    bool m_Done = false;
    int m_ExitCode = -1;
    int m_Signal = 0;
};

struct ProcessResult {
    int exitCode = -1;  // -1 when killed or timed out
    int signal = 0;
    bool timedOut = false;
    std::string out, err;
};

// True once the process `pid` catches `signal` (its handler is installed),
// read from the caught-signals mask of /proc; false when it ended or after
// 10 s.
bool CatchesSignal(int pid, int signal);

// The descriptors that this process opens from its construction on: which of
// them another process holds too, as "pid (name) fd N" lines (empty when no
// process started by the test kept one). What the test run handed this
// process (ctest's pipes, say) is left out: its parents hold that too.
class OwnDescriptors {
public:
    OwnDescriptors();
    std::vector<std::string> HeldElsewhere() const;

private:
    std::set<std::pair<dev_t, ino_t>> m_Inherited;
};

// Runs to the end, killing the child after `timeout`.
ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const std::string& input = "");

// Runs the tool with the given arguments.
ProcessResult RunZunnet(const std::vector<std::string>& args,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30));
