#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;

// The page bar of a device view: one numbered button per page; choosing
// another page reports its page id.
class KVPages : public QWidget
{
    Q_OBJECT
public:
    explicit KVPages(QWidget *parent = nullptr);

    void setCurrentDeviceUUID(const QString &model);
    QString getCurrentDeviceUUID() const { return deviceUUID; }

    // Removes every page button.
    void clearPageLayout();
    // Makes `count` numbered page buttons (at least one).
    void createButtonAndMenus(int count, bool create);
    // Marks the first page as the current one.
    void initPageWidget(const QJsonObject &pages);

    int pageCount() const { return pageButtons.size(); }
    QString currentPageID() const { return currentPage; }

    void previousPage();
    void nextPage();
    // 1-based; nothing out of range.
    void gotoPage(int page);

signals:
    void sigPageChanged(QString PageID);

private:
    void choose(int index);

    QString deviceUUID;
    QHBoxLayout *layout = nullptr;
    QList<QAbstractButton *> pageButtons;
    QString currentPage;
};
