// Ctrl+C, SIGTERM and the close of the terminal (SIGHUP) during a run: the
// tools' thread is asked to end, so the run's wait returns and the normal
// shut-down runs; the exit code then says that the run was interrupted (128 +
// the signal's number, as shells do). A run that has not ended after a short
// grace is ended where it stands, with the same code.
#pragma once

class CZunSockThread;

// Installs the console control handler of the run; false when it cannot
// (no thread for it).
bool WatchInterrupts();

// The tools' thread that an interrupt ends while it is published; a stop
// asked for before it was published reaches it on publication.
class CZunInterruptTarget {
public:
    explicit CZunInterruptTarget(CZunSockThread& tools);
    ~CZunInterruptTarget();
    CZunInterruptTarget(const CZunInterruptTarget&) = delete;
    CZunInterruptTarget& operator=(const CZunInterruptTarget&) = delete;
};

// `code`, or 128 + the signal's number when the run was interrupted and
// `code` says it ended normally (0).
int InterruptedExitCode(int code);

// Handles one console control event as the installed handler does.
bool OnConsoleCtrl(unsigned ctrlType);

// What the forced end of a run puts back before the process ends where it
// stands: the console's code pages and the keyboard's mode.
void RestoreForForcedEnd();
