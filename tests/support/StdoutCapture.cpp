/*
 * Swaps descriptor 1 for a temporary file and back, flushing stdio before each swap so that
 * buffered text lands on the side where it was printed.
 */
#include "StdoutCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "ScratchFiles.h"

StdoutCapture::StdoutCapture() {
    char path[] = "/tmp/zunnet-stdout-XXXXXX";
    int fd = mkostemp(path, O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    m_Path = path;
    std::fflush(stdout);
    m_Saved = fcntl(1, F_DUPFD_CLOEXEC, 0);
    dup2(fd, 1);
    close(fd);
}

StdoutCapture::~StdoutCapture() {
    if (m_Saved >= 0) Finish();
}

std::string StdoutCapture::Finish() {
    std::fflush(stdout);
    dup2(m_Saved, 1);
    close(m_Saved);
    // The destructor takes -1 as already put back.
    m_Saved = -1;
    std::string text = ReadWholeFile(m_Path);
    unlink(m_Path.c_str());
    return text;
}
