// The one header through which the library reaches the operating system.
// Every name lives in namespace win and keeps the meaning, constants and
// result codes of the Windows call it stands for; library code never includes
// a system header of its own, nor any other header of the layer. The Linux
// backend's own names (its helpers, and codes that the Windows build does not
// bring into win) live in namespace linuxlayer, which the library never names.
#pragma once
#define ZUN_INSIDE_PLATFORM_H
// Both: the Windows Sockets error codes, one list ZUN_WSA_ERRORS(X).
#include "platform/WsaErrorList.h"
#ifdef _WIN32
// Windows: the system's own calls, brought into namespace win.
#include "platform/windows/WindowsApi.h"
#else
// Linux: the Windows calls reproduced over the system's.
#include "platform/linux/Types.h"
#include "platform/linux/Sync.h"
#include "platform/linux/Clock.h"
#include "platform/linux/LastError.h"
#include "platform/linux/WsaErrors.h"
#include "platform/linux/CodePages.h"
#include "platform/linux/Sockets.h"
#include "platform/linux/Files.h"
#include "platform/linux/Console.h"
#include "platform/linux/ConsoleCtrl.h"
#include "platform/linux/Keyboard.h"
#endif
#undef ZUN_INSIDE_PLATFORM_H
