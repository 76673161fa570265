#pragma once

#include "profiles/ActionData.h"
#include "profiles/PluginData.h"

#include <QJsonArray>
#include <QIcon>
#include <QJsonObject>
#include <QList>
#include <QListWidget>
#include <QPoint>
#include <QPointer>

class DelayLineEdit;
class KVActionCanvasLabel;
class QDragMoveEvent;
class QDropEvent;
class QMenu;
class QMimeData;
class QPushButton;

// The ordered steps of a multi-action or knob operating group key. The rows
// are only a view of the edited key's "Actions" array: every change is
// written into the key (which saves its profile) and the rows are then
// rebuilt from the array.
//
// Implementation by concern:
//   KVMultiActionListWidget.cpp            construction, rebuild, current row, moving, array primitives
//   KVMultiActionListWidget_rows.cpp       per-row delay editors and step buttons
//   KVMultiActionListWidget_clipboard.cpp  copy, paste, delete, keys and menus
//   KVMultiActionListWidget_drops.cpp      drags from the catalogue and the canvas, row reordering, adding steps
class KVMultiActionListWidget : public QListWidget
{
    Q_OBJECT
public:
    enum ItemRole
    {
        ItemIconPathRole = Qt::UserRole + 1,
        ItemTextRole = Qt::UserRole + 2,
        ItemTitleRole = Qt::UserRole + 3,
        ItemMenuIconRole = Qt::UserRole + 4,
    };

    static constexpr int RowHeight = 40;

    explicit KVMultiActionListWidget(QWidget *parent = nullptr);
    ~KVMultiActionListWidget() override;

    // The most recently constructed list; null when none exists.
    static KVMultiActionListWidget *GetInstance();

    // The canvas key last pressed while the editor is open: the source of a
    // key drag. Forgotten when that key is destroyed.
    void setActionCanvasLabel(KVActionCanvasLabel *label);
    KVActionCanvasLabel *getActionCanvasLabel() const;

    // The key whose steps are edited (a KVActionCanvasLabel); null empties
    // the list.
    void setMultiActionPointer(QObject *key);
    KVActionCanvasLabel *getMultiActionPointer() const;

    void setMultiActionTitle(const QString &title, int itmeIndex);
    // "UUID" of step index; the key's own action UUID past the last step.
    QString getItemActionUUID(int index) const;

    // Rebuilds every row from the key's array.
    void UpDateDelay();
    void moveCurrentItem(int offset);

    void insertMultiActionItemData(int index, const QJsonObject &entry);
    void addMultiActionItemData(const QJsonObject &entry);
    void removeMultiActionItemData(int index);
    void swapMultiActionItemData(int from, int to);

    void addMultiActionItem(const PluginData &plugin, const ActionData &action, QPoint position);
    void addWholeMultiActionItem(const PluginData &plugin, const ActionData &action, QPoint position);

    // Stores a step delay (milliseconds, never below 0) into step index.
    void WriteDelayJson(int index, int delay);

    // Whether the clipboard holds an action that may become a step of the
    // edited key.
    bool havePasteData() const;

    // The per-row widgets, row i owning editor i and buttons 2i (increase)
    // and 2i + 1 (decrease).
    const QList<DelayLineEdit *> &delayEditors() const { return lineEditList; }
    const QList<QPushButton *> &stepButtons() const { return pushButtonList; }

    // An action may be a step when its manifest allows multi-actions.
    static bool mayBeStep(const ActionData &action);

signals:
    void sigMultiActionCurrentItemChanged(int itemRow, QString actionUUID);

public slots:
    void useAddMultiActionItem(const PluginData &plugin, const ActionData &action, QPoint position);
    void deleteMultiActionItemData();

private slots:
    void onCurrentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void onItemPressed(QListWidgetItem *pressedItem);
    void showMenu(QPoint pos);
    void showItemRightClickMenu(QPoint pos);
    void onTriggeredCopyItemAction();
    void onTriggeredPasteItemAction();
    void onTriggeredDeleteItemAction();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    // Rows
    void appendRows();
    QListWidgetItem *makeRow(const QString &iconPath, const QString &text, const QString &title);
    // Keeps one delay editor and two step buttons per row, reusing those
    // the list already has.
    void fitInlineEditors(int rows);
    QPushButton *makeStepButton(bool increase);
    // Each row's widgets at its height, then at the right of the list.
    void placeInlineEditorRows();
    void placeInlineEditors();
    void dropInlineEditors();
    void onDelayEdited();
    void onStepClicked(bool increase);

    // Drops
    bool handleExternalDragEnter(QDragMoveEvent *event);
    bool handleExternalDrop(QDropEvent *event, const QPoint &viewportPosition);
    void handleItemDragAndDrop(const QPoint &viewportPosition);
    KVActionCanvasLabel *draggedKey(const QDropEvent *event) const;
    void announceNewStep(int row, const QString &actionUUID, bool moveItemIndex);
    void raiseKnobGroupIndex();

    // Clipboard
    const QMimeData *pasteData() const;
    void fillMenu(bool onRow);

    QPointer<KVActionCanvasLabel> editedKey;
    QPointer<KVActionCanvasLabel> pressedCanvasLabel;
    QPoint pressPosition;
    QMenu *menu = nullptr;
    QList<DelayLineEdit *> lineEditList;
    QList<QPushButton *> pushButtonList;
    QIcon increaseIcon;
    QIcon decreaseIcon;

    static KVMultiActionListWidget *KVMultiActionListWidgetHandle;
};
