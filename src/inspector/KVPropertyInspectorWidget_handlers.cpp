/*
 * Connects the editor widgets to the settings of the bound key and handles loops, single steps and
 * the application list. Most handlers end in storeSettings, which merges a few members into the
 * key's settings; reloadApplications instead replaces the whole object. Signals that also fire on
 * changes made by code are held back by the filling flag or a QSignalBlocker, so that loading a
 * page does not write to the key. connectHandlers needs the pages to be built already, as it uses
 * their widgets directly.
 */
#include "inspector/KVPropertyInspectorWidget.h"

#include "editors/CustomSelectButton.h"
#include "editors/ListenHotKeyInputButton.h"
#include "editors/MouseEventPluginWidget.h"
#include "inspector/KVActionSettings.h"
#include "inspector/KVInspectorText.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVCommon/src/Utilities.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>

using namespace KVInspectorText;
namespace S = KVActionSettings;

namespace {

// A digits-only field as a decimal int; 0 when it holds none.
int fieldNumber(const QString &text)
{
    // "12" gives 12, while an empty field or a number too large for an int, such as "99999999999",
    // gives 0.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

QString applicationIconFolder()
{
    // Only the path is put together here; reloadApplications creates the folder before saving
    // images into it.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir::toNativeSeparators(base + QStringLiteral("/images/appsImage"));
}

} // namespace

// Reads, merges and writes back the whole settings object, so members not named in the argument
// keep their values. Without a bound key the change is dropped.
void KVPropertyInspectorWidget::storeSettings(const QJsonObject &members)
{
    KVActionCanvasLabel *key = boundKey();
    if (!key)
        return;
    QJsonObject settings = key->getSettings();
    for (auto it = members.begin(); it != members.end(); ++it)
        settings.insert(it.key(), it.value());
    key->setSettings(settings);
}

// Finds the box by its type, so the row should hold a single check box; a second one could be
// returned in its place.
QCheckBox *KVPropertyInspectorWidget::loopStepCheckBox() const
{
    return stepRow ? stepRow->findChild<QCheckBox *>() : nullptr;
}

// Returns the first label in the row other than currentStepLabel, so another label added to the
// row could be picked up here. Null when there is none.
QLabel *KVPropertyInspectorWidget::loopStepLabel() const
{
    if (!stepRow)
        return nullptr;
    for (QLabel *label : stepRow->findChildren<QLabel *>()) {
        if (label != currentStepLabel)
            return label;
    }
    return nullptr;
}

void KVPropertyInspectorWidget::connectHandlers()
{
    using P = KVPropertyInspectorWidget;

    // Hotkey switch: which hotkey is the current one.
    const auto switchTo = [this](int index) {
        KVActionCanvasLabel *key = boundKey();
        if (!key)
            return;
        storeSettings({{QLatin1String(S::Index), index}});
        key->updateThisPixmap();
        key->sendThisPixmap();
    };
    // clicked reports user clicks and not setChecked, so selecting a radio button while the page
    // is filled writes nothing. The same holds for the cycle mode buttons below.
    connect(hotkeySwitchRadio1, &QRadioButton::clicked, this, [switchTo] { switchTo(0); });
    connect(hotkeySwitchRadio2, &QRadioButton::clicked, this, [switchTo] { switchTo(1); });

    // Loops and single steps.
    connect(loopSelector, &CustomSelectButton::sigIndexChanged, this, &P::loopSelected);
    // toggled also fires on setChecked, which is why loopSelected blocks the box's signals before
    // changing it.
    if (QCheckBox *step = loopStepCheckBox())
        connect(step, &QCheckBox::toggled, this, &P::stepToggled);
    // textEdited is emitted for typing but not for setText, so these two fields need no test of
    // the filling flag.
    connect(cycleNumberEdit, &QLineEdit::textEdited, this,
            [this](const QString &text) { storeSettings({{QLatin1String(S::CycleNumber), fieldNumber(text)}}); });
    connect(cycleDelayEdit, &QLineEdit::textEdited, this,
            [this](const QString &text) { storeSettings({{QLatin1String(S::CycleDelay), fieldNumber(text)}}); });
    connect(cycleMode1Radio, &QRadioButton::clicked, this, [this] { storeSettings({{QLatin1String(S::CycleMode), 0}}); });
    connect(cycleMode2Radio, &QRadioButton::clicked, this, [this] { storeSettings({{QLatin1String(S::CycleMode), 1}}); });

    // Listen buttons.
    for (ListenHotKeyInputButton *button :
         {ccwListenButton, cwListenButton, pressListenButton, hotkey1ListenButton, hotkey2ListenButton}) {
        // The button is captured by value instead of being taken from sender(), so each connection
        // always acts on its own button.
        connect(button, &QPushButton::clicked, this, [this, button] { startCapture(button); });
        connect(button, &ListenHotKeyInputButton::listenHotKeyFocusOut, this, [this, button] { endCapture(button); });
    }

    // Remarks, press mode and execution count; a page being filled writes none.
    const QList<QPair<QLineEdit *, const char *>> remarks{
        {ccwRemarksEdit, S::CCWRemarks}, {cwRemarksEdit, S::CWRemarks}, {remarksEdit, S::Remarks}};
    for (const auto &remark : remarks) {
        // Copied out for the lambda, because the list and its loop variable are gone by the time
        // the signal fires.
        const char *member = remark.second;
        connect(remark.first, &QLineEdit::textChanged, this, [this, member](const QString &text) {
            if (!filling)
                storeSettings({{QLatin1String(member), text}});
        });
    }
    connect(pressModeGroup, &QButtonGroup::idClicked, this,
            [this](int id) { storeSettings({{QLatin1String(S::HotkeyRadioButtonIndex), id}}); });
    connect(executionTimesSpinBox, &QSpinBox::valueChanged, this, [this](int value) {
        if (!filling)
            storeSettings({{QLatin1String(S::ExecutionTimes), value}});
    });

    // Applications.
    connect(applicationComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo box reports index -1 when it loses its selection, for example on being cleared;
        // that is not a choice to store.
        KVActionCanvasLabel *key = boundKey();
        if (filling || index < 0 || !key)
            return;
        storeSettings({{QLatin1String(S::AppId), index}});
        redrawAndUpload(key);
    });
    connect(reloadAppsButton, &QPushButton::clicked, this, &P::reloadApplications);

