// The tool with a standard output of the test's choice: `out` is put on
// descriptor 1, or descriptor 1 is closed when `out` is -1. SIGPIPE has its
// default action, as a shell leaves it. Standard input is /dev/null; standard
// error goes to a file.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "TcpPeer.h"

class ToolWithStdout {
public:
    ToolWithStdout(const std::vector<std::string>& args, int out);
    ~ToolWithStdout();  // kills the tool if it still runs
    ToolWithStdout(const ToolWithStdout&) = delete;
    ToolWithStdout& operator=(const ToolWithStdout&) = delete;

    int Pid() const { return m_Pid; }
    std::string Err() const;
    // Waits at most `timeout` for the end; the status as waitpid gives it.
    bool Wait(Millis timeout, int& status);

private:
    ScratchDir m_Dir;
    std::string m_Err;
    pid_t m_Pid = -1;
    bool m_bDone = false;
};
