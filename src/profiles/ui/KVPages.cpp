#include "profiles/ui/KVPages.h"

#include <QHBoxLayout>
#include <QPushButton>

KVPages::KVPages(QWidget *parent)
    : QWidget(parent)
    , layout(new QHBoxLayout(this))
{
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(8);
}

void KVPages::setCurrentDeviceUUID(const QString &model)
{
    deviceUUID = model;
}

void KVPages::clearPageLayout()
{
    qDeleteAll(pageButtons);
    pageButtons.clear();
    currentPage.clear();
}

void KVPages::createButtonAndMenus(int count, bool create)
{
    if (!create)
        return;
    for (int i = 0; i < qMax(1, count); ++i) {
        auto *button = new QPushButton(QString::number(i + 1), this);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setProperty("PageID", QString::number(i + 1));
        const int index = pageButtons.size();
        connect(button, &QPushButton::clicked, this, [this, index] { choose(index); });
        layout->addWidget(button);
        pageButtons.append(button);
    }
}

void KVPages::initPageWidget(const QJsonObject &pages)
{
    Q_UNUSED(pages);
    if (!pageButtons.isEmpty() && currentPage.isEmpty())
        choose(0);
}

void KVPages::choose(int index)
{
    QAbstractButton *button = pageButtons.value(index);
    if (!button)
        return;
    button->setChecked(true);
    const QString id = button->property("PageID").toString();
    if (id == currentPage)
        return;
    currentPage = id;
    emit sigPageChanged(id);
}

void KVPages::previousPage()
{
    for (int i = 1; i < pageButtons.size(); ++i) {
        if (pageButtons.at(i)->property("PageID").toString() == currentPage) {
            pageButtons.at(i - 1)->click();
            return;
        }
    }
}

void KVPages::nextPage()
{
    for (int i = 0; i + 1 < pageButtons.size(); ++i) {
        if (pageButtons.at(i)->property("PageID").toString() == currentPage) {
            pageButtons.at(i + 1)->click();
            return;
        }
    }
}

void KVPages::gotoPage(int page)
{
    if (page >= 1 && page <= pageButtons.size())
        pageButtons.at(page - 1)->click();
}
