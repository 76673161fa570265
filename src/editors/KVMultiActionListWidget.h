#pragma once

#include <QPointer>
#include <QWidget>

class KVActionCanvasLabel;

// The list of a multi-action's items. For now it only keeps the key whose
// items it edits.
class KVMultiActionListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KVMultiActionListWidget(QWidget *parent = nullptr);
    ~KVMultiActionListWidget() override;

    // The most recently constructed list; null when none exists.
    static KVMultiActionListWidget *GetInstance();

    void setActionCanvasLabel(KVActionCanvasLabel *label);
    KVActionCanvasLabel *getActionCanvasLabel() const;

private:
    QPointer<KVActionCanvasLabel> actionCanvasLabel;

    static KVMultiActionListWidget *instancePointer;
};
