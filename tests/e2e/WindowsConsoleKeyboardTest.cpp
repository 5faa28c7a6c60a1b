// The Windows build's keyboard: the TCP terminal in a Windows console
// (wineconsole on a virtual display of its own, Xvfb), typed at with xdotool.
// A helper in the console (console_report.exe) sets its code pages to 437
// and 850, runs the tool and reports its exit code, the code pages after it
// and the screen. The Linux build's keys are tested in a Unix terminal
// (TerminalKeyboardTest.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DatagramPeer.h"
#include "PlatformSkips.h"
#include "Process.h"
#include "TcpPeer.h"
#include "TerminalSession.h"

namespace {

// A Windows path on wine's drive Z: (/).
std::string WindowsPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

// The folder of a path, with its separator.
std::string Folder(const std::string& path, char separator) { return path.substr(0, path.rfind(separator) + 1); }

class WindowsConsole {
public:
    // Runs the tool with `arguments` in a new console; `around` is put
    // before the command (for instance a mount namespace of its own).
    explicit WindowsConsole(const std::vector<std::string>& arguments, const std::vector<std::string>& around = {}) {
        m_Display = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
        if (!m_Display->WaitForOutput("\n", Millis(10000))) return;
        setenv("DISPLAY", (":" + m_Display->Out().substr(0, m_Display->Out().find('\n'))).c_str(), 1);
        const std::string tool = ZunnetArgv0();
        std::vector<std::string> argv = around;
        argv.insert(argv.end(), {Folder(ZunnetPath(), '/') + "wine-run.sh", "wineconsole",
                                 Folder(tool, '\\') + "tests\\console_report.exe", WindowsPath(m_Dir.Path("report")),
                                 tool});
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        m_Console = std::make_unique<ChildProcess>(argv);
        // The console's window, once it is there, takes the keys.
        m_bReady = Xdotool({"search", "--sync", "--name", "console_report", "windowfocus", "--sync"});
    }
    ~WindowsConsole() { unsetenv("DISPLAY"); }
    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;

    bool Ready() const { return m_bReady; }
    // One key a call: wine's console loses extended keys that follow others
    // within one call.
    bool Keys(const std::vector<std::string>& keys) {
        for (const std::string& key : keys)
            if (!Xdotool({"key", key})) return false;
        return true;
    }
    bool Type(const std::string& text) { return Xdotool({"type", "--delay", "100", text}); }
    // The helper's report once the tool has ended; empty after 20 s.
    std::string Report() {
        WaitFor([&] { return access(m_Dir.Path("report").c_str(), F_OK) == 0; }, Millis(20000));
        return m_Dir.Read("report");
    }

private:
    static bool Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xdotool");
        const ProcessResult r = RunProcess(args, Millis(20000));
        return r.exitCode == 0;
    }

    ScratchDir m_Dir;
    std::unique_ptr<ChildProcess> m_Display;
    std::unique_ptr<ChildProcess> m_Console;
    bool m_bReady = false;
};

constexpr const char* kWindowsBuildOnly =
    "the Windows console's keyboard belongs to the Windows build (the Linux build's keys are tested in a Unix "
    "terminal)";

struct KeyRow {
    const char* what;
    std::vector<std::string> keys;  // xdotool key names; a text to type when `typed`
    bool typed;
    std::string sent;        // what reaches the peer
    const char* wineDeparts;  // why wine's _getch gives something else, or null
};

// Keys as the console's _getch gives them; Ctrl+C then ends the run with
// 130 and the console gets its code pages back; UTF-8 from the peer shows.
TEST(WindowsConsoleKeyboard, KeysReachThePeerAndCtrlCEndsWithTheCodePagesBack) {
    if (!ToolIsWindowsBuild()) GTEST_SKIP() << kWindowsBuildOnly;
    TcpListener listener;
    WindowsConsole console({listener.Server()});
    ASSERT_TRUE(console.Ready());
    TcpConnection peer = listener.Accept(Millis(30000));
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(peer.SendAll("caf\xC3\xA9 \xE2\x98\x83 shown\n"));  // on the screen long before the end
    const KeyRow rows[] = {
        // A letter after them: wine's _kbhit sees no key that has no character, so
        // they wait for the next key that has one.
        {"cursor keys", {"Up", "Left", "Home", "Delete", "z"}, false, "\xE0H\xE0K\xE0G\xE0Sz", nullptr},
        {"letters", {"ab"}, true, "ab", nullptr},
        {"Enter", {"Return"}, false, "\r\n", nullptr},
        {"Backspace", {"BackSpace"}, false, "\x08", nullptr},
        {"Ctrl+F10 ends keyboard input", {"ctrl+F10", "x"}, false, "",
         "wine's _getch returns nothing for function keys, so Ctrl+F10 cannot end keyboard input"},
        {"a typed e acute as its UTF-8 bytes", {"\xC3\xA9"}, true, "\xC3\xA9",
         "wine's _getch gives a typed e acute as E9, its Latin-1 code, in the UTF-8 code page"},
    };
    SkippedCases skipped;
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(row.what);
        if (skipped.Skip(row.wineDeparts != nullptr, row.what, row.wineDeparts)) continue;
        ASSERT_TRUE(row.typed ? console.Type(row.keys[0]) : console.Keys(row.keys));
        EXPECT_EQ(peer.Read(row.sent.size(), Millis(10000)), row.sent);
    }
    ASSERT_TRUE(console.Keys({"ctrl+c"}));
    const std::string report = console.Report();
    EXPECT_EQ(report.rfind("exit=130\ninput=437\noutput=850\n", 0), 0u) << report;
    EXPECT_NE(report.find("caf\xC3\xA9 \xE2\x98\x83 shown"), std::string::npos) << report;
    skipped.Report();
}

// Ctrl+C while a host lookup waits for a name server that never answers: the
// clean stop cannot end the run, the forced end does, with 130 and the
// console's code pages given back.
TEST(WindowsConsoleKeyboard, ForcedEndGivesTheCodePagesBack) {
    if (!ToolIsWindowsBuild()) GTEST_SKIP() << kWindowsBuildOnly;
    DatagramPeer nameServer("127.0.0.1", 53);
    ASSERT_TRUE(nameServer.Ok());
    ScratchDir dir;
    const std::string conf = dir.Write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n");
    WindowsConsole console({"unanswered.test:80"}, {"/usr/bin/unshare", "--mount", "--propagation", "private",
                                                    "/bin/sh", "-c", "mount --bind \"$0\" /etc/resolv.conf && exec \"$@\"",
                                                    conf});
    ASSERT_TRUE(console.Ready());
    ASSERT_TRUE(nameServer.Receive(Millis(30000)).has_value());  // the lookup has begun
    ASSERT_TRUE(console.Keys({"ctrl+c"}));
    const std::string report = console.Report();
    EXPECT_EQ(report.rfind("exit=130\ninput=437\noutput=850\n", 0), 0u) << report;
}

}  // namespace
