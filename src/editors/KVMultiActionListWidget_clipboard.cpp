/*
 * Keyboard and context menu lead to the same three slots, which work on the current row. A copied
 * step travels as a JSON object in a property of a named QMimeData, and pasteData() decides for
 * both the menu and the paste itself whether it fits the edited key. Paste writes the step into
 * the key before the plugin is told, while delete tells the plugin before the step goes, because
 * multiActionItemIndex must address an existing step during the notifications. Both end by
 * rebuilding the rows.
 */
#include "editors/DelayLineEdit.h"
#include "editors/KVMultiActionListWidget.h"
#include "keys/KVActionCanvasLabel.h"
#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidgetAction>

// Copy, paste and delete of steps, from the keyboard and the context menu.

namespace {

const char *kKnobGroup = "com.brightwell.keyvane.system.KnobOperatingGroup";

QString text(const char *key, const char *defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

QString copyText()
{
    return text("Copy", "拷贝        Ctrl+C");
}

QString pasteText()
{
    return text("Paste", "粘贴        Ctrl+V");
}

QString deleteText()
{
    return text("Delete", "删除");
}

// A menu entry that only shows its text, greyed.
void addLabel(QMenu *menu, const QString &caption)
{
    // The menu owns the entry and the entry owns its label, so the clear() in fillMenu() frees
    // both.
    auto *entry = new QWidgetAction(menu);
    auto *label = new QLabel(caption);
    entry->setDefaultWidget(label);
    entry->setText(caption);
    entry->setEnabled(false);
    menu->addAction(entry);
}

} // namespace

// ---- Keys and the right button -------------------------------------------------------

void KVMultiActionListWidget::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        onTriggeredDeleteItemAction();
        event->accept();
        return;
    }
    // The modifiers must be exactly Ctrl: Ctrl+Shift+V, for example, goes to the base class.
    if (event->modifiers() == Qt::ControlModifier && (key == Qt::Key_V || key == Qt::Key_C)) {
        if (key == Qt::Key_V)
            onTriggeredPasteItemAction();
        else
            onTriggeredCopyItemAction();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void KVMultiActionListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // Mouse events of a scroll area carry viewport coordinates, as itemAt() expects, while the
        // menu is given a global position.
        if (itemAt(event->position().toPoint()))
            showItemRightClickMenu(QCursor::pos());
        else
            showMenu(QCursor::pos());
    }
    QListWidget::mouseReleaseEvent(event);
}

// ---- Menus ---------------------------------------------------------------------------------

void KVMultiActionListWidget::fillMenu(bool onRow)
{
    // The entries are built anew for each opening because paste depends on what the clipboard
    // holds at that moment. Clearing also deletes the old actions together with their connections,
    // so a slot is not called twice.
    menu->clear();
    if (onRow)
        connect(menu->addAction(copyText()), &QAction::triggered, this,
                &KVMultiActionListWidget::onTriggeredCopyItemAction);
    else
        addLabel(menu, copyText());
    if (havePasteData())
        connect(menu->addAction(pasteText()), &QAction::triggered, this,
                &KVMultiActionListWidget::onTriggeredPasteItemAction);
    else
        addLabel(menu, pasteText());
    menu->addSeparator();
    if (onRow)
        connect(menu->addAction(deleteText()), &QAction::triggered, this,
                &KVMultiActionListWidget::onTriggeredDeleteItemAction);
    else
        addLabel(menu, deleteText());
}

void KVMultiActionListWidget::showItemRightClickMenu(QPoint pos)
{
    fillMenu(true);
    KVKeyInteraction::runMenu(menu, pos);
}

void KVMultiActionListWidget::showMenu(QPoint pos)
{
    fillMenu(false);
    KVKeyInteraction::runMenu(menu, pos);
}

// ---- Copy ----------------------------------------------------------------------------------

void KVMultiActionListWidget::onTriggeredCopyItemAction()
{
    const int current = currentRow();
    if (!editedKey || current < 0)
        return;
    const QJsonArray steps = editedKey->getMultiActionData();
    // The row number is checked against the array too, since the array and not the row supplies
    // the copied data.
    if (current >= steps.size())
        return;
    QJsonObject entry = steps.at(current).toObject();
    // pasteData() compares this value with the target key's controller, so a step stored without
    // one takes it from the key it is copied from.
    if (entry.value(QLatin1String("Controller")).toString().isEmpty())
        entry.insert(QStringLiteral("Controller"), editedKey->getController());
    // The object name and the property are not clipboard formats, so other programs do not receive
    // the step. The clipboard takes ownership of the data.
    auto *data = new QMimeData;
    data->setObjectName(QStringLiteral("kvCopyAction"));
    data->setProperty("kvActionData", entry);
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setMimeData(data);
}

// ---- Paste ---------------------------------------------------------------------------------

const QMimeData *KVMultiActionListWidget::pasteData() const
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data || data->objectName() != QLatin1String("kvCopyAction") || !editedKey)
        return nullptr;
    const QJsonObject copied = data->property("kvActionData").toJsonObject();
    const QString uuid = copied.value(QLatin1String("UUID")).toString();
    if (uuid.isEmpty())
        return nullptr;
    // Whether the action may be a step is asked of the plugin's manifest, not of the copied entry.
    const ActionData manifestAction =
        ActionData::fromJson(KVPluginManager::instance()->findActionDataFromPluginByUUID(uuid));
    if (editedKey->getController() != copied.value(QLatin1String("Controller")).toString()
        || !mayBeStep(manifestAction))
        return nullptr;
    return data;
}

