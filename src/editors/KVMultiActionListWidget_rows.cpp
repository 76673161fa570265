#include "editors/DelayLineEdit.h"
#include "editors/KVMultiActionListWidget.h"
#include "keys/KVActionCanvasLabel.h"

#include <QPushButton>
#include <QResizeEvent>

#include <limits>

// The delay editor and the two step buttons over each row.

namespace {

const int kStep = 500;

QPushButton *stepButton(QWidget *parent, const QString &icon)
{
    auto *button = new QPushButton(parent);
    button->setFixedSize(24, 16);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(20, 12));
    // Styled by the list's sheet: one sheet for every row is much cheaper
    // than one per widget.
    button->setObjectName(QStringLiteral("multiActionStepButton"));
    return button;
}

// The editor's text as a number; 0 when it is none.
int valueOf(const DelayLineEdit *editor)
{
    bool ok = false;
    const int value = editor->text().toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

void KVMultiActionListWidget::addInlineEditor(QListWidgetItem *row)
{
    auto *editor = new DelayLineEdit(viewport());
    editor->setFixedSize(95, 28);
    QPushButton *increase = stepButton(viewport(), QStringLiteral(":/images/jm46_add.png"));
    QPushButton *decrease = stepButton(viewport(), QStringLiteral(":/images/jm46_del.png"));
    lineEditList.append(editor);
    pushButtonList.append(increase);
    pushButtonList.append(decrease);

    const QRect rect = visualItemRect(row);
    const int top = rect.top() + (rect.height() - editor->height()) / 2;
    editor->move(0, top);
    increase->move(0, top);
    decrease->move(0, top + editor->height() - decrease->height());
    editor->show();
    increase->show();
    decrease->show();

    connect(editor, &QLineEdit::editingFinished, this, &KVMultiActionListWidget::onDelayEdited);
    connect(increase, &QPushButton::clicked, this, [this] { onStepClicked(true); });
    connect(decrease, &QPushButton::clicked, this, [this] { onStepClicked(false); });
}

void KVMultiActionListWidget::placeInlineEditors()
{
    const int width = viewport()->width();
    for (DelayLineEdit *editor : std::as_const(lineEditList))
        editor->move(width - editor->width() - 70, editor->y());
    for (QPushButton *button : std::as_const(pushButtonList))
        button->move(width - button->width() - 40, button->y());
}

void KVMultiActionListWidget::dropInlineEditors()
{
    for (DelayLineEdit *editor : std::as_const(lineEditList)) {
        editor->hide();
        editor->disconnect(this);
        editor->deleteLater();
    }
    for (QPushButton *button : std::as_const(pushButtonList)) {
        button->hide();
        button->disconnect(this);
        button->deleteLater();
    }
    lineEditList.clear();
    pushButtonList.clear();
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
    if (value != valueOf(editor))
        editor->setText(QString::number(value));
    WriteDelayJson(index, value);
}

void KVMultiActionListWidget::onStepClicked(bool increase)
{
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
    WriteDelayJson(index, value);
}

void KVMultiActionListWidget::WriteDelayJson(int index, int delay)
{
    if (!editedKey || index < 0 || index >= editedKey->getMultiActionData().size())
        return;
    QJsonObject settings = editedKey->getMultiActionItemSettingsData(index);
    settings.insert(QStringLiteral("delay"), qMax(0, delay));
    editedKey->setMultiActionItemSettingsData(settings, index);
}
