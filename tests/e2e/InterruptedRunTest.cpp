// Ctrl+C and SIGTERM stop a run cleanly: the run ends through its normal
// shut-down and its exit code says it was interrupted (128 + the signal).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Process.h"

namespace {

// True once the process catches `signal` (its handler is installed), read
// from the caught-signals mask of /proc; false when it ended or after 10 s.
bool Catches(int pid, int signal) {
    for (int i = 0; i < 10000; ++i) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) != 0) continue;
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            if (mask >> (signal - 1) & 1) return true;
        }
        if (!status.is_open()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

struct SignalCase {
    int signal;
    int exitCode;
};

class InterruptedRun : public ::testing::TestWithParam<SignalCase> {};

TEST_P(InterruptedRun, SignalDuringARunEndsItWithTheInterruptedExitCode) {
    // A run with no test object still starts and stops the whole library,
    // which takes about a second: the signal arrives during that run.
    ChildProcess run({ZunnetPath(), "/xyz"});
    ASSERT_TRUE(Catches(run.Pid(), GetParam().signal));
    run.Signal(GetParam().signal);
    ASSERT_TRUE(run.Wait(std::chrono::seconds(30)));
    EXPECT_EQ(run.TermSignal(), 0);  // not killed: it ended by itself
    EXPECT_EQ(run.ExitCode(), GetParam().exitCode);
    EXPECT_EQ(run.Out(), "");
    EXPECT_EQ(run.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun,
                         ::testing::Values(SignalCase{SIGINT, 130}, SignalCase{SIGTERM, 143}));

}  // namespace
