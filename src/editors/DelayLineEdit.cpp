/*
 * Sets up a line edit for whole numbers and draws a unit and a translated label over its right end
 * after the base painting.
 */
#include "editors/DelayLineEdit.h"

#include "KVCommon/src/language/LanguageUtilities.h"

#include <QIntValidator>
#include <QPainter>

DelayLineEdit::DelayLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new QIntValidator(this));
    setTextMargins(0, 0, 53, 0);
}

void DelayLineEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::white);
    const Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    painter.drawText(QRect(width() - 58, 0, 58, height()), alignment, QStringLiteral("MS"));
    QString label = LanguageUtilities::instance()->getTranslation(QStringLiteral("Delay_"), QStringLiteral("延迟："));
    // Drops the closing character, so the default text 延迟： is drawn as 延迟.
    label.chop(1);
    painter.drawText(QRect(width() - 38, 0, 38, height()), alignment, label);
}
