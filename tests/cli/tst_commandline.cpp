// The command line: wrong ones are refused with exit code 2 before anything
// starts, right ones are read as meant, and the help, the man page and the
// shell completions name every option of the one table.

#include "commandline.h"
#include "lumasongprocess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using CommandLine::Command;

// Each slot ending in _data fills a table, and Qt Test runs the slot of the same name without the
// ending once per row. The tables feed two kinds of check: parse() called directly, and the built
// binary run as a process of its own, where exit code and output count.
class CommandLineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wrongCommandLines_data();
    void wrongCommandLines();
    // Shares the table, so each wrong line is tried on the parser and on the binary. A new row has
    // to hold for both.
    void wrongCommandLinesExitBeforeStarting_data() { wrongCommandLines_data(); }
    void wrongCommandLinesExitBeforeStarting();
    void rightCommandLines_data();
    void rightCommandLines();
    void documentsNameEveryOption_data();
    void documentsNameEveryOption();
    void sessionLanguage_data();
    void sessionLanguage();
};

void CommandLineTest::wrongCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The bare sentence, as parse() gives it. The process test adds the "lumasong: " in front and
    // the hint below.
    QTest::addColumn<QString>("problem");

    QTest::addRow("a stray word") << QStringList{"extra"} << "Unexpected argument 'extra'.";
    // After "--" a word is an argument even if it would be an option before it, so x is refused
    // although --headless alone is right.
    QTest::addRow("a stray word after --") << QStringList{"--headless", "--", "x"} << "Unexpected argument 'x'.";
    QTest::addRow("an unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'.";
    QTest::addRow("--json alone") << QStringList{"--json"} << "--json works only with --list-displays.";
    QTest::addRow("--json with another command") << QStringList{"--check-firmware", "--json"}
                                                 << "--json works only with --list-displays.";
    QTest::addRow("--ssid alone") << QStringList{"--ssid", "Home"} << "--ssid works only with --setup-display.";
    QTest::addRow("--feed alone") << QStringList{"--feed", "http://x:1"} << "--feed works only with --setup-display.";
    // The 0 is out of range as well, yet the problem expected is the absent --setup-display:
    // whether an option fits its command is settled before its value is judged.
    QTest::addRow("--scan-seconds alone") << QStringList{"--scan-seconds", "0"}
                                          << "--scan-seconds works only with --setup-display.";
    QTest::addRow("--remove alone") << QStringList{"--remove"} << "--remove works only with --set-plex-token.";
    QTest::addRow("two commands") << QStringList{"--list-displays", "--check-firmware"}
                                  << "--list-displays and --check-firmware cannot be used together.";
    QTest::addRow("an option twice") << QStringList{"--headless", "--headless"} << "--headless is given more than once.";
    QTest::addRow("a missing value") << QStringList{"--reset-display"} << "Missing value after '--reset-display'.";
    // The hint (or "all") belongs to --update-display. The two rows below expect the same sentence
    // without it for the other display commands.
    QTest::addRow("a malformed MAC address") << QStringList{"--update-display", "zz:zz"}
                                             << "--update-display takes a MAC address like AA:BB:CC:DD:EE:FF (or \"all\"), not 'zz:zz'.";
    // Five pairs of digits where six are needed. The value is joined with "=" here, so both ways
    // of giving one reach the same check.
    QTest::addRow("a MAC address too short") << QStringList{"--remove-display=AA:BB:CC:DD:EE"}
                                             << "--remove-display takes a MAC address like AA:BB:CC:DD:EE:FF, not 'AA:BB:CC:DD:EE'.";
    QTest::addRow("\"all\" only updates") << QStringList{"--reset-display", "all"}
                                          << "--reset-display takes a MAC address like AA:BB:CC:DD:EE:FF, not 'all'.";
    // The range leaves out 0 and includes 3600, so 0 and 3601 are the nearest whole numbers that
    // fail on either side.
    QTest::addRow("scan seconds 0") << QStringList{"--setup-display", "--scan-seconds", "0"}
                                    << "--scan-seconds takes a number of seconds above 0 and at most 3600, not '0'.";
    QTest::addRow("scan seconds not a number") << QStringList{"--setup-display", "--scan-seconds=ten"}
                                               << "--scan-seconds takes a number of seconds above 0 and at most 3600, not 'ten'.";
    QTest::addRow("scan seconds over an hour") << QStringList{"--setup-display", "--scan-seconds", "3601"}
                                               << "--scan-seconds takes a number of seconds above 0 and at most 3600, not '3601'.";
    // A name and --ssid need each other, and either one alone gets the same usage line. With
    // neither, --setup-display is right and lists, as the table of right lines has it.
    QTest::addRow("a display without a network") << QStringList{"--setup-display", "Lumasong A1B2"}
                                                 << "Set up a display with: lumasong --setup-display <name or address> --ssid <network>";
    QTest::addRow("a network without a display") << QStringList{"--setup-display", "--ssid", "Home"}
                                                 << "Set up a display with: lumasong --setup-display <name or address> --ssid <network>";
    // Words beside --setup-display are read as display names, so a second one gets this message
    // and not "Unexpected argument".
    QTest::addRow("two displays") << QStringList{"--setup-display", "a", "b", "--ssid", "Home"}
                                  << "Name one display (its name or address) after --setup-display.";
    // Unlike the stray words above, the word is not repeated in the message, which keeps a token
    // typed here out of the error output.
    QTest::addRow("a token on the command line") << QStringList{"--set-plex-token", "abc"}
                                                 << "--set-plex-token reads the token from standard input, not from the command line.";
}

