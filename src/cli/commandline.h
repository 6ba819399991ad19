#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The lumasong command line: one table of every option, the checks made on it
// before anything starts, and the help text drawn from the same table. The
// man page and the shell completions are checked against the table.
namespace CommandLine {

// Exit codes of every lumasong command.
enum ExitCode {
    done = 0,
    failed = 1,
    usage = 2,          // a wrong command line; nothing was started
    notRunning = 3,     // the command needs the running app and none answers
    alreadyRunning = 4, // a second app for the same user; not worth restarting
};

// What an option does on the command line.
enum class Kind {
    Command,  // does its job and exits; at most one per command line
    Modifier, // changes a command (or the app's run when it names none)
};

// What an option's value must look like.
enum class Value {
    None,
    MacAddress,       // AA:BB:CC:DD:EE:FF
    MacAddressOrAll,  // the same, or "all"
    Seconds,          // a number above 0, at most an hour
    Text,
};

struct Option {
    QString name;        // without the leading "--"
    QChar shortName;     // a one-letter form, or null
    Value value = Value::None;
    QString valueName;   // as --help shows it (English; translated when shown)
    Kind kind = Kind::Command;
    QString needs;       // a modifier's command; empty: works on its own
    QString description; // English; --help shows it translated
};

// Every option, in the order --help lists them.
const QList<Option> &options();

// What the command line asks for, once checked.
enum class Command {
    Run,
    Help,
    Version,
    SetPlexToken,
    ListDisplays,
    UpdateDisplay,
    ResetDisplay,
    RemoveDisplay,
    CheckFirmware,
    SetupDisplay,
    CheckForUpdates,
    InstallUpdate,
};

struct Invocation {
    Command command = Command::Run;
    bool headless = false;
    bool json = false;         // --list-displays --json
    bool remove = false;       // --set-plex-token --remove
    QString mac;               // --update-display (also "all"), --reset-display, --remove-display
    QString display;           // --setup-display's name or address; empty lists them
    QString ssid;
    QString feed;
    double scanSeconds = 10.0;
    QString error;             // set: a wrong command line, to be answered with exit code 2
};

// The command name a running app's control socket knows for a command, or
// empty for commands that run in this process.
QString controlCommand(Command command);

// Checks a command line (the program's arguments, without the program name).
// Qt's own window-system options (-platform, -display, ...) are left to Qt.
Invocation parse(const QStringList &arguments);

// The arguments of main() as text, without the program name.
QStringList arguments(int argc, char *argv[]);

QString helpText();

// Prints the problem and "Try 'lumasong --help'." on standard error; returns 2.
int usageError(const QString &problem);
}
