// "Open at login" as an XDG autostart entry, and which program it starts.
#include "autostartentry.h"
#include "runningappimage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Checks how the login entry is written, read back and removed, and which program its command
// names. The entry tests build an AutostartEntry over a path in a temporary folder, switch it with
// setEnabled and look at the file or at isEnabled; the table tests take their rows from the
// matching _data slot. For the image rules, paths go straight to RunningAppImage::path, or
// APPIMAGE and APPDIR are set in the environment and launchCommand is asked. Those variables
// belong to the whole process, so the test that sets them clears them at its end.
class AutostartTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void turningOnAndOff();
    void desktopSwitchedOff_data();
    void desktopSwitchedOff();
    void quoting_data();
    void quoting();
    void unwritableFolderReportsAndStaysOff();
    void onlyTheImageThisProgramRunsFrom_data();
    void onlyTheImageThisProgramRunsFrom();
    void anotherProgramsAppImageIsNeverWritten();
};

void AutostartTest::turningOnAndOff()
{
    QTemporaryDir dir;
    // Neither config nor autostart exists yet, so turning the entry on has to create the folders
    // as well as the file.
    const QString path = dir.filePath("config/autostart/lumasong.desktop");
    AutostartEntry entry(path, {"/opt/Luma Song/lumasong"});
    QVERIFY(!entry.isEnabled());
    // An empty optional means success; a failure comes back as a text.
    QCOMPARE(entry.setEnabled(true), std::nullopt);
    QVERIFY(entry.isEnabled());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains("\nType=Application\n"));
    // The space in the path is what calls for the quotes. The newline at the start of the pattern
    // makes sure that the key begins a line.
    QVERIFY(text.contains("\nExec=\"/opt/Luma Song/lumasong\"\n"));
    // The icon the package installs (hicolor/*/apps/app.lumasong.Lumasong.*).
    QVERIFY(text.contains("\nIcon=app.lumasong.Lumasong\n"));
    QCOMPARE(entry.setEnabled(false), std::nullopt);
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!entry.isEnabled());
    // Turning off what is already off is fine.
    QCOMPARE(entry.setEnabled(false), std::nullopt);
}

void AutostartTest::desktopSwitchedOff_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("enabled");
    QTest::addRow("plain") << QByteArray("[Desktop Entry]\nType=Application\nExec=lumasong\n") << true;
    QTest::addRow("hidden") << QByteArray("[Desktop Entry]\nExec=lumasong\nHidden=true\n") << false;
    QTest::addRow("gnome disabled") << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n") << false;
    QTest::addRow("gnome enabled") << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n") << true;
    // Blanks around the equals sign belong to neither key nor value, so this still counts as
    // hidden.
    QTest::addRow("blanks around") << QByteArray("[Desktop Entry]\nHidden = true\n") << false;
    QTest::addRow("hidden=false") << QByteArray("[Desktop Entry]\nHidden=false\n") << true;
    // Hidden counts only in the [Desktop Entry] group; here it belongs to an action, so the entry
    // stays on.
    QTest::addRow("other group") << QByteArray("[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n") << true;
}

void AutostartTest::desktopSwitchedOff()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, enabled);
    QTemporaryDir dir;
    const QString path = dir.filePath("lumasong.desktop");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    // Closing flushes the buffered text, so the entry reads the whole file.
    file.close();
    AutostartEntry entry(path, {"lumasong"});
    QCOMPARE(entry.isEnabled(), enabled);
    // Turning it on replaces the switched-off entry with a working one.
    QCOMPARE(entry.setEnabled(true), std::nullopt);
    QVERIFY(entry.isEnabled());
}

void AutostartTest::quoting_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("quoted");
    QTest::addRow("plain") << "/usr/bin/lumasong" << "/usr/bin/lumasong";
    QTest::addRow("space") << "/opt/my app/lumasong" << "\"/opt/my app/lumasong\"";
    // Inside the quotes, dollar and quote each get a backslash: /opt/$x"y becomes "/opt/\$x\"y".
    QTest::addRow("dollar and quote") << "/opt/$x\"y" << "\"/opt/\\$x\\\"y\"";
    QTest::addRow("backquote") << "/opt/a`b" << "\"/opt/a\\`b\"";
    QTest::addRow("backslash") << "/opt/a\\b" << "\"/opt/a\\\\b\"";
    // A percent sign starts a field code in Exec and is doubled to stand for itself. It does not
    // call for quotes.
    QTest::addRow("percent") << "/opt/100%" << "/opt/100%%";
    // Without the pair of quotes an empty argument would vanish from the command line.
    QTest::addRow("empty") << "" << "\"\"";
}

void AutostartTest::quoting()
{
    QFETCH(QString, argument);
    QFETCH(QString, quoted);
    QCOMPARE(AutostartEntry::quoteArgument(argument), quoted);
}

