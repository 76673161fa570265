/*
 * Turns a selected key into a filled property inspector page. The previous key's web inspector is
 * released first, then header, page and title are filled in that order; a removed plugin or an
 * empty UUID ends the work after the header. The page is picked by the suffix of the action's
 * UUID, and a suffix without a branch of its own is looked up as a plugin that brings an HTML
 * page. Filling can also write, because choices not yet made are saved to the key's settings as
 * defaults. The multi-action editor calls the same header and page methods.
 */
#include "inspector/KVPropertyInspectorWidget.h"

#include "catalogue/KVCoreConfiguration.h"
#include "editors/AudioOutputDeviceSelectButton.h"
#include "editors/AudioPlayTypeSelectButton.h"
#include "editors/CustomSelectButton.h"
#include "editors/HotkeySelectButton.h"
#include "editors/KVBaseSelectButton.h"
#include "editors/KVComboBoxWidget.h"
#include "editors/ListenHotKeyInputButton.h"
#include "editors/MouseEventPluginWidget.h"
#include "inspector/KVActionSettings.h"
#include "inspector/KVDropTextEdit.h"
#include "inspector/KVInspectorText.h"
#include "inspector/KVProfileTarget.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/Hook.h"
#include "OBSWebSocketPlugin/ui/OBSPropertyInspector.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/KVDeviceProfileManageWidget.h"
#include "settings/KVTextEdit.h"
#include "youtube/ui/YouTubePluginWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTextEdit>
#include <QUrl>

using namespace KVInspectorText;
namespace S = KVActionSettings;

