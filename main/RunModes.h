// The run modes that argument 1 selects, and the creation of their test
// objects, each mode inside its own handler so that one failing mode does not
// stop the others.
#pragma once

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

    bool Any() const {
        return terminal || multicastReceiver || multicastSender || multicastProxy || udpReceiver || udpSender;
    }
};
RunModeSelection SelectRunModes(const char* mode);

// Creates in `registry` the terminal (its failures reach the caller), then
// every other selected mode in the order /mr, /ms, /mp, /udpr, /udps.
void CreateTestObjects(CZunFdSockets* registry, int argc, const char* const* argv);
