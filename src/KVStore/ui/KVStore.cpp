#include "KVStore/ui/KVStore.h"

KVStore::KVStore(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("KVStore"));
    resize(1200, 800);
}

void KVStore::sendMessage(const QJsonObject &message)
{
    messages.append(message);
}

void KVStore::reloadStore()
{
    ++reloads;
}