namespace {

const QStringList &hotkeySuffixes()
{
    // Built on first use and shared afterwards. The two obsstudio shortcut entries are here and
    // not in obsSuffixes because they use the hotkey page.
    static const QStringList suffixes{QStringLiteral("system.hotkey"), QStringLiteral("system.super.hotkey"),
                                      QStringLiteral("hardware.system.hotkey"), QStringLiteral("obsstudio.shortcutup"),
                                      QStringLiteral("obsstudio.shortcutdn")};
    return suffixes;
}

const QStringList &obsSuffixes()
{
    // fillPage passes these to showPrivatePluginAction instead of loading an HTML page. It tests
    // the hotkey list earlier, so a suffix put in both lists would get the hotkey page.
    static const QStringList suffixes{
        QStringLiteral("obsstudio.record"),    QStringLiteral("obsstudio.stream"),     QStringLiteral("obsstudio.virtualcamera"),
        QStringLiteral("obsstudio.scene"),     QStringLiteral("obsstudio.source"),     QStringLiteral("obsstudio.mixeraudio"),
        QStringLiteral("obsstudio.studiomode"), QStringLiteral("obsstudio.screenshot"), QStringLiteral("obsstudio.transition")};
    return suffixes;
}

// The shortcut a touch bar action stands for; empty for the ones without a page.
QString touchBarShortcut(const QString &suffix)
{
    if (suffix == QLatin1String("touchbar.focusonsearch"))
        return text("CommandSpace", QStringLiteral("⌘ Space"));
    if (suffix == QLatin1String("touchbar.notificationcenter"))
        return QStringLiteral("⌃⌥⌘T");
    if (suffix == QLatin1String("touchbar.dndmode"))
        return QStringLiteral("⌃⌥⌘W");
    if (suffix == QLatin1String("touchbar.dictation"))
        return text("ControlTwice", QStringLiteral("Press The Control Key Twice"));
    if (suffix == QLatin1String("touchbar.inputmethod"))
        return text("ControlSpace", QStringLiteral("⌃ Space"));
    if (suffix == QLatin1String("touchbar.showdesktop"))
        return QStringLiteral("F11");
    if (suffix == QLatin1String("touchbar.screenlock"))
        return QStringLiteral("⌃⌘Q");
    return QString();
}

// The index picks one of the key's shortcuts: 0 and 1 for a hotkey switch, 0 to 2 for a knob, 0
// alone for a plain hotkey. An empty one shows the prompt for keyboard input.
QString hotkeyDisplay(KVActionCanvasLabel *key, int index)
{
    const QString shown = key->getHotkeyActionDisplayString(index).join(QChar(' '));
    return shown.isEmpty() ? text("GetHotkeyToolTips", QStringLiteral("Click To Assign Via Keyboard Input")) : shown;
}

void setChecked(QCheckBox *box, bool on)
{
    box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// The size of the action list as it stands, without the filtering that the child folder's count
// gets in fillPage.
int stepCount(KVActionCanvasLabel *key)
{
    return key->getActionData().Actions.size();
}

} // namespace

void KVPropertyInspectorWidget::showActionPropertyInspectorWidget(KVActionCanvasLabel *sigSender)
{
    // The preview still points at the old key here, so that key's context has to be cleared before
    // setActionCanvasLabel puts the new one in its place.
    if (KVActionCanvasLabel *previous = previewLabel->getActionCanvasLabel())
        previous->setPropertyInspectorContext(QString());
    releasePropertyInspectorWebView();
    if (!sigSender)
        return;

    sigSender->setFocus(Qt::OtherFocusReason);
    previewLabel->setActionCanvasLabel(sigSender);
    // fillTitle reads this enabled state to choose between the stored title and the word Disabled,
    // so it has to be set before that call.
    titleEdit->setEnabled(sigSender->userTitleEnabled());
    initAllActionsConfigWidgetDisplay();

    const QString uuid = sigSender->getActionData().UUID;
    const QString pluginPath = KVPluginManager::instance()->findPluginPathByUUID(uuid);
    bool stop = false;
    fillHeader(sigSender, uuid, pluginPath, &stop);
    if (stop)
        return;

    if (uuid != S::builtIn("system.hotkeySwitch"))
        hotkeySwitchSelector->hide();
    // Has to come before fillPage, whose mouse branch shows the scroll area again; hiding it
    // afterwards would blank the mouse page.
    mouseEventScrollArea->hide();

    // The flag covers both fills and is cleared once at the end. A return added between these
    // lines would leave it set; a return inside the called methods does not.
    filling = true;
    fillPage(sigSender, S::suffixOf(uuid), uuid, pluginPath);
    fillTitle(sigSender);
    filling = false;
}

// Sets category, name and delete button, and tells the caller through stop whether a page should
// follow. The pointer is written on both ways out, so it must not be null. The delete button is
// shown on each call, so a caller that wants it hidden has to do that afterwards.
void KVPropertyInspectorWidget::fillHeader(KVActionCanvasLabel *key, const QString &uuid, const QString &pluginPath,
                                           bool *stop)
{
    const QFileInfo folder(pluginPath);
    const QString brand = KVCoreConfiguration::getSoftwareUUID();
    categoryLabel->setText(Utilities::getPluginCategory(folder.fileName(), folder.absolutePath(),
                                                        KVCoreConfiguration::getCategory(), brand)
                           + QChar(0xFF1A));
    // The saved name is the fallback. It is replaced only if the plugin folder is known and gives
    // a non-empty translation for this UUID.
    QString name = key->getActionData().Name;
    if (!pluginPath.isEmpty()) {
        const QString translated =
            Utilities::getActionTranslatedText(Utilities::getTranslatedFilePath(brand, pluginPath), uuid,
                                               QStringLiteral("Name"));
        if (!translated.isEmpty())
            name = translated;
    }
    actionNameLabel->setText(name);
    deleteActionButton->show();

    if (KVPluginManager::isPluginRemoved(key->getCurrentDeviceUUID(), uuid)) {
        categoryLabel->setText(text("Custom_", QStringLiteral("Custom：")));
        *stop = true;
        return;
    }
    *stop = uuid.isEmpty();
}

// A negative stored value means that no choice has been saved. The default then goes into freshly
// read settings, is saved and returned: stored -1 with value 0 saves 0. A stored value from 0 up
// is returned without a write. Reading the settings again here keeps members that earlier calls
// have just saved.
int KVPropertyInspectorWidget::writeDefault(KVActionCanvasLabel *key, const char *member, int stored, int value)
{
    if (stored >= 0)
        return stored;
    QJsonObject settings = key->getSettings();
    settings.insert(QLatin1String(member), value);
    key->setSettings(settings);
    return value;
}

void KVPropertyInspectorWidget::fillPage(KVActionCanvasLabel *key, const QString &suffix, const QString &uuid,
                                         const QString &pluginPath)
{
    // This copy doesn't follow later writes. The methods called below that save defaults fetch the
    // settings from the key themselves.
    const QJsonObject settings = key->getSettings();
    const QString controller = key->getController();

    if (suffix == QLatin1String("profile.backtoparent")) {
        // fillHeader has just shown the button, so it is taken away again for this action.
        deleteActionButton->hide();
    } else if (suffix == QLatin1String("profile.openchild")) {
        int count = 0;
        const QString child = S::profileUUID(settings);
        if (!child.isEmpty()) {
            KVProfileManager *store = KVProfileManager::instance();
            const QString path = QDir::toNativeSeparators(store->getCurrentMainKVProfilePath() + QStringLiteral("/profiles/")
                                                          + child);
            const ProfileData data = store->getProfileData(child, path);
            for (const ActionData &action : ActionData::listFromProfileData(data)) {
                // Records without an action and the way back to the parent are not counted. A
                // folder with one back action, one empty record and two hotkeys shows 2.
                if (!action.UUID.isEmpty() && action.UUID != S::builtIn("profile.backtoparent"))
                    ++count;
            }
        }
        contentsLabel->setText(text("ActionCount", QStringLiteral("%1 Items")).arg(count));
        contentsPage->show();
    } else if (suffix == QLatin1String("profile.rotate")) {
        fillProfileSwitch(key);
    } else if (suffix == QLatin1String("page.goto")) {
        // Pages are stored from 1 and listed from 0: a stored 3 selects row 2, and a stored 0 or a
        // negative value selects row 0.
        pageSelector->setDefaultItem(qMax(S::pageIndex(settings), 1) - 1);
        pageNumberPage->show();
    } else if (suffix == QLatin1String("quickcontrol.microphone")) {
        quickControlPage->show();
        const bool knob = controller == QLatin1String("Knob");
        rotateCaption->setVisible(knob);
        rotateFunctionLabel->setVisible(knob);
    } else if (suffix == QLatin1String("device.brightness")) {
        // The list is limited to a Keypad here, while the step page of the multi-action editor
        // accepts any controller but a Knob.
        if (controller == QLatin1String("Keypad")) {
            brightnessSelector->setDefaultItem(qMax(S::brightnessAction(settings), 0));
            brightnessPage->show();
        }
    } else if (suffix == QLatin1String("system.website")) {
        // The box shows the opposite of the setting: it is ticked when the address is not to be
        // opened in the browser.
        setChecked(getRequestCheckBox, !S::openInBrowser(settings));
        urlEdit->setText(S::path(settings));
        websitePage->show();
    } else if (suffix == QLatin1String("system.hotkeySwitch")) {
        hotkeySwitchPage->show();
        hotkeySwitchSelector->show();
        const int index = S::hotkeySwitchIndex(settings);
        if (index == 1)
            hotkeySwitchRadio2->setChecked(true);
        else if (index == 0)
            hotkeySwitchRadio1->setChecked(true);
        hotkey1ListenButton->setDisplayText(hotkeyDisplay(key, 0));
        hotkey2ListenButton->setDisplayText(hotkeyDisplay(key, 1));
    } else if (hotkeySuffixes().contains(suffix)) {
        fillHotkeyPage(key, suffix);
    } else if (suffix == QLatin1String("system.open")) {
        pathEdit->setPlainText(S::path(settings));
        argumentsEdit->setText(S::appArguments(settings));
        openPage->show();
    } else if (suffix == QLatin1String("system.openApps")) {
        if (Utilities::nameList.isEmpty()) {
            for (const QJsonValue &app : settings.value(QLatin1String(S::Applications)).toArray())
                Utilities::nameList.append(app.toObject().value(QStringLiteral("name")).toString());
        }
        // addItems appends, so the previous entries have to go first, and the index can be set
        // only once the rows exist.
        applicationComboBox->clear();
        applicationComboBox->addItems(Utilities::nameList);
        applicationComboBox->setCurrentIndex(S::appId(settings));
        applicationPage->show();
    } else if (suffix == QLatin1String("system.text") || suffix == QLatin1String("hardware.system.text")) {
        textEdit->setPlainText(S::pastedText(settings));
        // Counts what the editor holds after the text was set, not the stored string. The size is
        // in UTF-16 units, so most emoji add 2. qMin keeps the first number from passing the
        // limit.
        textLengthLabel->setText(
            QStringLiteral("%1 / %2").arg(qMin(textEdit->toPlainText().size(), maxTextLength)).arg(maxTextLength));
        setChecked(textEnterCheckBox, S::isSendingEnter(settings));
        setChecked(textCopyPasteCheckBox, S::useCopyAndPaste(settings));
        textPage->show();
    } else if (suffix == QLatin1String("system.password") || suffix == QLatin1String("hardware.system.password")) {
        passwordEdit->setText(S::pastedText(settings));
        setChecked(passwordEnterCheckBox, S::isSendingEnter(settings));
        setChecked(passwordCopyPasteCheckBox, S::useCopyAndPaste(settings));
        passwordPage->show();
    } else if (suffix == QLatin1String("mouse.event")) {
        fillMouseEventPage(key);
    } else if (suffix == QLatin1String("soundboard.playaudio")) {
        audioPathEdit->setPlainText(S::path(settings));
        playTypeButton->setCurrentIndex(S::audioPlayType(settings));
        volumeSlider->setValue(S::volume(settings));
        outputDeviceButton->setCurrentDevice(S::outputType(settings));
        audioPage->show();
    } else if (suffix.startsWith(QLatin1String("touchbar."))) {
        // Replaces the category set by fillHeader. A touchbar action without a known shortcut
        // keeps this header but gets no page.
        categoryLabel->setText(QStringLiteral("Touchbar："));
        const QString shortcut = touchBarShortcut(suffix);
        multimediaPage->setVisible(!shortcut.isEmpty());
        shortcutKeyValueLabel->setText(shortcut);
    } else if (suffix == QLatin1String("multiactions.routine") || suffix == QLatin1String("multiactions.random")) {
        fillMultiActionPage(key);
    } else if (suffix == QLatin1String("system.KnobOperatingGroup")) {
        contentsLabel->setText(text("ActionCount", QStringLiteral("%1 Items")).arg(stepCount(key)));
        contentsPage->show();
        iconTipLabel->setText(text("KnobOperationGroupTip", QStringLiteral("Click to switch to the next action")));
        iconTipLabel->show();
    } else if (obsSuffixes().contains(suffix)) {
        showPrivatePluginAction(uuid, key->getContext(), settings);
    } else if (suffix == QLatin1String("youtube.chatmessage") || suffix == QLatin1String("youtube.viewers")) {
        // Called on each fill of either YouTube page, before the widget is shown.
        youTubeWidget->doOAuth();
        if (suffix == QLatin1String("youtube.chatmessage")) {
            const QString message = S::chatMessage(settings);
            youTubeWidget->setChatMessage(message, message.size());
            youTubeWidget->showChatMessageWidget();
        } else {
            youTubeWidget->showViewersCountsWidget();
        }
        youTubeWidget->show();
    } else if (suffix == QLatin1String("network.udp")) {
        ipEdit->setText(S::networkIP(settings));
        portEdit->setText(S::networkPort(settings));
        // Works on the text the box holds now, so it has to follow setText.
        showPortCheck(portEdit->text());
        dataEdit->setPlainText(S::networkPacket(settings));
        dataLengthLabel->setText(
            QStringLiteral("%1 / %2").arg(qMin(dataEdit->toPlainText().size(), maxDataLength)).arg(maxDataLength));
        networkPage->show();
    } else if (suffix == QLatin1String("page.previous") || suffix == QLatin1String("page.next")
               || suffix == QLatin1String("page.change") || suffix == QLatin1String("page.indicator")
               || suffix == QLatin1String("system.multimedia") || suffix == QLatin1String("system.volume")
               || suffix == QLatin1String("soundboard.stopaudioplay")) {
        // The header and the title only.
    } else {
        // A suffix that no branch above names is taken for a plugin action. A new built-in action
        // without a page has to join the list above, or its plugin folder is searched for an HTML
        // page.
        fillPluginInspector(uuid, pluginPath);
    }
}

QList<ProfileInformation> KVPropertyInspectorWidget::deviceProfiles() const
{
    // The cast gives null if the widget is unset or of another type. The list is then empty, which
    // leaves fillProfileSwitch with its two fixed rows.
    auto *profiles = qobject_cast<KVDeviceProfileManageWidget *>(deviceProfileManageWidget);
    return profiles ? profiles->getProfileInformationList() : QList<ProfileInformation>();
}

// Rebuilds the profile list and selects the key's target. Row 0 is the previous scene, row 1 the
// next one, row 2 the separator, and profiles start at row 3, so the second profile sits in row 4.
// The row map, the selection and the lookup of the page count share this offset, so a new fixed
// row means changing all three.
void KVPropertyInspectorWidget::fillProfileSwitch(KVActionCanvasLabel *key)
{
    const QList<ProfileInformation> profiles = deviceProfiles();
    profileSelector->clearItems();
    profileSelector->addItem(text("PreviousScene", QStringLiteral("Previous scene")));
    profileSelector->addItem(text("NextScene", QStringLiteral("Next Scene")));
    profileSelector->addSeparatorItem();
    QHash<int, QString> rows{{0, QStringLiteral("PreviousScene.kvProfile")}, {1, QString()}};
    for (int i = 0; i < profiles.size(); ++i) {
        profileSelector->addItem(profiles.at(i).name);
        rows.insert(3 + i, profiles.at(i).profileName);
    }
    profileSelector->setItemIndexUUID(rows);

    const QString target = key->getActionProfileUUID();
    // Row 1 is the fallback, both for an empty target and for one that find doesn't locate among
    // the device's profiles.
    int selected = 1;
    if (target == QLatin1String(S::PreviousScene)) {
        selected = 0;
    } else if (!target.isEmpty()) {
        const int found = KVProfileTarget::find(profiles, target);
        if (found >= 0)
            selected = 3 + found;
    }
    profileSelector->setDefaultItem(selected);
    profilePage->show();
    // The two fixed rows name no particular profile, so there is no page count to offer. Past this
    // line selected is at least 3, which keeps the index selected - 3 in range.
    if (selected <= 1)
        return;

    const ProfileInformation &profile = profiles.at(selected - 3);
    const int n = KVProfileTarget::pageCount(profile);
    // The selector gets its rows before one of them is picked. The same count also goes to the
    // profile manager, which is shared by the whole program.
    setPageRows(n);
    KVProfileManager::instance()->pageIndexCount = n;
    pageSelector->setDefaultItem(qMax(S::pageIndex(key->getSettings()), 1) - 1);
    pageNumberPage->show();
}

void KVPropertyInspectorWidget::fillHotkeyPage(KVActionCanvasLabel *key, const QString &suffix)
{
    hotkeyPage->show();
    const QJsonObject settings = key->getSettings();
    // A knob has three shortcuts, each with a remark, and no press mode. fillStepHotkeyPage hides
    // the remarks on these same widgets, so they are shown again here.
    if (key->getController() == QLatin1String("Knob")) {
        ccwRow->show();
        cwRow->show();
        for (QWidget *w : {static_cast<QWidget *>(ccwRemarksEdit), static_cast<QWidget *>(cwRemarksEdit),
                           static_cast<QWidget *>(remarksEdit), static_cast<QWidget *>(ccwHotkeyButton),
                           static_cast<QWidget *>(cwHotkeyButton), static_cast<QWidget *>(pressHotkeyButton)})
            w->show();
        ccwRemarksEdit->setText(S::ccwRemarks(settings));
        cwRemarksEdit->setText(S::cwRemarks(settings));
        remarksEdit->setText(S::remarks(settings));
        pressHotkeyLabel->setText(text("Press_", QStringLiteral("Press：")));
        ccwListenButton->setDisplayText(hotkeyDisplay(key, 0));
        cwListenButton->setDisplayText(hotkeyDisplay(key, 1));
        pressListenButton->setDisplayText(hotkeyDisplay(key, 2));
        pressModeWidget->hide();
        return;
    }
    pressModeWidget->hide();
    if (suffix == QLatin1String("system.hotkey")) {
        // The default press mode depends on the device and is saved the first time the page is
        // filled without a stored mode. For the other hotkey suffixes the mode row stays hidden
        // and no mode is written.
        const int mode = writeDefault(key, S::HotkeyRadioButtonIndex, S::hotkeyRadioButtonIndex(settings),
                                      S::defaultHotkeyPressMode(key->getCurrentDeviceUUID()));
        pressModeWidget->show();
        // The reverse of the step page: long press is offered here, while key down, key up and the
        // execution count are hidden.
        longPressRadio->show();
        executionTimesSpinBox->hide();
        executionTimesLabel->hide();
        keyDownRadio->hide();
        keyUpRadio->hide();
        if (QAbstractButton *radio = pressModeGroup->button(mode))
            radio->setChecked(true);
    }
    ccwRow->hide();
    cwRow->hide();
    ccwRemarksEdit->hide();
    cwRemarksEdit->hide();
    remarksEdit->hide();
    pressHotkeyButton->show();
    pressHotkeyLabel->setText(text("Hotkey_", QStringLiteral("Hotkey：")));
    pressListenButton->setDisplayText(hotkeyDisplay(key, 0));
    pressHotkeyButton->setShowFunctionKeys(suffix != QLatin1String("system.super.hotkey"));
}

void KVPropertyInspectorWidget::fillMouseEventPage(KVActionCanvasLabel *key)
{
    const QJsonObject settings = key->getSettings();
    const QString controller = key->getController();
    mouseEventWidget->setController(controller);
    mouseEventWidget->mouseEventShow();
    mouseEventWidget->show();
    mouseEventScrollArea->show();

    // Each default is saved before the next value is read, so the later calls ask the key for its
    // settings again. The copy above still serves for the coordinates, which these writes don't
    // touch.
    const int event = writeDefault(key, S::MouseEventIndex, S::mouseEventIndex(settings), 0);
    const int button = writeDefault(key, S::MouseButtonIndex, S::mouseButtonIndex(key->getSettings()), 0);
    const int mode = writeDefault(key, S::MouseRadioButtonIndex, S::mouseRadioButtonIndex(key->getSettings()), 0);
    mouseEventWidget->setDefaultMouseEvent(event);
    mouseEventWidget->setDefaultMouseButton(button);
    mouseEventWidget->setDefaultMouseRadioButton(mode);
    // Emptied first, so that a value from the previous key can't remain where this one sets none.
    // Wheel amounts may be negative, hence the test against 0 further down: -3 is shown, while 0
    // leaves the box empty.
    mouseEventWidget->clearLineEdit();
    if (S::xCoordinate(settings) > 0)
        mouseEventWidget->setXCoordinate(S::xCoordinate(settings));
    if (S::yCoordinate(settings) > 0)
        mouseEventWidget->setYCoordinate(S::yCoordinate(settings));
    if (S::amountOfWheelMovement(settings) != 0)
        mouseEventWidget->setAmountOfWheelMovement(S::amountOfWheelMovement(settings));
    // The pane follows the event: 0 click, 1 double click, 2 move, 3 wheel. Move is the one pane
    // that takes no button.
    switch (event) {
    case 0: mouseEventWidget->showMouseClickWidget(button); break;
    case 1: mouseEventWidget->showMouseDoubleClickWidget(button); break;
    case 2: mouseEventWidget->showMouseMoveWidget(); break;
    case 3: mouseEventWidget->showMouseWheelRollWidget(button); break;
    default: break;
    }

    const bool knob = controller == QLatin1String("Knob");
    if (knob) {
        const int knobEvent = writeDefault(key, S::MouseEventIndexKnob, S::mouseEventIndexKnob(key->getSettings()), 0);
        const int knobButton =
            writeDefault(key, S::MouseButtonIndexKnob, S::mouseButtonIndexKnob(key->getSettings()), 0);
        mouseEventWidget->setKnobDefaultMouseEvent(knobEvent);
        mouseEventWidget->setKnobDefaultMouseButton(knobButton);
        if (S::xCoordinateKnob(settings) > 0)
            mouseEventWidget->setKnobXCoordinate(S::xCoordinateKnob(settings));
        if (S::yCoordinateKnob(settings) > 0)
            mouseEventWidget->setKnobYCoordinate(S::yCoordinateKnob(settings));
        if (S::amountOfWheelMovementKnob(settings) != 0)
            mouseEventWidget->setKnobAmountOfWheelMovement(S::amountOfWheelMovementKnob(settings));
        // Knob events have their own numbering: 0 is the wheel and 1 the move, against 3 and 2 in
        // the switch above.
        if (knobEvent == 1)
            mouseEventWidget->showKnobMouseMoveWidget();
        else if (knobEvent == 0)
            mouseEventWidget->showKnobMouseWheelRollWidget(knobButton);
    }

    mouseEventWidget->show();
    // The instance may be null; the page is then shown without the mouse hook.
    if (Hook *hook = Hook::instance())
        hook->enableMouseHook();

    if (knob) {
        const int open = writeDefault(key, S::OpenModifier, S::openModifier(key->getSettings()), 0);
        mouseEventWidget->setOpenModifier(open);
        if (KVComboBoxWidget *chooser = mouseEventWidget->modifierChooser()) {
            // A local copy whose keys are also member names in the settings. Each entry takes the
            // value of the member with its name, or false if that is absent. The chooser sees the
            // result only through updatemap.
            QMap<QString, bool> modifiers = chooser->modifierMap();
            const QJsonObject current = key->getSettings();
            for (auto it = modifiers.begin(); it != modifiers.end(); ++it)
                it.value() = current.value(it.key()).toBool(false);
            chooser->updatemap(modifiers);
        }
    }
}

void KVPropertyInspectorWidget::fillMultiActionPage(KVActionCanvasLabel *key)
{
    const QJsonObject settings = key->getSettings();
    // If all four getters report a negative value, the key ends up with 0, 0, 1 and 0 saved for
    // cycle, mode, number and delay, and the two boxes show 1 and 0. The settings are read again
    // for each one, because the call before may have saved a change.
    const int cycle = writeDefault(key, S::EnablingCycle, S::enablingCycle(settings), 0);
    // Emitting the signal directly runs whatever is connected to it on each fill, even if the
    // value is the same as for the previous key.
    emit loopSelector->sigIndexChanged(cycle);
    loopSelector->setDefaultItem(cycle);

    const int storedMode = S::cycleMode(key->getSettings());
    const int mode = writeDefault(key, S::CycleMode, storedMode, 0);
    if (mode == 0)
        cycleMode1Radio->setChecked(true);
    else if (mode == 1)
        cycleMode2Radio->setChecked(true);
    const int number = writeDefault(key, S::CycleNumber, S::cycleNumber(key->getSettings()), 1);
    const int delay = writeDefault(key, S::CycleDelay, S::cycleDelay(key->getSettings()), 0);
    cycleNumberEdit->setText(QString::number(number));
    cycleDelayEdit->setText(QString::number(delay));

    contentsLabel->setText(text("ActionCount", QStringLiteral("%1 Items")).arg(stepCount(key)));
    contentsPage->show();
    // Shown whatever the action is; showMultiActionConfigWidget hides it again afterwards unless
    // the action is the random kind.
    loopSection->show();
}

void KVPropertyInspectorWidget::fillPluginInspector(const QString &uuid, const QString &pluginPath)
{
    if (pluginPath.isEmpty())
        return;
    const QJsonObject manifest = Utilities::getManifestJsonData(pluginPath);
    if (manifest.isEmpty())
        return;
    QString page;
    // The first action with this UUID decides, and its own page takes precedence over the one at
    // the top of the manifest. A match that names no page still falls back to the top-level one.
    for (const QJsonValue &value : manifest.value(QStringLiteral("Actions")).toArray()) {
        const QJsonObject action = value.toObject();
        if (action.value(QStringLiteral("UUID")).toString() == uuid) {
            page = action.value(QStringLiteral("PropertyInspectorPath")).toString();
            break;
        }
    }
    if (page.isEmpty())
        page = manifest.value(QStringLiteral("PropertyInspectorPath")).toString();
    if (page.isEmpty())
        return;
    // The page must lie inside the plugin folder.
    const QString root = QDir(pluginPath).canonicalPath();
    const QFileInfo file(QDir::cleanPath(pluginPath + QLatin1Char('/') + page));
    // The root is empty if the plugin folder doesn't exist. The prefix test below would then
    // shrink to a single slash, which any absolute Unix path meets. The suffix test is
    // case-sensitive.
    if (!file.fileName().endsWith(QLatin1String(".html")) || !file.exists() || root.isEmpty())
        return;
    // Both paths have symbolic links and ".." resolved. The added slash makes the match end at a
    // whole folder name: with root /p/foo, /p/foo/a.html passes and /p/foobar/a.html is refused.
    if (!file.canonicalFilePath().startsWith(root + QLatin1Char('/'))) {
        qWarning().noquote() << "Property inspector page outside its plugin folder refused:" << page;
        return;
    }
    pluginInspectorHost->show();
    // Loads the resolved path that was just compared, not the text from the manifest.
    loadPropertyInspectorHtml(QUrl::fromLocalFile(file.canonicalFilePath()).toString());
}

void KVPropertyInspectorWidget::fillTitle(KVActionCanvasLabel *key)
{
    if (titleEdit->isEnabled()) {
        const QJsonArray states = key->getActionData().States;
        const QString title =
            states.isEmpty() ? QString() : states.first().toObject().value(QStringLiteral("Title")).toString();
        // An equal text is left alone, because setPlainText resets the cursor and the undo
        // history.
        if (titleEdit->toPlainText() != title)
            titleEdit->setPlainText(title);
    } else {
        // The word Disabled is a notice and not a title. With signals blocked the box doesn't
        // report it as an edit, and the block ends with this scope.
        const QSignalBlocker quiet(titleEdit);
        titleEdit->setPlainText(text("Disabled", QStringLiteral("Disabled")));
    }
}
