/*
 * Fills the property inspector while the multi-action editor is open, either for the whole
 * multi-action or for the one step selected in it. A selection change stores the row in the key
 * and in the inspector, then leads to the loop page for a composite action or to a step page for
 * the others. Both paths release the previous web inspector and reset the shared page widgets
 * before filling them again. Steps without special treatment here go through the same fillPage as
 * ordinary keys. Later delay changes are written to the stored row.
 */
#include "inspector/KVPropertyInspectorWidget.h"

#include "catalogue/KVCoreConfiguration.h"
#include "editors/HotkeySelectButton.h"
#include "editors/KVBaseSelectButton.h"
#include "editors/KVMultiActionDelaysConfigWidget.h"
#include "editors/ListenHotKeyInputButton.h"
#include "inspector/KVActionSettings.h"
#include "inspector/KVInspectorText.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVCommon/src/Utilities.h"
#include "plugins/KVPluginManager.h"

#include <QButtonGroup>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTextEdit>
#include <QUrl>

using namespace KVInspectorText;
namespace S = KVActionSettings;

namespace {

const char *const delay1Key = "Delay1";
const char *const delay2Key = "Delay2";

bool isComposite(const QString &uuid)
{
    return uuid == S::builtIn("multiactions.routine") || uuid == S::builtIn("multiactions.random")
           || uuid == S::builtIn("system.KnobOperatingGroup");
}

bool isStepHotkey(const QString &suffix)
{
    return suffix == QLatin1String("system.hotkey") || suffix == QLatin1String("system.super.hotkey")
           || suffix == QLatin1String("hardware.system.hotkey") || suffix == QLatin1String("obsstudio.shortcutup")
           || suffix == QLatin1String("obsstudio.shortcutdn");
}

// Folder, page and back-to-parent actions have no page inside a multi-action.
bool hasNoStepPage(const QString &suffix)
{
    // The prefix test covers page.goto, page.next and other page actions at once. Without this
    // check such steps would reach fillPage, which opens the page selector for page.goto and
    // writes loop defaults for the multi-action suffixes.
    return suffix.startsWith(QLatin1String("page.")) || suffix == QLatin1String("profile.openchild")
           || suffix == QLatin1String("profile.backtoparent") || suffix == QLatin1String("multiactions.routine")
           || suffix == QLatin1String("multiactions.random") || suffix == QLatin1String("system.KnobOperatingGroup");
}

// Joins the parts of one shortcut with spaces, so "Ctrl" and "C" show as "Ctrl C". An entry
// without parts gives the prompt for keyboard input instead of a blank button.
QString entryDisplay(KVActionCanvasLabel *key, int index)
{
    const QString shown = key->getHotkeyActionDisplayString(index).join(QChar(' '));
    return shown.isEmpty() ? text("GetHotkeyToolTips", QStringLiteral("Click To Assign Via Keyboard Input")) : shown;
}

QString firstTitle(const QJsonArray &states)
{
    return states.isEmpty() ? QString() : states.first().toObject().value(QStringLiteral("Title")).toString();
}

} // namespace

bool KVPropertyInspectorWidget::isKnobOperatingGroup(KVActionCanvasLabel *key) const
{
    return key && key->getThisActionUUID() == S::builtIn("system.KnobOperatingGroup");
}

void KVPropertyInspectorWidget::onMultiActionCurrentItemChanged(int itemRow, QString actionUUID)
{
    // Selection changes that arrive while the editor is not shown are dropped, so they can't
    // replace an ordinary key's page or change the stored row.
    if (!multiActionConfigShown)
        return;
    KVActionCanvasLabel *key = boundKey();
    if (key)
        key->multiActionItemIndex = itemRow;
    // Kept even without a bound key; onMultiActionDelaysChanged uses this row to pick the step
    // whose delays it reads and writes.
    multiActionItemRow = itemRow;

    // A composite UUID stands for the container and not for a step, so the page of the whole
    // multi-action is shown. Without the return a step page would be built over it.
    if (isComposite(actionUUID)) {
        previewLabel->setClickable(true);
        multiActionDelaysWidget->hide();
        titleStyleButton->show();
        showMultiActionConfigWidget();
        return;
    }
    if (actionUUID == S::builtIn("multiactions.delay")) {
        previewLabel->setClickable(false);
        multiActionDelaysWidget->hide();
        hotkeySwitchSelector->hide();
        titleStyleButton->hide();
    } else if (isKnobOperatingGroup(key)) {
        // The condition tests the key and not the selected step: ordinary steps of a knob group
        // get a clickable preview and no delay editor. A delay step was already caught by the
        // branch above.
        previewLabel->setClickable(true);
        multiActionDelaysWidget->hide();
        titleStyleButton->show();
    } else {
        previewLabel->setClickable(false);
    }
    showMultiActionItemConfigWidget(itemRow, actionUUID);
}

