#pragma once

#include <QListWidget>
#include <QPoint>
#include <QString>
#include <QStringList>

class QMenu;

// Data roles of a profile row.
enum ProfileItemRole
{
    IconPathRole = Qt::UserRole + 1,
    ProfileNameRole = Qt::UserRole + 2,
    AppIdentifierRole = Qt::UserRole + 3,
};

// The list of one device's profiles in the profile editor: icon, name and
// binding marker per row, inline renaming, a context menu and reordering
// by drag and drop. Every user action leaves as a signal.
class KVProfileListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit KVProfileListWidget(QWidget *parent = nullptr);
    ~KVProfileListWidget() override;

    static KVProfileListWidget *GetInstance();

    static constexpr int itemHeight = 40;

    QListWidgetItem *addCustomItem(const QString &iconPath, const QString &name, const QString &appIdentifier);
    QListWidgetItem *insertCustomItem(int row, const QString &iconPath, const QString &name,
                                      const QString &appIdentifier);
    void setAppIdentifier(QListWidgetItem *item, const QString &appIdentifier);
    void editorTextChanged(QListWidgetItem *item, const QString &newName);
    // The names of all rows, in row order.
    QStringList traverseItems() const;
    void showItemMenu(const QPoint &globalPos);
    void handleItemDragAndDrop(QDropEvent *event);

    QMenu *getContextMenu() const { return contextMenu; }

public slots:
    void onTriggeredRenameProfile();
    void onTriggeredDeleteProfile();
    void onTriggeredExportProfile();

signals:
    void sigProfileItemPositionChanged(int oldIndex, int newIndex);
    void sigProfileNameChanged(QListWidgetItem *item, QString newProfileName);
    void sigRemoveProfile();
    void sigExportProfile();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QListWidgetItem *makeItem(const QString &iconPath, const QString &name, const QString &appIdentifier) const;

    QMenu *contextMenu = nullptr;
    QPoint pressPosition;
};
