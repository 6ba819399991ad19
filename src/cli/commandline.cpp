/*
 * Turns the program's arguments into one Invocation, and writes the help and the usage error. The
 * option table drives both: parse() registers its rows with QCommandLineParser and checks the
 * result against them, while helpText() lays the same rows out as text. A second, smaller table
 * ties command options to enum values and to the names used on the control socket. Parsing stops
 * at the first problem, leaving its text in the error field, so callers look at that field before
 * they use the rest. Messages are translated when they are made, so a catalog installed later does
 * not change them.
 */
#include "commandline.h"

#include "textrules.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

namespace CommandLine {
namespace {
const QString helpName = QStringLiteral("help");
const QString versionName = QStringLiteral("version");
const QString headlessName = QStringLiteral("headless");

// Links an option's long name to its enum value. An empty control name means the command is not
// sent to a running instance.
struct CommandName {
    QString option;
    Command command;
    QString control; // the running app's name for it, or empty
};

// A command in options() needs a row here too: without one, parse() accepts the option but leaves
// the invocation's command at its default.
const QList<CommandName> &commandNames()
{
    static const QList<CommandName> names{
        {helpName, Command::Help, {}},
        {versionName, Command::Version, {}},
        {QStringLiteral("set-plex-token"), Command::SetPlexToken, {}},
        {QStringLiteral("list-displays"), Command::ListDisplays, QStringLiteral("list-displays")},
        {QStringLiteral("update-display"), Command::UpdateDisplay, QStringLiteral("update-display")},
        {QStringLiteral("reset-display"), Command::ResetDisplay, QStringLiteral("reset-display")},
        {QStringLiteral("remove-display"), Command::RemoveDisplay, QStringLiteral("remove-display")},
        {QStringLiteral("check-firmware"), Command::CheckFirmware, QStringLiteral("check-firmware")},
        {QStringLiteral("setup-display"), Command::SetupDisplay, {}},
        {QStringLiteral("check-for-updates"), Command::CheckForUpdates, {}},
        {QStringLiteral("install-update"), Command::InstallUpdate, {}},
    };
    return names;
}

// Options Qt's window-system integration reads from the command line itself
// (with one dash or two); a desktop launcher may pass them.
const QStringList qtOptionsWithValue{QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
                                     QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
                                     QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
                                     QStringLiteral("qwindowtitle"),    QStringLiteral("display"),
                                     QStringLiteral("style"),           QStringLiteral("stylesheet"),
                                     QStringLiteral("session")};
const QStringList qtFlags{QStringLiteral("reverse")};

// Six pairs of hex digits joined by colons, in either letter case. Dashes as separators, or pairs
// run together, do not match.
bool isMacAddress(const QString &text)
{
    static const QRegularExpression mac(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$"));
    return mac.match(text).hasMatch();
}

QString dashed(const QString &name)
{
    return QStringLiteral("--") + name;
}

// A text of the option table in the session's language.
QString shown(const QString &tableText)
{
    // The table holds the English source texts, merely marked for translation, so the lookup
    // happens here on each call. The context has to be the same "CommandLine" the table's marks
    // use, or the text stays English.
    return tableText.isEmpty() ? QString() : QCoreApplication::translate("CommandLine", tableText.toUtf8().constData());
}

// Why value does not fit the option, or empty when it does.
QString checkValue(const Option &option, const QString &value)
{
    switch (option.value) {
    case Value::None:
    case Value::Text:
        return {};
    case Value::MacAddressOrAll:
        // "all" is taken in any letter case; anything else has to pass as a MAC address in the
        // case below.
        if (value.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
            return {};
        [[fallthrough]];
    case Value::MacAddress:
        if (isMacAddress(value))
            return {};
        // Both MAC kinds can end up here, so the option's own kind picks the message. Passing both
        // texts to one arg() call fills them in a single pass, so a "%2" typed inside the value is
        // shown as typed.
        return (option.value == Value::MacAddressOrAll
                    ? QCoreApplication::translate(
                        "CommandLine", "%1 takes a MAC address like AA:BB:CC:DD:EE:FF (or \"all\"), not '%2'.")
                    : QCoreApplication::translate("CommandLine",
                                                  "%1 takes a MAC address like AA:BB:CC:DD:EE:FF, not '%2'."))
            .arg(dashed(option.name), value);
    case Value::Seconds: {
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        // 0.5 and 3600 pass; 0, -5 and 3601 do not. Text that is no number leaves ok false, and
        // "nan" fails the comparison with 0.
        if (ok && seconds > 0 && seconds <= 3600)
            return {};
        return QCoreApplication::translate("CommandLine",
                                           "%1 takes a number of seconds above 0 and at most 3600, not '%2'.")
            .arg(dashed(option.name), value);
    }
    }
    return {};
}

// Drops Qt's own options, and splits off the words after "--".
QStringList withoutQtOptions(const QStringList &arguments)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--")) {
            // The "--" itself is kept along with what follows, so the parser still sees it and
            // takes the later words as positional, even those that begin with a dash.
            kept += arguments.mid(i);
            break;
        }
        if (!argument.startsWith(QLatin1Char('-'))) {
            kept.append(argument);
            continue;
        }
        // For "--platform=xcb" two dashes are cut, withValue becomes true and the name is reduced
        // to "platform"; "-platform" loses one dash and gives the same name.
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const bool withValue = name.contains(QLatin1Char('='));
        name = name.section(QLatin1Char('='), 0, 0);
        if (qtFlags.contains(name))
            continue;
        if (qtOptionsWithValue.contains(name)) {
            // In "-platform xcb" the value is the next argument and has to go as well, or "xcb"
            // would be left over as an unexpected word. At the end of the list the extra step
            // simply ends the loop.
            if (!withValue)
                ++i;
            continue;
        }
        kept.append(argument);
    }
    return kept;
}
} // namespace