void AutostartTest::unwritableFolderReportsAndStaysOff()
{
    QTemporaryDir dir;
    // A file where the folder should be.
    QFile blocker(dir.filePath("autostart"));
    // Opening for writing creates the file. A plain file in the folder's place blocks root too,
    // which a read-only folder would not.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AutostartEntry entry(dir.filePath("autostart/lumasong.desktop"), {"lumasong"});
    const std::optional<QString> error = entry.setEnabled(true);
    QVERIFY(error.has_value());
    QVERIFY(!error->isEmpty());
    QVERIFY(!entry.isEnabled());
    // A path that cannot be written in one line is refused.
    AutostartEntry odd(dir.filePath("lumasong.desktop"), {"/opt/a\nExec=evil"});
    // The line break would end Exec and start a second Exec key with another command, so nothing
    // is written at all.
    QVERIFY(odd.setEnabled(true).has_value());
    QVERIFY(!QFileInfo::exists(dir.filePath("lumasong.desktop")));
}

void AutostartTest::onlyTheImageThisProgramRunsFrom_data()
{
    QTest::addColumn<QString>("appDir");     // under the test's folder; "-" for none
    QTest::addColumn<QString>("executable"); // under the test's folder
    QTest::addColumn<bool>("isThisImage");
    QTest::addRow("inside the mount") << "mnt" << "mnt/usr/bin/lumasong" << true;
    QTest::addRow("no APPDIR") << "-" << "mnt/usr/bin/lumasong" << false;
    QTest::addRow("another image's mount") << "other" << "mnt/usr/bin/lumasong" << false;
    // "mnt" is a prefix of "mnt2" as text but not as a folder, so the comparison has to stop at
    // path separators.
    QTest::addRow("a folder sharing the prefix") << "mnt" << "mnt2/lumasong" << false;
    QTest::addRow("APPDIR does not exist") << "gone" << "mnt/usr/bin/lumasong" << false;
    // The link leads to mnt, so the two paths match only once links are resolved.
    QTest::addRow("through a link into the mount") << "link" << "mnt/usr/bin/lumasong" << true;
}

void AutostartTest::onlyTheImageThisProgramRunsFrom()
{
    QFETCH(QString, appDir);
    QFETCH(QString, executable);
    QFETCH(bool, isThisImage);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("mnt/usr/bin"));
    QVERIFY(QDir(dir.path()).mkpath("mnt2"));
    QVERIFY(QDir(dir.path()).mkpath("other"));
    QVERIFY(QFile::link(dir.filePath("mnt"), dir.filePath("link")));
    // Opening creates empty files, so the executables in the table really exist and their paths
    // can be resolved.
    for (const char *program : {"mnt/usr/bin/lumasong", "mnt2/lumasong"}) {
        QFile file(dir.filePath(program));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The image file is never created; path() hands its name back without needing it on disk.
    const QString image = dir.filePath("Lumasong.AppImage");
    // "-" turns into a null string, which stands for an APPDIR that is not set.
    const QString found = RunningAppImage::path(image, appDir == "-" ? QString() : dir.filePath(appDir),
                                                dir.filePath(executable));
    QCOMPARE(found, isThisImage ? image : QString());
    // With no image path the answer is empty, even for a program inside the mount.
    QCOMPARE(RunningAppImage::path(QString(), dir.filePath("mnt"), dir.filePath(executable)), QString());
}

// Started from inside another program's AppImage, the login entry still
// starts this program, never the other image.
void AutostartTest::anotherProgramsAppImageIsNeverWritten()
{
    QTemporaryDir dir;
    const QString other = dir.filePath("Editor.AppImage");
    QVERIFY(QDir(dir.path()).mkdir("mount"));
    const QString self = QCoreApplication::applicationFilePath();
    qputenv("APPIMAGE", other.toLocal8Bit());
    qunsetenv("APPDIR");
    QCOMPARE(AutostartEntry::launchCommand(), QStringList{self});
    // The folder now exists, but the test program does not lie in it, so APPIMAGE is still
    // ignored.
    qputenv("APPDIR", dir.filePath("mount").toLocal8Bit());
    QCOMPARE(AutostartEntry::launchCommand(), QStringList{self});
    AutostartEntry entry(dir.filePath("lumasong.desktop"), AutostartEntry::launchCommand());
    QCOMPARE(entry.setEnabled(true), std::nullopt);
    QVERIFY(!entry.contents().contains(other.toUtf8()));

    // This test's own folder as the mount: then the image is this program's.
    qputenv("APPDIR", QFileInfo(self).absolutePath().toLocal8Bit());
    QCOMPARE(AutostartEntry::launchCommand(), QStringList{other});
    qunsetenv("APPIMAGE");
    qunsetenv("APPDIR");
}

QTEST_GUILESS_MAIN(AutostartTest)
#include "tst_autostart.moc"
