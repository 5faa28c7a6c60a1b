// Standard output of a run: PrintStdout writes whole messages, and printf and
// PrintStdout output arrive in the order produced, to a pipe, a file or a
// terminal, even when the run is ended by SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PrintStdout.h"
#include "ScratchFiles.h"
#include "StdoutCapture.h"

namespace {

enum class Sink { Pipe, File, Terminal };

struct ChildOutput {
    std::string out;
    int status = -1;
};

// The write end for the child and the read end for us; for a file, its path.
struct SinkEnds {
    int childFd = -1;
    int readFd = -1;
    std::string path;
};

SinkEnds OpenSink(Sink sink) {
    SinkEnds ends;
    if (sink == Sink::Pipe) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) ends = {fds[1], fds[0], ""};
    } else if (sink == Sink::File) {
        char path[] = "/tmp/printstdout-XXXXXX";
        int fd = mkostemp(path, O_CLOEXEC);
        ends = {fd, -1, path};
    } else {
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return ends;
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw;
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);  // bytes as written, no "\r\n"
        tcsetattr(slave, TCSANOW, &raw);
        ends = {slave, master, ""};
    }
    return ends;
}

// Reads until the writer is gone; false after 20 s without a byte.
bool ReadAll(int fd, std::string& out) {
    char buffer[65536];
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 20000) <= 0) return false;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return true;  // end of the pipe, or EIO once the terminal's last writer closed
        out.append(buffer, std::size_t(n));
    }
}

// Runs `body` in a child process whose standard output is `sink`, as a run
// starts: stdout unbuffered before anything is printed. The child ends with
// _exit (nothing flushed for it) or by SIGTERM.
ChildOutput RunChild(Sink sink, bool endBySigterm, void (*body)()) {
    ChildOutput result;
    SinkEnds ends = OpenSink(sink);
    if (ends.childFd < 0) return result;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (ends.readFd >= 0) close(ends.readFd);
        dup2(ends.childFd, 1);
        close(ends.childFd);
        UnbufferStdout();
        body();
        if (endBySigterm) raise(SIGTERM);
        _exit(0);
    }
    close(ends.childFd);
    bool complete = ends.readFd < 0 || ReadAll(ends.readFd, result.out);
    if (!complete) kill(pid, SIGKILL);
    waitpid(pid, &result.status, 0);
    if (ends.readFd >= 0) close(ends.readFd);
    if (!ends.path.empty()) {
        result.out = ReadWholeFile(ends.path);
        unlink(ends.path.c_str());
    }
    return result;
}

const char* SinkName(Sink sink) { return sink == Sink::Pipe ? "pipe" : sink == Sink::File ? "file" : "terminal"; }

void AlternateWriters() {
    for (int i = 0; i < 20; ++i) {
        std::printf("p%d ", i);  // no line break of its own
        PrintStdout("s%d\n", i);
    }
    std::printf("last");
}

TEST(StdoutOrder, PrintfAndPrintStdoutArriveInOrderAndNothingIsLost) {
    std::string expected;
    for (int i = 0; i < 20; ++i) expected += "p" + std::to_string(i) + " s" + std::to_string(i) + "\n";
    expected += "last";
    for (Sink sink : {Sink::Pipe, Sink::File, Sink::Terminal}) {
        for (bool bySigterm : {false, true}) {
            SCOPED_TRACE(std::string(SinkName(sink)) + (bySigterm ? ", SIGTERM" : ", exit"));
            ChildOutput child = RunChild(sink, bySigterm, AlternateWriters);
            EXPECT_EQ(child.out, expected);
            if (bySigterm) EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGTERM);
            else EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
        }
    }
}

constexpr int kThreads = 4;
constexpr int kMessages = 100;
constexpr int kFiller = 10000;  // longer than a pipe writes in one piece

void ThreadsPrinting() {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            std::string filler(kFiller, char('a' + t));
            for (int i = 0; i < kMessages; ++i) PrintStdout("%d %d %s\n", t, i, filler.c_str());
        });
    }
    for (std::thread& thread : threads) thread.join();
}

std::string ExpectedLine(int thread, int message) {
    return std::to_string(thread) + " " + std::to_string(message) + " " + std::string(kFiller, char('a' + thread));
}

TEST(StdoutOrder, MessagesFromSeveralThreadsArriveWhole) {
    for (Sink sink : {Sink::Pipe, Sink::File}) {
        SCOPED_TRACE(SinkName(sink));
        ChildOutput child = RunChild(sink, false, ThreadsPrinting);
        std::istringstream lines(child.out);
        std::string line;
        int next[kThreads] = {};
        int count = 0, broken = 0;
        while (std::getline(lines, line) && count < kThreads * kMessages + 1) {
            ++count;
            int t = line.empty() ? -1 : line[0] - '0';
            if (t < 0 || t >= kThreads || line != ExpectedLine(t, next[t])) ++broken;
            else ++next[t];
        }
        EXPECT_EQ(count, kThreads * kMessages);
        EXPECT_EQ(broken, 0);
    }
}

TEST(PrintStdout, WritesTheFormattedMessageAndReturnsItsLength) {
    StdoutCapture capture;
    int plain = PrintStdout("no conversions\n");
    int formatted = PrintStdout("UDP receiver is created on %I:%d\n", 0x0A000001u, 5000);
    EXPECT_EQ(capture.Finish(), "no conversions\nUDP receiver is created on 10.0.0.1:5000\n");
    EXPECT_EQ(plain, 15);
    EXPECT_EQ(formatted, 41);
}

}  // namespace
