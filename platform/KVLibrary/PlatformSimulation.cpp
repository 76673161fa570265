/*
 * Decides which desktop backend the program uses and stands in for the desktop when that backend
 * is the simulated one. Code that acts on the desktop asks actOnX11(), which either lets it go
 * ahead or records the call here. The one instance holds scripted answers, recorded calls and
 * pretended system state such as volumes, running applications and stored secrets. m_mutex guards
 * all of that state, so it can be set and read from different threads, and the change signals are
 * emitted after unlocking.
 */
#include "KVLibrary/PlatformSimulation.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>

PlatformSimulation::Backend PlatformSimulation::backend()
{
    // Chosen once, at the first call, and kept for the life of the process; an application object
    // created or a variable changed afterwards has no effect. The test variable is checked first
    // and overrides the platform.
    static const Backend chosen = [] {
        if (qEnvironmentVariable("KEYVANE_TEST") == QLatin1String("1"))
            return Backend::Simulated;
        QString platform;
        // The running application knows the platform really in use; without one, the environment
        // variable is the only hint and may be empty.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            platform = QGuiApplication::platformName();
        else
            platform = qEnvironmentVariable("QT_QPA_PLATFORM");
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return Backend::Simulated;
        // DISPLAY counts only when no platform is named: with "wayland" and DISPLAY set the result
        // is Unsupported.
        if (platform == QLatin1String("xcb") || (platform.isEmpty() && !qEnvironmentVariableIsEmpty("DISPLAY")))
            return Backend::X11;
        return Backend::Unsupported;
    }();
    return chosen;
}

// True only when the caller is to carry out the call on X11 itself. In the other cases the call is
// finished here, recorded or logged, and the caller has nothing left to do.
bool PlatformSimulation::actOnX11(const QString &call)
{
    switch (backend()) {
    case Backend::Simulated:
        instance()->record(call);
        return false;
    case Backend::X11:
        return true;
    case Backend::Unsupported:
        break;
    }
    qInfo().noquote() << "Not available on this desktop; ignored:" << call;
    return false;
}

PlatformSimulation *PlatformSimulation::instance()
{
    static PlatformSimulation *simulation = [] {
        auto *s = new PlatformSimulation;
        // The first call may come from another thread. Only the thread an object belongs to can
        // move it away, so this is done right after creation; without an application the object
        // stays with its creator.
        if (QCoreApplication::instance())
            s->moveToThread(QCoreApplication::instance()->thread());
        return s;
    }();
    return simulation;
}

PlatformSimulation::PlatformSimulation(QObject *parent)
    : QObject(parent)
{
}

QStringList PlatformSimulation::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

void PlatformSimulation::clearCalls()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
}

void PlatformSimulation::record(const QString &call)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(call);
}

void PlatformSimulation::queueMessageBoxAnswer(QMessageBox::StandardButton answer)
{
    QMutexLocker lock(&m_mutex);
    m_answers.append(answer);
}

QList<PlatformSimulation::MessageBoxCall> PlatformSimulation::messageBoxes() const
{
    QMutexLocker lock(&m_mutex);
    return m_boxes;
}

// Picks the answer in this order: the oldest queued one, the default button, the offered button
// with the lowest value, and Ok. A queued answer is not checked against the offered buttons.
QMessageBox::StandardButton PlatformSimulation::answerMessageBox(const QString &kind, const QString &title,
                                                                 const QString &text,
                                                                 QMessageBox::StandardButtons buttons,
                                                                 QMessageBox::StandardButton defaultButton)
{
    QMutexLocker lock(&m_mutex);
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    if (!m_answers.isEmpty()) {
        answer = m_answers.takeFirst();
    } else if (defaultButton != QMessageBox::NoButton) {
        answer = defaultButton;
    } else {
        // Each standard button is one bit, so doubling visits them in rising order. With Yes
        // (0x4000) and Cancel (0x400000) offered, Yes is found first.
        for (uint bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
            if (buttons.testFlag(QMessageBox::StandardButton(bit))) {
                answer = QMessageBox::StandardButton(bit);
                break;
            }
        }
        if (answer == QMessageBox::NoButton)
            answer = QMessageBox::Ok;
    }
    // Both lists are written under the same lock, so a reader sees the box and its call in the
    // same order.
    m_boxes.append({kind, title, text, buttons, defaultButton, answer});
    m_calls.append(QStringLiteral("CustomMessageBox::show%1 %2").arg(kind, title));
    return answer;
}

