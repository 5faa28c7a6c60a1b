// The lines of one notification, written to standard output with one write
// when the batch goes, however the notification ends (an error thrown out of
// it included), so a busy receiver pays one write per datagram, not one per
// line, and the lines keep their order.
#pragma once
#include <string>

class CMyOutputBatch {
public:
    CMyOutputBatch() = default;
    ~CMyOutputBatch();
    CMyOutputBatch(const CMyOutputBatch&) = delete;
    CMyOutputBatch& operator=(const CMyOutputBatch&) = delete;

    // Formats as PrintStdout does and keeps the text.
    void Add(const char* format, ...);

private:
    std::string m_Text;
};
