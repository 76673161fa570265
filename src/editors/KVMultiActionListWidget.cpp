/*
 * Shows the steps of one key as list rows and edits them. The steps are a JSON array held by the
 * key: an edit fetches the array, changes the copy and writes it back whole. Row numbers and array
 * positions have to match, so UpDateDelay() throws the rows away and has appendRows() build them
 * again from the key. The array primitives near the end change only the data, so their caller has
 * to see to the rebuild. Listeners learn of the current row through
 * sigMultiActionCurrentItemChanged, where -1 means none.
 */
#include "editors/KVMultiActionListWidget.h"

#include "catalogue/KVCoreConfiguration.h"
#include "editors/DelayLineEdit.h"
#include "editors/KVMultiActionListWidgetItemDelegate.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "plugins/KVPluginManager.h"

#include <QDir>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>

// Points to the list created last. An older list that is destroyed later leaves it alone, because
// the destructor clears it only if it still points to itself.
KVMultiActionListWidget *KVMultiActionListWidget::KVMultiActionListWidgetHandle = nullptr;

namespace {

// A style sheet also reaches child widgets, which is why the rules for DelayLineEdit and the step
// buttons stand here. A button gets its rule only under the object name multiActionStepButton.
const char *kListStyle = "QListWidget { color: rgb(230, 230, 230); background-color: rgb(41, 41, 41);"
                         " border: none; padding: 0px; }"
                         "QScrollBar:vertical { max-width: 10px; min-height: 30px;"
                         " background-color: rgb(41, 41, 41); }"
                         "QScrollBar::handle:vertical { background-color: rgb(80, 80, 80); border-radius: 3px; }"
                         "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {"
                         " background-color: rgb(80, 80, 80); }"
                         "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {"
                         " background-color: rgb(41, 41, 41); }"
                         "DelayLineEdit { background-color: rgb(60, 60, 60); color: white;"
                         " border: 1px solid gray; padding: 2px; }"
                         "QPushButton#multiActionStepButton { background-color: rgb(90,90,90); color: white;"
                         " border: none; }";

const char *kMenuStyle = "QMenu { background-color: rgb(71, 71, 71); padding: 4px; }"
                         "QMenu::item { color: white; background-color: rgb(71, 71, 71); padding: 6px; }"
                         "QMenu::item:selected { background-color: rgb(0, 120, 255); }"
                         "QLabel { color: rgb(120, 120, 120); background-color: rgb(71, 71, 71);"
                         " padding: 6px 6px 6px 3px; }";

} // namespace

KVMultiActionListWidget::KVMultiActionListWidget(QWidget *parent)
    : QListWidget(parent)
    , menu(new QMenu)
    , increaseIcon(QStringLiteral(":/images/jm46_add.png"))
    , decreaseIcon(QStringLiteral(":/images/jm46_del.png"))
{
    KVMultiActionListWidgetHandle = this;

    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setIconSize(QSize(40, 40));

    QPalette colours = palette();
    // Set for the three groups alike, so the list keeps its colours when its window loses focus or
    // is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, QColor(38, 38, 38));
        colours.setColor(group, QPalette::Text, QColor(230, 230, 230));
        colours.setColor(group, QPalette::AlternateBase, QColor(38, 38, 38));
    }
    setPalette(colours);
    setAlternatingRowColors(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QString::fromLatin1(kListStyle));
    menu->setStyleSheet(QString::fromLatin1(kMenuStyle));

    // Both objects need the filter: mouse and drag events arrive at the viewport, key events at
    // the list itself.
    installEventFilter(this);
    viewport()->installEventFilter(this);
    // The view does not take ownership of a delegate, so the list is passed as its parent to have
    // it deleted.
    setItemDelegate(new KVMultiActionListWidgetItemDelegate(this));

    connect(this, &QListWidget::currentItemChanged, this, &KVMultiActionListWidget::onCurrentItemChanged);
    connect(this, &QListWidget::itemPressed, this, &KVMultiActionListWidget::onItemPressed);
}

