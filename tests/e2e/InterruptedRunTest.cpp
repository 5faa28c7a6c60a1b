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
    // A run with no test object still starts and stops the whole library,
    // which takes about a second: the signal arrives during that run.
    ChildProcess run({ZunnetPath(), "/xyz"});
    ASSERT_TRUE(CatchesSignal(run.Pid(), GetParam().signal));
    run.Signal(GetParam().signal);
    ASSERT_TRUE(run.Wait(std::chrono::seconds(30)));
    EXPECT_EQ(run.TermSignal(), 0);  // not killed: it ended by itself
    EXPECT_EQ(run.ExitCode(), GetParam().exitCode);
    EXPECT_EQ(run.Out(), "");
    EXPECT_EQ(run.Err(), NoModeLine("/xyz"));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun,
                         ::testing::Values(SignalCase{SIGINT, 130}, SignalCase{SIGTERM, 143}));

}  // namespace
