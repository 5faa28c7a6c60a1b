/*
 * Runs the tool with arguments that select no mode and compares its exit code, standard output and
 * standard error with exact texts. Most runs go through RunZunnet, where a run that times out
 * stops the test before its results are read. The last test uses a terminal instead, where the
 * usage text and a live receiver are read from the screen.
 */
#include <gtest/gtest.h>

#include <string>

#include "Process.h"
#include "TerminalSession.h"

namespace {

// The text is compared whole, so even the space before the line end after "(default 0)" counts.
std::string Usage(const std::string& p) {
    return "usage: " + p + " Server[:Port] filein fileout\n" +
           p + " /udps Port Ip\n" +
           p + " /udpr Port [Ip]\n" +
           p + " /ms [IfIp] [McIp] [Port] [ttl] // send 20 multicast udp to port (default 6000) to mcip (default "
               "224.0.0.0) with ttl (default 0) \n" +
           p + " /mr [IfIp] [McIp] [Port] // recv multicast & unicast udp on iface with IfIp from McIp to Port "
               "(default is 6000)\n" +
           p + " /mp [IfIp] [McIp] [Port] // recv multicast & unicast udp on iface with IfIp from McIp to Port "
               "(default is 6000)\n";
}

TEST(FrontEnd, WithoutArgumentsPrintsUsageWithProgramPathAndExitsWithFour) {
    ProcessResult r = RunZunnet({});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, Usage(ZunnetArgv0()));
    EXPECT_EQ(r.err, "");
}

// "/MR" differs from the receiver's mode "/mr" only in case: mode texts are case-sensitive.
TEST(FrontEnd, ModeTextThatSelectsNothingEndsAtOnceWithZeroAndSaysSo) {
    for (const char* mode : {"/xyz", "/MR", "/help"}) {
        ProcessResult r = RunZunnet({mode});
        ASSERT_FALSE(r.timedOut) << mode;
        EXPECT_EQ(r.exitCode, 0) << mode;
        EXPECT_EQ(r.out, "") << mode;
        EXPECT_EQ(r.err, NoModeLine(mode)) << mode;
    }
}

// None of these is looked up as a host name: the namespace has no name
// server, and a lookup would end in an error line instead.
TEST(FrontEnd, HelpAndVersionOptionsAnswerWithoutARun) {
    struct Case {
        const char* option;
        int exitCode;
        std::string out, err;
    };
    const std::string p = ZunnetArgv0();
    // Asked for, the usage exits with 0; after an unknown option the same text exits with 4, and
    // the error line goes to standard error.
    const Case cases[] = {
        {"--help", 0, Usage(p), ""},
        {"-h", 0, Usage(p), ""},
        {"/?", 0, Usage(p), ""},
        {"--version", 0, "zunnet 1.0.0\n", ""},
        {"-V", 0, "zunnet 1.0.0\n", ""},
        {"-x", 4, Usage(p), ErrLine(p + ": unknown option -x")},
        {"--", 4, Usage(p), ErrLine(p + ": unknown option --")},
    };
    for (const Case& c : cases) {
        // The extra argument shows that the option decides the result even when more follows.
        ProcessResult r = RunZunnet({c.option, "5000"});
        ASSERT_FALSE(r.timedOut) << c.option;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.option;
        EXPECT_EQ(r.out, c.out) << c.option;
        EXPECT_EQ(r.err, c.err) << c.option;
    }
}

// Started from a terminal, with standard output on it: the console set-up
// meets a console that may have no font to report (wine's on a Unix terminal).
TEST(FrontEnd, StartsFromATerminal) {
    {
        TerminalSession usage("");
        ASSERT_TRUE(usage.Ended());
        EXPECT_EQ(usage.ExitCode(), 4);
        EXPECT_NE(usage.Screen().find(" /udpr Port [Ip]"), std::string::npos) << usage.Screen();
    }
    TerminalSession receiver("/udpr 5021 127.0.0.1");
    // The first report shows that the receiver is running before Ctrl+C is typed.
    EXPECT_TRUE(WaitFor([&] { return receiver.Screen().find("0 datagrams, 0 bytes received") != std::string::npos; }))
        << receiver.Screen();
    receiver.Keys({"C-c"});
    ASSERT_TRUE(receiver.Ended());
    // 128 + 2, the number of SIGINT.
    EXPECT_EQ(receiver.ExitCode(), 130);
    // The run must leave the terminal's mode as it found it.
    EXPECT_EQ(receiver.ModeAfter(), receiver.ModeBefore());
}

}  // namespace
