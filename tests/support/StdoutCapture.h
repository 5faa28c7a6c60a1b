// Sends this process's standard output (file descriptor 1) to a temporary
// file for a while, to see what the code under test wrote there.
#pragma once
#include <string>

class StdoutCapture {
public:
    StdoutCapture();   // flushes stdout, then redirects descriptor 1
    ~StdoutCapture();  // puts descriptor 1 back if Finish() was not called
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Puts descriptor 1 back and returns what was written meanwhile.
    std::string Finish();

private:
    std::string m_Path;
    int m_Saved = -1;
};
