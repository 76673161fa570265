#include "KVStore/ui/KVIconLibrary.h"

#include <QDebug>
#include <QDir>

namespace {

bool isSingleComponent(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

} // namespace

KVIconLibrary::KVIconLibrary(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("KVIconLibrary"));
}

void KVIconLibrary::loadIconPack(QString iconPackName, QString iconPackPath, bool isNew)
{
    Q_UNUSED(isNew)
    const QString pack = iconPackPath + "/" + iconPackName;
    if (!packs.contains(pack))
        packs.append(pack);
}

void KVIconLibrary::requestUpadteIconPack(QString iconPackName, QString iconPackPath)
{
    loadIconPack(iconPackName, iconPackPath, false);
}

void KVIconLibrary::requestUninstallIconPack(QString iconPackName, QString iconPackPath)
{
    if (!isSingleComponent(iconPackName)) {
        qWarning() << "Icon pack not removed, the name is not a folder name:" << iconPackName;
        return;
    }
    packs.removeAll(iconPackPath + "/" + iconPackName);
    QDir(iconPackPath + "/" + iconPackName).removeRecursively();
    emit sigUninstallIconLibrary(QStringLiteral("icons"), iconPackName);
}