void CommandLineTest::wrongCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    // parse() hands the problem back in error and does not exit by itself, which lets the whole
    // table run in one process. The text is compared exactly, so a reworded message needs its row
    // changed too.
    QCOMPARE(CommandLine::parse(arguments).error, problem);
}

void CommandLineTest::wrongCommandLinesExitBeforeStarting()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);

    // A home of its own: nothing may be written there, and no feed started.
    LumasongProcess app;
    // Whatever is at that path goes first, so a settings file found at the end can only have been
    // written by the run.
    QFile::remove(app.configFile());
    QProcess process;
    process.setProcessEnvironment(app.environment());
    // Run directly and not through app.start(), because this run is meant to end by itself. The
    // LumasongProcess lends just its environment and paths.
    process.start(QStringLiteral(LUMASONG_BINARY), arguments);
    // A binary that overlooked the mistake and went on to serve the feed would still be running
    // after ten seconds and fail here.
    QVERIFY(process.waitForFinished(10000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    // All of standard error is compared, so one extra warning line fails the row. The sentences
    // are the English ones, so the environment must not ask for a language that has a catalog.
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()),
             QStringLiteral("lumasong: %1\nTry 'lumasong --help'.\n").arg(problem));
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(!QFile::exists(app.configFile()));
    QVERIFY(QDir(app.environment().value(QStringLiteral("XDG_RUNTIME_DIR"))).isEmpty());
}

