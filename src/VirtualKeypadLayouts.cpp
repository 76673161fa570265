#include "VirtualKeypadLayouts.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/VirtualDeviceRegistry.h"

#include <QDebug>
#include <QJsonObject>

namespace {

const QString kUnknownDevice = QStringLiteral("UnknownDevice");

// Key codes are one byte of a key report.
constexpr int kLastKeyCode = 255;

// The key code a keypad of the model reports for a key location: the code
// the program maps back to that location.
int keyCodeOf(const QString &model, int location)
{
    if (Utilities::mapToSoftwareLocation(model, location) == location)
        return location;
    for (int code = 0; code <= kLastKeyCode; ++code) {
        if (Utilities::mapToSoftwareLocation(model, code) == location)
            return code;
    }
    return location;
}

QSize gridOf(const QString &model)
{
    const QSize grid = KVCoreConfiguration::getDeviceInfoSize(model);
    if (grid.width() > 0 && grid.height() > 0)
        return grid;
    // Models without a catalogue record: the grid plugins are told.
    const QJsonObject size = Utilities::getDeviceInfo(model).value(QStringLiteral("size")).toObject();
    return QSize(size.value(QStringLiteral("columns")).toInt(), size.value(QStringLiteral("rows")).toInt());
}

} // namespace

VirtualKeypadLayout VirtualKeypadLayouts::forModel(const QString &model)
{
    VirtualKeypadLayout layout;
    const QSize grid = gridOf(model);
    layout.columns = grid.width();
    layout.rows = grid.height();
    layout.keySize = Utilities::getDeviceSize(model, QStringLiteral("Keypad"), QSize());
    if (!layout.isValid())
        return layout;

    // Cells are the model's layout indexes row after row, as the program
    // numbers its key slots; each reports the code that reaches its slot.
    for (int index = 0; index < layout.columns * layout.rows; ++index)
        layout.codes.append(keyCodeOf(model, Utilities::mapToDeviceLocation(model, index)));
    return layout;
}

VirtualKeypadLayout VirtualKeypadLayouts::forUsbIds(int vid, int pid)
{
    const QString model = KVCoreConfiguration::getDeviceByVidPid(vid, pid);
    if (model == kUnknownDevice) {
        qInfo().noquote() << QStringLiteral("Virtual keypad %1:%2 is no model of this brand; default layout")
                                 .arg(vid, 4, 16, QLatin1Char('0'))
                                 .arg(pid, 4, 16, QLatin1Char('0'));
        VirtualKeypadLayout none;
        none.columns = 0;
        return none;
    }
    return forModel(model);
}

void VirtualKeypadLayouts::install()
{
    VirtualDeviceRegistry::instance()->setLayoutProvider(&VirtualKeypadLayouts::forUsbIds);
}
