/*
 * Drives the device address page as a user would and checks what reaches its JSON file. Each test
 * starts without that file, opens a fresh page, types into one of four rows and compares the text,
 * the row's icon and the stored bytes. Rows are addressed by number throughout, and the same
 * number selects the edit field, its check action and its JSON key. Static load and save functions
 * are tested without a page.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "settings/KVDeviceAddress.h"
#include "Fixtures.h"
#include "KVTest.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {

// Both tables are indexed by row and must keep the order in which the page creates its fields:
// MAC, IP, mask, gateway.
const char *const kActions[] = {"CheckMACAction", "CheckIPAction", "CheckMaskAction", "CheckGatewayAction"};
const char *const kKeys[] = {"MAC", "IP Address", "Mask", "Gateway"};

// Icons cannot be compared directly, so they are rendered at one size and converted to one pixel
// format, which makes image equality meaningful.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestDeviceAddress : public QObject
{
    Q_OBJECT

    std::unique_ptr<KVDeviceAddress> page;

    // Row numbers are positions in this list, so they depend on the order of the page's child
    // widgets.
    QList<QLineEdit *> edits() const { return page->findChildren<QLineEdit *>(); }

    QAction *checkAction(int row) const
    {
        for (QAction *action : edits().at(row)->actions()) {
            if (action->objectName() == QLatin1String(kActions[row]))
                return action;
        }
        return nullptr;
    }

    // Whether the row's icon is the well-formed one (false: the error one).
    bool showsOk(int row) const
    {
        QAction *action = checkAction(row);
        if (!action)
            return false;
        const QImage shown = iconImage(action->icon());
        if (shown == iconImage(QIcon(":/images/check_ok_icon.png")))
            return true;
        // QCOMPARE contains a plain return, which would not compile in a function returning bool,
        // hence the void lambda. An icon that is neither of the two is recorded as a failure, and
        // the function still returns false.
        [&] { QCOMPARE(shown, iconImage(QIcon(":/images/check_error_icon.png"))); }();
        return false;
    }

    void openPage()
    {
        page = std::make_unique<KVDeviceAddress>(nullptr);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QCOMPARE(edits().size(), 4);
    }

    // Sends single key presses, so the validator can refuse each character separately and the page
    // sees genuine user edits.
    void type(int row, const QString &text)
    {
        QLineEdit *edit = edits().at(row);
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    QByteArray stored() const { return KVTest::readFile(KVDeviceAddress::deviceAddressPath()); }

private slots:
    void initTestCase()
    {
        LanguageUtilities::instance()->initLanguage(KVCoreConfiguration::getSoftwareUUID());
        // The captions and placeholders compared in pageLayout() are the English ones.
        LanguageUtilities::instance()->setLanguageString(QStringLiteral("en"));
        QVERIFY(!QIcon(":/images/check_ok_icon.png").isNull());
        // If the two icons looked alike, showsOk() could not tell a good row from a bad one.
        QVERIFY(iconImage(QIcon(":/images/check_ok_icon.png")) != iconImage(QIcon(":/images/check_error_icon.png")));
    }

    void init() { QFile::remove(KVDeviceAddress::deviceAddressPath()); }

    void cleanup() { page.reset(); }

    void pageLayout()
    {
        openPage();
        QStringList captions;
        for (QLabel *label : page->findChildren<QLabel *>())
            captions << label->text();
        QCOMPARE(captions, (QStringList{"MAC：", "IP：", "Mask：", "Gateway："}));
        QStringList placeholders;
        for (QLineEdit *edit : edits()) {
            placeholders << edit->placeholderText();
            QCOMPARE(edit->height(), 30);
            QVERIFY(!edit->testAttribute(Qt::WA_InputMethodEnabled));
        }
        QCOMPARE(placeholders, (QStringList{"Please Enter MAC，NoticeA-F For Uppercase", "Please EnterIP",
                                            "Please Enter Mask", "Please Enter Gateway"}));
        for (int row = 0; row < 4; ++row) {
            QVERIFY2(checkAction(row), kActions[row]);
            QVERIFY(checkAction(row)->isVisible());
            // An empty field counts as not well formed, so a new page shows four error icons.
            QVERIFY(!showsOk(row));
        }
        // Opening the page alone must not create the file.
        QVERIFY(!QFile::exists(KVDeviceAddress::deviceAddressPath()));
    }

    // What the validators let through is stored as typed; the icon alone
    // tells whether it is well formed.
    void typing_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("ok");

        QTest::newRow("mac with colons") << 0 << "AA:BB:CC:DD:EE:FF" << "AA:BB:CC:DD:EE:FF" << true;
        QTest::newRow("mac with dashes") << 0 << "AA-BB-CC-DD-EE-FF" << "AA-BB-CC-DD-EE-FF" << true;
        // Lower-case letters are dropped one at a time: from "aA:b0" the a and the b are refused,
        // leaving "A:0".
        QTest::newRow("mac lower case refused") << 0 << "aA:b0" << "A:0" << false;
        QTest::newRow("mac single digits") << 0 << "A:B:C:D:E:F" << "A:B:C:D:E:F" << false;
        // After the first colon a dash is refused. The two C's that follow would make the second
        // group too long, so they are refused as well and "AA:BB" remains.
        QTest::newRow("mac first separator decides") << 0 << "AA:BB-CC" << "AA:BB" << false;
        QTest::newRow("ip") << 1 << "192.168.1.30" << "192.168.1.30" << true;
        // The last 0 would turn 30 into 300, which is over 255, so it alone is refused and the
        // remaining address is well formed.
        QTest::newRow("ip group over 255") << 1 << "192.168.1.300" << "192.168.1.30" << true;
        QTest::newRow("ip partial") << 1 << "192.168." << "192.168." << false;
        QTest::newRow("mask") << 2 << "255.255.255.0" << "255.255.255.0" << true;
        QTest::newRow("mask letters refused") << 2 << "255.x255" << "255.255" << false;
        QTest::newRow("gateway") << 3 << "10.0.0.1" << "10.0.0.1" << true;
    }

    void typing()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, ok);

        openPage();
        type(row, typed);
        QCOMPARE(edits().at(row)->text(), kept);
        QCOMPARE(showsOk(row), ok);
        // A fresh installation gets a file holding only the edited key, compact.
        const QByteArray expected = QJsonDocument(QJsonObject{{kKeys[row], kept}}).toJson(QJsonDocument::Compact);
        QCOMPARE(stored(), expected);
        QVERIFY(!stored().contains('\n'));

        // A new page reads the document back, with the icons it deserves.
        page.reset();
        openPage();
        // Just the edited row comes back with text; the other three are empty and show the error
        // icon.
        for (int other = 0; other < 4; ++other) {
            QCOMPARE(edits().at(other)->text(), other == row ? kept : QString());
            QCOMPARE(showsOk(other), other == row && ok);
        }
    }

    // Edits are merged into the stored document: the unknown "Port" survives changes to two other
    // keys. Typing ":C" extends the loaded "AA:BB" to "AA:BB:C". Keys are written in sorted order,
    // which is why "IP Address" now comes first.
    void editsAccumulateAndKeepUnknownKeys()
    {
        QVERIFY(KVTest::writeFile(KVDeviceAddress::deviceAddressPath(), "{\"Port\": 9000, \"MAC\": \"AA:BB\"}"));
        openPage();
        QCOMPARE(edits().at(0)->text(), QString("AA:BB"));
        type(1, "10.1.2.3");
        type(0, ":C");
        QCOMPARE(stored(), QByteArray("{\"IP Address\":\"10.1.2.3\",\"MAC\":\"AA:BB:C\",\"Port\":9000}"));
        QCOMPARE(KVDeviceAddress::getDeviceAddress().object().value("Port").toInt(), 9000);
        // Nothing is left beside the file.
        QCOMPARE(QDir(QFileInfo(KVDeviceAddress::deviceAddressPath()).absolutePath())
                     .entryList({"KeyvaneDeviceAddress*"}, QDir::Files | QDir::Hidden),
                 QStringList{"KeyvaneDeviceAddress.json"});
    }

    void unusableFileReadsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("malformed") << QByteArray("{\"MAC\": ");
        QTest::newRow("empty") << QByteArray();
    }

    // A file that does not hold a JSON object is treated like a missing one. The first edit then
    // replaces its content with a document that has just the edited key.
    void unusableFileReadsEmpty()
    {
        QFETCH(QByteArray, content);
        QVERIFY(KVTest::writeFile(KVDeviceAddress::deviceAddressPath(), content));
        openPage();
        for (QLineEdit *edit : edits())
            QVERIFY(edit->text().isEmpty());
        type(3, "1");
        QCOMPARE(stored(), QByteArray("{\"Gateway\":\"1\"}"));
    }

    // Text set by the program is not a user edit and is not stored.
    void textFromCodeIsNotStored()
    {
        openPage();
        // QLineEdit::setText() emits textChanged but not textEdited, which is reserved for edits
        // by the user.
        edits().at(1)->setText("10.0.0.1");
        QVERIFY(!QFile::exists(KVDeviceAddress::deviceAddressPath()));
    }

    // Saving replaces the whole document, unlike edits on the page: after the second call "Mask"
    // and "IP Address" are gone. The document and object overloads write the same compact form.
    void saveOverloads()
    {
        QJsonDocument document(QJsonObject{{"Mask", "255.0.0.0"}, {"IP Address", "10.0.0.2"}});
        QVERIFY(KVDeviceAddress::saveDeviceAddress(document));
        QCOMPARE(stored(), QByteArray("{\"IP Address\":\"10.0.0.2\",\"Mask\":\"255.0.0.0\"}"));
        QJsonObject object{{"MAC", "AA"}};
        QVERIFY(KVDeviceAddress::saveDeviceAddress(object));
        QCOMPARE(stored(), QByteArray("{\"MAC\":\"AA\"}"));
        QCOMPARE(KVDeviceAddress::getDeviceAddress().object(), object);
    }

    void hostHelpers()
    {
        const QString ip = KVDeviceAddress::getIP();
        QHostAddress address;
        QVERIFY2(address.setAddress(ip), qPrintable(ip));
        QVERIFY(address.toIPv4Address() != 0);
        const QString mac = KVDeviceAddress::getMAC();
        QVERIFY(mac.isEmpty() || mac.contains(':'));
    }
};

KV_TEST_MAIN(TestDeviceAddress)
#include "tst_deviceaddress.moc"
