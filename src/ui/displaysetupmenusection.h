#pragma once

#include <QObject>
#include <QString>

class DisplaySetup;

// The panel's notice while a display in setup mode is nearby: its name (and
// how many more), "Not Now" and "Set Up…".
class DisplaySetupMenuSection : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString offerLine READ offerLine NOTIFY changed)
    Q_PROPERTY(QString notNowText READ notNowText CONSTANT)
    Q_PROPERTY(QString setUpText READ setUpText CONSTANT)

public:
    explicit DisplaySetupMenuSection(DisplaySetup &setup, QObject *parent = nullptr);

    bool shown() const { return m_shown; }
    QString title() const;
    QString offerLine() const { return m_offerLine; }
    QString notNowText() const;
    QString setUpText() const;

    // Offers none of the displays shown now again during this run.
    Q_INVOKABLE void notNow();
    // Opens the setup window, and sets up the only display offered at once.
    Q_INVOKABLE void setUp();

Q_SIGNALS:
    void changed();
    void openRequested();

private:
    void refresh();

    DisplaySetup &m_setup;
    bool m_shown = false;
    QString m_offerLine;
};