void CommandLineTest::rightCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("ssid");
    // Rows without --scan-seconds expect 10.0, the value parse() fills in when the option is not
    // given.
    QTest::addColumn<double>("scanSeconds");
    QTest::addColumn<bool>("flag"); // headless, json or remove, as the command has it

    // The list holds what follows the program's name, so an empty one is a plain start.
    QTest::addRow("nothing runs the app") << QStringList{} << Command::Run << "" << "" << "" << 10.0 << false;
    QTest::addRow("--headless") << QStringList{"--headless"} << Command::Run << "" << "" << "" << 10.0 << true;
    // "xcb" is the value of -platform and stands as a word of its own. It has to be passed over
    // together with its option, or it would be refused as a stray argument.
    QTest::addRow("Qt's own options are Qt's")
        << QStringList{"-platform", "xcb", "--style=Fusion", "-reverse"} << Command::Run << "" << "" << "" << 10.0 << false;
    QTest::addRow("-h") << QStringList{"-h"} << Command::Help << "" << "" << "" << 10.0 << false;
    QTest::addRow("--version") << QStringList{"--version"} << Command::Version << "" << "" << "" << 10.0 << false;
    // The option comes before its command here: the order on the line does not matter.
    QTest::addRow("--list-displays --json")
        << QStringList{"--json", "--list-displays"} << Command::ListDisplays << "" << "" << "" << 10.0 << true;
    // "all" is accepted in any case but handed on as typed, so code that reads mac has to compare
    // it without regard to case. The MAC address in the next row keeps its lower case likewise.
    QTest::addRow("--update-display all")
        << QStringList{"--update-display", "ALL"} << Command::UpdateDisplay << "ALL" << "" << "" << 10.0 << false;
    QTest::addRow("--update-display a MAC, lower case")
        << QStringList{"--update-display=aa:bb:cc:dd:ee:0f"} << Command::UpdateDisplay << "aa:bb:cc:dd:ee:0f" << ""
        << "" << 10.0 << false;
    // Spaces around the address are trimmed before it is checked and stored.
    QTest::addRow("--reset-display") << QStringList{"--reset-display", " AA:BB:CC:DD:EE:FF "} << Command::ResetDisplay
                                     << "AA:BB:CC:DD:EE:FF" << "" << "" << 10.0 << false;
    QTest::addRow("--set-plex-token --remove")
        << QStringList{"--set-plex-token", "--remove"} << Command::SetPlexToken << "" << "" << "" << 10.0 << true;
    // Without a name and a network the command is still right. The 2.5 shows that fractions of a
    // second are kept.
    QTest::addRow("--setup-display lists")
        << QStringList{"--setup-display", "--scan-seconds", "2.5"} << Command::SetupDisplay << "" << "" << "" << 2.5 << false;
    // The space and the tab around the network's name go, while the space inside it stays, giving
    // "Home net".
    QTest::addRow("--setup-display a display")
        << QStringList{"--setup-display", "Lumasong A1B2", "--ssid", " Home net\t"} << Command::SetupDisplay << ""
        << "Lumasong A1B2" << "Home net" << 10.0 << false;
    // --headless may stand beside a command, where --json or --remove would be refused unless the
    // command is their own.
    QTest::addRow("--check-for-updates --headless")
        << QStringList{"--check-for-updates", "--headless"} << Command::CheckForUpdates << "" << "" << "" << 10.0 << true;
}

void CommandLineTest::rightCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(Command, command);
    QFETCH(QString, mac);
    QFETCH(QString, display);
    QFETCH(QString, ssid);
    QFETCH(double, scanSeconds);
    QFETCH(bool, flag);

    const CommandLine::Invocation invocation = CommandLine::parse(arguments);
    // Compared first, so that a line refused by mistake fails with the parser's own sentence and
    // not with a field that differs.
    QCOMPARE(invocation.error, QString());
    QCOMPARE(invocation.command, command);
    QCOMPARE(invocation.mac, mac);
    QCOMPARE(invocation.display, display);
    QCOMPARE(invocation.ssid, ssid);
    QCOMPARE(invocation.scanSeconds, scanSeconds);
    // Picks the field that the flag column means for this command: json for --list-displays,
    // remove for --set-plex-token, headless for the rest. The --setup-display rows thus check that
    // headless stays false.
    const bool set = command == Command::ListDisplays ? invocation.json
        : command == Command::SetPlexToken            ? invocation.remove
                                                      : invocation.headless;
    QCOMPARE(set, flag);
}

void CommandLineTest::documentsNameEveryOption_data()
{
    QTest::addColumn<QString>("path");

    // The empty path stands for the help text, which comes from CommandLine and not from a file.
    QTest::addRow("--help") << QString();
    QTest::addRow("man page") << QStringLiteral(PACKAGING_DIR "/lumasong.1.in");
    QTest::addRow("bash completion") << QStringLiteral(PACKAGING_DIR "/lumasong.bash");
    QTest::addRow("zsh completion") << QStringLiteral(PACKAGING_DIR "/lumasong.zsh");
}

