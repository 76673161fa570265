#include "BenchPlugin.h"

#include "KVCommon/src/Utilities.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

QString writeBenchPlugin(const QString &folderName, const QJsonArray &actions, const QImage &keyPicture)
{
    const QString folder = Utilities::getKeyvanePluginsPath() + QLatin1Char('/') + folderName;
    QDir().mkpath(folder + QStringLiteral("/Images"));
    if (!keyPicture.isNull())
        keyPicture.save(folder + QStringLiteral("/Images/key.png"));
    const QJsonObject manifest{{"Name", "Bench"}, {"Actions", actions}};
    QFile file(folder + QStringLiteral("/manifest.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(manifest).toJson());
    return folder;
}
