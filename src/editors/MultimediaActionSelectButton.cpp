/*
 * A button that opens a menu of media operations and translates between menu rows and operation
 * numbers. setController builds the menu and records its kind, and the two index methods use that
 * kind to convert in either direction. m_currentRow holds a row, while callers of setCurrentIndex
 * and receivers of multimediaActionChanged deal in operation numbers. Call setController before
 * setCurrentIndex: until then the menu is empty and no selection can be shown.
 */
#include "editors/MultimediaActionSelectButton.h"

#include "editors/SelectMenuSupport.h"
#include "KVCommon/src/language/LanguageUtilities.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

namespace {

QString uiText(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

// On these models a knob's menu has a single row, chosen by the action's UUID; with another UUID
// they get the general menu.
const QStringList kOneRowKnobModels = {QStringLiteral("Vorsk-Wb8"), QStringLiteral("UX37Wb8Y8"),
                                       QStringLiteral("Vorsk-Wb8E")};
const QString kMultimediaAction = QStringLiteral("com.brightwell.keyvane.system.multimedia");
const QString kVolumeAction = QStringLiteral("com.brightwell.keyvane.system.volume");

// Operation numbers reported for knobs. They lie outside the keypad's 0 to 9, so the two ranges do
// not collide.
const int kVolumeOperation = 18;
const int kPlayOperation = 22;

} // namespace

MultimediaActionSelectButton::MultimediaActionSelectButton(QWidget *parent)
    : QPushButton(parent)
    , m_menu(new QMenu)
    , m_checkIcon(QStringLiteral(":/images/selected.png"))
{
    setStyleSheet(QStringLiteral(
        "QPushButton { background-color: rgb(61,61,61); border: 1px solid rgb(122,122,122); color: white;"
        " text-align: left; font-size: 12px; padding-right: 4px; padding-left: 2px;"
        " background-image: url(:/images/arrow_down_icon.png); background-origin: content;"
        " background-position: right; background-repeat: no-repeat; }"
        "QPushButton:hover { background-color: rgb(71,71,71); }"));
    m_menu->setStyleSheet(QStringLiteral(
        "QMenu { background-color: rgb(71,71,71); padding: 4px; }"
        "QMenu::item { color: white; background-color: rgb(71,71,71); padding: 3px; }"
        "QMenu::item:selected { background-color: rgb(0,120,255); }"
        "QMenu::separator { height: 2px; }"));
    setToolTip(uiText("MultimediaOperation", QStringLiteral("多媒体操作")));
}

MultimediaActionSelectButton::~MultimediaActionSelectButton()
{
    m_menu->clear();
    delete m_menu;
}

// Rebuilds the menu for the controller. A name other than Keypad or Knob leaves the menu and its
// kind untouched, so the two still match. The current row is not reset; setCurrentIndex does that.
void MultimediaActionSelectButton::setController(const QString &controller, const QString &deviceModel,
                                                 const QString &actionUUID)
{
    m_controller = controller;
    m_deviceModel = deviceModel;
    m_actionUUID = actionUUID;
    if (controller == QLatin1String("Keypad")) {
        m_menu->clear();
        m_kind = MenuKind::Keypad;
        m_menu->addAction(uiText("Previous", QStringLiteral("上一曲")));
        m_menu->addAction(uiText("PlayOrPause", QStringLiteral("播放/暂停")));
        m_menu->addAction(uiText("Next", QStringLiteral("下一曲")));
        m_menu->addAction(uiText("Stop", QStringLiteral("停止")));
        m_menu->addAction(uiText("FastForward", QStringLiteral("快进")));
        m_menu->addAction(uiText("FastBackward", QStringLiteral("快退")));
        // A separator is an action too and takes up a row, here 6 and further down 10. Adding or
        // moving entries means adapting both index methods.
        m_menu->addSeparator();
        m_menu->addAction(uiText("Mute", QStringLiteral("静音")));
        m_menu->addAction(uiText("IncreaseVolume", QStringLiteral("提高音量")));
        m_menu->addAction(uiText("LowerVolume", QStringLiteral("降低音量")));
        m_menu->addSeparator();
        m_menu->addAction(uiText("Popup", QStringLiteral("弹出")));
    } else if (controller == QLatin1String("Knob")) {
        m_menu->clear();
        const bool oneRowModel = kOneRowKnobModels.contains(deviceModel);
        if (oneRowModel && actionUUID == kMultimediaAction) {
            m_kind = MenuKind::KnobMedia;
            // One row stands for the three operations together and is reported as a single
            // operation number.
            m_menu->addAction(QStringList{uiText("PlayOrPause", QStringLiteral("播放/暂停")),
                                          uiText("Previous", QStringLiteral("上一曲")),
                                          uiText("Next", QStringLiteral("下一曲"))}
                                  .join(QLatin1Char('/')));
        } else if (oneRowModel && actionUUID == kVolumeAction) {
            m_kind = MenuKind::KnobVolume;
            m_menu->addAction(uiText("Volume", QStringLiteral("音量")));
        } else {
            m_kind = MenuKind::KnobGeneral;
            m_menu->addAction(uiText("Volume", QStringLiteral("音量")));
            m_menu->addAction(uiText("Play", QStringLiteral("播放")));
        }
    }
}

// Turns a menu row into an operation number by leaving out the separators: on a keypad row 7
// (mute) is operation 6 and row 11 is operation 9. Separator rows and rows out of range give 0.
int MultimediaActionSelectButton::getPracticalMultimediaActionIndex(int row) const
{
    switch (m_kind) {
    case MenuKind::Keypad:
        if (row >= 0 && row <= 5)
            return row;
        if (row >= 7 && row <= 9)
            return row - 1;
        return row == 11 ? 9 : 0;
    case MenuKind::KnobGeneral:
        return row == 0 ? kVolumeOperation : row == 1 ? kPlayOperation : 0;
    // A menu with one row needs no look at the row.
    case MenuKind::KnobMedia:
        return kPlayOperation;
    case MenuKind::KnobVolume:
        return kVolumeOperation;
    case MenuKind::None:
        break;
    }
    return 0;
}

// The inverse of getPracticalMultimediaActionIndex: keypad operation 8 is row 9, and operation 22
// is row 1 of the general knob menu. Unknown operations fall back to row 0.
int MultimediaActionSelectButton::getMultimediaMenuActionIndex(int operation) const
{
    switch (m_kind) {
    case MenuKind::Keypad:
        if (operation >= 0 && operation <= 5)
            return operation;
        if (operation >= 6 && operation <= 8)
            return operation + 1;
        return operation == 9 ? 11 : 0;
    case MenuKind::KnobGeneral:
        return operation == kPlayOperation ? 1 : 0;
    default:
        return 0;
    }
}

// Takes an operation number, not a row. It emits multimediaActionChanged as a user's choice does,
// so a receiver that calls this method back would loop.
void MultimediaActionSelectButton::setCurrentIndex(int operation)
{
    const int row = getMultimediaMenuActionIndex(operation);
    m_currentRow = row;
    const QList<QAction *> rows = m_menu->actions();
    // Holds while the menu is still empty: neither text nor signal then.
    if (row < 0 || row >= rows.size())
        return;
    setText(rows.at(row)->text());
    emit multimediaActionChanged(operation);
}

// Changes the label only; the current row stays and nothing is emitted.
void MultimediaActionSelectButton::setCurrentText(const QString &text)
{
    setText(text);
}

void MultimediaActionSelectButton::showMenu()
{
    const int row = SelectMenuSupport::runMenu(this, m_menu, m_checkIcon, m_currentRow, false);
    // A negative row means there is no choice to apply, so the old one stays and nothing is
    // reported.
    if (row < 0)
        return;
    m_currentRow = row;
    emit multimediaActionChanged(getPracticalMultimediaActionIndex(row));
}

// The base class is not called, so the button does not go down or emit clicked; the menu opens on
// release instead.
void MultimediaActionSelectButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_menu->width() != width())
        m_menu->setMinimumWidth(width());
}

void MultimediaActionSelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        showMenu();
}
