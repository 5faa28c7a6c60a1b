/*
 * Checks the console keyboard against a real terminal, a pseudo-terminal the test types at, and
 * against a pipe. The keyboard changes the terminal's mode at its first use, not when it is made,
 * and gives it back on Restore or at its end. Keys come out as one-byte codes, special keys as two
 * codes with a prefix of 0 or 0xE0, and the end of input reads as Ctrl+F10 again and again.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#define ZUN_PLATFORM_INTERNALS  // a test of the layer's internals
#include "platform/linux/ConsoleKeyboard.h"

namespace {

using Codes = std::vector<unsigned char>;

// A pseudo-terminal: the test types at the master side, the keyboard reads
// the slave side as a program reads its terminal.
struct Pty {
    // O_NOCTTY, here and for the slave, keeps the pair from becoming the test process's
    // controlling terminal.
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    int slave = -1;
    Pty() {
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(slave, 0);
    }
    ~Pty() {
        CloseMaster();
        if (slave >= 0) close(slave);
    }
    void Type(const std::string& keys) const {
        EXPECT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    void CloseMaster() {
        if (master >= 0) close(master);
        // Marks the descriptor as closed, so that the destructor does not close the same number a
        // second time after a test has closed it.
        master = -1;
    }
    termios Mode() const {
        termios mode{};
        EXPECT_EQ(tcgetattr(slave, &mode), 0);
        return mode;
    }
};

// Compares the four flag words and the control characters; other members of the structure, such as
// line speeds, are left out.
bool SameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Reads `count` codes as the terminal tool does: poll, then read.
Codes Collect(win::ConsoleKeyboard& keyboard, std::size_t count) {
    Codes codes;
    // The deadline turns missing keys into a short result that fails the comparison, where a
    // blocking read would hang the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (codes.size() < count && std::chrono::steady_clock::now() < deadline) {
        if (keyboard.Hit())
            codes.push_back(keyboard.Get());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return codes;
}

TEST(ConsoleKeyboard, TerminalModeIsTakenOnFirstUseAndGivenBack) {
    Pty pty;
    const termios own = pty.Mode();
    // The checks below mean something only if the terminal starts in line mode with echo.
    ASSERT_TRUE(own.c_lflag & ICANON);
    ASSERT_TRUE(own.c_lflag & ECHO);
    {
        win::ConsoleKeyboard keyboard(pty.slave);
        EXPECT_TRUE(SameMode(pty.Mode(), own));
        EXPECT_FALSE(keyboard.Hit());
        const termios keys = pty.Mode();
        EXPECT_FALSE(keys.c_lflag & (ICANON | ECHO));
        // With ICRNL off Enter arrives as '\r', not '\n'; with IXON off Ctrl+S arrives as a key
        // and does not stop the output.
        EXPECT_FALSE(keys.c_iflag & (ICRNL | IXON));
        EXPECT_TRUE(keys.c_lflag & ISIG);  // Ctrl+C still interrupts
        keyboard.Restore();
        EXPECT_TRUE(SameMode(pty.Mode(), own));
        // After Restore the next use takes the terminal again.
        EXPECT_FALSE(keyboard.Hit());
        EXPECT_FALSE(pty.Mode().c_lflag & ICANON);
    }
    // The keyboard's end gives the mode back as well.
    EXPECT_TRUE(SameMode(pty.Mode(), own));
}

TEST(ConsoleKeyboard, TypedKeysArriveAsPcCodes) {
    Pty pty;
    win::ConsoleKeyboard keyboard(pty.slave);
    EXPECT_FALSE(keyboard.Hit());  // takes the terminal before the keys come
    pty.Type("ab\r\x13\x1b[21;5~\x1b[A");
    // The first four keys pass unchanged, Ctrl+F10 becomes 0, 0x67 and the up arrow 0xE0, 0x48:
    // eight codes.
    EXPECT_EQ(Collect(keyboard, 8), (Codes{'a', 'b', '\r', 0x13, 0, 0x67, 0xE0, 0x48}));
    EXPECT_FALSE(keyboard.Hit());
}

TEST(ConsoleKeyboard, LoneEscapeIsAKeyOnceNoSequenceFollows) {
    Pty pty;
    win::ConsoleKeyboard keyboard(pty.slave);
    EXPECT_FALSE(keyboard.Hit());
    pty.Type("\x1b");
    // First through a blocking Get alone, then through Hit, which must also report the escape
    // although it could begin a sequence.
    EXPECT_EQ(keyboard.Get(), 0x1B);
    pty.Type("\x1b");
    EXPECT_EQ(Collect(keyboard, 1), Codes{0x1B});
    EXPECT_FALSE(keyboard.Hit());
}

TEST(ConsoleKeyboard, ReadWaitsForAKey) {
    Pty pty;
    win::ConsoleKeyboard keyboard(pty.slave);
    EXPECT_FALSE(keyboard.Hit());
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pty.Type("k");
    });
    EXPECT_EQ(keyboard.Get(), 'k');
    typist.join();
}

TEST(ConsoleKeyboard, ClosedTerminalEndsInputAsCtrlF10) {
    Pty pty;
    win::ConsoleKeyboard keyboard(pty.slave);
    // Typed before the keyboard has taken the terminal, so the key must survive the change of
    // mode.
    pty.Type("z");
    EXPECT_EQ(Collect(keyboard, 1), Codes{'z'});
    pty.CloseMaster();
    // Asking for two pairs shows that the end is reported repeatedly, not once.
    EXPECT_EQ(Collect(keyboard, 4), (Codes{0, 0x67, 0, 0x67}));
}

TEST(ConsoleKeyboard, PipedBytesAreKeysAndTheirEndReadsAsCtrlF10) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // The length is given because the bytes contain a zero, at which the string would otherwise
    // end.
    const std::string bytes("a\x1b[A\0\n\xe0", 7);
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    // With the only write end closed, the reader meets the end of input after the seven bytes.
    close(fds[1]);
    {
        win::ConsoleKeyboard keyboard(fds[0]);
        // From a pipe the bytes are not translated: the arrow sequence stays three codes, and 0
        // and 0xE0 stand alone. Seven bytes and two end pairs make eleven codes.
        EXPECT_EQ(Collect(keyboard, 11), (Codes{'a', 0x1B, '[', 'A', 0, '\n', 0xE0, 0, 0x67, 0, 0x67}));
        EXPECT_TRUE(keyboard.Hit());
    }
    close(fds[0]);
}

}  // namespace
