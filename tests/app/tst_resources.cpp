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
    // Names in string literals and in style sheets ("url(:/images/...)"),
    // in every folder of the program's code and style sheets.
    void namedPicturesExist()
    {
        const QRegularExpression name(QStringLiteral(":/images/([A-Za-z0-9_./-]+\\.(?:png|gif|jpg|jpeg|svg))"));
        QSet<QString> named;
        for (const char *folder : {"src", "platform"}) {
            QDirIterator files(QStringLiteral(KEYVANE_SOURCE_DIR "/") + QLatin1String(folder),
                               {"*.cpp", "*.h", "*.qss", "*.json", "*.html"}, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString text = QString::fromUtf8(file.readAll());
                for (auto match = name.globalMatch(text); match.hasNext();)
                    named.insert(match.next().captured(1));
            }
        }
        QVERIFY(named.size() > 10);
        // The key preview's icon menu corner is named in a style sheet only.
        QVERIFY(named.contains(QStringLiteral("tp-2.png")));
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
