#include <gtest/gtest.h>

#include <string>

#include "Process.h"
#include "TerminalSession.h"

namespace {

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

TEST(FrontEnd, ModeTextThatSelectsNothingEndsAtOnceWithZero) {
    ProcessResult r = RunZunnet({"/xyz"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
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
    EXPECT_TRUE(WaitFor([&] { return receiver.Screen().find("0 datagrams, 0 bytes received") != std::string::npos; }))
        << receiver.Screen();
    receiver.Keys({"C-c"});
    ASSERT_TRUE(receiver.Ended());
    EXPECT_EQ(receiver.ExitCode(), 130);
    EXPECT_EQ(receiver.ModeAfter(), receiver.ModeBefore());
}

}  // namespace
