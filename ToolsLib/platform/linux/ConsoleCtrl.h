// Console control events: Ctrl+C (SIGINT), the close of the terminal (SIGHUP,
// as CTRL_CLOSE_EVENT) and the end of the process (SIGTERM, as
// CTRL_SHUTDOWN_EVENT) reach the registered handlers on a thread of their
// own, as the console delivers them. SIGQUIT, which no console sends, gives
// the terminal its mode back and ends the process as the signal does, without
// a core dump.
#pragma once
#include "platform/LayerHeader.h"
#include "platform/linux/Types.h"

namespace win {

constexpr DWORD CTRL_C_EVENT = 0;
constexpr DWORD CTRL_BREAK_EVENT = 1;
constexpr DWORD CTRL_CLOSE_EVENT = 2;
constexpr DWORD CTRL_SHUTDOWN_EVENT = 6;

using PHANDLER_ROUTINE = BOOL (*)(DWORD ctrlType);

// Adds (add TRUE) or removes one handler; a null handler is refused
// (ERROR_INVALID_PARAMETER). An event goes to the handlers from the most
// recently added on, until one returns TRUE; when none does, the process
// ends as the signal ends it, after flushing the C library's streams.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);

}  // namespace win
