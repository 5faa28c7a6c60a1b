#include "RunModes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One letter per selected mode: t terminal, r receiver, q quiet, s sender,
// p proxy, R UDP receiver, S UDP sender.
std::string Letters(const RunModeSelection& m) {
    std::string s;
    if (m.terminal) s += 't';
    if (m.multicastReceiver) s += 'r';
    if (m.quietReceiver) s += 'q';
    if (m.multicastSender) s += 's';
    if (m.multicastProxy) s += 'p';
    if (m.udpReceiver) s += 'R';
    if (m.udpSender) s += 'S';
    return s;
}

TEST(RunModes, ArgumentOneSelectsModesBySubstring) {
    struct Case {
        const char* mode;
        const char* selected;
    };
    const Case cases[] = {
        {"/xyz", ""},           {"/udp", ""},          {"/mr", "r"},          {"/mrc", "rq"},
        {"/mr/ms", "rs"},       {"/mr/mrc", "r"},      {"/mrc/ms/mp", "rqsp"}, {"/mp", "p"},
        {"/udpr", "R"},         {"/udps", "S"},        {"/udpr/udps", "RS"},  {"/msx", "s"},
        {"host:23", "t"},       {"host/ms", "ts"},     {"", "t"},             {"x/mrc", "trq"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.mode);
        EXPECT_EQ(Letters(SelectRunModes(t.mode)), t.selected);
    }
}

}  // namespace
