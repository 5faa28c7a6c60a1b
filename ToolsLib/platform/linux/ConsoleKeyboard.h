// A keyboard read from one input descriptor. A terminal is switched to
// non-canonical, no-echo mode on first use or Prepare (its mode kept for
// Restore, the key mode applied again when the process is continued after a
// stop) and its escape sequences become PC key codes; the bytes of any other
// input are the keys as they are.
// The end of the input reads as Ctrl+F10 (0, 0x67), again and again; a
// piped 0 that no second code follows within 50 ms reads as the key (0, 3).
#pragma once
#include "platform/LayerHeader.h"
#include <termios.h>

#include <chrono>
#include <mutex>

#include "platform/linux/KeyDecoder.h"

namespace win {

class ConsoleKeyboard {
public:
    explicit ConsoleKeyboard(int fd);
    ConsoleKeyboard(const ConsoleKeyboard&) = delete;
    ConsoleKeyboard& operator=(const ConsoleKeyboard&) = delete;
    ~ConsoleKeyboard() { Restore(); }

    // True when a key code is waiting; never waits itself.
    bool Hit();
    // The next key code; waits for one.
    unsigned char Get();
    // Gives the terminal its own mode back; the next Hit or Get takes it again.
    void Restore();
    // Takes the key mode now, ahead of the first Hit or Get.
    void Prepare();

private:
    using Clock = std::chrono::steady_clock;

    void EnterKeyMode();
    void Fill(bool wait);
    int WaitLimit(bool wait) const;
    static int MillisecondsLeft(Clock::time_point since, std::chrono::milliseconds wait);
    void ReadInput();
    void ReleaseStaleSequence();
    void ReleaseLonePrefix();
    void End();

    const int m_Fd;
    const bool m_bTerminal;
    std::mutex m_ModeLock;  // guards the two below: Restore may come from any thread
    bool m_bKeyMode = false;
    termios m_Saved{};
    std::mutex m_InputLock;  // guards the rest
    bool m_bEnded = false;
    bool m_bPrefixOpen = false;  // the input's last byte is a 0 that begins a code pair
    Clock::time_point m_PrefixSince;  // when that 0 was read
    KeyDecoder m_Decoder;
    KeyDecoder::Codes m_Codes;
    Clock::time_point m_HeldSince;
};

}  // namespace win
