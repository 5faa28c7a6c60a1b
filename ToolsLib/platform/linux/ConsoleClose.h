// Inside the layer: the console's close raised from within, for a console
// that is gone although no signal said so (standard output's reader left).
#pragma once
#include "platform/LayerHeader.h"

namespace win {

// Delivers CTRL_CLOSE_EVENT to the console control handlers, as SIGHUP does;
// safe in any thread and in a signal handler. Only the first call counts.
void RaiseConsoleClose();

}  // namespace win
