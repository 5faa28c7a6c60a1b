// A helper of the console keyboard tests, run in a Windows console
// (wineconsole): it sets the console's code pages to 437 (input) and 850
// (output), runs the command line after the report's path in the same
// console, waits for it, and writes to the report (UTF-8) how it ended and
// what the console holds then:
//   exit=<code>\ninput=<code page>\noutput=<code page>\n<the screen's lines>
// Ctrl+C reaches every process of the console: this one takes it and waits
// on, so that the command's own handling is what the report shows.
//   console_report.exe REPORT COMMAND [ARGUMENTS...]
#include <windows.h>

#include <string>

namespace {

BOOL WINAPI TakeCtrl(DWORD) { return TRUE; }

std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// The console's lines, trailing blanks cut, empty lines at the end left out.
std::string Screen() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(out, &info)) return "";
    std::string screen, blankLines;
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        std::wstring line(std::size_t(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(out, &line[0], DWORD(line.size()), COORD{0, y}, &read);
        line.resize(read);
        line.erase(line.find_last_not_of(L' ') + 1);
        screen += Utf8(line) + "\n";
    }
    return screen;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    SetConsoleCtrlHandler(TakeCtrl, TRUE);
    SetConsoleCP(437);
    SetConsoleOutputCP(850);
    // The command line after the report's path, as it was given.
    std::wstring line = GetCommandLineW();
    const std::wstring report = argv[1];
    line = line.substr(line.find(report) + report.size());
    line.erase(0, line.find_first_not_of(L" \""));
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    DWORD code = 9999;
    if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    const std::string text = "exit=" + std::to_string(code) + "\ninput=" + std::to_string(GetConsoleCP()) +
                             "\noutput=" + std::to_string(GetConsoleOutputCP()) + "\n" + Screen();
    // Written whole under a temporary name, then renamed: a reader sees all or nothing.
    const std::wstring partial = report + L".part";
    const HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(partial.c_str(), report.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 3;
}
