/*
 * Handles the function-key popup and builds the packets that tell the keyboard what its keys do. A
 * click on a function key opens the popup with the stored choice marked, a click on an option
 * writes the choice to the settings, and closing the popup sends it. currentFunctionKey carries
 * the chosen key through these steps, so it has to be set before the option and send code runs. A
 * separate path sends a replacement of one key by another, looked up in a name-to-code map.
 */
#include "canvas/KVDeviceDisplayWidget.h"

#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/KVDevice.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QMutexLocker>
#include <QScrollArea>
#include <QScrollBar>
#include <QtEndian>

namespace {
struct TextEntry
{
    const char *key;
    const char *defaultText;
};

// The position in this table is the option's id in functionOptionGroup, the number kept in the
// settings and the key into functionCodes. Reordering rows would change the meaning of choices
// already stored.
const TextEntry kOptions[13] = {
    {"BrightReduce", "亮度-"},  {"BrightPlus", "亮度+"},   {"DispatchCenter", "调度中心"}, {"OpenDock", "启动台"},
    {"Search", "搜索"},         {"BackLight", "开/关背光"}, {"PreviousTrack", "上一曲目"},  {"PlayOrPause", "播放/暂停"},
    {"NextTrack", "下一曲目"},  {"Mute", "静音"},           {"VolumeReduce", "音量-"},      {"VolumePlus", "音量+"},
    {"ResetToDefault", "重置为默认"},
};

// Indexed by function key, not by option: entry 0 belongs to F1 and reads DispatchCenter, while
// option 0 above is BrightReduce.
const TextEntry kDefaultFunctions[12] = {
    {"DispatchCenter", "调度中心"}, {"OpenDock", "启动台"},   {"ScreenShot", "截屏"},     {"None", "无"},
    {"Search", "搜索"},             {"BackLight", "开/关背光"}, {"PreviousTrack", "上一曲目"}, {"PlayOrPause", "播放/暂停"},
    {"NextTrack", "下一曲目"},      {"Mute", "静音"},           {"VolumeReduce", "音量-"},    {"VolumePlus", "音量+"},
};

QString translated(const TextEntry &entry)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(entry.key),
                                                         QString::fromUtf8(entry.defaultText));
}

const QString kChecked = QStringLiteral(":/images/jm46_checkd.png");
const QString kUnchecked = QStringLiteral(":/images/jm46_uncheckd.png");
// Last index of kOptions, which makes it the upper bound in optionText and storedChoice as well.
// It has to move along if the table grows.
const int kResetOption = 12;

// Writes "CRT" at bytes 0 to 2 and "KEYNUM" at 5 to 10 of a zero-filled packet. Both replacements
// keep the length, so size must be at least 11; callers fill the bytes from 11 on.
QByteArray packetHeader(int size)
{
    QByteArray packet(size, '\0');
    packet.replace(0, 3, "CRT");
    packet.replace(5, 6, "KEYNUM");
    return packet;
}
} // namespace

QString KVDeviceDisplayWidget::optionText(int index) const
{
    return index >= 0 && index <= kResetOption ? translated(kOptions[index]) : QString();
}

QString KVDeviceDisplayWidget::defaultFunctionText(int key) const
{
    return key >= 0 && key < 12 ? translated(kDefaultFunctions[key]) : QString();
}

// Returns -1 for a missing, non-numeric or out-of-range setting, so callers can use a result of 0
// to 12 as an option id without a further check.
int KVDeviceDisplayWidget::storedChoice(int key)
{
    bool ok = false;
    const int value = SettingsFile::value(QStringLiteral("buttonSelectedIndex_%1").arg(key), -1).toInt(&ok);
    return ok && value >= 0 && value <= kResetOption ? value : -1;
}

