/*
 * Puts a list of check boxes into a combo box's popup and paints the ticked names over the closed
 * box. A tick runs onRowStateChanged(), which records it in m_modifierMap and emits the whole map.
 * updatemap() goes the other way and sets the boxes from a map. Painting reads the boxes
 * themselves, not the map.
 */
#include "editors/KVComboBoxWidget.h"

#include "editors/MyCheckBox.h"
#include "KVCommon/src/language/LanguageUtilities.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QListWidget>
#include <QPainter>
#include <QStylePainter>

namespace {

// These strings serve as map keys and as check box texts, and their order is the row order.
const QStringList kModifierNames = {QStringLiteral("Shift"), QStringLiteral("Control"), QStringLiteral("Option"),
                                    QStringLiteral("Command")};

} // namespace

KVComboBoxWidget::KVComboBoxWidget(QWidget *parent)
    : QComboBox(parent)
    , m_listWidget(new QListWidget(this))
{
    // The list's own model must be set before the list becomes the view, because QListWidget
    // accepts no other model.
    setModel(m_listWidget->model());
    setView(m_listWidget);
    m_listWidget->installEventFilter(this);
    for (const QString &name : kModifierNames)
        m_modifierMap.insert(name, false);
    for (const QString &name : kModifierNames)
        addComboboxItem(name);
}

void KVComboBoxWidget::addComboboxItem(QString text)
{
    auto *item = new QListWidgetItem(m_listWidget);
    auto *box = new MyCheckBox(text, m_listWidget);
    m_listWidget->setItemWidget(item, box);
    connect(box, &QCheckBox::stateChanged, this, [this, text](int state) { onRowStateChanged(text, state); });
}

void KVComboBoxWidget::updatemap(QMap<QString, bool> map)
{
    // Replaced before the boxes change, because each box that flips emits this map at once. If
    // Shift and Control both become ticked, two signals go out and both already show the two as
    // true.
    m_modifierMap = map;
    for (int row = 0; row < m_listWidget->count(); ++row) {
        auto *box = qobject_cast<QCheckBox *>(m_listWidget->itemWidget(m_listWidget->item(row)));
        if (box)
            box->setChecked(map.value(box->text(), false));
    }
}

void KVComboBoxWidget::onRowStateChanged(const QString &text, int state)
{
    update();
    m_modifierMap.insert(text, state == Qt::Checked);
    emit sigUpdateModifierSetting(m_modifierMap);
}

void KVComboBoxWidget::showPopup()
{
    const bool animated = QApplication::isEffectEnabled(Qt::UI_AnimateCombo);
    // This switch belongs to the whole application, so the old value is put back after the popup
    // is shown.
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    QComboBox::showPopup();
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, animated);
}

bool KVComboBoxWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view() && event->type() == QEvent::Show) {
        if (auto *frame = findChild<QFrame *>()) {
            // Moves the popup from below the box to above it. A frame at y 400, 120 high, under a
            // box 30 high goes to 250 and ends at 370, the box's top edge.
            frame->move(frame->x(), frame->y() - height() - frame->height());
        }
    }
    return QObject::eventFilter(watched, event);
}

void KVComboBoxWidget::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    QStringList ticked;
    for (int row = 0; row < m_listWidget->count(); ++row) {
        auto *box = qobject_cast<QCheckBox *>(m_listWidget->itemWidget(m_listWidget->item(row)));
        if (box && box->isChecked())
            ticked << box->text();
    }
    // Refreshed only while painting, so displayText() follows a tick after the next repaint.
    m_displayText = ticked.join(QStringLiteral(" + "));
    QPainter painter(this);
    painter.setPen(Qt::white);
    const QString shown =
        m_displayText.isEmpty()
            ? LanguageUtilities::instance()->getTranslation(QStringLiteral("SelectModifiers"),
                                                            QStringLiteral("选择修饰键"))
            : m_displayText;
    painter.drawText(rect(), Qt::AlignCenter, shown);
}