    // Knob variants of the mouse event.
    using M = MouseEventPluginWidget;
    // A new event also resets the stored button to 0, so an index chosen for the former event does
    // not carry over. The editor part is switched even while the page is being filled: 0 shows the
    // wheel part, 1 the move part, and other values leave it unchanged.
    connect(mouseEventWidget, &M::sigKnobEventChanged, this, [this](int eventIndex) {
        if (!filling)
            storeSettings({{QLatin1String(S::MouseEventIndexKnob), eventIndex},
                           {QLatin1String(S::MouseButtonIndexKnob), 0}});
        if (eventIndex == 0)
            mouseEventWidget->showKnobMouseWheelRollWidget(0);
        else if (eventIndex == 1)
            mouseEventWidget->showKnobMouseMoveWidget();
    });
    connect(mouseEventWidget, &M::sigKnobButtonChanged, this, [this](int buttonIndex) {
        if (!filling)
            storeSettings({{QLatin1String(S::MouseButtonIndexKnob), buttonIndex}});
    });
    connect(mouseEventWidget, &M::sigKnobCoordinateChanged, this, [this](int x, int y) {
        if (!filling)
            storeSettings({{QLatin1String(S::XCoordinateKnob), x}, {QLatin1String(S::YCoordinateKnob), y}});
    });
    connect(mouseEventWidget, &M::sigOpenModifier, this, [this](int state) {
        if (!filling)
            storeSettings({{QLatin1String(S::OpenModifier), state}});
    });
    connect(mouseEventWidget, &M::sigUpdateModifierSetting, this, [this](const QMap<QString, bool> &map) {
        if (filling)
            return;
        // The map's keys become the member names as they are, gathered so that the key's settings
        // are set once.
        QJsonObject members;
        for (auto it = map.begin(); it != map.end(); ++it)
            members.insert(it.key(), it.value());
        storeSettings(members);
    });
    connect(mouseEventWidget, &M::sigKnobAmountOfWheelMovementChanged, this, [this](int amount) {
        KVActionCanvasLabel *key = boundKey();
        if (filling || !key)
            return;
        if (S::amountOfWheelMovementKnob(key->getSettings()) != amount)
            storeSettings({{QLatin1String(S::AmountOfWheelMovementKnob), amount}});
    });
}

