/*
 * Sets up a key on an attached virtual keypad and a property panel joined by signals, so a test
 * can place an action, click the key and inspect the panel's parts. Stored results are read back
 * by the key's coordinates, apart from what the panel displays. Inspector does not call
 * prepareProgram, so texts and plugins have to be loaded separately. Constructing or destroying an
 * Inspector detaches the registry's devices, so two must not be alive at once.
 */
#pragma once

#include "../keys/KeyPictureFixture.h"
#include "catalogue/KVCoreConfiguration.h"
#include "inspector/KVPropertyInspectorWidget.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "plugins/KVPluginManager.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

// A key of an open virtual keypad, placed in a temporary profile, and the
// property panel wired to it as the main window wires every key.
namespace InspectorFixture {

using namespace KeySlotFixture;

// The prefix ends in a dot, so the suffix is passed without one.
inline QString builtIn(const QString &suffix)
{
    return "com.brightwell.keyvane." + suffix;
}

// Loads the program's texts in English and the built-in plugins, once.
inline void prepareProgram()
{
    LanguageUtilities::instance()->initLanguage(KVCoreConfiguration::getSoftwareUUID());
    LanguageUtilities::instance()->setLanguageString(QStringLiteral("en"));
    KVPluginManager::instance()->loadPrivatePlugins();
}

struct Inspector
{
    explicit Inspector(const QString &model = QStringLiteral("Keyvane[Q48]"), int location = 5,
                       const QString &controller = QStringLiteral("Keypad"))
        : key(model, location)
    {
        // Clears devices left from earlier, then attaches one and opens it with the same ids and
        // serial; attaching has to come before opening.
        VirtualDeviceRegistry::instance()->detachAll();
        keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, "KV0000000031");
        key.device->openHidDevice(0x1200, 0x2005, "KV0000000031");
        key->setController(controller);
        key->resize(80, 80);
        key->show();
        panel.resize(900, 300);
        panel.show();
        // The key reaches the panel through these signals, so they are connected before any test
        // can click.
        QObject::connect(key.label.get(), &KVActionCanvasLabel::sigShowActionPropertyInspectorWidget, &panel,
                         &KVPropertyInspectorWidget::showActionPropertyInspectorWidget);
        QObject::connect(key.label.get(), &KVActionCanvasLabel::sigShowAddActionTipsWidget, &panel,
                         &KVPropertyInspectorWidget::showAddActionTipsWidget);
        QObject::connect(key.label.get(), &KVActionCanvasLabel::sigShowSelectActionTipsWidget, &panel,
                         &KVPropertyInspectorWidget::showSelectActionTipsWidget);
        QObject::connect(key.label.get(), &KVActionCanvasLabel::tryToUpdateChoosingLabelPixmap, &panel,
                         &KVPropertyInspectorWidget::updatePropertyInspectorActionCanvasLabelPixmap);
        key->setPropertyInspectorWidget(&panel);
    }

    ~Inspector() { VirtualDeviceRegistry::instance()->detachAll(); }

    // Installs the action on the key and stores it.
    void place(const QString &uuid, const QJsonObject &settings = {},
               const QJsonArray &states = QJsonArray{QJsonObject{{"Title", ""}}})
    {
        ActionData data = KeyPictureFixture::action(uuid, states, settings);
        // Takes the part after the last dot, so "a.b.open" gives "open".
        data.Name = uuid.section('.', -1);
        key->setActionData(data);
        key->setSettings(settings);
    }

    // The user clicks the key.
    void click() { QTest::mouseClick(key.label.get(), Qt::LeftButton, {}, QPoint(10, 10)); }

    // Placing comes first, so the click meets a key that already holds the action.
    void select(const QString &uuid, const QJsonObject &settings = {})
    {
        place(uuid, settings);
        click();
    }

    // Searches the panel's children at any depth. qFail records the failure but does not leave the
    // test, so a missing part still returns null and callers must allow for that.
    template <typename T = QWidget> T *part(const char *name)
    {
        T *found = panel.findChild<T *>(QLatin1String(name));
        if (!found)
            QTest::qFail(qPrintable(QString("No part ") + name), __FILE__, __LINE__);
        return found;
    }

    // isVisibleTo ignores whether the panel itself is on screen and asks only about the widgets
    // between it and the part.
    bool shown(const char *name) { return part(name) && part(name)->isVisibleTo(&panel); }

    // Joins x and y with a comma, so the point (2, 1) becomes "2,1", the form storedAction is
    // given.
    QString coordinates()
    {
        const QPoint p = Utilities::getCoordinatesByLocation(key->getCurrentDeviceUUID(), key->getLocation());
        return QString("%1,%2").arg(p.x()).arg(p.y());
    }

    QJsonObject stored() { return storedAction(coordinates()); }
    // Without a "Settings" entry this is an empty object, the same as for empty settings.
    QJsonObject storedSettings() { return stored().value("Settings").toObject(); }

    // Removes the manifest from disk; whether a later save wrote it again
    // tells whether the panel stored anything.
    void forgetManifest() { QFile::remove(manifestPath()); }
    bool manifestWritten() { return QFile::exists(manifestPath()); }

    // Declared before the panel, so it is built first and destroyed after it.
    KeySlotFixture::Key key;
    VirtualKeypad *keypad = nullptr;
    KVPropertyInspectorWidget panel;
};

} // namespace InspectorFixture
