#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>

class OBSPropertyInspector;

// The property panel of the selected key. For now it keeps whether its
// multi-action editor is shown, which a key's left press reads, and hosts
// the OBS panel, relaying the keys' signals to it and its answers back.
class KVPropertyInspectorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KVPropertyInspectorWidget(QWidget *parent = nullptr);

    bool isMultiActionConfigWidgetShown() const;

    // Shows the OBS panel for a key of one of the OBS actions that have a
    // page, opening the connection window until a connection was once made.
    // False for any other action.
    bool showPrivatePluginAction(const QString &actionUUID, const QString &context, const QJsonObject &settings);

public slots:
    void onShowMultiActionConfigWidget();
    void onHideMultiActionConfigWidget();

signals:
    void sigKeyDownForPrivatePluginAction(QString actionUUID, QJsonObject settings, bool isInMultiactions);
    void sigKeyUpForPrivatePluginAction(QString actionUUID, QJsonObject settings, bool isInMultiactions);
    void sigWillAppearForPrivatePluginAction(QString actionUUID, QString context, QJsonObject settings);
    void sigWillDisappearForPrivatePluginAction(QString actionUUID, QString context);
    void sigSetSettings(QString context, QJsonObject settings);
    void sigSetState(QString context, int state);

private:
    bool multiActionConfigWidgetShown = false;
    OBSPropertyInspector *obsPropertyInspector = nullptr;
};
