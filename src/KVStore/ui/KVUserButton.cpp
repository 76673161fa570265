#include "KVStore/ui/KVUserButton.h"

#include <QPixmap>

KVUserButton::KVUserButton(QPointer<KVUser> account, QWidget *parent)
    : QLabel(parent)
    , user(std::move(account))
{
    setScaledContents(true);
    setAlignment(Qt::AlignCenter);
    setPixmap(QPixmap(QStringLiteral(":/images/UserHead.png")));
}

void KVUserButton::setToken(QPointer<QWebSocket> socket, QString token)
{
    // Without an account client the token is dropped; it is never kept or
    // shown here.
    if (user.isNull())
        return;
    Q_UNUSED(socket)
    Q_UNUSED(token)
}
