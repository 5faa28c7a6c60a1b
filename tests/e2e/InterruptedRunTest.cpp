// Ctrl+C and SIGTERM stop a run cleanly: the run ends through its normal
// shut-down and its exit code says it was interrupted (128 + the signal).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "Process.h"

namespace {

struct SignalCase {
    int signal;
    int exitCode;
};

class InterruptedRun : public ::testing::TestWithParam<SignalCase> {};

TEST_P(InterruptedRun, SignalDuringARunEndsItWithTheInterruptedExitCode) {
    SKIP_FOR_WINDOWS_TOOL("the test learns from /proc that the signal is caught, which wine's own handler "
                          "shows before the program's is set");
    // A receiver runs until it is stopped, so the signal surely comes during
    // the run (a run with nothing to do ends within a tenth of a second).
    ChildProcess run({ZunnetPath(), "/udpr", "15960", "127.0.0.1"});
    ASSERT_TRUE(CatchesSignal(run.Pid(), GetParam().signal));
    ASSERT_TRUE(run.WaitForOutput("0 datagrams, 0 bytes received\n", std::chrono::seconds(10))) << run.Out();
    run.Signal(GetParam().signal);
    ASSERT_TRUE(run.Wait(std::chrono::seconds(30)));
    EXPECT_EQ(run.TermSignal(), 0);  // not killed: it ended by itself
    EXPECT_EQ(run.ExitCode(), GetParam().exitCode);
    EXPECT_EQ(run.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun,
                         ::testing::Values(SignalCase{SIGINT, 130}, SignalCase{SIGTERM, 143}));

}  // namespace