const QList<Option> &options()
{
    // The order of the rows is the order in the help. A modifier names in its needs field the
    // command it belongs to; an empty field lets it stand alone or beside any command. A row that
    // takes a value needs a value name as well, because parse() hands that name to Qt, which
    // treats an option without one as a plain flag.
    static const QList<Option> table{
        {helpName, QLatin1Char('h'), Value::None, {}, Kind::Command, {},
         QT_TRANSLATE_NOOP("CommandLine", "Show this help and exit.")},
        {versionName, QLatin1Char('v'), Value::None, {}, Kind::Command, {},
         QT_TRANSLATE_NOOP("CommandLine", "Show the version and exit.")},
        {headlessName, {}, Value::None, {}, Kind::Modifier, {},
         QT_TRANSLATE_NOOP("CommandLine",
                           "Run without a user interface (also the case when there is no display).")},
        {QStringLiteral("set-plex-token"), {}, Value::None, {}, Kind::Command, {},
         QT_TRANSLATE_NOOP("CommandLine", "Read the Plex token from standard input, store it and exit.")},
        {QStringLiteral("remove"), {}, Value::None, {}, Kind::Modifier, QStringLiteral("set-plex-token"),
         QT_TRANSLATE_NOOP("CommandLine", "Remove the stored Plex token instead.")},
        {QStringLiteral("list-displays"), {}, Value::None, {}, Kind::Command, {},
         QT_TRANSLATE_NOOP("CommandLine", "List the displays the running Lumasong knows.")},
        {QStringLiteral("json"), {}, Value::None, {}, Kind::Modifier, QStringLiteral("list-displays"),
         QT_TRANSLATE_NOOP("CommandLine", "Print the full records as JSON.")},
        {QStringLiteral("update-display"), {}, Value::MacAddressOrAll, QT_TRANSLATE_NOOP("CommandLine", "MAC|all"),
         Kind::Command, {},
         QT_TRANSLATE_NOOP("CommandLine",
                           "Update a display's firmware (\"all\": every online display that needs it).")},
        {QStringLiteral("reset-display"), {}, Value::MacAddress, QT_TRANSLATE_NOOP("CommandLine", "MAC"), Kind::Command,
         {}, QT_TRANSLATE_NOOP("CommandLine", "Reset a display to factory settings and remove it from the list.")},
        {QStringLiteral("remove-display"), {}, Value::MacAddress, QT_TRANSLATE_NOOP("CommandLine", "MAC"),
         Kind::Command, {}, QT_TRANSLATE_NOOP("CommandLine", "Remove a display from the list.")},
        {QStringLiteral("check-firmware"), {}, Value::None, {}, Kind::Command, {},
         QT_TRANSLATE_NOOP("CommandLine", "Check the website for new display firmware now.")},
        {QStringLiteral("setup-display"), {}, Value::None, {}, Kind::Command, {},
         QT_TRANSLATE_NOOP("CommandLine",
                           "List the displays in setup mode nearby, or set up the one named or addressed after it "
                           "over Bluetooth (with --ssid).")},
        {QStringLiteral("ssid"), {}, Value::Text, QT_TRANSLATE_NOOP("CommandLine", "network"), Kind::Modifier,
         QStringLiteral("setup-display"),
         QT_TRANSLATE_NOOP("CommandLine",
                           "The WiFi network the display joins; its password is read from standard input.")},
        {QStringLiteral("feed"), {}, Value::Text, QT_TRANSLATE_NOOP("CommandLine", "address"), Kind::Modifier,
         QStringLiteral("setup-display"),
         QT_TRANSLATE_NOOP("CommandLine", "The feed address given to the display (default: this machine's).")},
        {QStringLiteral("scan-seconds"), {}, Value::Seconds, QT_TRANSLATE_NOOP("CommandLine", "seconds"),
         Kind::Modifier, QStringLiteral("setup-display"),
         QT_TRANSLATE_NOOP("CommandLine", "How long to look for displays (default 10).")},
        {QStringLiteral("check-for-updates"), {}, Value::None, {}, Kind::Command, {},
         QT_TRANSLATE_NOOP("CommandLine", "Check for a new version of Lumasong now, print the outcome and exit.")},
        {QStringLiteral("install-update"), {}, Value::None, {}, Kind::Command, {},
         QT_TRANSLATE_NOOP("CommandLine", "Download, verify and install a new version of this AppImage, and exit.")},
    };
    return table;
}

