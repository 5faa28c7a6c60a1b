// A run of the modes' objects, started, stopped and deleted as the front end
// does it, leaves no descriptor open behind it: not when the objects ran,
// not when their creation failed part way.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "DatagramPeer.h"
#include "LoopSockets.h"
#include "RunModes.h"
#include "TcpPeer.h"

namespace {

// This process's open descriptors and what each refers to.
std::map<int, std::string> OpenDescriptors() {
    std::map<int, std::string> open;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return open;
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::stoi(entry->d_name);
        if (fd == own) continue;
        char target[256] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0) open[fd] = target;
    }
    closedir(dir);
    return open;
}

// The open descriptors once they equal `wanted` or stop changing: a thread
// that ended lets go of its own handle a moment after its object is gone. A
// few looks, 20 ms apart.
std::map<int, std::string> Settled(const std::map<int, std::string>& wanted) {
    std::map<int, std::string> open = OpenDescriptors(), last;
    for (int look = 0; look < 50 && open != wanted && open != last; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        last = open;
        open = OpenDescriptors();
    }
    return open;
}

// The modes of `args` created in a thread's registry (a creation that throws
// is caught), run for a moment, then the thread deleted with what is left.
void RunModes(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"zunnet"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    CZunSockThread tools(nullptr);
    try {
        CreateTestObjects(tools.GetFdSockets(), int(argv.size()), argv.data());
    } catch (...) {
    }
    ASSERT_TRUE(tools.Create());
    win::WaitForSingleObject(tools.GetThreadHandle(), 300);
}

TEST(RunDescriptors, EveryModesRunClosesWhatItOpened) {
    loop::PublishedLibrary library;
    DatagramPeer holder("0.0.0.0", 16471);
    ASSERT_TRUE(holder.Ok());
    TcpListener listener;
    const std::string unused = "127.0.0.1:" + std::to_string(UnusedPort());
    const std::vector<std::vector<std::string>> runs = {
        {"/udpr", "16461", "127.0.0.1"},
        {"/udpr", "16462"},
        {"/udps", "16468", "::1"},
        {"/mr/ms", "0.0.0.0", "239.9.7.1", "16463"},
        {"/mrc", "0.0.0.0", "239.9.7.1", "16464"},
        {"/mp", "0.0.0.0", "239.9.7.2", "16465"},
        {listener.Server()},
        {unused},
        // Creations that fail: port in use, no group, no such interface,
        // output file that cannot be made.
        {"/udpr/mr/mp", "16471", "127.0.0.1", "16471"},
        {"/mr", "0.0.0.0", "10.0.0.1", "16466"},
        {"/ms/mp", "10.9.9.9", "239.9.7.3", "16467"},
        {listener.Server(), "stdin", "/nonexistent/dir/out"},
    };
    RunModes(runs[0]);  // process-wide objects made once come to exist here
    const std::map<int, std::string> expected = Settled({});  // two looks alike
    for (const auto& args : runs) {
        SCOPED_TRACE(args[0]);
        RunModes(args);
        EXPECT_EQ(Settled(expected), expected);
    }
}

}  // namespace
