/*
 * Declares the object a settings view binds to. Its changing properties are read through from the
 * store and share one notify signal, while the constant ones rest on fixed texts and the website
 * address given at construction. Actions on a single display take the mac found in its row, and
 * openSetup only emits a signal, leaving the window to whoever is connected.
 */
#pragma once

#include <QObject>
#include <QUrl>
#include <QVariantList>

class FirmwareStore;

// The settings window's "Displays" section: the firmware kept per board, the
// check's state, one row per known display with the actions it allows.
class DisplaysModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList firmware READ firmware NOTIFY changed)
    Q_PROPERTY(QString checkStatus READ checkStatus NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString updateAllLabel READ updateAllLabel NOTIFY changed)
    Q_PROPERTY(QString setupPrompt READ setupPrompt CONSTANT)
    Q_PROPERTY(QString noDisplays READ noDisplays CONSTANT)
    Q_PROPERTY(QString caption READ caption CONSTANT)
    Q_PROPERTY(QUrl firmwarePage READ firmwarePage CONSTANT)
    Q_PROPERTY(QString resetHelp READ resetHelp CONSTANT)
    Q_PROPERTY(QString resetMessage READ resetMessage CONSTANT)

public:
    DisplaysModel(FirmwareStore &store, QUrl websiteBase, QObject *parent = nullptr);

    QVariantList firmware() const;
    QString checkStatus() const;
    QVariantList rows() const;
    QString updateAllLabel() const;
    QString setupPrompt() const;
    QString noDisplays() const;
    QString caption() const;
    QUrl firmwarePage() const;
    QString resetHelp() const;
    QString resetMessage() const;

    Q_INVOKABLE void check();
    Q_INVOKABLE void update(const QString &mac);
    Q_INVOKABLE void updateAll();
    Q_INVOKABLE void remove(const QString &mac);
    Q_INVOKABLE void reset(const QString &mac);
    Q_INVOKABLE void openSetup() { Q_EMIT setupRequested(); }
    Q_INVOKABLE void openLink(const QUrl &url) const;

Q_SIGNALS:
    void changed();
    void setupRequested();

private:
    // Held by reference, so the store has to outlive this model.
    FirmwareStore &m_store;
    // Not changed after construction, which is what lets caption and firmwarePage be constant
    // properties.
    QUrl m_website;
};
