#include "platform/Keyboard.h"

#include <unistd.h>

#include "platform/ConsoleKeyboard.h"

namespace win {
namespace {

// Its destructor gives the terminal its mode back when the process ends.
ConsoleKeyboard& StandardInput() {
    static ConsoleKeyboard keyboard(STDIN_FILENO);
    return keyboard;
}

}  // namespace

int _kbhit() { return StandardInput().Hit() ? 1 : 0; }

int _getch() { return StandardInput().Get(); }

void RestoreKeyboard() { StandardInput().Restore(); }

void PrepareKeyboard() { StandardInput().Prepare(); }

}  // namespace win
