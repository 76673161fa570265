#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWebSocket>

class KVUser;

// The account button of the right toolbar. It hands the login token that
// reaches the toolbar on to the account client.
class KVUserButton : public QLabel
{
    Q_OBJECT
public:
    KVUserButton(QPointer<KVUser> user, QWidget *parent = nullptr);

public slots:
    // Passes socket and token to the account client while it exists.
    void setToken(QPointer<QWebSocket> socket, QString token);

private:
    QPointer<KVUser> user;
};
