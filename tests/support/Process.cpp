/*
 * Runs a program as a child process with its standard output and error sent to two temporary
 * files, which the parent can read during the run and after it. The constructor forks and starts
 * the program; Wait polls for its end and keeps the exit code or signal; the destructor kills a
 * child not yet reaped and deletes the files. Other helpers take the tool's path and platform from
 * environment variables, or read /proc for a process's caught signals and shared descriptors.
 */
#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "ScratchFiles.h"

namespace {

// mkstemp creates the file as well as the name, so the child can open it later without O_CREAT;
// only the name is kept.
std::string TempPath() {
    char path[] = "/tmp/zunnet-test-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    close(fd);
    return path;
}

}  // namespace

std::string ZunnetPath() {
    const char* tool = std::getenv("ZUNNET_TOOL");
    // A variable that is set but empty counts as not set.
    return tool && *tool ? tool : ZUNNET_PATH;
}

bool ToolIsWindowsBuild() {
    const char* wine = std::getenv("ZUNNET_TOOL_WINE");
    return wine && std::string(wine) == "1";
}

bool SignalStopsToolCleanly(int sig) { return !ToolIsWindowsBuild() || sig == SIGINT; }

int TerminationSignal() { return SignalStopsToolCleanly(SIGTERM) ? SIGTERM : SIGINT; }

std::string ZunnetArgv0() {
    const char* argv0 = std::getenv("ZUNNET_TOOL_ARGV0");
    return argv0 && *argv0 ? argv0 : ZunnetPath();
}

std::string ErrLine(const std::string& text) { return text + (ToolIsWindowsBuild() ? "\r\n" : "\n"); }

std::string NoModeLine(const std::string& word) {
    return ErrLine(ZunnetArgv0() + ": " + word + " names no mode (/udps, /udpr, /ms, /mr, /mrc, /mp); nothing to do");
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& input)
    : m_OutPath(TempPath()), m_ErrPath(TempPath()) {
    // The pointer array and the input path are ready before the fork, so the child has only system
    // calls to make before execv.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::string in = input.empty() ? "/dev/null" : input;
    m_Pid = fork();
    if (m_Pid < 0) throw std::runtime_error("fork failed");
    if (m_Pid == 0) {
        // In a process group of its own the child does not get a Ctrl+C typed at the test run's
        // terminal.
        setpgid(0, 0);
        int fin = open(in.c_str(), O_RDONLY);
        int fout = open(m_OutPath.c_str(), O_WRONLY | O_TRUNC);
        int ferr = open(m_ErrPath.c_str(), O_WRONLY | O_TRUNC);
        // Exit code 127 stands for a child that never became the program: a file did not open, or
        // execv returned. _exit leaves the stdio buffers copied from the parent unwritten.
        if (fin < 0 || fout < 0 || ferr < 0) _exit(127);
        dup2(fin, 0);
        dup2(fout, 1);
        dup2(ferr, 2);
        // The tool, and the wine server it may start, keep nothing of the
        // test's: a socket they inherit would hold its port after the test.
        close_range(3, ~0U, 0);
        // execv does not search PATH, so argv[0] must be a path.
        execv(args[0], args.data());
        _exit(127);
    }
}

ChildProcess::~ChildProcess() {
    if (!m_Done && m_Pid > 0) {
        kill(m_Pid, SIGKILL);
        waitpid(m_Pid, nullptr, 0);
    }
    unlink(m_OutPath.c_str());
    unlink(m_ErrPath.c_str());
}

std::string ChildProcess::Out() const { return ReadWholeFile(m_OutPath); }
std::string ChildProcess::Err() const { return ReadWholeFile(m_ErrPath); }

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
    auto end = std::chrono::steady_clock::now() + timeout;
    // The whole file is read again each round, and at least once even with a zero timeout. The
    // child's end is not noticed here: if it exits without the text, the wait lasts until the
    // timeout.
    while (Out().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool ChildProcess::Wait(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    // Once the child is reaped, m_Done makes later calls return true at once; a second waitpid
    // would find no child.
    while (!m_Done) {
        int status = 0;
        pid_t r = waitpid(m_Pid, &status, WNOHANG);
        if (r == m_Pid) {
            m_Done = true;
            if (WIFEXITED(status)) m_ExitCode = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) m_Signal = WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ChildProcess::Signal(int sig) const {
    // After the child is reaped its process number may belong to another process, so nothing is
    // sent then.
    if (!m_Done) kill(m_Pid, sig);
}

bool CatchesSignal(int pid, int signal) {
    for (int i = 0; i < 10000; ++i) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        if (!status.is_open()) return false;
        std::string line;
        while (std::getline(status, line)) {
            // The mask is hexadecimal, with signal n at bit n - 1: 4002 has bits 1 and 14 set, so
            // it names signals 2 (SIGINT) and 15 (SIGTERM).
            if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

namespace {

using FileObject = std::pair<dev_t, ino_t>;

// The entries of a /proc folder; none when it is gone (a process that ended).
std::vector<std::filesystem::path> Entries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    std::error_code e;
    // The error_code forms end the loop instead of throwing when the process goes away during the
    // listing.
    for (std::filesystem::directory_iterator it(folder, e), end; !e && it != end; it.increment(e))
        entries.push_back(it->path());
    return entries;
}

bool IsNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool ObjectOf(const std::filesystem::path& link, FileObject& object) {
    struct stat s {};
    // stat follows the link to the open object itself, so sockets and pipes also give a device and
    // inode pair that can be compared between processes.
    if (stat(link.c_str(), &s) != 0) return false;
    object = {s.st_dev, s.st_ino};
    return true;
}

// The files open in this process now.
std::set<FileObject> OpenObjects() {
    std::set<FileObject> objects;
    // The listing also names the descriptor it was read through; that one is closed by now, so
    // ObjectOf fails on it and it is left out.
    for (const auto& fd : Entries("/proc/self/fd")) {
        FileObject object;
        if (ObjectOf(fd, object)) objects.insert(object);
    }
    return objects;
}

}  // namespace

OwnDescriptors::OwnDescriptors() : m_Inherited(OpenObjects()) {}

std::vector<std::string> OwnDescriptors::HeldElsewhere() const {
    std::set<FileObject> ours;
    for (const FileObject& object : OpenObjects())
        if (!m_Inherited.count(object)) ours.insert(object);
    std::vector<std::string> held;
    const std::string self = std::to_string(getpid());
    for (const auto& process : Entries("/proc")) {
        const std::string pid = process.filename();
        if (pid == self || !IsNumber(pid)) continue;
        // A process whose fd folder cannot be read yields no entries and so counts as holding
        // nothing.
        for (const auto& fd : Entries(process / "fd")) {
            FileObject object;
            if (!ObjectOf(fd, object) || !ours.count(object)) continue;
            std::string name = ReadWholeFile((process / "comm").string());
            if (!name.empty() && name.back() == '\n') name.pop_back();
            held.push_back(pid + " (" + name + ") fd " + fd.filename().string());
        }
    }
    return held;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const std::string& input) {
    ChildProcess child(argv, input);
    ProcessResult result;
    if (!child.Wait(timeout)) {
        result.timedOut = true;
        // The second Wait reaps the killed child, so the result normally shows signal 9 with exit
        // code -1. What it wrote before that is still in the files.
        child.Signal(SIGKILL);
        child.Wait(std::chrono::seconds(10));
    }
    result.exitCode = child.ExitCode();
    result.signal = child.TermSignal();
    result.out = child.Out();
    result.err = child.Err();
    return result;
}

ProcessResult RunZunnet(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    std::vector<std::string> argv{ZunnetPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, timeout);
}
