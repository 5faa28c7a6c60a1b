// The one header through which the library reaches the operating system.
// Every name lives in namespace win and keeps the meaning, constants and
// result codes of the Windows call it stands for; library code never includes
// a system header of its own.
#pragma once
#include "platform/Types.h"
#include "platform/Sync.h"
#include "platform/Clock.h"
#include "platform/LastError.h"
#include "platform/WsaErrors.h"
#include "platform/CodePages.h"
#include "platform/Sockets.h"
#include "platform/Files.h"
#include "platform/Console.h"
#include "platform/ConsoleCtrl.h"
#include "platform/Keyboard.h"