bool KVMultiActionListWidget::havePasteData() const
{
    return pasteData() != nullptr;
}

void KVMultiActionListWidget::onTriggeredPasteItemAction()
{
    // Ctrl+V arrives here without passing through the menu, so the clipboard is checked again.
    const QMimeData *data = pasteData();
    if (!data) {
        UpDateDelay();
        return;
    }
    QJsonObject entry = data->property("kvActionData").toJsonObject();
    const QString uuid = entry.value(QLatin1String("UUID")).toString();
    // A new ID keeps the pasted step distinct from the one it was copied from, also when the same
    // copy is pasted several times.
    entry.insert(QStringLiteral("ActionID"), KVProfileManager::instance()->getTheUniqueActionID());
    QJsonObject settings = entry.value(QLatin1String("Settings")).toObject();
    // A copied delay is kept: 250 stays 250, and only a step without one gets 1000.
    if (!settings.contains(QLatin1String("delay"))) {
        settings.insert(QStringLiteral("delay"), 1000);
        entry.insert(QStringLiteral("Settings"), settings);
    }

    const int current = currentRow();
    if (current >= 0) {
        // Before the current step, which stays current; the plugin learns of
        // the new step too.
        insertMultiActionItemData(current, entry);
        // The new step has taken the place of the current one. With row 2 current, the plugin is
        // told about step 2, the former step 2 is now step 3, and row 3 is made current after the
        // rebuild. The index returns to -1 so that it addresses no single step.
        editedKey->multiActionItemIndex = current;
        editedKey->willAppear();
        editedKey->titleParametersDidChange();
        editedKey->multiActionItemIndex = -1;
        UpDateDelay();
        setCurrentRow(current + 1);
        return;
    }
    // With no current row the step goes to the end. The rebuild must come before setCurrentRow(),
    // which needs the new row to exist; here the index stays on the added step.
    addMultiActionItemData(entry);
    const int added = int(editedKey->getMultiActionData().size()) - 1;
    UpDateDelay();
    setCurrentRow(added);
    editedKey->multiActionItemIndex = added;
    editedKey->willAppear();
    editedKey->titleParametersDidChange();
    emit sigMultiActionCurrentItemChanged(added, uuid);
    UpDateDelay();
}

// ---- Delete --------------------------------------------------------------------------------

void KVMultiActionListWidget::deleteMultiActionItemData()
{
    onTriggeredDeleteItemAction();
}

void KVMultiActionListWidget::onTriggeredDeleteItemAction()
{
    const int current = currentRow();
    if (current < 0)
        return;
    if (editedKey) {
        // The plugin hears of the step that goes, whichever step the key
        // addressed before (keyboard moves report no row).
        editedKey->multiActionItemIndex = current;
        // Sent while the step is still in the array, so that receivers can still read its data.
        emit editedKey->sigWillDisappearForPrivatePluginAction(editedKey->getActionUUID(), editedKey->getContext());
        editedKey->willDisappear();
    }
    removeMultiActionItemData(current);
    // takeItem() hands the row over to the caller, who has to delete it.
    delete takeItem(current);
    if (editedKey)
        editedKey->multiActionItemIndex = -1;
    // Taking the current row out lets a neighbour become current; this clears it.
    setCurrentItem(nullptr);

    if (editedKey && editedKey->getThisActionUUID() == QLatin1String(kKnobGroup)) {
        // The knob turns the step at "Index": it follows its step when an
        // earlier one goes and stays inside the remaining steps.
        QJsonObject settings = editedKey->getThisSettings();
        // With Index 2 of four steps, deleting step 0 gives 1, the same step as before. Deleting
        // step 2 leaves 2, now the step that followed it, and deleting the last of three while
        // Index is 2 gives 1.
        int index = settings.value(QLatin1String("Index")).toInt(0);
        const int remaining = editedKey->getMultiActionData().size();
        if (current < index)
            --index;
        // -1 stands for an empty group. It is chosen separately because qBound() requires its
        // lower limit not to exceed the upper one, which would be -1 here.
        index = remaining == 0 ? -1 : qBound(0, index, remaining - 1);
        settings.insert(QStringLiteral("Index"), index);
        editedKey->setThisSettings(settings);
        editedKey->tryToStartMotionGraphMovie();
        editedKey->sendThisPixmap();
    }

    // The editors belong to row numbers and not to steps, so the last row's editor and its two
    // buttons go, whichever step was deleted. hide() removes them from view at once, while
    // deleteLater() waits for the event loop.
    if (!lineEditList.isEmpty()) {
        DelayLineEdit *editor = lineEditList.takeLast();
        editor->hide();
        editor->deleteLater();
    }
    for (int i = 0; i < 2 && !pushButtonList.isEmpty(); ++i) {
        QPushButton *button = pushButtonList.takeLast();
        button->hide();
        button->deleteLater();
    }
    UpDateDelay();
}
