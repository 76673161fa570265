/*
 * Answers which model a vid and pid pair stands for, and what name, grid and size a model has, by
 * reading the rows and records of ModelTables.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/ModelTables.h"

namespace {

const QString kUnknownDevice = QStringLiteral("UnknownDevice");

} // namespace

// Several models can share one pair, so the order of the row's candidates decides: the first
// supported one wins.
QString KVCoreConfiguration::getDeviceByVidPid(int vid, int pid)
{
    const ModelTables::IdentificationRow *row = ModelTables::findIdentificationRow(vid, pid);
    if (!row)
        return kUnknownDevice;
    // Whether the brand offers a model is asked by its display name.
    for (const QString &candidate : row->candidates) {
        if (isSupportThisDevice(getDeviceInfoName(candidate)))
            return candidate;
    }
    return kUnknownDevice;
}

QJsonObject KVCoreConfiguration::getDeviceInfo(QString model)
{
    const ModelTables::CatalogueRecord *record = ModelTables::findCatalogueRecord(model);
    if (!record)
        return QJsonObject();
    // Tested with isNull, not isEmpty: a fixedName that is set but empty still counts as the name.
    const QString name = record->fixedName.isNull() ? getDeviceInfoName(model) : record->fixedName;
    QJsonObject size;
    size.insert(QStringLiteral("columns"), record->recordGrid.width());
    size.insert(QStringLiteral("rows"), record->recordGrid.height());
    QJsonObject info;
    info.insert(QStringLiteral("name"), name);
    info.insert(QStringLiteral("size"), size);
    info.insert(QStringLiteral("type"), 0);
    return info;
}

QSize KVCoreConfiguration::getDeviceInfoSize(QString model)
{
    const ModelTables::CatalogueRecord *record = ModelTables::findCatalogueRecord(model);
    // QSize::isEmpty holds when either side is 0 or less, so 0 by 5 also gives -1 by -1.
    if (!record || record->sizeQuery.isEmpty())
        return QSize(-1, -1);
    return record->sizeQuery;
}
