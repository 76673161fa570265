#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QListWidget>
#include <QPoint>
#include <QString>

class QListWidgetItem;
class QMouseEvent;

// The icon grid of one icon pack: reads the pack folder ("manifest.json",
// "icons.json" and the pictures under "icons") and shows every picture.
// A left click picks a picture; a right click on a user-installed pack
// offers to uninstall it.
class KVIconListWidget : public QListWidget
{
    Q_OBJECT
public:
    // Data roles of every grid item.
    enum ItemRole
    {
        IconPathRole = Qt::UserRole, // full path of the picture
        IconNameRole,                // the entry's "name"
        IconTagsRole,                // the entry's "tags" (JSON array)
    };

    explicit KVIconListWidget(QWidget *parent = nullptr);

    // Reads the pack folder fileName inside filePath and fills the grid.
    void initIconListWidget(const QString &fileName, const QString &filePath);

    QList<QListWidgetItem *> getItemsList() const { return items; }
    QString getIconPackFileName() const { return iconPackFileName; }
    QString getIconPackFilePath() const { return iconPackFilePath; }
    QString getIconPackAbsolutePath() const { return iconPackAbsolutePath; }
    QJsonArray getIconPackIcons() const { return iconPackIcons; }
    QJsonObject getIconPackManifest() const { return iconPackManifest; }

    QString getIconPackName() const;
    QString getIconPackVersion() const;
    QString getIconPackDescription() const;
    QString getIconPackAuthor() const;
    QString getIconPackURL() const;
    QString getIconPackIcon() const;
    QString getIconPackLicense() const;

    void setIsPrivateIconPack(bool isPrivate) { privateIconPack = isPrivate; }
    bool isPrivateIconPack() const { return privateIconPack; }
    void setIsVisibleBefaultSearch(bool visible) { visibleBeforeSearch = visible; }
    bool isVisibleBefaultSearch() const { return visibleBeforeSearch; }

    // Deletes the pack folder. A pack that came with the application, or a
    // folder name that is not a single path component, is never deleted.
    bool uninstallThisIconPack();

    // The pack's context menu at a global screen position.
    void showMenu(const QPoint &globalPosition);

public slots:
    // Asks for confirmation and emits sigUninstallIconPack on Ok.
    void uninstallThisIconLibraryTriggered();

signals:
    void sigSelectIcon(QString iconFilePath, bool isIconLibrary);
    void sigUninstallIconPack();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString manifestText(const char *key) const;

    QList<QListWidgetItem *> items;
    bool menuShown = false;
    bool visibleBeforeSearch = false;
    bool privateIconPack = false;
    QString iconPackFileName;
    QString iconPackFilePath;
    QString iconPackAbsolutePath;
    QJsonArray iconPackIcons;
    QJsonObject iconPackManifest;
};
