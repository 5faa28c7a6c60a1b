// The run modes that argument 1 selects, and the creation of their test
// objects, each mode inside its own handler so that one failing mode does not
// stop the others. One table in RunModes.cpp holds every mode: the text that
// selects it, its usage line and its creation.
#pragma once

#include <string>

class CZunFdSockets;

// A plain substring test per mode: one argument may select several.
struct RunModeSelection {
    bool terminal = false;           // argument 1 does not begin with '/'
    bool multicastReceiver = false;  // "/mr"
    bool quietReceiver = false;      // 'c' right after the first "/mr"
    bool multicastSender = false;    // "/ms"
    bool multicastProxy = false;     // "/mp"
    bool udpReceiver = false;        // "/udpr"
    bool udpSender = false;          // "/udps"

    bool Any() const;
};
RunModeSelection SelectRunModes(const char* mode);

// Creates in `registry` the terminal (its failures reach the caller), then
// every other selected mode in the order /mr, /ms, /mp, /udpr, /udps.
void CreateTestObjects(CZunFdSockets* registry, int argc, const char* const* argv);

// The usage lines, one per mode, with the program path in each.
void PrintUsage(const char* program);

// The words that select a mode, in the usage's order and joined by ", ":
// "/udps, /udpr, /ms, /mr, /mrc, /mp".
std::string RunModeWords();
