// The TCP terminal: connects to Server[:Port], sends what is typed (and the
// input file, when one is given) and writes what arrives to standard output
// (or the output file). The keyboard is polled every 50 ms once connected;
// Ctrl+F10 ends keyboard input while the connection goes on. The terminal
// ends when the connection does.
#pragma once
#include <cstdio>
#include <memory>

#include "net/SocketTimer.h"
#include "platform/Platform.h"
#include "net/TcpSocket.h"
#include "text/ZunString.h"

class CZunVantrel : public CZunTcpSocket {
public:
    static constexpr int kBufferSize = 10240;

    // `fileIn` "stdin" means the keyboard only, `fileOut` "stdout" standard
    // output; any other name is a file, opened "rb" or "wb". Throws the int 1
    // or 2 when the input or output file cannot be opened, and the errors of
    // the host lookup and of a connect that fails at once.
    CZunVantrel(CZunFdSockets* pFdSockets, const char* server, const char* fileIn, const char* fileOut);
    ~CZunVantrel() override;

    int Notify_Read() override;
    int Notify_Write() override;
    int Notify_Error() override;
    int Notify_Connected(unsigned ip, unsigned short port, const char* ipText) override;
    int Notify_Connected6(const unsigned char* addr16, unsigned short port, const char* ipText) override;
    const char* GetName() override;

    // The keyboard poll.
    void OnTimer(int id);

    struct SCloseFile {
        void operator()(std::FILE* file) const { win::fclose(file); }
    };
    using FilePtr = std::unique_ptr<std::FILE, SCloseFile>;

    char m_Buffer[kBufferSize];  // waiting to be sent
    int m_BufLen = 0;
    FilePtr m_InFile;   // null: keyboard only
    FilePtr m_OutFile;  // null: standard output
    CZunSockTimerT<CZunVantrel> m_Timer;
    CZunString m_Name;  // "Connection to %s"
    bool m_bKeyboard = true;     // until Ctrl+F10 or the end of the keys
    bool m_bInputWaits = false;  // the input file had nothing yet: the timer tries again

private:
    // Stores one key's byte; Enter, as CR or LF, is stored as CR LF.
    void StoreKey(int key);
    void ReadKeys();
    bool InputFilePending() const;
    void ReadInputFile();
};
