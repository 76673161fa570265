#pragma once

#include <QWidget>

// The property panel of the selected key. For now it only keeps whether its
// multi-action editor is shown, which a key's left press reads.
class KVPropertyInspectorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KVPropertyInspectorWidget(QWidget *parent = nullptr);

    bool isMultiActionConfigWidgetShown() const;

public slots:
    void onShowMultiActionConfigWidget();
    void onHideMultiActionConfigWidget();

private:
    bool multiActionConfigWidgetShown = false;
};