void CommandLineTest::documentsNameEveryOption()
{
    QFETCH(QString, path);

    QString text = CommandLine::helpText();
    if (!path.isEmpty()) {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        // roff writes a hyphen as "\-"
        text = QString::fromUtf8(file.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    }
    QStringList names;
    for (const CommandLine::Option &option : CommandLine::options()) {
        names.append(option.name);
        // The lookahead refuses a longer name that merely begins the same: without it
        // "--remove-display" would count as naming --remove.
        const QRegularExpression named(QStringLiteral("--") + QRegularExpression::escape(option.name)
                                       + QStringLiteral("(?![\\w-])"));
        QVERIFY2(text.contains(named), qPrintable(option.name));
    }
    // ... and none that the table does not have (other programs' options aside).
    static const QRegularExpression otherPrograms(QStringLiteral("^.*(systemctl|journalctl).*$"),
                                                  QRegularExpression::MultilineOption);
    // Whole lines go, since MultilineOption lets ^ and $ match at each line break. This comes
    // after the first check, so an option of our own on such a line has already been counted.
    text.remove(otherPrograms);
    // The lookbehind skips dashes inside a word or a longer row of dashes. The name must end in a
    // letter, so a hyphen after it is left out of the capture.
    static const QRegularExpression any(QStringLiteral("(?<![\\w-])--([a-z][a-z-]*[a-z])"));
    for (auto match = any.globalMatch(text); match.hasNext();) {
        const QString name = match.next().captured(1);
        QVERIFY2(names.contains(name), qPrintable(name));
    }
}

// The help and the problems are for a person: in the session's language,
// English where it asks for English or for a language without a catalog.
void CommandLineTest::sessionLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected"); // lines the output holds

    // The expected texts are whole lines including the padding between columns, so a change to the
    // help's layout breaks them as a new wording does.
    QTest::addRow("German help") << "de" << QStringList{"--help"} << 0
                                 << QStringList{"Aufruf: lumasong [--headless]",
                                                "  -h, --help                   Diese Hilfe anzeigen und beenden.",
                                                "      --ssid Netzwerk          Das WLAN, mit dem sich das Display "
                                                "verbindet;"};
    // A full locale name with country and encoding has to find the catalog for "de". The exit code
    // stays 2 whatever the language.
    QTest::addRow("German problem") << "de_DE.UTF-8" << QStringList{"--json"} << 2
                                    << QStringList{"lumasong: --json funktioniert nur mit --list-displays.",
                                                   "Siehe „lumasong --help“."};
    // LANGUAGE is a list in order of preference: English comes first and wins, though German has a
    // catalog.
    QTest::addRow("English first") << "en:de" << QStringList{"--help"} << 0
                                   << QStringList{"Usage: lumasong [--headless]",
                                                  "  -h, --help                   Show this help and exit."};
    QTest::addRow("no catalog") << "fr" << QStringList{"extra"} << 2
                                << QStringList{"lumasong: Unexpected argument 'extra'.", "Try 'lumasong --help'."};
}

void CommandLineTest::sessionLanguage()
{
    QFETCH(QString, language);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);

    LumasongProcess app;
    QProcessEnvironment environment = app.environment();
    environment.insert(QStringLiteral("LANGUAGE"), language);
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // LC_ALL and LC_MESSAGES outrank LANG, so a value inherited from whoever runs the tests could
    // override the locale set here.
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(LUMASONG_BINARY), arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), exitCode);
    // Problems go to standard error; joining both streams lets one table cover the help and the
    // problems.
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())
                                  .split(QLatin1Char('\n'));
    // Each expected text must equal a full line, but other lines may stand between them and their
    // order is not checked. On failure the whole output is shown.
    for (const QString &line : expected)
        QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral("\n---\n") + lines.join(QLatin1Char('\n'))));
}

// Makes a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
