#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"
#include "plugins/KVPluginManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonObject manifestWith(const QString &uuid, bool privateApi = false)
{
    return QJsonObject{{"Name", uuid},
                       {"PrivateAPI", privateApi},
                       {"Actions", QJsonArray{QJsonObject{{"UUID", 7}}, QJsonObject{{"UUID", uuid}, {"Tag", uuid}}}}};
}

} // namespace

class TestPluginManager : public QObject
{
    Q_OBJECT

private:
    KVPluginManager *manager() { return KVPluginManager::instance(); }

private slots:
    void emptyLookups()
    {
        QCOMPARE(manager(), KVPluginManager::instance(nullptr, nullptr));
        QCOMPARE(manager()->findPluginPathByUUID(QString()), QString());
        QCOMPARE(manager()->findActionDataFromPluginByUUID("com.example.none"), QJsonObject());
        QVERIFY(!KVPluginManager::isPluginRemoved("Vorsk-Wb5", QString()));
        QVERIFY(KVPluginManager::isPluginRemoved("Vorsk-Wb5", "com.example.none"));
        QCOMPARE(manager()->loadPlugin(Utilities::getKeyvanePluginsPath() + "/missing.quavenPlugin"),
                 (QPair<QString, QJsonObject>()));
    }

    void installedPlugin()
    {
        const QString folder = KVTest::writePlugin("one.quavenPlugin", manifestWith("com.example.one"));
        const auto filed = manager()->loadPlugin(folder);
        QCOMPARE(filed.first, QString("one.quavenPlugin"));
        QCOMPARE(manager()->getThirdPartyPluginData("one.quavenPlugin"), filed.second);
        QCOMPARE(manager()->getThirdPartyPluginData("ONE.quavenPlugin"), QJsonObject());
        QCOMPARE(QDir(manager()->findPluginPathByUUID("com.example.one")).absolutePath(), QDir(folder).absolutePath());
        QCOMPARE(manager()->findActionDataFromPluginByUUID("com.example.one").value("Tag"),
                 QJsonValue("com.example.one"));
        QVERIFY(!KVPluginManager::isPluginRemoved("Vorsk-Wb5", "com.example.one"));
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(KVPluginManager::isPluginRemoved("Vorsk-Wb5", "com.example.one"));
    }

    void builtInPluginComesFirst()
    {
        const QString installed = KVTest::writePlugin("dup.quavenPlugin", manifestWith("com.example.dup"));
        const QString builtIn = KVTest::writePlugin("dup.kvPlugin", manifestWith("com.example.dup", true));
        manager()->loadPlugin(installed);
        manager()->loadPlugin(builtIn);
        QCOMPARE(QFileInfo(manager()->findPluginPathByUUID("com.example.dup")).fileName(), QString("dup.kvPlugin"));
        QVERIFY(!manager()->getPrivatePluginData("dup.kvPlugin").isEmpty());
        // A built-in plugin is never removed.
        QVERIFY(!KVPluginManager::isPluginRemoved("Vorsk-Wb5", "com.example.dup"));
    }

    void releasedManager()
    {
        KVPluginManager::release();
        QVERIFY(KVPluginManager::isInstancePointerRelease());
        QCOMPARE(KVPluginManager::instance(), nullptr);
        QVERIFY(KVPluginManager::isPluginRemoved("Vorsk-Wb5", QString()));
        KVPluginManager::release();
    }
};

KV_TEST_MAIN(TestPluginManager)
#include "tst_pluginmanager.moc"
