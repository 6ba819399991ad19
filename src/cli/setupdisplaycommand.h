#pragma once

class QCommandLineParser;
class SecretStore;
class Settings;

// "lumasong --setup-display": lists the displays in setup mode nearby, or sets
// one up over Bluetooth with a WiFi network whose password comes from
// standard input. Runs in its own process; the feed need not be running.
class SetupDisplayCommand {
public:
    static void addOptions(QCommandLineParser &parser);
    static bool isWanted(const QCommandLineParser &parser);
    // Returns the exit code: 0 when listed or joined, 1 with the problem,
    // 2 for a wrong command line.
    static int run(const QCommandLineParser &parser, const Settings &settings, SecretStore &secrets);
};
