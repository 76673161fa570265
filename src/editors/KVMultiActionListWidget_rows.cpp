/*
 * Keeps one delay editor and two step buttons per list row as children of the viewport, matched to
 * rows by position in two parallel lists. fitInlineEditors sets how many exist,
 * placeInlineEditorRows sets their heights and then calls placeInlineEditors for the horizontal
 * place. A typed or stepped value goes through WriteDelayJson into the settings of the edited
 * key's action with the same index. The editors must therefore stay in row order, and the buttons
 * in pairs.
 */
#include "editors/DelayLineEdit.h"
#include "editors/KVMultiActionListWidget.h"
#include "keys/KVActionCanvasLabel.h"

#include <QPushButton>
#include <QResizeEvent>

#include <limits>

// The delay editor and the two step buttons over each row.

namespace {

const int kStep = 500;

// The editor's text as a number; 0 when it is none.
int valueOf(const DelayLineEdit *editor)
{
    bool ok = false;
    const int value = editor->text().toInt(&ok, 10);
    return ok ? value : 0;
}

void dropWidget(QWidget *widget, QObject *list)
{
    // Hiding a focused editor can end its edit and emit editingFinished. The caller has already
    // taken it off the list by then, so onDelayEdited finds no index and writes nothing.
    widget->hide();
    widget->disconnect(list);
    // Deferred deletion lets a widget be dropped while one of its own signals is still being
    // handled.
    widget->deleteLater();
}

} // namespace

QPushButton *KVMultiActionListWidget::makeStepButton(bool increase)
{
    auto *button = new QPushButton(viewport());
    button->setFixedSize(24, 16);
    button->setIcon(increase ? increaseIcon : decreaseIcon);
    button->setIconSize(QSize(20, 12));
    // Styled by the list's sheet: one sheet for every row is much cheaper
    // than one per widget.
    button->setObjectName(QStringLiteral("multiActionStepButton"));
    connect(button, &QPushButton::clicked, this, [this, increase] { onStepClicked(increase); });
    button->show();
    return button;
}

void KVMultiActionListWidget::fitInlineEditors(int rows)
{
    // A rebuild keeps the widgets of the rows it still has: making and
    // destroying them is most of what a rebuild would cost.
    while (lineEditList.size() > rows)
        dropWidget(lineEditList.takeLast(), this);
    // Row i owns buttons 2 * i (increase) and 2 * i + 1 (decrease). Removing from the end keeps
    // this pairing for the rows that stay.
    while (pushButtonList.size() > 2 * rows)
        dropWidget(pushButtonList.takeLast(), this);
    while (lineEditList.size() < rows) {
        auto *editor = new DelayLineEdit(viewport());
        editor->setFixedSize(95, 28);
        connect(editor, &QLineEdit::editingFinished, this, &KVMultiActionListWidget::onDelayEdited);
        editor->show();
        lineEditList.append(editor);
    }
    // An even list size means the next button is an increase button, so three rows give up, down,
    // up, down, up, down.
    while (pushButtonList.size() < 2 * rows)
        pushButtonList.append(makeStepButton(pushButtonList.size() % 2 == 0));
}

void KVMultiActionListWidget::placeInlineEditorRows()
{
    for (int i = 0; i < lineEditList.size() && i < count(); ++i) {
        const QRect rect = visualItemRect(item(i));
        DelayLineEdit *editor = lineEditList.at(i);
        const int top = rect.top() + (rect.height() - editor->height()) / 2;
        editor->move(editor->x(), top);
        if (2 * i + 1 < pushButtonList.size()) {
            QPushButton *decrease = pushButtonList.at(2 * i + 1);
            pushButtonList.at(2 * i)->move(pushButtonList.at(2 * i)->x(), top);
            // The decrease button is aligned to the editor's bottom edge: with heights 28 and 16
            // it sits 12 pixels below top.
            decrease->move(decrease->x(), top + editor->height() - decrease->height());
        }
    }
    placeInlineEditors();
}

void KVMultiActionListWidget::placeInlineEditors()
{
    // Measured from the right edge: in a viewport 400 wide the editor starts at 235 and the
    // buttons at 336. The vertical position is kept, so a change of width needs no row geometry.
    const int width = viewport()->width();
    for (DelayLineEdit *editor : std::as_const(lineEditList))
        editor->move(width - editor->width() - 70, editor->y());
    for (QPushButton *button : std::as_const(pushButtonList))
        button->move(width - button->width() - 40, button->y());
}

void KVMultiActionListWidget::dropInlineEditors()
{
    fitInlineEditors(0);
}

void KVMultiActionListWidget::resizeEvent(QResizeEvent *event)
{
    QListWidget::resizeEvent(event);
    placeInlineEditors();
}

void KVMultiActionListWidget::onDelayEdited()
{
    auto *editor = qobject_cast<DelayLineEdit *>(sender());
    const int index = lineEditList.indexOf(editor);
    if (index < 0)
        return;
    const int value = qMax(0, valueOf(editor));
    // Only a negative number is rewritten in the field, as 0.
    if (value != valueOf(editor))
        editor->setText(QString::number(value));
    WriteDelayJson(index, value);
}

void KVMultiActionListWidget::onStepClicked(bool increase)
{
    // Both buttons of a pair halve to the same row: 4 / 2 and 5 / 2 are 2.
    const int index = qMax(0, int(pushButtonList.indexOf(qobject_cast<QPushButton *>(sender())))) / 2;
    if (index >= lineEditList.size())
        return;
    DelayLineEdit *editor = lineEditList.at(index);
    const int current = valueOf(editor);
    int value = 0;
    if (increase)
        value = current > std::numeric_limits<int>::max() - kStep ? std::numeric_limits<int>::max() : current + kStep;
    else
        value = current > kStep ? current - kStep : 0;
    editor->setText(QString::number(value));
    // setText does not emit editingFinished, so the step has to be stored here.
    WriteDelayJson(index, value);
}

void KVMultiActionListWidget::WriteDelayJson(int index, int delay)
{
    if (!editedKey || index < 0 || index >= editedKey->getMultiActionData().size())
        return;
    // The whole settings object is read, changed and put back, which keeps its other entries.
    QJsonObject settings = editedKey->getMultiActionItemSettingsData(index);
    settings.insert(QStringLiteral("delay"), qMax(0, delay));
    editedKey->setMultiActionItemSettingsData(settings, index);
}
