/*
 * Starts the tool as a child process with chosen descriptors 0, 1 and 2 and lets the test poll for
 * its end. The constructor spawns, Wait reaps the child and notes that in m_bDone, and the
 * destructor kills and reaps a child that Wait has not reaped.
 */
#include "ToolWithStdout.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Process.h"

ToolWithStdout::ToolWithStdout(const std::vector<std::string>& args, int out) : m_Err(m_Dir.Path("err")) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out < 0) {
        posix_spawn_file_actions_addclose(&actions, 1);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    }
    posix_spawn_file_actions_addopen(&actions, 2, m_Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order they were added, so this must follow the dup2: an `out` of 3 or
    // more would otherwise be closed before it was copied to 1.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // An ignored SIGPIPE is inherited through exec, so it is reset here in case the test process
    // ignores it.
    posix_spawnattr_setsigdefault(&attributes, &pipe);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const std::string path = ZunnetPath();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&m_Pid, path.c_str(), &actions, &attributes, argv.data(), environ) != 0) m_Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
}

ToolWithStdout::~ToolWithStdout() {
    // Once reaped, the pid may belong to another process, so it must not be signalled again.
    if (m_Pid > 0 && !m_bDone) {
        kill(m_Pid, SIGKILL);
        waitpid(m_Pid, nullptr, 0);
    }
}

std::string ToolWithStdout::Err() const { return m_Dir.Read("err"); }

bool ToolWithStdout::Wait(Millis timeout, int& status) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (waitpid(m_Pid, &status, WNOHANG) != m_Pid) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(Millis(5));
    }
    m_bDone = true;
    return true;
}
