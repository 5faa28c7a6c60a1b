/*
 * Runs the tool in a detached tmux session, so that tests can press keys, read the screen and
 * compare terminal modes. The shell script started by the constructor leaves the modes and exit
 * code in files of the scratch directory; the other methods read those files or ask tmux. ExitCode
 * and ModeAfter need Ended to have returned true first.
 */
#include "TerminalSession.h"

#include <unistd.h>

#include <cstdlib>

#include "Process.h"
#include "ScratchFiles.h"

namespace {

const char kTmux[] = "/usr/bin/tmux";

}  // namespace

int TerminalSession::s_Count = 0;

TerminalSession::TerminalSession(const std::string& arguments)
    : m_Name("zunnet-keys-" + std::to_string(getpid()) + "-" + std::to_string(++s_Count)) {
    // The exit code goes to rc.tmp and is renamed to rc last, so once rc exists, it and the mode
    // in "after" are complete.
    const std::string script = "ulimit -c unlimited; stty -g > " + m_Dir.Path("before") + "; " + ZunnetPath() + " " +
                               arguments + "; echo $? > " + m_Dir.Path("rc.tmp") + "; stty -g > " +
                               m_Dir.Path("after") + "; mv " + m_Dir.Path("rc.tmp") + " " + m_Dir.Path("rc") +
                               "; sleep 60";  // the screen stays to be read; the session's end stops it
    Tmux({"new-session", "-d", "-x", "120", "-y", "30", "/bin/bash", "-c", script});
}

TerminalSession::~TerminalSession() { Tmux({"kill-server"}); }

std::string TerminalSession::Tty() { return PaneValue("pane_tty"); }

void TerminalSession::Keys(std::vector<std::string> keys) {
    keys.insert(keys.begin(), "send-keys");
    Tmux(keys);
}

std::string TerminalSession::Screen() { return Tmux({"capture-pane", "-p"}); }

bool TerminalSession::InKeyMode() {
    const std::string mode = RunProcess({"/bin/stty", "-a", "-F", Tty()}, Millis(5000)).out;
    // The space after -echo keeps it from matching longer names such as -echonl.
    return mode.find("-icanon") != std::string::npos && mode.find("-echo ") != std::string::npos;
}

int TerminalSession::ToolPid() {
    const std::string shell = PaneValue("pane_pid");
    // atoi takes the first child listed, and gives 0 when the shell has none.
    return std::atoi(ReadWholeFile("/proc/" + shell + "/task/" + shell + "/children").c_str());
}

bool TerminalSession::Ended() {
    return WaitFor([&] { return access(m_Dir.Path("rc").c_str(), F_OK) == 0; });
}

int TerminalSession::ExitCode() { return std::atoi(m_Dir.Read("rc").c_str()); }
std::string TerminalSession::ModeBefore() { return m_Dir.Read("before"); }
std::string TerminalSession::ModeAfter() { return m_Dir.Read("after"); }

std::string TerminalSession::Tmux(std::vector<std::string> args) {
    // -L gives each session a tmux server of its own, so kill-server ends no other.
    args.insert(args.begin(), {kTmux, "-L", m_Name, "-f", "/dev/null"});
    return RunProcess(args, Millis(10000)).out;
}

std::string TerminalSession::PaneValue(const std::string& name) {
    std::string value = Tmux({"display-message", "-p", "#{" + name + "}"});
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}
