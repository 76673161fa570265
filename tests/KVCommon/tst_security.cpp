/*
 * Exercises the parts of Utilities that produce or protect data: random strings, salted digests,
 * the stored user token, user information, enciphered package files and scrambled GIF animations.
 * Expected digests come from command line programs and the animation is scrambled by hand, so
 * those results don't rest on the code under test. The storage tests save through Utilities, read
 * back through it and often look at the raw file to see that the plain text is absent. Damaged
 * input has to come back as an empty value. What the tests share lies in files, which init()
 * clears first.
 */
#include "Fixtures.h"
#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/QtAESHandler.h"
#include "KVTest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

namespace {

// Base64(SHA-256(first + second)) computed by the openssl and base64 programs.
QString commandLineDigest(const QString &first, const QString &second)
{
    QProcess digest;
    QProcess encode;
    // The pipe has to be connected before either process starts, because the redirection is
    // applied at start.
    digest.setStandardOutputProcess(&encode);
    digest.start("openssl", {"dgst", "-sha256", "-binary"});
    encode.start("base64", {"-w", "0"});
    // An empty result stands for "program not available"; authentication() checks for it before
    // comparing anything.
    if (!digest.waitForStarted() || !encode.waitForStarted())
        return {};
    // The two texts are joined as UTF-8 with no separator, so "ab" + "c" and "a" + "bc" give the
    // same digest.
    digest.write(first.toUtf8() + second.toUtf8());
    // openssl prints the digest only after the end of its input. With the channel left open, both
    // waits below would run into their timeouts.
    digest.closeWriteChannel();
    digest.waitForFinished();
    encode.waitForFinished();
    return QString::fromLatin1(encode.readAllStandardOutput()).trimmed();
}

// The token has its own file under the generic configuration folder, not under the app data
// folder, which is why init() removes it separately.
QString tokenStorePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Brightwell/KeyvaneAccount.conf";
}

// Only builds the path. A test that needs the folder has to create it, and
// userInfoWithoutSpaceFolder() depends on it being absent.
QString spaceFolder()
{
    return Utilities::getAppDataLocation() + "/space";
}

} // namespace

