#pragma once

#include <QPointer>
#include <QString>
#include <QWebSocket>
#include <QWidget>

class KVUser;
class QPushButton;

// The left toolbar: tutorials and settings. One for the program, reached
// through GetInstance() while the main window lives.
class KVToolbarWidget : public QWidget
{
    Q_OBJECT
public:
    KVToolbarWidget(QPointer<KVUser> user, QWidget *parent = nullptr);
    ~KVToolbarWidget() override;

    static KVToolbarWidget *GetInstance();

    // The bar's style sheet resource for the brand.
    static QString styleSheetResource(const QString &softwareUUID);

    void setTutorialsButtonHidden(bool hidden);
    // The left toolbar has neither a forum nor a store button.
    void setForumButtonHidden(bool hidden);
    void setStoreButtonHidden(bool hidden);

public slots:
    // The left toolbar has no account button: the token is not used.
    void onGetUserToken(QPointer<QWebSocket> socket, const QString &token);

signals:
    void sigShowKeyvaneStoreInterface(QString defaultDisplay);
    void sigShowKeyvaneSettingInterface();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static KVToolbarWidget *instance;

    QPushButton *tutorialsButton = nullptr;
    QPushButton *settingButton = nullptr;
};
