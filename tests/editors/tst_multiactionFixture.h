#pragma once

#include "AttachedKeypad.h"
#include "PluginClient.h"
#include "../keys/KeyPictureFixture.h"
#include "catalogue/KVCoreConfiguration.h"
#include "editors/KVMultiActionConfigWidget.h"
#include "editors/KVMultiActionListWidget.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"

#include <QSignalSpy>
#include <QWebSocket>

// A multi-action key of a virtual keypad, placed in a temporary profile and
// opened in the multi-action editor panel, and a plugin that hears it.
namespace MultiActionFixture {

using namespace KeySlotFixture;

inline QString builtIn(const QString &suffix)
{
    return "com.brightwell.keyvane." + suffix;
}

inline const QString &routine()
{
    static const QString uuid = builtIn("multiactions.routine");
    return uuid;
}

inline const QString &knobGroup()
{
    static const QString uuid = builtIn("system.KnobOperatingGroup");
    return uuid;
}

// English texts and the built-in plugins, once per test program.
inline void startTestCase()
{
    KVTest::useEnglishTexts();
    KVPluginManager::instance()->loadPrivatePlugins();
}

// Actions of the test plugin folder "com.example.steps.kvPlugin".
inline QString stepA() { return QStringLiteral("com.example.steps.a"); }
inline QString stepB() { return QStringLiteral("com.example.steps.b"); }
inline QString stepSolo() { return QStringLiteral("com.example.steps.solo"); }
inline QString marker() { return QStringLiteral("com.example.steps.marker"); }

// The test plugin folder: two actions that may be steps, one that may not.
inline QString installStepPlugin()
{
    return KeyPictureFixture::plugin(
        "com.example.steps.kvPlugin",
        QJsonArray{QJsonObject{{"UUID", stepA()}, {"Name", "Step A"}, {"Icon", "Images/a"}},
                   QJsonObject{{"UUID", stepB()}, {"Name", "Step B"}, {"Icon", "Images/b"}},
                   QJsonObject{{"UUID", stepSolo()}, {"Name", "Solo"}, {"SupportedInMultiActions", false}},
                   QJsonObject{{"UUID", marker()}}});
}

// One step entry as the key stores it.
inline QJsonObject step(const QString &uuid, const QString &actionID, const QJsonObject &settings = {},
                        const QString &controller = QStringLiteral("Keypad"))
{
    return QJsonObject{{"ActionID", actionID},
                       {"UUID", uuid},
                       {"Name", uuid.section('.', -1)},
                       {"Settings", settings},
                       {"State", 0},
                       {"States", QJsonArray{QJsonObject{{"Title", "T " + actionID}}}},
                       {"Controller", controller}};
}

// Steps "s0".."s<n-1>" alternating the two step actions.
inline QJsonArray steps(int n)
{
    QJsonArray array;
    for (int i = 0; i < n; ++i)
        array.append(step(i % 2 ? stepB() : stepA(), QString("s%1").arg(i)));
    return array;
}

inline QStringList actionIDs(const QJsonArray &array)
{
    QStringList ids;
    for (const QJsonValue &value : array)
        ids << value.toObject().value("ActionID").toString();
    return ids;
}

// A plugin on a loopback socket, registered for the test plugin folder.
struct PluginClient : KVTest::PluginClient
{
    // "<event> <context>" of each event received up to the marker.
    QStringList events()
    {
        QStringList texts;
        for (const QJsonObject &event : takeUntilMarker(marker()))
            texts << event.value("event").toString() + " " + event.value("context").toString();
        return texts;
    }
};

// The edited key, on a virtual keypad, and the panel editing it.
struct Editor
{
    explicit Editor(const QJsonArray &initial, const QString &uuid = routine(),
                    const QString &model = QStringLiteral("Keyvane[Q48]"), int location = 5,
                    const QJsonObject &settings = {})
        : key(model, location)
    {
        if (model == QLatin1String("Keyvane[Q48]")) {
            VirtualDeviceRegistry::instance()->detachAll();
            VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, "KV0000000029");
            key.device->openHidDevice(0x1200, 0x2005, "KV0000000029");
        }
        ActionData data = KeyPictureFixture::action(uuid, QJsonArray{QJsonObject()}, settings);
        data.Actions = initial;
        key->setActionData(data);
        key->setMultiActionData(initial); // stores the key
        panel.resize(900, 600);
        panel.setMultiActionPointer(key.label.get());
        panel.show();
        list()->resize(700, 500);
    }

    KVMultiActionListWidget *list() { return panel.listWidget(); }

    QString coordinates()
    {
        const QPoint p = Utilities::getCoordinatesByLocation(key->getCurrentDeviceUUID(), key->getLocation());
        return QString("%1,%2").arg(p.x()).arg(p.y());
    }

    // The key's entry in the manifest on disk.
    QJsonObject stored() { return storedAction(coordinates()); }
    QJsonArray storedSteps() { return stored().value("Actions").toArray(); }

    // The centre of a row (upper or lower quarter), viewport coordinates.
    QPoint at(int row, double fraction = 0.5)
    {
        const QRect rect = list()->visualItemRect(list()->item(row));
        return QPoint(rect.left() + 60, rect.top() + int(rect.height() * fraction));
    }

    Key key;
    KVMultiActionConfigWidget panel;
};

// Every current-row report of the list, as "row uuid".
class RowLog : public QObject
{
public:
    explicit RowLog(KVMultiActionListWidget *list)
    {
        connect(list, &KVMultiActionListWidget::sigMultiActionCurrentItemChanged, this,
                [this](int row, const QString &uuid) { entries << QString("%1 %2").arg(row).arg(uuid); });
    }
    QStringList take()
    {
        const QStringList taken = entries;
        entries.clear();
        return taken;
    }
    QStringList entries;
};

// Sends a drag enter and, when accepted or forced, a drop of the data to
// the widget; whether the drop was accepted.
inline bool dragOnto(QWidget *target, QMimeData *data, const QPoint &position, bool dropAnyway = false,
                     bool *entered = nullptr)
{
    QDragEnterEvent enter(position, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (entered)
        *entered = enter.isAccepted();
    if (!enter.isAccepted() && !dropAnyway)
        return false;
    QDropEvent drop(QPointF(position), Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

inline void mouseMove(QWidget *widget, const QPoint &to)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(to), widget->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

} // namespace MultiActionFixture
