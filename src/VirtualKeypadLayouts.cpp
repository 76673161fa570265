/*
 * Turns USB ids into what the virtual device registry should know about a keypad. The ids are
 * resolved through KVCoreConfiguration: a model it names gets its layout from KVKeypadFace, while
 * other ids get a layout whose refusal text says why, with the accepted ids added. install() hands
 * this lookup to the registry. Nothing is cached, so each lookup and each list of accepted ids is
 * worked out afresh.
 */
#include "VirtualKeypadLayouts.h"

#include "canvas/KVKeypadFace.h"
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/ModelTables.h"
#include "KVLibrary/VirtualDeviceRegistry.h"

#include <QDebug>

namespace {

// Must equal the text getDeviceByVidPid gives for ids it has no model for, since both lookups
// below compare with it.
const QString kUnknownDevice = QStringLiteral("UnknownDevice");

// Pads each id to four hex digits: 0x5a and 0x1 give "005a:0001".
QString idsText(int vid, int pid)
{
    return QStringLiteral("%1:%2").arg(vid, 4, 16, QLatin1Char('0')).arg(pid, 4, 16, QLatin1Char('0'));
}

// The name the ids stand for in any brand, or empty.
QString modelNameOf(int vid, int pid)
{
    const ModelTables::IdentificationRow *row = ModelTables::findIdentificationRow(vid, pid);
    if (!row || row->candidates.isEmpty())
        return QString();
    // The first candidate stands for the whole row; its raw name is used when no display name is
    // known.
    const QString name = KVCoreConfiguration::getDeviceInfoName(row->candidates.constFirst());
    return name.isEmpty() ? row->candidates.constFirst() : name;
}

} // namespace

VirtualKeypadLayout VirtualKeypadLayouts::forModel(const QString &model)
{
    return KVKeypadFace::named(model);
}

VirtualKeypadLayout VirtualKeypadLayouts::forUsbIds(int vid, int pid)
{
    const QString model = KVCoreConfiguration::getDeviceByVidPid(vid, pid);
    if (model != kUnknownDevice)
        return forModel(model);

    const QString name = modelNameOf(vid, pid);
    VirtualKeypadLayout refused;
    refused.refusal = name.isEmpty()
        ? QStringLiteral("This build's brand does not offer a model with the ids %1; the program leaves this "
                         "keypad alone.")
              .arg(idsText(vid, pid))
        : QStringLiteral("This build's brand does not offer the model \"%1\" (%2); the program leaves this "
                         "keypad alone.")
              .arg(name, idsText(vid, pid));
    const QStringList accepted = acceptedIds();
    if (!accepted.isEmpty())
        refused.refusal += QStringLiteral(" It accepts %1.").arg(accepted.join(QStringLiteral(", ")));
    // noquote keeps the quotation marks inside the refusal from being escaped in the log.
    qWarning().noquote() << QStringLiteral("Virtual keypad %1: %2").arg(idsText(vid, pid), refused.refusal);
    return refused;
}

QStringList VirtualKeypadLayouts::acceptedIds()
{
    QStringList ids;
    for (const ModelTables::IdentificationRow &row : ModelTables::identificationRows()) {
        const QString model = KVCoreConfiguration::getDeviceByVidPid(row.vendorId, row.productId);
        if (model == kUnknownDevice)
            continue;
        const QString entry = QStringLiteral("%1 (\"%2\")")
                                  .arg(idsText(row.vendorId, row.productId),
                                       KVCoreConfiguration::getDeviceInfoName(model));
        // Rows that give the same ids and display name are listed once, in table order.
        if (!ids.contains(entry))
            ids.append(entry);
    }
    return ids;
}

void VirtualKeypadLayouts::install()
{
    VirtualDeviceRegistry::instance()->setLayoutProvider(&VirtualKeypadLayouts::forUsbIds);
}