// Gives stepIcons two callbacks, one that reads the step's record and one that renders its pixmap,
// plus a text for the icon's other inputs. The callbacks hold the raw key pointer, so they are
// valid only while the key lives.
QPixmap KVPropertyInspectorWidget::stepIcon(KVActionCanvasLabel *key, int row, bool rebuild)
{
    // Besides its record, a step's icon follows the key's size, model,
    // controller and profile, and the plugin behind the step.
    const QString uuid = key->getMultiActionItemData(row).value(QLatin1String("UUID")).toString();
    const QString model = key->getCurrentDeviceUUID();
    // Gives a text such as 96x96|model|Knob|profile|plugin|0, whose last field becomes 1 once the
    // plugin counts as removed. A new input to the pixmap that is not in the step's record belongs
    // here too.
    const QString context = QStringLiteral("%1x%2|%3|%4|%5|%6|%7")
                                .arg(key->width())
                                .arg(key->height())
                                .arg(model, key->getController(), key->getCurrentProfilePath(),
                                     KVPluginManager::instance()->findPluginPathByUUID(uuid))
                                .arg(int(KVPluginManager::isPluginRemoved(model, uuid)));
    return stepIcons.icon(
        key, row, context, [key, row] { return key->getMultiActionItemData(row); },
        [key, row] { return key->getMultiActionItemPixmap(row); }, rebuild);
}

void KVPropertyInspectorWidget::showMultiActionConfigWidget()
{
    KVActionCanvasLabel *key = boundKey();
    if (!key) {
        releasePropertyInspectorWebView();
        return;
    }
    key->setPropertyInspectorContext(QString());
    releasePropertyInspectorWebView();
    titleEdit->setEnabled(true);
    initAllActionsConfigWidgetDisplay();
    previewLabel->setPixmap(key->pixmap());

    const QString uuid = key->getThisActionUUID();
    bool stop = false;
    // The stop result isn't used: the loop page is filled even if the header finds a removed
    // plugin or an empty UUID. The delete button has to be hidden after this call, because
    // fillHeader shows it.
    fillHeader(key, uuid, KVPluginManager::instance()->findPluginPathByUUID(uuid), &stop);
    // The editor removes steps; the key's action stays while it is open.
    deleteActionButton->hide();

    filling = true;
    fillMultiActionPage(key);
    filling = false;
    // Has to follow fillMultiActionPage, which shows the loop section whatever the action is. It
    // stays visible for the random kind and is hidden again for the others.
    loopSection->setVisible(uuid == S::builtIn("multiactions.random"));

    const QString title = firstTitle(key->getActionData().States);
    if (titleEdit->toPlainText() != title)
        titleEdit->setPlainText(title);
}

// Builds a step's page in order: preview icon, category and name, a page chosen by the suffix,
// then the title. A removed plugin or an empty UUID returns early, before a page is chosen.
void KVPropertyInspectorWidget::showMultiActionItemConfigWidget(int itemRow, const QString &actionUUID)
{
    KVActionCanvasLabel *key = boundKey();
    if (!key) {
        releasePropertyInspectorWebView();
        return;
    }
    key->setPropertyInspectorContext(QString());
    releasePropertyInspectorWebView();
    previewLabel->setMultiActionItemPixmap(stepIcon(key, itemRow));
    titleEdit->setEnabled(true);
    initAllActionsConfigWidgetDisplay();

    const ActionData step = Utilities::QJsonObjectToActionData(key->getMultiActionItemData(itemRow));
    const QString pluginPath = KVPluginManager::instance()->findPluginPathByUUID(actionUUID);
    const QFileInfo folder(pluginPath);
    const QString brand = KVCoreConfiguration::getSoftwareUUID();
    categoryLabel->setText(Utilities::getPluginCategory(folder.fileName(), folder.absolutePath(),
                                                        KVCoreConfiguration::getCategory(), brand)
                           + QChar(0xFF1A));
    QString name;
    if (!pluginPath.isEmpty())
        name = Utilities::getActionTranslatedText(Utilities::getTranslatedFilePath(brand, pluginPath), actionUUID,
                                                  QStringLiteral("Name"));
    actionNameLabel->setText(name.isEmpty() ? step.Name : name);

    if (KVPluginManager::isPluginRemoved(key->getCurrentDeviceUUID(), actionUUID)) {
        categoryLabel->setText(text("Custom_", QStringLiteral("Custom：")));
        return;
    }
    if (actionUUID.isEmpty())
        return;
    if (actionUUID != S::builtIn("system.hotkeySwitch"))
        hotkeySwitchSelector->hide();
    mouseEventScrollArea->hide();

    const QString suffix = S::suffixOf(actionUUID);
    filling = true;
    if (suffix == QLatin1String("device.brightness")) {
        // A knob step gets no brightness page. For other controllers qMax turns a negative stored
        // index into the first row, so -1 selects row 0.
        if (key->getController() != QLatin1String("Knob")) {
            brightnessSelector->setDefaultItem(qMax(S::brightnessAction(key->getSettings()), 0));
            brightnessPage->show();
        }
    } else if (isStepHotkey(suffix)) {
        fillStepHotkeyPage(key, suffix);
    } else if (suffix == QLatin1String("multiactions.delay")) {
        QJsonObject settings = key->getMultiActionItemSettingsData(itemRow);
        // A step without a delay gets 1000 written to its record before the box is filled, so the
        // shown and the stored value agree. An existing value, even 0, is kept.
        if (!settings.contains(QLatin1String(S::Delay))) {
            settings.insert(QLatin1String(S::Delay), 1000);
            key->setMultiActionItemSettingsData(settings, itemRow);
        }
        delayEdit->setText(QString::number(settings.value(QLatin1String(S::Delay)).toInt()));
        delayPage->show();
    } else if (hasNoStepPage(suffix)) {
        // No page for these inside a multi-action.
    } else {
        // fillPage overwrites the category for touchbar actions, so the text is saved before the
        // call and put back after it.
        const QString category = categoryLabel->text();
        fillPage(key, suffix, actionUUID, pluginPath);
        // A step keeps the plain header, also for the system-control actions.
        categoryLabel->setText(category);
    }
    filling = false;

    const QString title = firstTitle(step.States);
    if (titleEdit->toPlainText() != title)
        titleEdit->setPlainText(title);
}

