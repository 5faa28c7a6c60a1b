// The system's message text of an error code, as UTF-8.
#pragma once
#include "platform/Platform.h"
#include "text/ZunString.h"

// Without its trailing line breaks; empty when the system has no text.
CZunString SystemMessageText(win::DWORD code);