KVMultiActionListWidget::~KVMultiActionListWidget()
{
    if (KVMultiActionListWidgetHandle == this)
        KVMultiActionListWidgetHandle = nullptr;
    // The rows go before the key is forgotten, so their removal reports nothing.
    disconnect(this, &QListWidget::currentItemChanged, this, &KVMultiActionListWidget::onCurrentItemChanged);
    menu->clear();
    // The menu was created without a parent, so no other object deletes it.
    delete menu;
}

KVMultiActionListWidget *KVMultiActionListWidget::GetInstance()
{
    return KVMultiActionListWidgetHandle;
}

void KVMultiActionListWidget::setActionCanvasLabel(KVActionCanvasLabel *label)
{
    pressedCanvasLabel = label;
}

KVActionCanvasLabel *KVMultiActionListWidget::getActionCanvasLabel() const
{
    return pressedCanvasLabel;
}

bool KVMultiActionListWidget::mayBeStep(const ActionData &action)
{
    return action.SupportedInMultiActions || action.OnlySupportedInMultiActions;
}

// ---- The edited key ---------------------------------------------------------------

void KVMultiActionListWidget::setMultiActionPointer(QObject *key)
{
    // Without this, the destruction of the former key would later clear the rows of the new one.
    if (editedKey)
        disconnect(editedKey, &QObject::destroyed, this, nullptr);
    // Gives null for a null pointer and for an object of another type; both end in an empty list
    // below.
    editedKey = qobject_cast<KVActionCanvasLabel *>(key);
    if (editedKey) {
        // A key that goes (a page or profile change) leaves nothing to edit.
        connect(editedKey, &QObject::destroyed, this, [this] {
            clear();
            dropInlineEditors();
        });
    }
    // The new key is already in place here. If a row was current, the -1 report therefore carries
    // the new key's UUID, and with no new key nothing is reported.
    setCurrentItem(nullptr);
    clear();
    if (!editedKey) {
        dropInlineEditors();
        return;
    }
    appendRows();
    setCurrentItem(nullptr);
    // Rebuilds the rows once more and writes each step's delay into its editor, which the
    // appendRows() call above does not do. No row is current at this point, so none gets selected.
    UpDateDelay();
}

KVActionCanvasLabel *KVMultiActionListWidget::getMultiActionPointer() const
{
    return editedKey;
}

// Changes the displayed row only. The key's step keeps its stored title, which the next rebuild
// shows again. A row number out of range is ignored.
void KVMultiActionListWidget::setMultiActionTitle(const QString &title, int itmeIndex)
{
    if (QListWidgetItem *row = item(itmeIndex))
        row->setData(ItemTitleRole, title);
}

QString KVMultiActionListWidget::getItemActionUUID(int index) const
{
    if (!editedKey)
        return QString();
    const QJsonArray steps = editedKey->getMultiActionData();
    // An index outside the array, such as -1 or 3 with three steps, falls through to the UUID of
    // the key's own action.
    if (index >= 0 && index < steps.size())
        return steps.at(index).toObject().value(QLatin1String("UUID")).toString();
    return editedKey->getActionData().UUID;
}

// ---- Rebuild ------------------------------------------------------------------------

void KVMultiActionListWidget::UpDateDelay()
{
    // Has to be read before the rows go, as afterwards there is no current row.
    const int remembered = currentRow();
    // Reports -1 to listeners if a row was current. Selecting the remembered row further down
    // sends no report of its own.
    setCurrentItem(nullptr);
    clear();
    if (!editedKey) {
        dropInlineEditors();
        return;
    }
    appendRows();
    // Row 0 is not selected again, so a caller that wants it current must select it after the
    // rebuild. A remembered row past the new end is dropped.
    if (remembered > 0 && remembered < count())
        setCurrentRow(remembered);
    const QJsonArray steps = editedKey->getMultiActionData();
    // Stops at the shorter of the two lists, since the number of editors need not equal the number
    // of steps.
    for (int i = 0; i < steps.size() && i < lineEditList.size(); ++i) {
        const QJsonObject settings = steps.at(i).toObject().value(QLatin1String("Settings")).toObject();
        // A step whose delay is missing or not a number is shown with 1000.
        lineEditList.at(i)->setText(QString::number(settings.value(QLatin1String("delay")).toInt(1000)));
    }
}

