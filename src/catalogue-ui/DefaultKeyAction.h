#pragma once

#include <QList>
#include <QWidget>

class KVActionCanvasLabel;

// The default-action palette: lays out the palette keys a device view made,
// three per row with a caption under each, and gives each key one of the
// actions the catalogue collected. It owns no keys of its own.
class DefaultKeyAction : public QWidget
{
    Q_OBJECT

public:
    explicit DefaultKeyAction(QWidget *parent = nullptr);

    // Fills the panel once with the keys handed in (normally the device
    // view's palette keys) and the actions of KVActionTreeWidget::GetInstance().
    // Keys beyond the collected actions are left out.
    void initKeyAction(const QList<KVActionCanvasLabel *> &paletteKeys);

protected:
    void paintEvent(QPaintEvent *event) override;
};
