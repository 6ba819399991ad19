#pragma once

#include "displaysetup.h"

#include <QObject>
#include <QString>
#include <QVariantList>

class WiFiPasswords;

// The display setup window: picking a display, the network form and the
// result, over the one DisplaySetup. Keeps what the user typed (network,
// password, feed address); everything else is read from the setup.
class DisplaySetupView : public QObject {
    Q_OBJECT
    Q_PROPERTY(DisplaySetup::Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString bluetoothProblem READ bluetoothProblem NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

    Q_PROPERTY(QString pickTitle READ pickTitle CONSTANT)
    Q_PROPERTY(QVariantList displays READ displays NOTIFY changed)
    Q_PROPERTY(QString setUpRowText READ setUpRowText CONSTANT)
    Q_PROPERTY(QString lookingText READ lookingText CONSTANT)
    Q_PROPERTY(QString pickHelp READ pickHelp CONSTANT)
    Q_PROPERTY(QString busyText READ busyText NOTIFY changed)
    Q_PROPERTY(QString doneTitle READ doneTitle CONSTANT)
    Q_PROPERTY(QString doneText READ doneText NOTIFY changed)

    Q_PROPERTY(QString formHeader READ formHeader NOTIFY changed)
    Q_PROPERTY(QString targetInfo READ targetInfo NOTIFY changed)
    Q_PROPERTY(QVariantList networkChoices READ networkChoices NOTIFY changed)
    Q_PROPERTY(int networkIndex READ networkIndex WRITE chooseNetwork NOTIFY changed)
    Q_PROPERTY(QString network READ network NOTIFY changed)
    Q_PROPERTY(QString typedNetwork READ typedNetwork WRITE setTypedNetwork NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool showPassword READ showPassword WRITE setShowPassword NOTIFY changed)
    Q_PROPERTY(QString feed READ feed WRITE setFeed NOTIFY changed)
    Q_PROPERTY(bool asksNetworkName READ asksNetworkName NOTIFY changed)
    Q_PROPERTY(bool asksPassword READ asksPassword NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool scanningNetworks READ scanningNetworks NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)

public:
    struct Parts {
        DisplaySetup *setup = nullptr;
        WiFiPasswords *passwords = nullptr; // none: nothing is filled in
        // Where the passwords are kept, for the caption: the keyring, or a file.
        QString passwordLocation;
    };

    explicit DisplaySetupView(Parts parts, QObject *parent = nullptr);

    DisplaySetup::Phase phase() const;
    QString bluetoothProblem() const;
    QString problem() const;

    QString pickTitle() const;
    // One row per nearby display, dismissed ones too: {id, name}.
    QVariantList displays() const;
    QString setUpRowText() const;
    QString lookingText() const;
    QString pickHelp() const;
    // The line beside the progress indicator while connecting or joining.
    QString busyText() const;
    QString doneTitle() const;
    QString doneText() const;

    QString formHeader() const;
    QString targetInfo() const;
    QVariantList networkChoices() const;
    int networkIndex() const;
    void chooseNetwork(int index);
    QString network() const { return m_network; }
    QString typedNetwork() const { return m_typedNetwork; }
    void setTypedNetwork(const QString &text);
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    bool showPassword() const { return m_showPassword; }
    void setShowPassword(bool shown);
    QString feed() const { return m_feed; }
    void setFeed(const QString &text);
    bool asksNetworkName() const { return m_network.isEmpty(); }
    bool asksPassword() const;
    bool canSend() const;
    bool scanningNetworks() const;
    QString caption() const;

    // The window was shown: a finished setup starts over, scanning (re)starts
    // and the feed address is proposed again.
    Q_INVOKABLE void opened();
    Q_INVOKABLE void setUp(const QString &id);
    // Cancel, Back and Set Up Another.
    Q_INVOKABLE void backToPick();
    Q_INVOKABLE void done();
    Q_INVOKABLE void send();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    void onNetworksChanged();
    void choose(const QString &network);
    void chooseAutomatically();

    Parts m_parts;
    QString m_network;
    QString m_typedNetwork;
    QString m_password;
    bool m_showPassword = false;
    QString m_feed;
    // Counts the user's choices and edits, so a stored password that arrives
    // after the user changed the form is dropped.
    quint64 m_edits = 0;
};