// Loops and single steps exclude each other: index 1 turns loops on and clears the step, and index
// 0 turns loops off and brings the step row back. Any other index only hides the cycle fields and
// stores nothing.
void KVPropertyInspectorWidget::loopSelected(int index)
{
    QCheckBox *step = loopStepCheckBox();
    QLabel *stepLabel = loopStepLabel();
    const auto showStepRows = [&](bool show) {
        for (QWidget *w : {static_cast<QWidget *>(stepLabel), static_cast<QWidget *>(step),
                           static_cast<QWidget *>(currentStepLabel)}) {
            if (w)
                w->setVisible(show);
        }
    };
    if (index == 1) {
        if (step) {
            // Unblocked, unchecking would run stepToggled and store the step member a second time.
            const QSignalBlocker blocker(step);
            step->setChecked(false);
        }
        cycleSettings->show();
        storeSettings({{QLatin1String(S::EnablingCycle), 1}, {QLatin1String(S::Step), 0}});
        showStepRows(false);
    } else if (index == 0) {
        cycleSettings->hide();
        storeSettings({{QLatin1String(S::EnablingCycle), 0}});
        // Read after the write above. Without a bound key the empty object gives the defaults: box
        // unchecked and step 0.
        KVActionCanvasLabel *key = boundKey();
        const QJsonObject settings = key ? key->getSettings() : QJsonObject();
        if (step) {
            // Unblocked, checking the box would run stepToggled, which sets the loop selector
            // again from inside its own handler.
            const QSignalBlocker blocker(step);
            step->setChecked(S::readInt(settings, S::Step, 0) == 1);
        }
        // A stored step index of 4 reads "Currently Executing: Step 4" with the fall-back text. A
        // translation must keep the %1 for the number to appear.
        currentStepLabel->setText(text("CurrentStepBy", QStringLiteral("Currently Executing: Step %1"))
                                      .arg(S::readInt(settings, S::StepIndex, 0)));
        showStepRows(true);
    } else {
        cycleSettings->hide();
    }
}

void KVPropertyInspectorWidget::stepToggled(bool checked)
{
    if (!checked) {
        storeSettings({{QLatin1String(S::Step), 0}});
        return;
    }
    // Choosing single steps turns loops off. The cycle fields are hidden and both members stored
    // here as well, so this does not rely on the selector reporting its change.
    loopSelector->setDefaultItem(0);
    cycleSettings->hide();
    storeSettings({{QLatin1String(S::EnablingCycle), 0}, {QLatin1String(S::Step), 1}});
}

void KVPropertyInspectorWidget::reloadApplications()
{
    const QString folder = applicationIconFolder();
    QDir().mkpath(folder);
    Utilities::getApps();

    QJsonArray applications;
    // The path list sets the number of entries. A shorter name list yields empty names through
    // value(), and the image list is checked against its size before use.
    for (int i = 0; i < Utilities::pathList.size(); ++i) {
        const QString path = Utilities::pathList.at(i);
        // The hash turns a path into 32 hex digits, free of separators and usable as a file name.
        // The same path gives the same name, so a reload writes over the earlier image.
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex());
        const QString image = folder + QDir::separator() + digest + QStringLiteral(".jpg");
        // A missing or null image is not saved, yet the entry below carries the file name in
        // either case.
        if (i < Utilities::imageList.size() && !Utilities::imageList.at(i).isNull())
            Utilities::imageList.at(i).save(image);
        applications.append(QJsonObject{{QStringLiteral("name"), Utilities::nameList.value(i)},
                                        {QStringLiteral("path"), path},
                                        {QStringLiteral("image"), image}});
    }

    {
        // Clearing and refilling the box would otherwise emit currentIndexChanged, whose handler
        // stores the index and redraws the key for each change. The block ends with this scope, so
        // later choices are reported again.
        const QSignalBlocker blocker(applicationComboBox);
        applicationComboBox->clear();
        applicationComboBox->addItems(Utilities::nameList);
        applicationComboBox->setCurrentIndex(0);
    }
    // The fresh list replaces every other setting of the action.
    if (KVActionCanvasLabel *key = boundKey())
        key->setSettings(QJsonObject{{QLatin1String(S::AppId), 0}, {QLatin1String(S::Applications), applications}});
}