// Qt Test runs the private slots as tests; a slot named like a test plus "_data" fills the table
// whose rows that test reads with QFETCH.
class TestSecurity : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and again before each data row, so rows may reuse the
    // same paths. The result of remove() is ignored because the token file often isn't there.
    void init()
    {
        KVTest::wipeAppData();
        QFile::remove(tokenStorePath());
    }

    // ---- random strings ---------------------------------------------------

    void randomAlphabets_data()
    {
        QTest::addColumn<bool>("upper");
        QTest::addColumn<bool>("lower");
        QTest::addColumn<bool>("extend");
        QTest::addColumn<QString>("pattern");
        // The anchored patterns check length and alphabet together. Digits appear in every pattern
        // because no flag turns them off; the extend flag adds "/", "+" and "=" even when both
        // letter flags are off.
        QTest::newRow("both") << true << true << false << "^[A-Za-z0-9]{400}$";
        QTest::newRow("upper") << true << false << false << "^[A-Z0-9]{400}$";
        QTest::newRow("lower") << false << true << false << "^[a-z0-9]{400}$";
        QTest::newRow("digits") << false << false << false << "^[0-9]{400}$";
        QTest::newRow("both extended") << true << true << true << "^[A-Za-z0-9/+=]{400}$";
        QTest::newRow("digits extended") << false << false << true << "^[0-9/+=]{400}$";
    }

    void randomAlphabets()
    {
        QFETCH(bool, upper);
        QFETCH(bool, lower);
        QFETCH(bool, extend);
        QFETCH(QString, pattern);
        const QString text = Utilities::getRandomString(400, upper, lower, extend);
        QVERIFY2(QRegularExpression(pattern).match(text).hasMatch(), qPrintable(text));
    }

    void randomCoversAlphabet()
    {
        QSet<QChar> digits;
        QSet<QChar> extended;
        // 200 rounds give 1600 digits and 8000 extended characters, enough that a missing symbol
        // means it can't be drawn rather than bad luck.
        for (int i = 0; i < 200; ++i) {
            for (QChar c : Utilities::getRandomString(8, false, false))
                digits.insert(c);
            for (QChar c : Utilities::getRandomString(40, true, true, true))
                if (QStringLiteral("/+=").contains(c))
                    extended.insert(c);
        }
        // Exactly 10 also shows that leaving out the fourth argument means no extended characters,
        // since those would raise the count.
        QCOMPARE(digits.size(), 10);
        QCOMPARE(extended.size(), 3);
    }

    void randomDigitWeights()
    {
        // With letters, each of 0-5 is three entries of 78 and each of 6-9 two.
        const QString text = Utilities::getRandomString(200000, true, true);
        // Six digits with three entries and four with two make 26, and 52 letters bring the total
        // to 78. That puts '3' near 0.0385 and '8' near 0.0256. The tolerance of 0.004 is about a
        // third of the gap, so the two bands don't overlap, yet it is many times the spread
        // expected from 200000 draws.
        const double low = text.count(QLatin1Char('3')) / double(text.size());
        const double high = text.count(QLatin1Char('8')) / double(text.size());
        QVERIFY2(qAbs(low - 3.0 / 78) < 0.004, qPrintable(QString::number(low)));
        QVERIFY2(qAbs(high - 2.0 / 78) < 0.004, qPrintable(QString::number(high)));
    }

    void randomLengths()
    {
        QVERIFY(Utilities::getRandomString(0, true, true).isEmpty());
        QSet<int> lengths;
        // Both bounds are inclusive: 200 draws between 4 and 5 have to produce both lengths and
        // nothing else.
        for (int i = 0; i < 200; ++i)
            lengths.insert(Utilities::getRandomString(4, 5, true, true, false).size());
        QCOMPARE(lengths, (QSet<int>{4, 5}));
        QCOMPARE(Utilities::getRandomString(6, 6, true, false, false).size(), 6);
        // With the bounds reversed, the second one decides: 7 and 3 give 3 characters.
        QCOMPARE(Utilities::getRandomString(7, 3, false, true, false).size(), 3);
    }

    void randomServerPort()
    {
        // Ports up to 1023 are the system range, which ordinary processes usually may not bind.
        // The port is random, so the bound is tried many times.
        for (int i = 0; i < 2000; ++i)
            QVERIFY(Utilities::getsARandomServerPort() > 1023);
    }

    // ---- authentication strings -------------------------------------------

    void authentication_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("salt");
        QTest::addColumn<QString>("challenge");
        // The salt is generated once, when the table is built, and then stays fixed for the row.
        QTest::newRow("generated salt") << "supersecretpassword" << Utilities::generateSalt() << "challenge-1";
        // The non-ASCII letters take more than one byte in UTF-8, so hashing in another encoding
        // would give a different digest.
        QTest::newRow("unicode") << QStringLiteral("pässwört€") << "lM1GncleQOaCu9lT1yeUZhFYnqhsLLP1G5lAGo3ixaI="
                                 << "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY=";
        // With an empty password the first digest covers the salt alone.
        QTest::newRow("empty password") << "" << "salt" << "c";
    }

    void authentication()
    {
        QFETCH(QString, password);
        QFETCH(QString, salt);
        QFETCH(QString, challenge);
        // The check has two stages: the secret is the digest of password and salt, and the
        // authentication string is the digest of that secret and the challenge.
        const QString expectedSecret = commandLineDigest(password, salt);
        QVERIFY(!expectedSecret.isEmpty());
        QCOMPARE(Utilities::generateSecret(password, salt), expectedSecret);
        // The secret enters the second digest as its Base64 text, not as the 32 raw bytes.
        const QString expectedAuthentication = commandLineDigest(expectedSecret, challenge);
        QVERIFY(Utilities::checkAuthenticationString(expectedSecret, challenge, expectedAuthentication));
        // The comparison has to be exact: changed letter case, a trailing space or a different
        // challenge each make it fail.
        QVERIFY(!Utilities::checkAuthenticationString(expectedSecret, challenge, expectedAuthentication.toLower()));
        QVERIFY(!Utilities::checkAuthenticationString(expectedSecret, challenge, expectedAuthentication + " "));
        QVERIFY(!Utilities::checkAuthenticationString(expectedSecret, challenge + "x", expectedAuthentication));
    }

    void salt()
    {
        const QString salt = Utilities::generateSalt();
        QVERIFY(QRegularExpression("^[A-Za-z0-9]{32}$").match(salt).hasMatch());
        // Two salts of 32 random characters practically never coincide, so equal ones would point
        // to a generator that repeats itself.
        QVERIFY(salt != Utilities::generateSalt());
    }

    // ---- token ------------------------------------------------------------

    void tokenRoundTrip()
    {
        // Holds only because init() has removed the token file; a missing store reads as an empty
        // token.
        QVERIFY(Utilities::getUserToken().isEmpty());
        // The characters "/", "+" and "=" are in the token to show that they survive being stored.
        const QString token = QStringLiteral("eyJhbGciOi.jwt-token/with+chars=");
        Utilities::saveUserToken(token);
        QCOMPARE(Utilities::getUserToken(), token);
        Utilities::saveUserToken("second");
        QCOMPARE(Utilities::getUserToken(), QStringLiteral("second"));
    }

    void tokenStoreIsPrivateAndEnciphered()
    {
        // Taken before the save, so that the comparison at the end reveals a file dropped into the
        // working directory by mistake.
        const QString cwdStray = QDir::current().entryList(QDir::Files).join(',');
        Utilities::saveUserToken("visible-token-text");
        const QString path = tokenStorePath();
        QVERIFY(QFileInfo::exists(path));
        // Guards the real user's settings: the store must lie inside the home folder that the test
        // harness provides.
        QVERIFY(path.startsWith(KVTest::homeFolder()));
        const auto permissions = QFile::permissions(path);
        QVERIFY(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // One group or other bit is enough to fail: mode 0600 passes, 0640 doesn't.
        QVERIFY(!(permissions & others));
        QVERIFY(!KVTest::readFile(path).contains("visible-token-text"));
        QCOMPARE(QDir::current().entryList(QDir::Files).join(','), cwdStray);
    }

    void tokenAfterSignOutIsEmpty()
    {
        Utilities::saveUserToken("signed-in");
        // Signing out is expressed as saving a null string, which must replace the earlier token.
        Utilities::saveUserToken(QString());
        QVERIFY(Utilities::getUserToken().isEmpty());
    }

    void tokenDamagedReadsEmpty()
    {
        Utilities::saveUserToken("signed-in");
        // "@ByteArray(...)" is how QSettings writes a byte array in an INI file. The entry is
        // therefore well formed, and the fault lies in "*" and "!", which Base64 doesn't use.
        QVERIFY(KVTest::writeFile(tokenStorePath(), "[BrightwellAccount]\nKeyvaneToken=@ByteArray(not*base64!)\n"));
        QVERIFY(Utilities::getUserToken().isEmpty());
        QVERIFY(KVTest::writeFile(tokenStorePath(), "\x01\x02garbage"));
        QVERIFY(Utilities::getUserToken().isEmpty());
        // What a store written under another key deciphers to when the
        // padding happens to pass: no fillers around it.
        const QString other = QtAESHandler::encryptECB(QString(48, u'\u00e9'), Utilities::getDataKey());
        // This text is enciphered with the current data key, so the refusal has to come from
        // checking the deciphered content.
        QVERIFY(KVTest::writeFile(tokenStorePath(), "[BrightwellAccount]\nKeyvaneToken=" + other.toLatin1() + "\n"));
        QVERIFY(Utilities::getUserToken().isEmpty());
    }

    void dataKeyIsASetting()
    {
        QCOMPARE(Utilities::getDataKey(), QStringLiteral("3K8p2w5r7t1y6u04"));
        Utilities::saveUserToken("keyed");
        // The key is looked up on each call: changing the setting takes effect at once, and a
        // token saved under the previous key then reads as empty.
        QVERIFY(SettingsFile::setValue("KeyvaneDataKey/DataKey", "0123456789abcdef"));
        QCOMPARE(Utilities::getDataKey(), QStringLiteral("0123456789abcdef"));
        QVERIFY(Utilities::getUserToken().isEmpty());
        QVERIFY(SettingsFile::remove("KeyvaneDataKey/DataKey"));
        // The failed read must not have deleted or rewritten the store, since the token is
        // readable again once the default key is back.
        QCOMPARE(Utilities::getUserToken(), QStringLiteral("keyed"));
    }

    // ---- user information ------------------------------------------------

    void userInfoRoundTrip()
    {
        // saveLocalUserInfo() doesn't create this folder, so without this line nothing would be
        // stored.
        QVERIFY(QDir().mkpath(spaceFolder()));
        const QJsonObject info{{"name", "Ada"}, {"id", 42}, {"tags", QJsonArray{"a", "b"}}};
        Utilities::saveLocalUserInfo(QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Indented)));
        const QString stored = Utilities::getLocalUserInfo();
        // The text goes in indented and comes out compact, so callers can't expect their exact
        // formatting back, only the same JSON.
        QCOMPARE(stored, QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact)));
        QCOMPARE(QJsonDocument::fromJson(stored.toUtf8()).object(), info);
        QVERIFY(!KVTest::readFile(spaceFolder() + "/user.info").contains("Ada"));
    }

    void userInfoWithoutSpaceFolder()
    {
        Utilities::saveLocalUserInfo(R"({"name":"Ada"})");
        QVERIFY(!QFileInfo::exists(spaceFolder() + "/user.info"));
        QVERIFY(Utilities::getLocalUserInfo().isEmpty());
    }

    void userInfoDamaged_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Going by the row names, 64 bytes are just the two fillers with nothing between them, and
        // 10 bytes are too short even for that. The 200-byte row leaves content in the middle that
        // has to be refused as well.
        QTest::newRow("two fillers") << QByteArray(64, 'A');
        QTest::newRow("shorter") << QByteArray(10, 'A');
        QTest::newRow("not a cipher") << QByteArray(200, 'Z');
    }

    void userInfoDamaged()
    {
        QFETCH(QByteArray, content);
        // The folder was wiped by init(), so this relies on writeFile() creating missing parent
        // folders.
        QVERIFY(KVTest::writeFile(spaceFolder() + "/user.info", content));
        QVERIFY(Utilities::getLocalUserInfo().isEmpty());
    }

    // ---- package files ---------------------------------------------------

    void packageRoundTrip()
    {
        const QString dir = Utilities::getKeyvanePluginsPath() + "/com.example.test.kvPlugin";
        const QJsonObject manifest{{"Name", "Test"}, {"Version", "1.0"}, {"Actions", QJsonArray{QJsonObject{{"UUID", "x"}}}}};
        // A folder that doesn't exist yet counts as not encrypted.
        QVERIFY(!Utilities::isEncryptedPackage(dir));
        // The call creates the missing folders and appends ".loadingPackage" to the target name.
        QVERIFY(Utilities::createLoadingPackageFile(QJsonDocument(manifest), dir + "/manifest"));
        QVERIFY(QFileInfo::exists(dir + "/manifest.loadingPackage"));
        QVERIFY(Utilities::isEncryptedPackage(dir));
        QCOMPARE(Utilities::getManifestJsonData(dir), manifest);
        QVERIFY(!KVTest::readFile(dir + "/manifest.loadingPackage").contains("Test"));

        // The enciphered form wins over a plain one.
        QVERIFY(KVTest::writeFile(dir + "/manifest.json", R"({"Name":"Plain"})"));
        QCOMPARE(Utilities::getManifestJsonData(dir), manifest);
        // With the enciphered file gone, the reader falls back to manifest.json, so the plain file
        // was merely hidden, not ignored for good.
        QFile::remove(dir + "/manifest.loadingPackage");
        QVERIFY(!Utilities::isEncryptedPackage(dir));
        QCOMPARE(Utilities::getManifestJsonData(dir).value("Name").toString(), QStringLiteral("Plain"));
    }

    void packageTargetSuffix()
    {
        const QString dir = Utilities::getAppDataLocation() + "/pkg";
        const QJsonDocument doc(QJsonObject{{"a", 1}});
        // A target that already ends in the suffix is used as it is, not extended a second time.
        QVERIFY(Utilities::createLoadingPackageFile(doc, dir + "/manifest.loadingPackage"));
        QVERIFY(QFileInfo::exists(dir + "/manifest.loadingPackage"));
        QVERIFY(!QFileInfo::exists(dir + "/manifest.loadingPackage.loadingPackage"));
        // A null document and an empty byte array are both refused, and neither may leave a file
        // behind.
        QVERIFY(!Utilities::createLoadingPackageFile(QJsonDocument(), dir + "/empty"));
        QVERIFY(!Utilities::createLoadingPackageFile(QByteArray(), dir + "/empty"));
        QVERIFY(!QFileInfo::exists(dir + "/empty.loadingPackage"));
    }

    void packageKinds_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("encrypted");
        // The rows pin the rule: the folder name must end in the kind, with matching case but
        // without needing a dot. Icon packs count with either file, while for a plugin an icons
        // file alone isn't enough.
        QTest::newRow("icon pack manifest") << "a.kvIconPack" << "manifest.loadingPackage" << true;
        QTest::newRow("icon pack icons") << "a.kvIconPack" << "icons.loadingPackage" << true;
        QTest::newRow("plugin without dot") << "akvPlugin" << "manifest.loadingPackage" << true;
        QTest::newRow("plugin icons only") << "a.kvPlugin" << "icons.loadingPackage" << false;
        QTest::newRow("profile") << "a.kvProfile" << "manifest.loadingPackage" << true;
        QTest::newRow("profile other case") << "a.KVProfile" << "manifest.loadingPackage" << false;
        QTest::newRow("plain folder") << "a" << "manifest.loadingPackage" << false;
    }

    void packageKinds()
    {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(bool, encrypted);
        const QString dir = Utilities::getAppDataLocation() + "/kinds/" + folder;
        // The wipe before each row matters here: both icon pack rows use the same folder, and a
        // manifest left by the first would make the second pass for the wrong reason.
        QVERIFY(Utilities::createLoadingPackageFile(QByteArray(R"({"Name":"K"})"), dir + "/" + file));
        QCOMPARE(Utilities::isEncryptedPackage(dir), encrypted);
        // Readers take the enciphered file whatever the folder's kind.
        if (file.startsWith("manifest"))
            QCOMPARE(Utilities::getManifestJsonData(dir).value("Name").toString(), QStringLiteral("K"));
    }

    void iconsFromJsonFile()
    {
        const QString dir = Utilities::getKeyvaneIconsPath() + "/set.kvIconPack";
        const QJsonArray icons{QJsonObject{{"path", "a.png"}}, QJsonObject{{"path", "b.png"}}};
        const QString source = Utilities::getAppDataLocation() + "/icons-source.json";
        QVERIFY(KVTest::writeFile(source, QJsonDocument(icons).toJson(QJsonDocument::Indented)));
        // A QString source is a path to read from, whereas the QByteArray overload used elsewhere
        // takes the JSON itself.
        QVERIFY(Utilities::createLoadingPackageFile(source, dir + "/icons"));
        QVERIFY(Utilities::isEncryptedPackage(dir));
        QCOMPARE(Utilities::getIconsJsonData(dir), icons);
        // Only the icons file exists, and the manifest reader must not pick it up in place of a
        // manifest.
        QVERIFY(Utilities::getManifestJsonData(dir).isEmpty());
        QVERIFY(!Utilities::createLoadingPackageFile(source + ".missing", dir + "/icons"));
    }

    void invalidJsonIsRefused()
    {
        const QString dir = Utilities::getAppDataLocation() + "/bad.kvProfile";
        QVERIFY(Utilities::createLoadingPackageFile(QByteArray(R"({"keep":true})"), dir + "/manifest"));
        // The valid file is written first, so that the read below shows a refused write leaves the
        // existing package untouched.
        QVERIFY(!Utilities::createLoadingPackageFile(QByteArray("{not json"), dir + "/manifest"));
        QCOMPARE(Utilities::getManifestJsonData(dir), (QJsonObject{{"keep", true}}));
    }

    void damagedPackage_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("two fillers") << QByteArray(64, 'x');
        QTest::newRow("garbage") << QByteArray(300, 'x');
    }

    void damagedPackage()
    {
        QFETCH(QByteArray, content);
        const QString dir = Utilities::getAppDataLocation() + "/damaged.kvIconPack";
        // Both files get the same bytes because manifest and icons have separate readers, and each
        // must return an empty value.
        QVERIFY(KVTest::writeFile(dir + "/manifest.loadingPackage", content));
        QVERIFY(KVTest::writeFile(dir + "/icons.loadingPackage", content));
        QVERIFY(Utilities::getManifestJsonData(dir).isEmpty());
        QVERIFY(Utilities::getIconsJsonData(dir).isEmpty());
        QVERIFY(Utilities::getManifestJsonData(dir + "/nothing-here").isEmpty());
    }

    void animationFile()
    {
        // The image has 506 bytes. Since 7 and 256 share no factor, the loop runs through every
        // byte value, including zero, so treating the data as text would be noticed.
        QByteArray gif("GIF89a");
        for (int i = 0; i < 500; ++i)
            gif.append(char(i * 7));
        // Head: 16 filler bytes, 104 bytes of the image (the first 32 XOR 0x6B),
        // 8 filler bytes; body: the rest of the image and 8 filler bytes.
        QByteArray head = gif.left(104);
        // XOR undoes itself, so the same step scrambles and restores: 'G' (0x47) becomes 0x2C, and
        // 0x2C becomes 'G' again.
        for (int i = 0; i < 32; ++i)
            head[i] = char(head.at(i) ^ 0x6B);
        const QByteArray scrambled = QByteArray(16, 'f') + head + QByteArray(8, 't') + gif.mid(104) + QByteArray(8, 'e');
        const QString path = Utilities::getAppDataLocation() + "/anim.mbg";
        QVERIFY(KVTest::writeFile(path, scrambled));
        QCOMPARE(Utilities::decryptImageGif(path), gif);

        // 128 bytes are 16 + 104 + 8, the head without any body. The result must be empty, not the
        // first 104 bytes of the image.
        QVERIFY(KVTest::writeFile(path, scrambled.left(128)));
        QVERIFY(Utilities::decryptImageGif(path).isEmpty());
        QVERIFY(Utilities::decryptImageGif(path + ".missing").isEmpty());
    }
};

// The class is defined in a .cpp file, so the moc output has to be included below, after the
// class; otherwise its meta-object code would be missing when linking.
KV_TEST_MAIN(TestSecurity)
#include "tst_security.moc"
