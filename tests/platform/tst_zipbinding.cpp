// A program of its own that links only the device library, next to the
// browser engine (which brings the system's minizip): its archives must go
// through the zip library's own unzip code all the same.
#include "KVLibrary/ZipManager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineUrlScheme>

#include <dlfcn.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file of the loaded library that a call of `symbol` reaches.
QString providerOf(const char *symbol)
{
    void *address = dlsym(RTLD_DEFAULT, symbol);
    Dl_info info;
    if (!address || !dladdr(address, &info) || !info.dli_fname)
        return QString();
    return QString::fromLocal8Bit(info.dli_fname);
}

} // namespace

class TestZipBinding : public QObject
{
    Q_OBJECT

private slots:
    void zipLibraryIsBoundFirst()
    {
        // The browser engine is loaded in this program too.
        QVERIFY(QWebEngineUrlScheme::schemeByName("keyvane-none").name().isEmpty());
        for (const char *symbol : {"unzOpen2_64", "unzGoToFirstFile", "unzReadCurrentFile", "zipOpen2_64",
                                   "zipWriteInFileInZip"}) {
            const QString provider = providerOf(symbol);
            QVERIFY2(provider.contains("quazip"), qPrintable(QString("%1 comes from %2").arg(symbol, provider)));
        }
    }

    void profileArchiveRoundTrip()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = dir.filePath("A.kvProfile");
        QVERIFY(writeFile(source + "/manifest.json", R"({"Name":"Scene","Actions":{}})"));
        QVERIFY(writeFile(source + "/Images/key.png", QByteArray(70000, 'k')));
        QVERIFY(writeFile(source + "/profiles/B.kvProfile/manifest.json", "{}"));

        ZipManager zip(ZipManager::ZipLibraryType(0));
        QSignalSpy packed(&zip, &ZipManager::packageFinish);
        QSignalSpy packError(&zip, &ZipManager::packageError);
        zip.addDir(source);
        const QString archive = dir.filePath("A.kvProfile.zip");
        zip.package(archive, true, QString(), 6);
        QVERIFY(QTest::qWaitFor([&] { return packed.size() + packError.size() > 0; }, 20000));
        QVERIFY2(packError.isEmpty(), qPrintable(packError.value(0).value(0).toString()));

        QSignalSpy unpacked(&zip, &ZipManager::unPackageFinish);
        QSignalSpy unpackError(&zip, &ZipManager::unPackageError);
        const QString destination = dir.filePath("out");
        zip.unPackage(archive, destination, QByteArray(), QString(), false);
        QVERIFY(QTest::qWaitFor([&] { return unpacked.size() + unpackError.size() > 0; }, 20000));
        QVERIFY2(unpackError.isEmpty(), qPrintable(unpackError.value(0).value(0).toString()));
        const QString top = unpacked.first().at(0).toString();
        QCOMPARE(readFile(top + "/manifest.json"), QByteArray(R"({"Name":"Scene","Actions":{}})"));
        QCOMPARE(readFile(top + "/Images/key.png"), QByteArray(70000, 'k'));
        QCOMPARE(readFile(top + "/profiles/B.kvProfile/manifest.json"), QByteArray("{}"));
    }
};

QTEST_MAIN(TestZipBinding)
#include "tst_zipbinding.moc"
