#include <gtest/gtest.h>

#include <string>

#include "Process.h"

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

}  // namespace
