/*
 * Turns a plain line edit into a search field whose text changes drive everything else. Typing,
 * setText and a click on the clear button end in textChanged, which runs onSearchContentChanged;
 * that slot keeps the button's visibility in step with the text and emits either a search or a
 * cancel signal. The event filter works beside this path and changes only the button's icon.
 */
#include "catalogue-ui/KVSearchBox.h"

#include "KVCommon/src/language/LanguageUtilities.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>

KVSearchBox::KVSearchBox(QWidget *parent) : QLineEdit(parent)
{
    setStyleSheet(QStringLiteral("background-color: rgb(121,121,121);color: white;"));
    searchAction = new QAction(QIcon(QStringLiteral(":/images/search_icon_646464.png")), QString(), this);
    searchAction->setEnabled(false);
    addAction(searchAction, QLineEdit::LeadingPosition);

    clearButton = new QPushButton(this);
    clearButton->setIcon(QIcon(QStringLiteral(":/images/cancel_icon_e6e6e6.png")));
    clearButton->setFocusPolicy(Qt::NoFocus);
    clearButton->setCursor(Qt::ArrowCursor);
    clearButton->hide();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(clearButton, 0, Qt::AlignRight | Qt::AlignVCenter);

    setPlaceholderText(LanguageUtilities::instance()->getTranslation(QStringLiteral("Search"), QStringLiteral("Search")));
    connect(clearButton, &QPushButton::clicked, this, &QLineEdit::clear);
    connect(this, &QLineEdit::textChanged, this, &KVSearchBox::onSearchContentChanged);
    // The button is a plain QPushButton, so its hover events reach eventFilter only through this
    // registration.
    clearButton->installEventFilter(this);
}

bool KVSearchBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == clearButton) {
        if (event->type() == QEvent::Enter)
            clearButton->setIcon(QIcon(QStringLiteral(":/images/cancel_icon_ffffff.png")));
        else if (event->type() == QEvent::Leave)
            clearButton->setIcon(QIcon(QStringLiteral(":/images/cancel_icon_e6e6e6.png")));
    }
    return QLineEdit::eventFilter(watched, event);
}

void KVSearchBox::onSearchContentChanged(QString searchContent)
{
    // isVisibleTo(this) reads the button's own shown state, which is right even before the box is
    // on screen, when isVisible would still be false. Going from "a" to "ab" enters neither branch
    // but still emits a search.
    if (!searchContent.isEmpty() && !clearButton->isVisibleTo(this)) {
        clearButton->show();
        setTextMargins(0, 0, clearButton->width(), 0);
    } else if (searchContent.isEmpty() && clearButton->isVisibleTo(this)) {
        clearButton->hide();
    }
    if (searchContent.isEmpty())
        emit sigCancelSearch();
    else
        emit sigSearchContentChanged(searchContent);
}
