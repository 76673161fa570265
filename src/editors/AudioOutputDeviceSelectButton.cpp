/*
 * Lets the user pick an audio output from a menu that is rebuilt from the present devices at each
 * opening. The button's text is the selection: it is compared with the rows, ticked in the menu
 * and turned back into a device by description. A left press adjusts the menu's width and the
 * release opens it. A pick of another row changes the text first and then emits the device.
 */
#include "editors/AudioOutputDeviceSelectButton.h"

#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/language/LanguageUtilities.h"

#include <QAction>
#include <QMediaDevices>
#include <QMenu>
#include <QMouseEvent>

namespace {

const QString kButtonLook = QStringLiteral(
    "QPushButton { background-color: rgb(61,61,61); border: 1px solid rgb(122,122,122); color: white;"
    " text-align: left; font-size: 12px; padding-right: 4px; padding-left: 2px;"
    " background-image: url(:/images/arrow_down_icon.png); background-origin: content;"
    " background-position: right; background-repeat: no-repeat; }"
    "QPushButton:hover { background-color: rgb(71,71,71); }");
const QString kMenuLook = QStringLiteral("QMenu { background-color: rgb(71,71,71); padding: 4px; }"
                                         "QMenu::item { color: white; background-color: rgb(71,71,71); padding: 3px; }"
                                         "QMenu::item:selected { background-color: rgb(0,120,255); }"
                                         "QMenu::separator { height: 2px; }");

} // namespace

// The menu has no parent, so the destructor has to delete it.
AudioOutputDeviceSelectButton::AudioOutputDeviceSelectButton(QWidget *parent)
    : QPushButton(parent)
    , m_menu(new QMenu)
    , m_checkIcon(QStringLiteral(":/images/selected.png"))
{
    setStyleSheet(kButtonLook);
    m_menu->setStyleSheet(kMenuLook);
    setToolTip(LanguageUtilities::instance()->getTranslation(QStringLiteral("SelectAudioOutputDevice"),
                                                             QStringLiteral("选择音频输出设备")));
}

AudioOutputDeviceSelectButton::~AudioOutputDeviceSelectButton()
{
    m_menu->clear();
    delete m_menu;
}

QAudioDevice AudioOutputDeviceSelectButton::getDefaultAudioOutputDevice()
{
    return QMediaDevices::defaultAudioOutput();
}

QAudioDevice AudioOutputDeviceSelectButton::findAudioOutputDeviceByName(const QString &name)
{
    const QAudioDevice defaultDevice = getDefaultAudioOutputDevice();
    // Descriptions need not be unique; asking the default output first lets it win over another
    // device of the same name.
    if (!defaultDevice.isNull() && defaultDevice.description() == name)
        return defaultDevice;
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    for (const QAudioDevice &device : outputs) {
        if (device.description() == name)
            return device;
    }
    return QAudioDevice();
}

void AudioOutputDeviceSelectButton::setCurrentDevice(const QString &name)
{
    QAudioDevice device = findAudioOutputDeviceByName(name);
    if (device.isNull()) {
        // With no output at all this is a null device, which is still reported, and the text
        // becomes empty.
        device = getDefaultAudioOutputDevice();
        // Emitted before the text changes, so a receiver reading text() here still sees the
        // previous name.
        emit audioOutputDeviceChanged(device);
    }
    setText(device.description());
}

void AudioOutputDeviceSelectButton::showMenu()
{
    m_menu->clear();
    m_menu->addAction(getDefaultAudioOutputDevice().description());
    m_menu->addSeparator();
    // Seeded with the default output's row, so that it isn't listed a second time below the
    // separator. With default A and outputs A, B, B the menu shows A, a separator and one B, since
    // equal descriptions could not be told apart when picked.
    QStringList listed{m_menu->actions().first()->text()};
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    for (const QAudioDevice &device : outputs) {
        if (listed.contains(device.description()))
            continue;
        listed << device.description();
        m_menu->addAction(device.description());
    }
    // Old ticks need no clearing, as clear() has removed the rows that carried them. A name that
    // is no longer present leaves the menu without a tick.
    for (QAction *row : m_menu->actions()) {
        if (!row->isSeparator() && row->text() == text()) {
            row->setIcon(m_checkIcon);
            m_menu->setDefaultAction(row);
            break;
        }
    }
    m_menu->adjustSize();
    QAction *picked = KVKeyInteraction::runMenu(m_menu, mapToGlobal(QPoint(0, height())));
    // Closing the menu without a pick, or picking the shown name again, reports nothing.
    if (!picked || picked->text() == text())
        return;
    const QString chosen = picked->text();
    setText(chosen);
    // The devices are looked up afresh, so one unplugged while the menu was open yields a null
    // device here.
    emit audioOutputDeviceChanged(findAudioOutputDeviceByName(chosen));
}

void AudioOutputDeviceSelectButton::mousePressEvent(QMouseEvent *event)
{
    // Neither mouse handler calls QPushButton's own, so a mouse click opens the menu without
    // emitting clicked().
    if (event->button() != Qt::LeftButton)
        return;
    // Must happen before the release, which opens the menu. The extra 64 pixels give long device
    // names room beyond the button's edge.
    if (m_menu->width() != width())
        m_menu->setMinimumWidth(width() + 64);
}

void AudioOutputDeviceSelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        showMenu();
}
