#pragma once

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QWidget>

class AppIdentifierSelectButton;
class QCheckBox;
class QLabel;

// The binding panel beside the profile list: the application the selected
// profile is bound to, whether it is the device's default profile, and the
// warning after a binding was taken from another profile.
class KVProfileConfigurator : public QWidget
{
    Q_OBJECT
public:
    explicit KVProfileConfigurator(QWidget *parent = nullptr);

    void initAppIdentifier(QList<QString> applications);
    void showProfileConfigurator(const QString &appIdentifier);
    void showSelectProfileTips();
    void onConflictDetected(const QString &text);

    AppIdentifierSelectButton *getAppSelectButton() const { return appSelectButton; }
    QCheckBox *getDefaultProfileCheckBox() const { return defaultProfileCheckBox; }
    QLabel *getTitleLabel() const { return titleLabel; }
    QWidget *getBindingWidget() const { return bindingWidget; }
    QLabel *getWarningTextLabel() const { return warningTextLabel; }
    QLabel *getDefaultProfileTipsLabel() const { return defaultProfileTipsLabel; }

signals:
    void sigAppIdentifierChanged(QString appIdentifier);

public slots:
    void onSelectAppIdentifier(QString appIdentifier);
    void onDefaultProfileCheckBoxStateChanged(int newState);

private:
    QLabel *titleLabel = nullptr;
    QWidget *bindingWidget = nullptr;
    QLabel *tipsLabel = nullptr;
    QLabel *appLabel = nullptr;
    AppIdentifierSelectButton *appSelectButton = nullptr;
    QLabel *warningIconLabel = nullptr;
    QLabel *warningTextLabel = nullptr;
    QCheckBox *defaultProfileCheckBox = nullptr;
    QLabel *defaultProfileTipsLabel = nullptr;
    QMetaObject::Connection checkBoxConnection;
};