void KVDeviceDisplayWidget::onFunctionKeyClicked(QAbstractButton *button)
{
    // Set before the option is clicked below, because onFunctionOptionClicked builds its settings
    // key and texts from it.
    currentFunctionKey = button->property("buttonId").toInt();
    currentFunctionKeyButton = button;
    auto *title = functionPopup->findChild<QLabel *>(QStringLiteral("popupTitleLabel"));

    const int stored = storedChoice(currentFunctionKey);
    if (stored >= 0) {
        QAbstractButton *option = functionOptionGroup->button(stored);
        option->setChecked(true);
        option->setIcon(QIcon(kChecked));
        option->click();
    } else {
        title->setText(defaultFunctionText(currentFunctionKey));
        button->setToolTip(defaultFunctionText(currentFunctionKey));
    }

    functionPopup->move(button->mapToGlobal(QPoint(0, 0)) + QPoint(0, button->height() + 10));
    functionPopup->show();
    button->setIcon(QIcon(QStringLiteral(":/images/fkey/F%1_blue.png").arg(currentFunctionKey + 1)));

    if (QAbstractButton *checked = functionOptionGroup->checkedButton()) {
        auto *list = functionPopup->findChild<QScrollArea *>();
        QScrollBar *bar = list->verticalScrollBar();
        const int top = checked->mapTo(list->widget(), QPoint(0, 0)).y();
        // Centres the checked option in the list. With the option at 300, a viewport of 200 and a
        // height of 40 this gives 300 - 80 = 220; qBound keeps options near either end inside the
        // scroll range.
        const int value = top - (list->viewport()->height() - checked->height()) / 2;
        bar->setValue(qBound(0, value, bar->maximum()));
    }
}

void KVDeviceDisplayWidget::onFunctionOptionClicked(QAbstractButton *option)
{
    auto *title = functionPopup->findChild<QLabel *>(QStringLiteral("popupTitleLabel"));
    if (QAbstractButton *checked = functionOptionGroup->checkedButton()) {
        const int index = functionOptionGroup->id(checked);
        // The reset option shows the name of the function the key falls back to, yet index 12
        // itself is what gets stored.
        const QString text =
            index == kResetOption ? defaultFunctionText(currentFunctionKey) : optionText(index);
        if (currentFunctionKeyButton)
            currentFunctionKeyButton->setToolTip(text);
        title->setText(text);
        SettingsFile::setValue(QStringLiteral("buttonSelectedIndex_%1").arg(currentFunctionKey), index);
    }
    for (QAbstractButton *entry : functionOptionGroup->buttons())
        entry->setIcon(QIcon(entry == option && entry->isChecked() ? kChecked : kUnchecked));
}

void KVDeviceDisplayWidget::hideFunctionPopupAndSend()
{
    functionPopup->hide();
    jm46SendData();
}

void KVDeviceDisplayWidget::jm46SendData()
{
    if (QAbstractButton *checked = functionOptionGroup->checkedButton()) {
        checked->setChecked(false);
        checked->setStyleSheet(QStringLiteral("color: white"));
        checked->setIcon(QIcon(kUnchecked));
        functionPopup->findChild<QLabel *>(QStringLiteral("popupTitleLabel"))->clear();
        functionPopup->findChild<QScrollArea *>()->verticalScrollBar()->setValue(0);
    }
    // Takes back the blue picture set when the popup opened. File names count from 1, so key 0
    // uses F1_white.png.
    if (currentFunctionKeyButton)
        currentFunctionKeyButton->setIcon(
            QIcon(QStringLiteral(":/images/fkey/F%1_white.png").arg(currentFunctionKey + 1)));

    const int stored = storedChoice(currentFunctionKey);
    if (stored < 0 || currentFunctionKey < 0 || currentFunctionKey >= 12)
        return;

    // Held to the end of the method, so that the change to keyboardPacket and its place in the
    // send queue form one step.
    QMutexLocker locker(&displayMutex());
    QByteArray &packet = keyboardPacket.imageData;
    // Built only once: later calls change one key's four bytes and leave the others, so the packet
    // always carries the choices sent so far.
    if (packet.size() != 63) {
        packet = packetHeader(63);
        keyboardPacket.type = 15;
    }
    // Each key owns four bytes from offset 15: key 0 has 15 to 18, key 3 has 27 to 30, key 11 has
    // 59 to 62, the end of the packet. An option without a code is sent as four zero bytes.
    packet.replace(15 + 4 * currentFunctionKey, 4, functionCodes.value(stored, QByteArray(4, '\0')));
    // Plain sum of the 48 code bytes, at most 48 * 255 = 12240, stored big-endian at 11 to 14. A
    // sum of 1020 becomes 00 00 03 FC. It is taken after the new code is in place.
    quint32 sum = 0;
    for (int i = 15; i < 63; ++i)
        sum += static_cast<unsigned char>(packet.at(i));
    uchar checksum[4];
    qToBigEndian(sum, checksum);
    packet.replace(11, 4, reinterpret_cast<const char *>(checksum), 4);
    device->appendSendData(QList<ImageStruct>{keyboardPacket}, false);
}

