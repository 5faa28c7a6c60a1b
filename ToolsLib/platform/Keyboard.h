// The console keyboard: a poll for a waiting key and an unechoed read of one
// key code, as on the PC console (extended keys come as a prefix code, 0 or
// 0xE0, then their code; Ctrl+F10 is 0, 0x67). Standard input is the
// keyboard: a terminal works in non-canonical, no-echo mode from the first
// call (or PrepareKeyboard) until RestoreKeyboard (or the end of the process), its cursor and
// function keys becoming PC codes; the bytes of any other input are the keys.
// The end of standard input reads as Ctrl+F10, again and again.
#pragma once

namespace win {

// Non-zero when a key code is waiting.
int _kbhit();
// The next key code; waits for one.
int _getch();
// Gives standard input's terminal its own mode back.
void RestoreKeyboard();
// Puts standard input's terminal in its key mode now, ahead of the first poll,
// so that keys typed meanwhile wait unechoed.
void PrepareKeyboard();

}  // namespace win