// Appends to the rows already present, so the list must be cleared first; otherwise row numbers
// would no longer match step positions.
void KVMultiActionListWidget::appendRows()
{
    if (!editedKey)
        return;
    KVPluginManager *plugins = KVPluginManager::instance();
    const QString brandCategory = KVCoreConfiguration::getCategory();
    const QString brandKey = KVCoreConfiguration::getSoftwareUUID();
    const QString model = editedKey->getCurrentDeviceUUID();
    const QJsonArray steps = editedKey->getMultiActionData();
    // What the plugin tables say of each action, looked up once per rebuild.
    struct Known
    {
        QString folder;
        QString icon;
        QString category;
        bool removed = false;
    };
    QHash<QString, Known> known;
    for (const QJsonValue &value : steps) {
        const QJsonObject step = value.toObject();
        const int state = step.value(QLatin1String("State")).toInt(0);
        const QJsonArray states = step.value(QLatin1String("States")).toArray();
        const QString uuid = step.value(QLatin1String("UUID")).toString();
        auto found = known.find(uuid);
        if (found == known.end()) {
            Known entry;
            entry.folder = plugins->findPluginPathByUUID(uuid);
            entry.icon = plugins->findActionDataFromPluginByUUID(uuid).value(QLatin1String("Icon")).toString();
            entry.category = Utilities::getActionCategory(uuid, entry.folder, brandCategory, brandKey);
            entry.removed = KVPluginManager::isPluginRemoved(model, uuid);
            found = known.insert(uuid, entry);
        }
        const QString &folder = found->folder;

        QString icon;
        QString name;
        QString title;
        // State picks the entry of States to show. State 2 with two entries fails the test, and
        // the three texts stay empty. The icon then comes from the plugin's data and the name from
        // the step itself, while the title stays empty.
        if (state >= 0 && state < states.size()) {
            const QJsonObject current = states.at(state).toObject();
            icon = current.value(QLatin1String("MultiActionImage")).toString();
            name = current.value(QLatin1String("Name")).toString();
            title = current.value(QLatin1String("Title")).toString();
        }
        if (icon.isEmpty())
            icon = found->icon;
        if (name.isEmpty())
            name = step.value(QLatin1String("Name")).toString();

        QString iconPath = QDir::toNativeSeparators(folder + QLatin1Char('/') + icon);
        QString text = found->category + QStringLiteral("：") + name;
        // A step whose plugin was removed keeps its row, so rows and steps still line up, and its
        // name stays readable behind a general label.
        if (found->removed) {
            iconPath = QStringLiteral(":/images/question_icon.png");
            // Both texts go into a single arg() call, so a name that contains %1 or %2 is inserted
            // unchanged.
            text = QStringLiteral("%1：%2").arg(
                LanguageUtilities::instance()->getTranslation(QStringLiteral("Custom"), QStringLiteral("自定义")),
                name);
        }
        QListWidgetItem *row = makeRow(iconPath, text, title);
        // The first row's layout brings a scrolled list back to its top.
        if (count() == 1)
            visualItemRect(row);
    }
    // Called after the loop, when count() has its final value.
    fitInlineEditors(count());
    placeInlineEditorRows();
}

QListWidgetItem *KVMultiActionListWidget::makeRow(const QString &iconPath, const QString &text, const QString &title)
{
    // Filled in before addItem(), so the list receives a finished row and sends no itemChanged for
    // the single roles. addItem() also hands the row's ownership to the list.
    auto *row = new QListWidgetItem;
    row->setSizeHint(QSize(width(), RowHeight));
    row->setData(ItemIconPathRole, iconPath);
    row->setData(ItemTextRole, text);
    row->setData(ItemTitleRole, title);
    row->setData(ItemMenuIconRole, QStringLiteral(":/images/menu_icon_24.png"));
    addItem(row);
    return row;
}

// ---- Current row ----------------------------------------------------------------------

void KVMultiActionListWidget::onCurrentItemChanged(QListWidgetItem *current, QListWidgetItem *previous)
{
    // Reports only the loss of the current row. A row that becomes current is reported by
    // onItemPressed() or moveCurrentItem() instead, so selecting one with setCurrentRow() stays
    // silent.
    Q_UNUSED(previous)
    if (!current && editedKey)
        emit sigMultiActionCurrentItemChanged(-1, editedKey->getActionData().UUID);
    viewport()->update();
}