// Works on the same widgets as fillHotkeyPage, so visibility is set explicitly here and doesn't
// depend on the key shown before. Remarks are hidden on both paths. On a knob, entries 0, 1 and 2
// are the ccw, cw and press shortcuts.
void KVPropertyInspectorWidget::fillStepHotkeyPage(KVActionCanvasLabel *key, const QString &suffix)
{
    hotkeyPage->show();
    for (QWidget *w : {static_cast<QWidget *>(ccwRemarksEdit), static_cast<QWidget *>(cwRemarksEdit),
                       static_cast<QWidget *>(remarksEdit)})
        w->hide();
    if (key->getController() == QLatin1String("Knob")) {
        pressModeWidget->hide();
        ccwRow->show();
        cwRow->show();
        for (QWidget *w : {static_cast<QWidget *>(ccwHotkeyButton), static_cast<QWidget *>(cwHotkeyButton),
                           static_cast<QWidget *>(pressHotkeyButton)})
            w->show();
        pressHotkeyLabel->setText(text("Press_", QStringLiteral("Press：")));
        ccwListenButton->setDisplayText(entryDisplay(key, 0));
        cwListenButton->setDisplayText(entryDisplay(key, 1));
        pressListenButton->setDisplayText(entryDisplay(key, 2));
        return;
    }

    pressModeWidget->setVisible(suffix == QLatin1String("system.hotkey"));
    int mode = S::hotkeyRadioButtonIndex(key->getSettings());
    // Mode 1 is not kept for a step, and the long press choice is hidden below. A stored 1 or a
    // negative value becomes 0 and is written back, while 2 stays as it is.
    if (mode < 0 || mode == 1) {
        mode = 0;
        writeSetting(S::HotkeyRadioButtonIndex, mode, false);
    }
    int times = key->getSettings().value(QLatin1String(S::ExecutionTimes)).toInt(0);
    // The count is at least 1: a missing entry reads as 0 and is saved as 1.
    if (times < 1) {
        times = 1;
        writeSetting(S::ExecutionTimes, times, false);
    }
    executionTimesSpinBox->setValue(times);
    executionTimesLabel->setVisible(mode == 0);
    executionTimesSpinBox->setVisible(mode == 0);
    longPressRadio->hide();
    keyDownRadio->show();
    keyUpRadio->show();
    if (QAbstractButton *radio = pressModeGroup->button(mode))
        radio->setChecked(true);

    ccwRow->hide();
    cwRow->hide();
    pressHotkeyLabel->setText(text("Hotkey_", QStringLiteral("Hotkey：")));
    pressListenButton->setDisplayText(entryDisplay(key, 0));
    pressHotkeyButton->show();
    pressHotkeyButton->setShowFunctionKeys(suffix != QLatin1String("system.super.hotkey"));
}

void KVPropertyInspectorWidget::onMultiActionDelaysChanged(int delay1, int delay2)
{
    KVActionCanvasLabel *key = boundKey();
    if (!key)
        return;
    QJsonObject delays = key->getMultiActionItemDelaysData(multiActionItemRow);
    // Absent delays count as 1 and 100. With an empty record, a report of 1 and 100 writes
    // nothing, while 1 and 250 stores both values.
    if (delays.value(QLatin1String(delay1Key)).toInt(1) == delay1
        && delays.value(QLatin1String(delay2Key)).toInt(100) == delay2)
        return;
    delays.insert(QLatin1String(delay1Key), delay1);
    delays.insert(QLatin1String(delay2Key), delay2);
    key->setMultiActionItemDelaysData(delays, multiActionItemRow);
}
