#pragma once

#include "commandline.h"

class SecretStore;
class Settings;

// "lumasong --setup-display": lists the displays in setup mode nearby, or sets
// one up over Bluetooth with a WiFi network whose password comes from
// standard input. Runs in its own process; the feed need not be running.
class SetupDisplayCommand {
public:
    // Runs the checked command line; returns the exit code: 0 when listed or
    // joined, 1 with the problem, 2 for a password that cannot be one.
    static int run(const CommandLine::Invocation &invocation, const Settings &settings, SecretStore &secrets);
};
