#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

class DraggableButton;
class QAction;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QVBoxLayout;

// The page bar of a device view: one numbered button per page of the main
// profile, then "+". Pages are added, copied, pasted, deleted and dragged
// into another order here; the list lives in the main profile's "Pages".
class KVPages : public QWidget
{
    Q_OBJECT
public:
    explicit KVPages(QWidget *parent = nullptr);

    static constexpr int maximumPages = 10;

    void setCurrentDeviceUUID(const QString &model);
    QString getCurrentDeviceUUID() const { return deviceUUID; }
    void setCurrentDeviceSerialNumber(const QString &serial);

    void setCurrentProfileName(const QString &name) { currentProfileName = name; }
    QString getCurrentProfileName() const { return currentProfileName; }
    void setCurrentProfilePath(const QString &path) { currentProfilePath = path; }
    QString getCurrentProfilePath() const { return currentProfilePath; }
    void setCurrentMainProfileName(const QString &name) { mainProfileName = name; }
    QString getCurrentMainProfileName() const { return mainProfileName; }
    void setCurrentMainProfilePath(const QString &path) { mainProfilePath = path; }
    QString getCurrentMainProfilePath() const { return mainProfilePath; }

    // The main profile's pages object, finding (or making) the main profile first.
    QJsonObject getPages();
    void updatePages(const QJsonObject &pages);

    void createButtonAndMenus(int count, bool withMenus);
    void clearPageLayout();
    // Binds the saved page ids to the buttons (the given object, or the
    // saved one when it is empty), makes missing page profiles, saves and
    // reports the current page.
    void initPageWidget(QJsonObject pages);
    void changedCurrentPageButtonStyle();
    void setClickStyle(QPushButton *button);
    void setReleaseStyle(QPushButton *button);

    void previousPage();
    void nextPage();
    // 1-based; nothing out of range.
    void gotoPage(int index);

    int pageCount() const { return int(pageButtons.size()); }
    QString currentPageID() const { return currentPageId; }
    int getCurrentPageIndex() const { return currentPageIndex; }
    QList<DraggableButton *> getPageButtons() const { return pageButtons; }
    QPushButton *getAddButton() const { return addButton; }
    QMenu *getPageMenu() const { return pageMenu; }
    QAction *getDeleteAction() const { return deleteAction; }
    QAction *getCopyAction() const { return copyAction; }
    QAction *getPasteAction() const { return pasteAction; }

signals:
    void sigPageChanged(QString PageID);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void onPageClicked();

private:
    void resolveMainProfile();
    DraggableButton *makePageButton(int number);
    void showPageMenu(DraggableButton *button);
    void renumberButtons();
    void addPage();
    void copyPage();
    void pastePage();
    void deletePage();
    // Fresh action ids, and copies of the folders the keys open.
    QJsonObject pastedActions(const QJsonObject &actions);
    void swapWhileDragging(DraggableButton *dragged);
    // The folder of a page id inside the main profile; empty when the id
    // is no single folder name there.
    QString pageFolder(const QString &mainPath, const QString &pageId) const;

    QString deviceUUID;
    QString deviceSerialNumber;
    QString currentProfileName;
    QString currentProfilePath;
    QString mainProfileName;
    QString mainProfilePath;
    QString currentPageId;
    QList<DraggableButton *> pageButtons;
    int pageTotal = 1;
    int currentPageIndex = 0;
    QMap<QString, int> pagePositions;
    QHBoxLayout *pageRowLayout = nullptr;
    QVBoxLayout *barLayout = nullptr;
    bool spacingAdded = false;
    bool rowPlaced = false;
    QPushButton *addButton = nullptr;

    QMenu *pageMenu = nullptr;
    QAction *deleteAction = nullptr;
    QAction *copyAction = nullptr;
    QAction *pasteAction = nullptr;
    QPointer<DraggableButton> menuButton;
    QJsonObject copiedActions;
    QString copiedPagePath;
    QString copiedMainPath;
};
