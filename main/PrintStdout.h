// The standard-output writer of the front end and the tools.
#pragma once

// Formats `format` with the library's formatter and writes the message to
// standard output with one write, so that it arrives whole even when several
// threads print. Returns the bytes written; 0 when there is no standard output.
int PrintStdout(const char* format, ...);

// Writes `length` bytes of `text`, already formatted, as PrintStdout writes
// its message.
int WriteStdout(const char* text, int length);

// Makes the C library's stdout write every printf at once. Called at the
// start of a run, before anything is printed: printf and PrintStdout output
// then reach standard output in the order produced, to a terminal, a pipe or
// a file, and nothing printed waits in a buffer when the run is stopped. Its
// bytes are the same on every platform: no "\r" is added before "\n".
void UnbufferStdout();