// Empty both for commands this process carries out itself and for a command with no row, such as a
// plain run; main() then goes on instead of contacting the running instance.
QString controlCommand(Command command)
{
    for (const CommandName &name : commandNames()) {
        if (name.command == command)
            return name.control;
    }
    return {};
}

QStringList arguments(int argc, char *argv[])
{
    QStringList list;
    // Starts at 1 to leave out the program name; parse() puts a fixed one in front again, since
    // QCommandLineParser skips the first entry.
    for (int i = 1; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

Invocation parse(const QStringList &arguments)
{
    Invocation invocation;
    QCommandLineParser parser;
    QHash<QString, Option> byName;
    for (const Option &option : options()) {
        QStringList names{option.name};
        if (!option.shortName.isNull())
            names.prepend(option.shortName);
        parser.addOption(QCommandLineOption(names, option.description, option.valueName));
        byName.insert(option.name, option);
    }
    // parse() is used rather than process(), which would print the error and exit by itself.
    // Unknown options and missing values are caught at this step; the full stop is added just
    // where Qt's text lacks one.
    if (!parser.parse(QStringList{QStringLiteral("lumasong")} + withoutQtOptions(arguments))) {
        invocation.error = parser.errorText() + (parser.errorText().endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
        return invocation;
    }

    // The options given, by their long names, each once.
    QStringList given;
    // optionNames() lists an option once per occurrence and in the form typed. "-h --help" gives
    // "h" and "help"; both map to "help", so the second is refused as a repeat.
    for (const QString &name : parser.optionNames()) {
        QString longName = name;
        for (const Option &option : options()) {
            if (!option.shortName.isNull() && name == QString(option.shortName))
                longName = option.name;
        }
        if (given.contains(longName)) {
            invocation.error
                = QCoreApplication::translate("CommandLine", "%1 is given more than once.").arg(dashed(longName));
            return invocation;
        }
        given.append(longName);
    }

    // The command is settled over all given options before the modifiers are checked, so "--json
    // --list-displays" works as well as the other order.
    QString command;
    for (const QString &name : given) {
        const Option &option = byName.value(name);
        if (option.kind != Kind::Command)
            continue;
        if (!command.isEmpty()) {
            invocation.error = QCoreApplication::translate("CommandLine", "%1 and %2 cannot be used together.")
                                   .arg(dashed(command), dashed(name));
            return invocation;
        }
        command = name;
    }
    for (const QString &name : given) {
        const Option &option = byName.value(name);
        // With "--json" alone the command is still empty, which differs from "list-displays", so
        // it is refused. "--headless" needs nothing and passes with any command.
        if (!option.needs.isEmpty() && option.needs != command) {
            invocation.error = QCoreApplication::translate("CommandLine", "%1 works only with %2.")
                                   .arg(dashed(name), dashed(option.needs));
            return invocation;
        }
        if (option.value != Value::None) {
            // The value is trimmed for the check just as it is when stored below, so what was
            // checked is what gets used.
            const QString problem = checkValue(option, parser.value(name).trimmed());
            if (!problem.isEmpty()) {
                invocation.error = problem;
                return invocation;
            }
        }
    }

    // With no command option the name is empty and matches no row, so the invocation keeps the
    // command it was created with.
    for (const CommandName &name : commandNames()) {
        if (name.option == command)
            invocation.command = name.command;
    }
    invocation.headless = given.contains(headlessName);

    const QStringList words = parser.positionalArguments();
    // Setting up a display is the one command that takes a positional word, so it is handled ahead
    // of the general refusal of such words and returns from its own branch.
    if (invocation.command == Command::SetupDisplay) {
        invocation.ssid = TextRules::trimSpacesAndTabs(parser.value(QStringLiteral("ssid")));
        invocation.feed = TextRules::trimSpacesAndTabs(parser.value(QStringLiteral("feed")));
        // Converted just when given; otherwise the default in Invocation stays. The number has
        // already passed the range check.
        if (given.contains(QStringLiteral("scan-seconds")))
            invocation.scanSeconds = parser.value(QStringLiteral("scan-seconds")).trimmed().toDouble();
        // A display name with spaces has to be quoted in the shell, or it arrives as several words
        // and is refused here.
        if (words.size() > 1) {
            invocation.error = QCoreApplication::translate(
                "CommandLine", "Name one display (its name or address) after --setup-display.");
            return invocation;
        }
        invocation.display = words.value(0).trimmed();
        // Display and network come together or not at all: both means set up, neither means list
        // what is nearby, and one without the other is an error. The network was trimmed above, so
        // a blank one counts as missing.
        if (invocation.display.isEmpty() != invocation.ssid.isEmpty()) {
            invocation.error = QCoreApplication::translate(
                "CommandLine", "Set up a display with: lumasong --setup-display <name or address> --ssid <network>");
            return invocation;
        }
        return invocation;
    }
    if (!words.isEmpty()) {
        // The general message below quotes the first word, which here could be the token; this
        // text leaves it out.
        if (invocation.command == Command::SetPlexToken)
            invocation.error = QCoreApplication::translate(
                "CommandLine", "--set-plex-token reads the token from standard input, not from the command line.");
        else
            invocation.error
                = QCoreApplication::translate("CommandLine", "Unexpected argument '%1'.").arg(words.first());
        return invocation;
    }
    invocation.json = given.contains(QStringLiteral("json"));
    invocation.remove = given.contains(QStringLiteral("remove"));
    // The options that take a MAC address are all commands, and one command at most got this far,
    // so at most one value is stored. "all" is kept as typed, whatever its letter case.
    for (const QString &name : given) {
        if (byName.value(name).value == Value::MacAddress || byName.value(name).value == Value::MacAddressOrAll)
            invocation.mac = parser.value(name).trimmed();
    }
    return invocation;
}

QString helpText()
{
    QString text;
    QTextStream out(&text);
    out << QCoreApplication::translate(
        "CommandLine",
        "Usage: lumasong [--headless]\n"
        "       lumasong <command> [options]\n"
        "\n"
        "Now-playing feed for screens on the home network. Without a command Lumasong runs: in the\n"
        "system tray when there is a display, otherwise headless.")
        << '\n';
    const auto line = [&out](const Option &option, int indent) {
        QString names = option.shortName.isNull() ? QString() : QStringLiteral("-") + option.shortName + QStringLiteral(", ");
        names += dashed(option.name);
        if (!option.valueName.isEmpty())
            names += QLatin1Char(' ') + shown(option.valueName);
        if (option.name == QLatin1String("setup-display"))
            names += QLatin1Char(' ') + QCoreApplication::translate("CommandLine", "[display]");
        // The description wrapped to 80 columns beside the names.
        constexpr int column = 31;
        // Padding the names to 30 minus the indent and adding one space starts the description at
        // column 31: "-h, --help" at indent 2 is padded to 28, and 2 + 28 + 1 = 31.
        // leftJustified() does not cut longer names, so 29 characters at indent 2 make a row of
        // 32, and the description moves to the next line.
        QString row = QString(indent, QLatin1Char(' ')) + names.leftJustified(column - 1 - indent) + QLatin1Char(' ');
        if (row.size() > column)
            row += QLatin1Char('\n') + QString(column, QLatin1Char(' '));
        qsizetype used = column;
        bool first = true;
        for (const QString &word : shown(option.description).split(QLatin1Char(' '))) {
            // used is the width of the current output line. At 75, a word of 4 with its space
            // reaches 80 and stays; a word of 5 would reach 81 and wraps. The first word of a line
            // is placed whatever its length, so an overlong one does not leave an empty line
            // before it.
            if (!first && used + 1 + word.size() > 80) {
                row += QLatin1Char('\n') + QString(column, QLatin1Char(' '));
                used = column;
                first = true;
            }
            if (!first) {
                row += QLatin1Char(' ');
                ++used;
            }
            row += word;
            used += word.size();
            first = false;
        }
        out << row << '\n';
    };
    out << '\n' << QCoreApplication::translate("CommandLine", "Running:") << '\n';
    for (const Option &option : options()) {
        if (option.kind == Kind::Modifier && option.needs.isEmpty())
            line(option, 2);
    }
    out << '\n'
        << QCoreApplication::translate("CommandLine", "Commands (one at a time; each does its job and exits):") << '\n';
    for (const Option &option : options()) {
        if (option.kind != Kind::Command)
            continue;
        line(option, 2);
        // Each command is followed by the modifiers that name it, indented further. A modifier
        // whose needs field matches no command would appear nowhere in the help.
        for (const Option &modifier : options()) {
            if (modifier.needs == option.name)
                line(modifier, 6);
        }
    }
    out << '\n'
        << QCoreApplication::translate(
               "CommandLine",
               "Exit status: 0 done, 1 failed, 2 wrong command line, 3 Lumasong is not running (commands\n"
               "on the displays), 4 Lumasong is already running. More in lumasong(1).")
        << '\n';
    out.flush();
    return text;
}

// Writes to standard error, so standard output stays free for results, and returns the status for
// main() to exit with. The problem is printed as given; just the hint is translated here.
int usageError(const QString &problem)
{
    std::fprintf(stderr, "lumasong: %s\n%s\n", qPrintable(problem),
                 qPrintable(QCoreApplication::translate("CommandLine", "Try 'lumasong --help'.")));
    return usage;
}
} // namespace CommandLine
