#pragma once

#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>

// Chooses how the system services act, and under tests stands in for the
// system: it records what each service was asked and answers as scripted.
// The program never uses this class; tests do.
class PlatformSimulation : public QObject
{
    Q_OBJECT
public:
    enum class Backend
    {
        Simulated,   // tests: KEYVANE_TEST=1 or the offscreen/minimal platform
        X11,         // a desktop on X11: XTest, the X clipboard, the active window
        Unsupported, // anything else: logged and ignored
    };

    struct MessageBoxCall
    {
        QString kind; // "Critical", "Error", "Information", "Question", "Warning"
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::StandardButton answer;
    };

    static Backend backend();
    static bool isSimulated() { return backend() == Backend::Simulated; }
    static PlatformSimulation *instance();
    // For a service about to act on the system: records `call` under tests,
    // logs it where the desktop offers nothing, and returns true only when
    // the X11 backend should really act.
    static bool actOnX11(const QString &call);

    // Every call a service made, as "Class::operation args", in order.
    QStringList calls() const;
    void clearCalls();
    void record(const QString &call);

    // Message boxes answer with the next queued button; without one, with the
    // default button, else the first of the buttons offered.
    void queueMessageBoxAnswer(QMessageBox::StandardButton answer);
    QList<MessageBoxCall> messageBoxes() const;
    QMessageBox::StandardButton answerMessageBox(const QString &kind, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton);

    QString clipboardText() const;
    void setClipboardText(const QString &text);

    int loudspeakerVolume() const;
    void setLoudspeakerVolume(int volume);
    bool loudspeakerMute() const;
    void setLoudspeakerMute(bool mute);
    int microphoneVolume() const;
    void setMicrophoneVolume(int volume);
    bool microphoneMute() const;
    void setMicrophoneMute(bool mute);

    // Running applications and the application in front.
    bool isApplicationRunning(const QString &application) const;
    void setApplicationRunning(const QString &application, bool running);
    QString frontApplication() const;
    void setFrontApplication(const QString &application);

    // In-memory keychain: service -> key -> value.
    bool keychainRead(const QString &service, const QString &key, QString *value) const;
    void keychainWrite(const QString &service, const QString &key, const QString &value);
    bool keychainDelete(const QString &service, const QString &key);

    // Back to the initial state (no calls, no answers, empty keychain ...).
    void reset();

signals:
    void frontApplicationChanged(const QString &application);
    void applicationRunningChanged(const QString &application, bool running);

private:
    explicit PlatformSimulation(QObject *parent = nullptr);

    mutable QMutex m_mutex;
    QStringList m_calls;
    QList<QMessageBox::StandardButton> m_answers;
    QList<MessageBoxCall> m_boxes;
    QString m_clipboard;
    int m_loudspeaker = 50;
    bool m_loudspeakerMute = false;
    int m_microphone = 50;
    bool m_microphoneMute = false;
    QSet<QString> m_running;
    QString m_front;
    QHash<QString, QHash<QString, QString>> m_keychain;
};