// Listens to presses because pressing the row that is already current does not change the current
// item, yet still has to be reported.
void KVMultiActionListWidget::onItemPressed(QListWidgetItem *pressedItem)
{
    const int pressed = row(pressedItem);
    if (pressed >= 0)
        emit sigMultiActionCurrentItemChanged(pressed, getItemActionUUID(pressed));
}

void KVMultiActionListWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    QListWidgetItem *under = itemAt(position);
    // A press on the empty area clears the current row. The base class does not see this press, so
    // it starts no selection or drag there.
    if (!under) {
        setCurrentItem(nullptr);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton)
        pressPosition = position;
    // Made current before the base class runs, because the base class emits itemPressed, and
    // listeners should then find the pressed row as the current one.
    setCurrentItem(under);
    QListWidget::mousePressEvent(event);
}

void KVMultiActionListWidget::moveCurrentItem(int offset)
{
    if (count() == 0 || !editedKey)
        return;
    const int current = currentRow();
    // With nothing selected, the first call only selects row 0 and moves no step.
    if (current < 0) {
        setCurrentRow(0);
        return;
    }
    const int target = current + offset;
    if (target < 0 || target >= count())
        return;
    // UpDateDelay() remembers the current row, so the target has to be selected before the rebuild
    // for the selection to follow the step.
    setCurrentRow(target);
    emit sigMultiActionCurrentItemChanged(target, editedKey->getActionData().UUID);
    QJsonArray steps = editedKey->getMultiActionData();
    // The two steps trade places: A, B, C with current 1 and offset 1 becomes A, C, B. With a
    // larger offset the steps in between stay put, so offset 2 from row 0 gives C, B, A.
    if (offset != 0 && current < steps.size() && target < steps.size()) {
        // Kept as a copy, because the next line overwrites this position.
        const QJsonValue moved = steps.at(current);
        steps[current] = steps.at(target);
        steps[target] = moved;
    }
    editedKey->setMultiActionData(steps);
    UpDateDelay();
}

// ---- Array primitives -----------------------------------------------------------------

void KVMultiActionListWidget::insertMultiActionItemData(int index, const QJsonObject &entry)
{
    if (!editedKey)
        return;
    QJsonArray steps = editedKey->getMultiActionData();
    // An index outside the array is pulled to its nearest end: with three steps, -1 inserts at the
    // front and 9 appends.
    steps.insert(qBound(0, index, int(steps.size())), entry);
    editedKey->setMultiActionData(steps);
}

void KVMultiActionListWidget::addMultiActionItemData(const QJsonObject &entry)
{
    if (!editedKey)
        return;
    QJsonArray steps = editedKey->getMultiActionData();
    steps.append(entry);
    editedKey->setMultiActionData(steps);
}

void KVMultiActionListWidget::removeMultiActionItemData(int index)
{
    if (!editedKey)
        return;
    QJsonArray steps = editedKey->getMultiActionData();
    // A bad index leaves the key untouched, without even writing the array back.
    if (index < 0 || index >= steps.size())
        return;
    steps.removeAt(index);
    editedKey->setMultiActionData(steps);
}

// Moves one step instead of exchanging two: the step at from is placed before the one now at to. A
// to equal to the number of steps means the end, which is why that value is allowed for to but not
// for from.
void KVMultiActionListWidget::swapMultiActionItemData(int from, int to)
{
    if (!editedKey || from == to)
        return;
    QJsonArray steps = editedKey->getMultiActionData();
    if (from < 0 || from >= steps.size() || to < 0 || to > steps.size())
        return;
    steps.insert(to, steps.at(from));
    // Inserting in front of the old copy pushes it one place back. With A, B, C, D, moving 3 to 1
    // gives A, D, B, C, D, and position 4 is removed, leaving A, D, B, C. Moving 0 to 3 gives A,
    // B, C, A, D, and position 0 is removed, leaving B, C, A, D.
    steps.removeAt(to < from ? from + 1 : from);
    editedKey->setMultiActionData(steps);
}
