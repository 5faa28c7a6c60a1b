#include "tools/OutputBatch.h"

#include <cstdarg>

#include "PrintStdout.h"
#include "text/Format.h"

CMyOutputBatch::~CMyOutputBatch() {
    if (!m_Text.empty()) PrintStdout("%s", m_Text.c_str());
}

void CMyOutputBatch::Add(const char* format, ...) {
    CZunString line;
    va_list args;
    va_start(args, format);
    FormatV(line, format, args);
    va_end(args);
    m_Text.append(line.GetBuffer(), std::size_t(line.GetLength()));
}
