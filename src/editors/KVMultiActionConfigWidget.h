#pragma once

#include "profiles/ActionData.h"
#include "profiles/PluginData.h"

#include <QPointer>
#include <QWidget>

class KVMultiActionListWidget;
class QLabel;
class QPushButton;

// The panel shown in place of the device canvas while the steps of one
// multi-action or knob operating group key are edited: a back button with
// the panel's title, the step list and the buttons moving the current step.
// The steps live in the key; the panel hands the key to its list.
class KVMultiActionConfigWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KVMultiActionConfigWidget(QWidget *parent = nullptr);

    // 0: multi-action title, 1: knob operating group title; other values
    // keep the title.
    void setTextIndex(int index);
    void setMultiActionPointer(QObject *key);

    KVMultiActionListWidget *listWidget() const { return multiActionListWidget; }
    QPushButton *backButton() const { return returnButton; }
    QPushButton *upButton() const { return moveUpButton; }
    QPushButton *downButton() const { return moveDownButton; }

public slots:
    void setMultiActionTitle(QString title, int itmeIndex);

signals:
    void sigMultiActionCurrentItemChanged(int itemRow, QString actionUUID);
    void sigMultiActionConfigCompleted();
    void sigShowMultiActionDelaysConfigWidget();
    void sigHideMultiActionDelaysConfigWidget();
    void sigAddMultiActionItem(PluginData &inPluginData, ActionData &inActionData, QPoint eventPos);
    void sigDeleteMultiActionItemData();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onUpClicked();
    void onDownClicked();

    QWidget *topBar = nullptr;
    QPushButton *returnButton = nullptr;
    QLabel *spacerLabel = nullptr;
    KVMultiActionListWidget *multiActionListWidget = nullptr;
    QPushButton *moveUpButton = nullptr;
    QPushButton *moveDownButton = nullptr;
    QPointer<QObject> editedKey;
};