QMap<QString, unsigned char> KVDeviceDisplayWidget::createHIDKeyMap()
{
    struct Cell
    {
        const char *name;
        unsigned char code;
    };
    // Laid out like the physical keyboard, with USB HID usage codes. Each row has to fill its 17
    // cells, because a cell left out would have a null name, which the loop below dereferences.
    static const Cell grid[6][17] = {
        {{"ESC", 0x29}, {"", 0}, {"F1", 0x3A}, {"F2", 0x3B}, {"F3", 0x3C}, {"F4", 0x3D}, {"F5", 0x3E}, {"F6", 0x3F},
         {"F7", 0x40}, {"F8", 0x41}, {"F9", 0x42}, {"F10", 0x43}, {"F11", 0x44}, {"F12", 0x45}, {"K1", 0}, {"K2", 0},
         {"K3", 0}},
        {{"`~", 0x35}, {"1!", 0x1E}, {"2@", 0x1F}, {"3#", 0x20}, {"4$", 0x21}, {"5%", 0x22}, {"6^", 0x23},
         {"7&", 0x24}, {"8*", 0x25}, {"9(", 0x26}, {"0)", 0x27}, {"-_", 0x2D}, {"=+", 0x2E}, {"Back", 0x2A},
         {"P1", 0}, {"P2", 0}, {"P3", 0}},
        {{"Tab", 0x2B}, {"Q", 0x14}, {"W", 0x1A}, {"E", 0x08}, {"R", 0x15}, {"T", 0x17}, {"Y", 0x1C}, {"U", 0x18},
         {"I", 0x0C}, {"O", 0x12}, {"P", 0x13}, {"[{", 0x2F}, {"]}", 0x30}, {"\\|", 0x31}, {"P4", 0}, {"P5", 0},
         {"P6", 0}},
        {{"Caps", 0x39}, {"A", 0x04}, {"S", 0x16}, {"D", 0x07}, {"F", 0x09}, {"G", 0x0A}, {"H", 0x0B}, {"J", 0x0D},
         {"K", 0x0E}, {"L", 0x0F}, {";:", 0x33}, {"'\"", 0x34}, {"", 0}, {"Enter", 0x28}, {"", 0}, {"", 0}, {"", 0}},
        {{"Shift-L", 0xE1}, {"", 0}, {"Z", 0x1D}, {"X", 0x1B}, {"C", 0x06}, {"V", 0x19}, {"B", 0x05}, {"N", 0x11},
         {"M", 0x10}, {",<", 0x36}, {".>", 0x37}, {"/?", 0x38}, {"", 0}, {"Shift-R", 0xE5}, {"", 0}, {"Up", 0x52},
         {"", 0}},
        {{"Ctrl-L", 0xE0}, {"Win-L", 0xE3}, {"Alt-L", 0xE2}, {"", 0}, {"", 0}, {"", 0}, {"Space", 0x2C}, {"", 0},
         {"", 0}, {"Alt-R", 0xE6}, {"Win-R", 0xE7}, {"Fn", 0xFF}, {"", 0x65}, {"Ctrl-R", 0xE4}, {"Left", 0x50},
         {"Down", 0x51}, {"Right", 0x4F}},
    };
    QMap<QString, unsigned char> map;
    for (const auto &row : grid) {
        for (const Cell &cell : row) {
            // Gaps and keys without a code stay out of the map, so jm46SendReplaceKey finds no
            // entry for names such as K1 or P1.
            if (cell.name[0] != '\0' && cell.code != 0)
                map.insert(QString::fromLatin1(cell.name), cell.code);
        }
    }
    return map;
}

void KVDeviceDisplayWidget::jm46SendReplaceKey(const QString &key, const QString &replacement, int mode,
                                               const QMap<QString, unsigned char> &table)
{
    QMutexLocker locker(&displayMutex());
    // A fresh packet, so the function-key choices in keyboardPacket stay untouched. It is queued
    // even if the test below fails, then with bytes 12 to 14 at zero. Replacing Caps by Ctrl-L
    // puts 0x39 at 12 and 0xE0 at 14.
    QByteArray packet = packetHeader(17);
    if (!key.isEmpty() && !replacement.isEmpty() && mode == 0 && table.contains(key) && table.contains(replacement)) {
        packet[12] = static_cast<char>(table.value(key));
        packet[13] = 0;
        packet[14] = static_cast<char>(table.value(replacement));
    }
    ImageStruct record;
    record.type = 15;
    record.imageData = packet;
    device->appendSendData(QList<ImageStruct>{record}, false);
}
