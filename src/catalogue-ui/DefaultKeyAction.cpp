/*
 * Builds a fixed palette in a single pass: key i gets caption i and action i from the catalogue.
 * initKeyAction() needs the catalogue's lists filled beforehand, because the layout it installs
 * also marks the panel as done.
 */
#include "catalogue-ui/DefaultKeyAction.h"

#include "catalogue-ui/KVActionTreeWidget.h"
#include "KVCommon/src/Utilities.h"
#include "keys/KVActionCanvasLabel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

DefaultKeyAction::DefaultKeyAction(QWidget *parent) : QWidget(parent)
{
    // Without a selector the rule also reaches the child widgets, so the captions share the
    // background.
    setStyleSheet(QStringLiteral("background-color: rgb(84,84,84);"));
}

void DefaultKeyAction::initKeyAction(const QList<KVActionCanvasLabel *> &paletteKeys)
{
    // A second call changes nothing, even if the first found no catalogue or no keys.
    if (layout())
        return;
    KVActionTreeWidget *catalogue = KVActionTreeWidget::GetInstance();
    auto *grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setHorizontalSpacing(30);
    grid->setVerticalSpacing(10);
    auto *outer = new QHBoxLayout;
    outer->setSpacing(0);
    outer->setContentsMargins(23, 70, 40, 70);

    const bool korean = Utilities::getLanguageString(QStringLiteral("Brightwell")) == QLatin1String("ko");
    // The shorter of the two lists counts, so the index below stays valid in both.
    const int available = catalogue ? int(qMin(catalogue->defaultActions.size(), catalogue->defaultActionNames.size()))
                                    : 0;
    const int count = qMin(int(paletteKeys.size()), available);
    for (int i = 0; i < count; ++i) {
        KVActionCanvasLabel *key = paletteKeys.at(i);
        // Each line of keys takes two grid rows. Key 4 lands in row 2, column 1, with its caption
        // in row 3.
        const int row = 2 * (i / 3);
        const int column = i % 3;
        key->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(key, row, column, 1, 1);
        key->show();

        auto *caption = new QLabel(catalogue->defaultActionNames.at(i), this);
        caption->setFixedWidth(75);
        caption->setStyleSheet(QStringLiteral("color: rgb(151,151,151);"));
        caption->setAlignment(Qt::AlignLeft);
        caption->setContentsMargins(5, 5, 0, 5);
        QFont font = caption->font();
        font.setPointSize(korean ? 7 : 8);
        caption->setFont(font);
        grid->addWidget(caption, row + 1, column, 1, 1);

        const ActionData &action = catalogue->defaultActions.at(i);
        key->setActionData(action, false);
        key->setProperty("kvActionData", Utilities::getActionDataObject(action));
    }
    grid->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(grid);
    setLayout(outer);
}

void DefaultKeyAction::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // A plain QWidget subclass does not draw its style sheet background by itself, so the same
    // grey is filled here.
    painter.fillRect(rect(), QColor(84, 84, 84));
    painter.end();
    QWidget::paintEvent(event);
}
