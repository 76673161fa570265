#include "KVTest.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

// Every compiled-in picture the program names in its sources is there.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void namedPicturesExist()
    {
        const QRegularExpression literal(QStringLiteral("\":/images/([A-Za-z0-9_./-]+\\.(?:png|gif|jpg))\""));
        QSet<QString> named;
        QDirIterator files(QStringLiteral(KEYVANE_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = literal.globalMatch(text); match.hasNext();)
                named.insert(match.next().captured(1));
        }
        QVERIFY(named.size() > 10);
        QStringList missing;
        for (const QString &name : std::as_const(named)) {
            if (!QFile::exists(QStringLiteral(":/images/") + name))
                missing.append(name);
        }
        missing.sort();
        QCOMPARE(missing, QStringList());
    }
};

KV_TEST_MAIN(TestResources)
#include "tst_resources.moc"
