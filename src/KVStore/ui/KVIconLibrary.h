#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWidget>

class KVIconLibraryCategory;
class KVIconListWidget;
class KVSearchWidget;
class QCloseEvent;
class QPaintEvent;
class QScrollArea;
class QVBoxLayout;

// The icon library window: every icon pack, first those that come with the
// application, then those the user installed, each as a collapsible header
// above its icon grid, under a search box that filters icons by tag.
class KVIconLibrary : public QWidget
{
    Q_OBJECT
public:
    explicit KVIconLibrary(QWidget *parent = nullptr);

    void initLocalIconsWidget();
    void initCustomIconsWidget();
    // Height the headers and the open grids need.
    int getCurrentHeight() const;

    // "<folder>/<name>" of every pack listed, in list order.
    QStringList iconPacks() const;
    QList<KVIconLibraryCategory *> getCategories() const { return categories; }
    QList<KVIconListWidget *> getIconListWidgets() const { return iconListWidgets; }
    KVSearchWidget *getSearchWidget() const { return searchWidget; }
    QWidget *getContentWidget() const { return contentWidget; }

public slots:
    void loadIconPack(QString iconPackName, QString iconPackPath, bool isPrivate);
    void requestUpadteIconPack(QString iconPackName, QString iconPackPath);
    void requestUninstallIconPack(QString iconPackName, QString iconPackPath);
    void onSearchContentChanged(QString searchContent);
    void onCancelSearch();
    void uninstallIconPack();
    void updateIconPackWidgetDisplayState();

signals:
    void sigReleaseIconLibrary();
    void sigUpdateActionIcon(QString iconFilePath, bool isIconLibrary);
    void sigUninstallIconLibrary(QString module, QString iconPackName);

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void scanIconPacks(const QString &location, bool isPrivate);
    KVIconListWidget *createIconListWidget(const QString &iconPackName, const QString &iconPackPath, bool isPrivate);
    void showPackHeader(KVIconLibraryCategory *category, KVIconListWidget *grid) const;
    int indexOfPack(const QString &iconPackName, const QString &iconPackPath) const;
    void updateContentHeight();

    KVSearchWidget *searchWidget = nullptr;
    QWidget *contentWidget = nullptr;
    QVBoxLayout *contentLayout = nullptr;
    QScrollArea *scrollArea = nullptr;
    QMutex mutex;
    bool isSearchIdle = true;
    QList<KVIconLibraryCategory *> categories;
    QList<KVIconListWidget *> iconListWidgets;
};