QString PlatformSimulation::clipboardText() const
{
    QMutexLocker lock(&m_mutex);
    return m_clipboard;
}

void PlatformSimulation::setClipboardText(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    m_clipboard = text;
}

int PlatformSimulation::loudspeakerVolume() const
{
    QMutexLocker lock(&m_mutex);
    return m_loudspeaker;
}

void PlatformSimulation::setLoudspeakerVolume(int volume)
{
    QMutexLocker lock(&m_mutex);
    // Out-of-range values are clamped: 130 becomes 100 and -5 becomes 0.
    m_loudspeaker = qBound(0, volume, 100);
}

bool PlatformSimulation::loudspeakerMute() const
{
    QMutexLocker lock(&m_mutex);
    return m_loudspeakerMute;
}

void PlatformSimulation::setLoudspeakerMute(bool mute)
{
    QMutexLocker lock(&m_mutex);
    m_loudspeakerMute = mute;
}

int PlatformSimulation::microphoneVolume() const
{
    QMutexLocker lock(&m_mutex);
    return m_microphone;
}

void PlatformSimulation::setMicrophoneVolume(int volume)
{
    QMutexLocker lock(&m_mutex);
    // Unlike the loudspeaker's, a negative value is kept as it is, so -1 can be read back; only
    // the upper end is cut, 130 to 100.
    m_microphone = volume < 0 ? volume : qMin(volume, 100);
}

bool PlatformSimulation::microphoneMute() const
{
    QMutexLocker lock(&m_mutex);
    return m_microphoneMute;
}

void PlatformSimulation::setMicrophoneMute(bool mute)
{
    QMutexLocker lock(&m_mutex);
    m_microphoneMute = mute;
}

bool PlatformSimulation::isApplicationRunning(const QString &application) const
{
    QMutexLocker lock(&m_mutex);
    return m_running.contains(application);
}

void PlatformSimulation::setApplicationRunning(const QString &application, bool running)
{
    {
        QMutexLocker lock(&m_mutex);
        // Setting the state it already has emits nothing, so a listener sees real changes only.
        if (running == m_running.contains(application))
            return;
        if (running)
            m_running.insert(application);
        else
            m_running.remove(application);
    }
    // A directly connected slot may ask isApplicationRunning(), which needs the mutex; hence the
    // inner block that ends the lock first.
    emit applicationRunningChanged(application, running);
}

QString PlatformSimulation::frontApplication() const
{
    QMutexLocker lock(&m_mutex);
    return m_front;
}

void PlatformSimulation::setFrontApplication(const QString &application)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_front == application)
            return;
        m_front = application;
    }
    // Outside the lock for the same reason. An empty name stands for no application and is
    // announced like others.
    emit frontApplicationChanged(application);
}

bool PlatformSimulation::keychainRead(const QString &service, const QString &key, QString *value) const
{
    QMutexLocker lock(&m_mutex);
    const auto entries = m_keychain.value(service);
    // Tells a missing key from one stored with an empty text; when it is missing, *value stays
    // untouched.
    if (!entries.contains(key))
        return false;
    if (value)
        *value = entries.value(key);
    return true;
}

void PlatformSimulation::keychainWrite(const QString &service, const QString &key, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    m_keychain[service].insert(key, value);
}

bool PlatformSimulation::keychainDelete(const QString &service, const QString &key)
{
    QMutexLocker lock(&m_mutex);
    // False when there was no such key. An unknown service gets an empty entry on the way, which
    // keychainRead() treats like a missing one.
    return m_keychain[service].remove(key) > 0;
}

// Restores the starting state without emitting the change signals, so listeners keep what they
// last heard.
void PlatformSimulation::reset()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
    m_answers.clear();
    m_boxes.clear();
    m_clipboard.clear();
    m_loudspeaker = 50;
    m_loudspeakerMute = false;
    m_microphone = 50;
    m_microphoneMute = false;
    m_running.clear();
    m_front.clear();
    m_keychain.clear();
}
