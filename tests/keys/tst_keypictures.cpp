/*
 * Checks what a key shows and what reaches its device: which picture source wins, how titles, page
 * numbers and level bars are drawn, and what a virtual keypad records. Before each row, init
 * builds a profile, a plugin with pictures of known colours and one attached keypad. Composition
 * tests set sources on a key and probe pixels; upload tests open the key's device, clear the
 * keypad's records, act and collect what arrived through recordsAfter. Storage tests read the
 * saved action back. Animations follow the manual clock, so a test moves them on by advancing it.
 */
#include "KeyPictureFixture.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "ManualClock.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QSignalSpy>

using namespace KeySlotFixture;
using namespace KeyPictureFixture;

namespace {

const QString kRed = "com.example.pictures.red";
// Its manifest entry names a picture that init never writes, so a key with this action falls
// through to the default picture unless something else supplies one.
const QString kMissing = "com.example.pictures.missing";
const QString kRetina = "com.example.pictures.retina";
const QString kMultimedia = "com.brightwell.keyvane.system.multimedia";
const QString kKnobGroup = "com.brightwell.keyvane.system.KnobOperatingGroup";
// The colour expected wherever a key ends at the default picture.
const QColor kMagenta(255, 0, 255);
const QColor kOrange(255, 128, 0);
const QColor kPurple(128, 0, 160);

// Three frames of 16 x 16, red, green and blue, 100 ms each, looping.
const char kAnimation[] =
    "R0lGODlhEAAQAPcAAAAA/wD/AP8AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAACH/C05FVFNDQVBFMi4wAwEAAAAh+QQECgAAACwAAAAAEAAQAAAIHQAFCBxI"
    "sKDBgwgTKlzIsKHDhxAjSpxIsaLFgQEBACH5BAQKAAAALAAAAAAQABAAAAgdAAMIHEiwoMGDCBMqXMiwocOHECNKnEixosWBAQEAIfkEBAoAAA"
    "AsAAAAABAAEAAACB0AAQgcSLCgwYMIEypcyLChw4cQI0qcSLGixYEBAQA7";

// Decoded at each call; the tests write the bytes to a file, wrap them in a data URI or scramble
// them.
QByteArray animation()
{
    return QByteArray::fromBase64(kAnimation);
}

// One value for each way of giving a key its picture in the precedence test. The rows carry it as
// an int and the test casts it back for its switch.
enum Source
{
    PluginPicture,
    BackgroundOverPlugin,
    AnimationFrame,
    PluginFolderPicture,
    ProfilePicture,
    DataUri,
    DefaultPicture,
    RemovedPlugin,
    EmptyKey,
    RetinaPicture,
    MultimediaPicture,
};

// Rows of ink (pixels brighter than the black background) in a picture.
QPair<int, int> inkRows(const QImage &image)
{
    // Both stay at -1 when no row has ink, which inkHeight relies on.
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // qGray weighs red by 11/32, so pure red comes to 87 and is not ink, while white gives
            // 255. Titles can therefore be measured on a red picture as well as on black.
            if (qGray(image.pixel(x, y)) > 100) {
                if (top < 0)
                    top = y;
                bottom = y;
                // One bright pixel is enough for a row; going on would change nothing.
                break;
            }
        }
    }
    return {top, bottom};
}

// Counts from the first to the last ink row, both included and with the gaps between lines: rows
// 10 to 19 give 10. A picture without ink gives 0.
int inkHeight(const QImage &image)
{
    const auto rows = inkRows(image);
    return rows.first < 0 ? 0 : rows.second - rows.first + 1;
}

// The animation in the scrambled form of ".mbg" files.
QByteArray scrambled(const QByteArray &gif)
{
    // Only the first 32 of these 104 bytes are changed. XOR with the same value undoes itself, so
    // the "G" of a GIF, 0x47, becomes 0x2C and turns back when read.
    QByteArray head = gif.left(104);
    for (int i = 0; i < 32; ++i)
        head[i] = char(head.at(i) ^ 0x6B);
    // The result is 32 bytes longer than the GIF: 16 in front, 8 after the first 104 bytes and 8
    // at the end. The changed head thus starts at offset 16 and the remainder at offset 128.
    return QByteArray(16, 'f') + head + QByteArray(8, 't') + gif.mid(104) + QByteArray(8, 'e');
}

// The temporary folder is shared with other programs, so tests compare this list with one taken
// earlier and do not expect it to be empty.
QStringList motionFiles()
{
    return QDir(QDir::tempPath()).entryList({"keyvane-motion-*"}, QDir::Files);
}

} // namespace

// Runs each row on its own profile, plugin and keypad. Tests that only compose pictures create a
// Key directly; tests that look at the device get theirs from openKey, and write (*key)-> because
// the unique_ptr holds a Key with its own arrow operator.
class TestKeyPictures : public QObject
{
    Q_OBJECT

    KVTest::ManualClock clock;
    // Folder of the plugin that init creates, also used as the place of the built-in pictures by
    // tests that call setPluginFilePath.
    QString pluginFolder;
    // Not created here: the registry returns it from attach, and init fetches it again for each
    // row.
    VirtualKeypad *keypad = nullptr;

    // A key on an open virtual keypad.
    std::unique_ptr<Key> openKey(const QString &model, int location = 1)
    {
        // The identifiers and the serial number have to match those init attaches, or the device
        // does not open. A failure is recorded, but the key is still returned.
        auto key = std::make_unique<Key>(model, location);
        if (!key->device->openHidDevice(0x1200, 0x2005, "KV0000000001"))
            QTest::qFail("The virtual keypad does not open", __FILE__, __LINE__);
        return key;
    }

    // Everything the program queued before now has reached the keypad.
    bool drained()
    {
        // Records arrive later than the calls that cause them. The clear command for location 250
        // is the marker: once it is the last record, what was queued before it has arrived too.
        // Polling keeps the event loop running and gives up after 5000 ms.
        return QTest::qWaitFor([this] {
            const auto records = keypad->records();
            return !records.isEmpty() && records.last().type == KVDevice::ClearCommand
                   && records.last().location == 250;
        }, 5000);
    }

    // Queues the marker, waits for it and returns the records without it, so that a test's counts
    // cover only its own uploads. If the marker does not come in time, the list is empty. None of
    // the keys opened for uploads sits at location 250.
    QList<ImageStruct> recordsAfter(KVDevice *device)
    {
        device->addClearCommand(250);
        if (!drained())
            return {};
        QList<ImageStruct> records = keypad->records();
        records.removeLast();
        return records;
    }

private slots:
    void init()
    {
        // QtTest calls init before each data row as well as before each plain test, so pictures,
        // saved actions and records start afresh every time.
        makeProfile();
        pluginFolder = plugin(
            "pictures.kvPlugin",
            QJsonArray{QJsonObject{{"UUID", kRed}, {"States", QJsonArray{QJsonObject{{"Image", "Images/red"}}}}},
                       QJsonObject{{"UUID", kMissing}, {"States", QJsonArray{QJsonObject{{"Image", "Images/none"}}}}},
                       QJsonObject{{"UUID", kRetina},
                                   {"States", QJsonArray{QJsonObject{{"Image", "Images/retina"}}}}},
                       QJsonObject{{"UUID", kMultimedia}, {"States", QJsonArray{QJsonObject()}}},
                       QJsonObject{{"UUID", kKnobGroup}, {"States", QJsonArray{QJsonObject()}}}});
        // The manifest says "Images/red" without a suffix; the lookup has to find the .png.
        writePicture(pluginFolder + "/Images/red.png", Qt::red);
        // Only the @2x file exists, so "Images/retina" can be found in no other form.
        writePicture(pluginFolder + "/Images/retina@2x.png", kOrange);
        // The built-in picture that multimedia function 5 is expected to show.
        writePicture(pluginFolder + "/Images/btn_media_volume_up.png", kPurple);
        // Detaching first removes the keypad of the previous row along with what it recorded.
        VirtualDeviceRegistry::instance()->detachAll();
        keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, "KV0000000001");
    }
    // Runs once after the last test, so the profile manager stays alive across all rows.
    void cleanupTestCase()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        KVProfileManager::release();
    }

    // ---- Composition ---------------------------------------------------------

    void precedence_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("forDevice");
        QTest::addColumn<QColor>("expected");

        // The first two rows pile sources on one key: the plugin's picture beats the state's, and
        // the background beats both.
        QTest::newRow("plugin picture over the state's") << int(PluginPicture) << true << QColor(Qt::blue);
        QTest::newRow("background over the plugin picture") << int(BackgroundOverPlugin) << true
                                                            << QColor(Qt::green);
        // This row and the next set up the same key and differ only in the target: the frame goes
        // to the device, and the screen keeps the still picture.
        QTest::newRow("animation frame on the device") << int(AnimationFrame) << true << QColor(Qt::cyan);
        QTest::newRow("still picture on screen") << int(AnimationFrame) << false << QColor(Qt::red);
        QTest::newRow("plugin folder, no extension") << int(PluginFolderPicture) << true << QColor(Qt::red);
        QTest::newRow("profile picture") << int(ProfilePicture) << true << QColor(Qt::yellow);
        // The scheme and type of a data URI are accepted in any case.
        QTest::newRow("data URI in capitals") << int(DataUri) << true << QColor(Qt::darkGreen);
        QTest::newRow("default picture") << int(DefaultPicture) << true << kMagenta;
        QTest::newRow("placeholder of an unknown plugin") << int(RemovedPlugin) << true << QColor(Qt::white);
        // An invalid colour tells the test to expect no picture at all.
        QTest::newRow("empty key") << int(EmptyKey) << true << QColor();
        QTest::newRow("@2x picture") << int(RetinaPicture) << true << kOrange;
        QTest::newRow("built-in multimedia picture") << int(MultimediaPicture) << true << kPurple;
    }

    // Builds one key from the row's source, composes it for the device or the screen, and probes
    // the centre and a corner. Two points are needed to show that the picture fills the whole key.
    void precedence()
    {
        QFETCH(int, source);
        QFETCH(bool, forDevice);
        QFETCH(QColor, expected);

        Key key("Keyvane[Q48]", 1);
        switch (Source(source)) {
        case PluginPicture:
            key->setActionData(action(kRed));
            key->setTmpDisplayImageData(png(Qt::blue));
            break;
        // Red from the plugin folder, blue from the plugin and green as background are all
        // present, so only the order of precedence can decide.
        case BackgroundOverPlugin:
            key->setActionData(action(kRed));
            key->setTmpDisplayImageData(png(Qt::blue));
            key->setTmpBackgroundImage(solid(Qt::green));
            break;
        case AnimationFrame:
            key->setActionData(action(kRed));
            key->setTmpMotionGraphImage(solid(Qt::cyan));
            break;
        case PluginFolderPicture:
            key->setActionData(action(kRed));
            break;
        case ProfilePicture:
            // The file has to exist before setActionData, which already draws the key.
            writePicture(profilePath() + "/Images/mine.png", Qt::yellow);
            key->setActionData(action(kRed, QJsonArray{QJsonObject{{"Image", "mine.png"}}}));
            break;
        case DataUri:
            // Only the prefix is in capitals; the base64 part is case-sensitive and keeps its
            // letters.
            key->setActionData(action(
                kRed, QJsonArray{QJsonObject{
                          {"Image", "DATA:IMAGE/PNG;BASE64," + QString::fromLatin1(png(Qt::darkGreen).toBase64())}}}));
            break;
        case DefaultPicture:
            key->setActionData(action(kMissing));
            break;
        case RemovedPlugin:
            // No manifest lists this identifier.
            key->setActionData(action("com.example.gone"));
            break;
        // No action is set, so there is nothing to compose.
        case EmptyKey:
            break;
        case RetinaPicture:
            key->setActionData(action(kRetina));
            break;
        case MultimediaPicture:
            // Function 5 names its picture itself, so the key also needs the folder in which that
            // name is looked up.
            key->setActionData(action(kMultimedia, QJsonArray{QJsonObject()}, QJsonObject{{"actionIdx", 5}}));
            key->setPluginFilePath(pluginFolder);
            break;
        }

        const QImage picture = key->getThisImage(forDevice);
        if (!expected.isValid()) {
            QVERIFY(picture.isNull());
            return;
        }
        const QSize size = Utilities::getDeviceSize("Keyvane[Q48]", "Keypad", key->size());
        QCOMPARE(picture.size(), size);
        // The mark is laid out on a grid of 256, so on a key 112 pixels high its dot is probed at
        // row 112 * 208 / 256 = 91. Points away from the mark must stay fully transparent.
        if (source == RemovedPlugin) {
            // The mark's dot, below the middle, on a transparent picture.
            QVERIFY(near(at(picture, size.width() / 2, size.height() * 208 / 256), Qt::white));
            QCOMPARE(at(picture, 1, 1).alpha(), 0);
            QCOMPARE(at(picture, size.width() / 8, size.height() / 2).alpha(), 0);
            return;
        }
        // On failure the message gives the colour found, with its alpha.
        QVERIFY2(near(at(picture, size.width() / 2, size.height() / 2), expected),
                 qPrintable(at(picture, size.width() / 2, size.height() / 2).name(QColor::HexArgb)));
        QVERIFY(near(at(picture, 1, 1), expected));
    }

    // Compares the two ways out for a key whose plugin is gone: the device picture carries the
    // title over the placeholder, the picture for the settings upload does not. The title reaches
    // further down than the mark, so the last ink row tells them apart.
    void removedPluginWithoutTitleForTheSettingsUpload()
    {
        Key key("Keyvane[Q48]", 1);
        key->setActionData(action("com.example.gone", QJsonArray{QJsonObject{{"Title", "Gone"}}}));
        const QImage device = key->getThisImage(true);
        const QImage settings = key->getThisPixmap().toImage();
        // Rows can only be compared when both pictures have the same size.
        QCOMPARE(device.size(), settings.size());
        // The title lies over the placeholder's transparent lower edge on the device only.
        const auto deviceRows = inkRows(device.convertToFormat(QImage::Format_RGB32));
        const auto settingsRows = inkRows(settings.convertToFormat(QImage::Format_RGB32));
        QVERIFY(deviceRows.second > settingsRows.second);
    }

    // Checks the fitting first on its own, then through a composed key.
    void letterbox()
    {
        // Scaling 200 x 100 to a width of 112 gives a height of 56, which leaves (112 - 56) / 2 =
        // 28 empty rows above and below. Red must therefore cover rows 28 to 83, with 27 and 84
        // still transparent. The picture is changed in place.
        QImage picture = solid(Qt::red, QSize(200, 100));
        KVActionCanvasLabel::getFixedProportionImage(picture, QSize(112, 112));
        QCOMPARE(picture.size(), QSize(112, 112));
        QCOMPARE(at(picture, 56, 27).alpha(), 0);
        QVERIFY(near(at(picture, 56, 28), Qt::red));
        QVERIFY(near(at(picture, 0, 83), Qt::red));
        QCOMPARE(at(picture, 56, 84).alpha(), 0);

        // A wide profile picture on a key keeps its proportions.
        Key key("Keyvane[Q48]", 1);
        writePicture(profilePath() + "/Images/wide.png", Qt::red, QSize(200, 100));
        key->setActionData(action(kRed, QJsonArray{QJsonObject{{"Image", "wide.png"}}}));
        const QImage composed = key->getThisImage(true);
        // On a square key the 2:1 picture starts a quarter of the way down, so two rows above that
        // point must be empty: row 26 for a side of 112.
        const int side = composed.width();
        QCOMPARE(at(composed, side / 2, side / 4 - 2).alpha(), 0);
        QVERIFY(near(at(composed, side / 2, side / 2), Qt::red));
    }

    void specialKeySizes_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("location");
        QTest::addColumn<QSize>("expected");

        // The location is computed from column and row, so the test does not depend on how the
        // model numbers its keys.
        QTest::newRow("large tile") << "Zt16" << Utilities::getLocationByCoordinates("Zt16", 3, 0) << QSize(140, 140);
        QTest::newRow("beside the large tile") << "Zt16" << Utilities::getLocationByCoordinates("Zt16", 2, 0)
                                               << Utilities::getDeviceSize("Zt16", "Keypad", QSize());
        // Size 80 x 80 needs both this model and location 17; the two rows below change one of
        // them each and expect the model's usual size.
        QTest::newRow("small key 17") << "Vorsk-Wb7" << 17 << QSize(80, 80);
        QTest::newRow("key 15") << "Vorsk-Wb7" << 15 << Utilities::getDeviceSize("Vorsk-Wb7", "Keypad", QSize());
        QTest::newRow("other model's 17") << "wendrelWb7" << 17
                                          << Utilities::getDeviceSize("wendrelWb7", "Keypad", QSize());
    }

    void specialKeySizes()
    {
        QFETCH(QString, model);
        QFETCH(int, location);
        QFETCH(QSize, expected);
        Key key(model, location);
        key->setActionData(action(kRed));
        QCOMPARE(key->getThisImage(true).size(), expected);
    }

    // Covers a stored state number beyond the list of states: drawing the key sets it to 0 and
    // saves that. With an empty list there is nothing to reset to, and nothing may be saved.
    void outOfRangeStateIsResetAndSaved()
    {
        Key key("Keyvane[Q48]", 1);
        ActionData data = action(kRed, QJsonArray{QJsonObject(), QJsonObject()});
        // With two states, only 0 and 1 are valid.
        data.State = 5;
        key->setActionData(data);
        QVERIFY(near(at(key->getThisImage(true), 2, 2), Qt::red));
        QCOMPARE(key->getActionData().State, 0);
        // The default of -1 keeps a missing entry from passing as a saved 0.
        QCOMPARE(storedAction(key->getActionData().coordinates).value("State").toInt(-1), 0);

        // Without states, state 0 stays and nothing is saved.
        Key other("Keyvane[Q48]", 2);
        other->setActionData(action(kRed, QJsonArray()));
        QVERIFY(near(at(other->getThisImage(true), 2, 2), Qt::red));
        // The empty result also shows that setting and drawing an action does not save it by
        // itself.
        QVERIFY(storedAction(other->getActionData().coordinates).isEmpty());
    }

    // A knob group shows its chosen member on the device and its own picture on the screen. The
    // test follows multiActionItemIndex along with the pictures, because composing for the device
    // changes it.
    void knobGroupShowsItsMember()
    {
        Key key("Keyvane[Q48]", 1);
        // An index of -1 names no member, yet the device then shows the first one.
        ActionData group = action(kKnobGroup, QJsonArray{QJsonObject()}, QJsonObject{{"Index", -1}});
        // The two members have different pictures, red and the default, so the probe shows which
        // one was drawn.
        group.Actions = QJsonArray{QJsonObject{{"UUID", kRed}, {"State", 0}, {"States", QJsonArray{QJsonObject()}}},
                                   QJsonObject{{"UUID", kMissing}, {"State", 0}}};
        key->setActionData(group);

        // The group's own state is empty, so the screen gets the default picture and the index
        // stays at -1.
        QVERIFY(near(at(key->getThisImage(false), 2, 2), kMagenta));
        QCOMPARE(key->multiActionItemIndex, -1);
        const QImage device = key->getThisImage(true);
        QVERIFY(near(at(device, 2, 2), Qt::red));
        QCOMPARE(key->multiActionItemIndex, 0);
        // The manifest's picture was written back into the member's state.
        QCOMPARE(key->getMultiActionItemData(0).value("States").toArray().at(0).toObject().value("Image").toString(),
                 QString("Images/red"));

        // An index that names no member: the group's own picture.
        ActionData past = group;
        past.Settings = QJsonObject{{"Index", 5}};
        key->setActionData(past);
        QVERIFY(near(at(key->getThisImage(true), 2, 2), kMagenta));
        // The index takes the stored 5 although the group has two members; only the picture falls
        // back to the group's own.
        QCOMPARE(key->multiActionItemIndex, 5);
        // Puts back the value the index had before the device picture was composed.
        key->multiActionItemIndex = -1;
    }

    // When the drawn state's picture cannot be found, the manifest's name takes its place and is
    // saved. Neither file exists here, so the untouched "users.png" in state 1 shows that only the
    // state being drawn is rewritten.
    void manifestReseedRewritesOnlyTheDrawnState()
    {
        Key key("Keyvane[Q48]", 1);
        ActionData data = action(kRed, QJsonArray{QJsonObject{{"Image", "gone.png"}},
                                                  QJsonObject{{"Image", "users.png"}}});
        key->setActionData(data);
        QVERIFY(near(at(key->getThisImage(true), 2, 2), Qt::red));
        const QJsonArray states = storedAction(key->getActionData().coordinates).value("States").toArray();
        QCOMPARE(states.at(0).toObject().value("Image").toString(), QString("Images/red"));
        QCOMPARE(states.at(1).toObject().value("Image").toString(), QString("users.png"));
    }

    // ---- Sources chosen by action -------------------------------------------------

    void scrambledAnimationPictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("expected");

        QTest::newRow("unscrambled first frame") << "anim.mbg" << QColor(Qt::red);
        // The suffix is compared with its case, so ".MBG" is read as an ordinary picture, cannot
        // be decoded and gives way to the default.
        QTest::newRow("capital suffix is no animation") << "anim.MBG" << kMagenta;
        QTest::newRow("link out of the profile") << "link.mbg" << kMagenta;
    }

    // Puts a scrambled animation, or a link to one outside the profile, among the profile's
    // pictures and checks which source the key ends at.
    void scrambledAnimationPictures()
    {
        QFETCH(QString, name);
        QFETCH(QColor, expected);
        if (name == "link.mbg") {
            const QString outside = KVTest::homeFolder() + "/outside.mbg";
            QVERIFY(KVTest::writeFile(outside, scrambled(animation())));
            // A link can only be made in a folder that exists, and nothing else in this branch
            // creates it.
            QVERIFY(QDir().mkpath(profilePath() + "/Images"));
            QVERIFY(QFile::link(outside, profilePath() + "/Images/" + name));
            // The expectation has to be set up before the key draws. ignoreMessage also fails the
            // test if the warning does not come.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Refused picture"));
        } else {
            QVERIFY(KVTest::writeFile(profilePath() + "/Images/" + name, scrambled(animation())));
        }
        Key key("Keyvane[Q48]", 1);
        // The action has no usable picture of its own. With the red one, a refused file could not
        // be told from the animation's first frame, which is red too.
        key->setActionData(action(kMissing, QJsonArray{QJsonObject{{"Image", name}}}));
        QVERIFY(near(at(key->getThisImage(true), 4, 4), expected));
    }

    void actionSpecificSources_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("stateImage");
        QTest::addColumn<bool>("topPicture");
        QTest::addColumn<QColor>("expected");

        const QString hotkey = "com.brightwell.keyvane.system.hotkey";
        // Function 18 takes the top picture that was set, while function 5 below ignores it and
        // keeps its built-in picture.
        QTest::newRow("multimedia 18 with top picture") << "Keyvane[Q48]" << "Keypad" << kMultimedia
                                                        << QJsonObject{{"actionIdx", 18}} << "" << true
                                                        << QColor(Qt::darkCyan);
        QTest::newRow("multimedia 5 with top picture") << "Keyvane[Q48]" << "Keypad" << kMultimedia
                                                       << QJsonObject{{"actionIdx", 5}} << "" << true << kPurple;
        QTest::newRow("volume with top picture") << "Keyvane[Q48]" << "Keypad"
                                                 << "com.brightwell.keyvane.system.volume" << QJsonObject() << ""
                                                 << true << QColor(Qt::darkCyan);
        // A state picture whose name starts with "Images/" gives way to the model's own hotkey
        // picture. The next two rows show the limits: a picture of the user's stays, and on a
        // keypad key the replacement does not happen.
        QTest::newRow("Wb8 knob hotkey, plugin picture") << "Vorsk-Wb8" << "Knob" << hotkey << QJsonObject()
                                                         << "Images/anything" << false << QColor(Qt::darkYellow);
        QTest::newRow("Wb8 knob hotkey, own picture") << "Vorsk-Wb8" << "Knob" << hotkey << QJsonObject()
                                                      << "mine.png" << false << QColor(Qt::yellow);
        // "Images/anything" exists nowhere, so without the replacement the key ends at the default
        // picture.
        QTest::newRow("Wb8 keypad hotkey") << "Vorsk-Wb8" << "Keypad" << hotkey << QJsonObject()
                                           << "Images/anything" << false << kMagenta;
    }

    // One body serves the rows; the files for all of them are written each time, so a wrong choice
    // shows as a wrong colour and not as a missing file.
    void actionSpecificSources()
    {
        QFETCH(QString, model);
        QFETCH(QString, controller);
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, settings);
        QFETCH(QString, stateImage);
        QFETCH(bool, topPicture);
        QFETCH(QColor, expected);

        // Registers the identifier without states, so the manifest offers no picture that could
        // hide the source under test.
        plugin("builtin.kvPlugin", QJsonArray{QJsonObject{{"UUID", uuid}}});
        writePicture(pluginFolder + "/Images/Wb8_btn_custom_trigger_hotkey.png", Qt::darkYellow);
        writePicture(profilePath() + "/Images/mine.png", Qt::yellow);
        Key key(model, 1);
        // The controller takes part in choosing the picture, so it is set before the action that
        // draws the key.
        key->setController(controller);
        key->setActionData(action(uuid, QJsonArray{QJsonObject{{"Image", stateImage}}}, settings));
        key->setPluginFilePath(pluginFolder);
        if (topPicture)
            key->setTmpTopPictureImage(solid(Qt::darkCyan));
        const QImage picture = key->getThisImage(true);
        QVERIFY2(near(at(picture, picture.width() / 2, 4), expected),
                 qPrintable(at(picture, picture.width() / 2, 4).name()));
    }

    // The picture for the settings upload is composed by its own rules: it leaves out the
    // animation frame but carries the on-screen title.
    void settingsUploadChain()
    {
        Key key("Keyvane[Q48]", 1);
        key->setActionData(action(kRed, QJsonArray{QJsonObject{{"Title", "Cam"}}}));
        key->setTmpDisplayString("Live");
        key->setTmpMotionGraphImage(solid(Qt::cyan));
        const QImage settings = key->getThisPixmap().toImage();
        // No animation frame there, the plugin folder's picture with the on-screen title.
        QVERIFY(near(at(settings, 2, 2), Qt::red));
        // The red picture is below the ink threshold, so both heights measure titles only. The
        // upload's title has to be taller than whatever getThisImage(false) shows.
        QImage expected = key->getThisImage(false);
        QVERIFY(inkHeight(settings.convertToFormat(QImage::Format_RGB32))
                > inkHeight(expected.convertToFormat(QImage::Format_RGB32)));
    }

    void pageTitlesAndPictures_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("pageText");
        QTest::addColumn<QString>("keyPage");
        QTest::addColumn<QString>("picture");

        QTest::newRow("third page") << "p3" << "3" << "p3" << "Images/Wb8_changePage3";
        // Without a current page the first one counts.
        QTest::newRow("no current page") << "" << "1" << "p1" << "Images/Wb8_changePage1";
        // The title still gives the number, but the picture has the general name, without a page
        // number in it.
        QTest::newRow("seventh page") << "p7" << "7" << "p7" << "Images/changePage";
        // A page missing from the list gives an empty title and the general picture.
        QTest::newRow("page not listed") << "p9" << "" << "p9" << "Images/changePage";
    }

    // The title is the position of the key's page in the profile's list, counted from 1. It is
    // compared pixel by pixel with an ordinary key that has the same number as its title.
    void pageTitlesAndPictures()
    {
        QFETCH(QString, current);
        QFETCH(QString, pageText);
        QFETCH(QString, keyPage);
        QFETCH(QString, picture);
        // Replaces the profile made by init with one that has seven pages and the row's current
        // page.
        makeProfile(QJsonObject{{"Actions", QJsonObject()},
                                {"Pages", QJsonObject{{"Current", current},
                                                      {"Pages", QJsonArray{"p1", "p2", "p3", "p4", "p5", "p6",
                                                                           "p7"}}}}});
        Key indicator("UX37Wb8Y8", 1);
        indicator->setCurrentMainProfileName(profileName());
        indicator->setCurrentMainProfilePath(profilePath());
        indicator->setCurrentProfileName(keyPage);
        indicator->setActionData(action("com.brightwell.keyvane.page.indicator"));
        // The number has to appear although ordinary titles are switched off for this key.
        indicator->setShowTitleState(false);
        QCOMPARE(indicator->getDevicePageChangeActionImage(), picture);

        // The page number, drawn as the same title would be.
        Key titled("UX37Wb8Y8", 1);
        titled->setActionData(action(kRed));
        titled->setTitle(pageText);
        QImage drawn = solid(Qt::black, QSize(112, 112));
        indicator->drawTextToImage(drawn, true);
        QImage reference = solid(Qt::black, QSize(112, 112));
        titled->drawTextToImage(reference, true);
        QCOMPARE(drawn, reference);
        // Guards against two equal but empty pictures: there must be ink exactly when a number is
        // expected.
        QCOMPARE(inkHeight(drawn) > 0, !pageText.isEmpty());
    }

    // ---- Picture names of states ---------------------------------------------------

    void hotkeySwitchPictures_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QJsonObject>("written");

        const QString none;
        // A missing position counts as 0: it reads and writes "Image0".
        QTest::newRow("no position") << QJsonObject() << "zero"
                                     << QJsonObject{{"Image", "plain"}, {"Image0", "new.png"}, {"Image1", "one"}};
        QTest::newRow("position 1") << QJsonObject{{"Index", 1}} << "one"
                                    << QJsonObject{{"Image", "plain"}, {"Image0", "zero"}, {"Image1", "new.png"}};
        // Position 2 has no entry of its own. Reading falls back to "Image", and writing changes
        // nothing.
        QTest::newRow("position 2") << QJsonObject{{"Index", 2}} << "plain"
                                    << QJsonObject{{"Image", "plain"}, {"Image0", "zero"}, {"Image1", "one"}};
        // Position -1 uses the plain "Image" entry for both reading and writing.
        QTest::newRow("position -1") << QJsonObject{{"Index", -1}} << "plain"
                                     << QJsonObject{{"Image", "new.png"}, {"Image0", "zero"}, {"Image1", "one"}};
    }

    // The state holds three names at once, and the stored position selects the one that getImage
    // and setImage work on. The other two must come through a write unchanged.
    void hotkeySwitchPictures()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(QString, read);
        QFETCH(QJsonObject, written);
        Key key("Keyvane[Q48]", 1);
        key->setActionData(action("com.brightwell.keyvane.system.hotkeySwitch",
                                  QJsonArray{QJsonObject{{"Image", "plain"}, {"Image0", "zero"}, {"Image1", "one"}}},
                                  settings));
        QCOMPARE(key->getImage(0), read);
        key->setImage("new.png");
        QCOMPARE(key->getActionData().States.at(0).toObject(), written);
        // A change is saved; position 2 writes and saves nothing.
        const QJsonObject stored =
            storedAction(key->getActionData().coordinates).value("States").toArray().at(0).toObject();
        // If the expected state equals the one set at the start, nothing was written, so the saved
        // action must be missing; otherwise it must match the written state exactly.
        QCOMPARE(stored, written.value("Image") == "plain" && written.value("Image0") == "zero"
                                 && written.value("Image1") == "one"
                             ? QJsonObject()
                             : written);
    }

    void pageChangeKnobPictureOnEveryPage_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("mirrored");

        // The two model names differ only in their last letter, so the rule must not be applied to
        // names that merely begin the same way.
        QTest::newRow("Vorsk-Wb8") << "Vorsk-Wb8" << true;
        QTest::newRow("Vorsk-Wb8E") << "Vorsk-Wb8E" << false;
    }

    // Changes the picture on the first of three pages and reads the same coordinates on each page
    // back from the store.
    void pageChangeKnobPictureOnEveryPage()
    {
        QFETCH(QString, model);
        QFETCH(bool, mirrored);
        const auto pages = makePages(model);
        QCOMPARE(pages.second.size(), 3);
        Key key(model, 1);
        key->setController("Knob");
        key->setActionData(action("com.brightwell.keyvane.page.change"));
        const QString coordinates = key->getActionData().coordinates;
        key->setImage("new.png");
        // The key's own page, index 0, always takes the new name. The others take it only for the
        // mirroring model; an action missing there reads as an empty name.
        for (int i = 0; i < 3; ++i) {
            const QJsonObject stored = storedOnPage(pages.second.at(i), coordinates);
            const bool expected = i == 0 || mirrored;
            QCOMPARE(stored.value("States").toArray().at(0).toObject().value("Image").toString(),
                     expected ? QString("new.png") : QString());
        }
    }

    // Resetting a key's picture also updates copies at the same coordinates on later pages, but
    // only those showing a grey picture. One page gets a grey copy and the next a copy with a
    // picture of its own, which must stay.
    void resetUpdatesGreyCopiesOnLaterPages()
    {
        const auto pages = makePages("Keyvane[Q48]");
        Key key("Keyvane[Q48]", 1);
        key->setActionData(action(kRed, QJsonArray{QJsonObject{{"Image", "mine.png"}}}));
        const QString coordinates = key->getActionData().coordinates;
        KVProfileManager *store = KVProfileManager::instance();
        ActionData grey = action(kRed, QJsonArray{QJsonObject{{"Image", "Images/old_grey"}, {"Title", "t"}},
                                                  QJsonObject{{"Image", "two"}}});
        // Copies are matched by coordinates, so both inserted actions take them from the key.
        grey.coordinates = coordinates;
        grey.State = 0;
        store->onInsertAction(pages.first.at(1), pages.second.at(1), grey);
        ActionData plain = action(kRed, QJsonArray{QJsonObject{{"Image", "own.png"}}});
        plain.coordinates = coordinates;
        store->onInsertAction(pages.first.at(2), pages.second.at(2), plain);

        key->resetImage();

        const QJsonObject second = storedOnPage(pages.second.at(1), coordinates);
        // State 0 gets the manifest's name with "_grey" added and keeps its title. The manifest
        // has no second state, so the name there is emptied.
        QCOMPARE(second.value("States").toArray(),
                 (QJsonArray{QJsonObject{{"Image", "Images/red_grey"}, {"Title", "t"}}, QJsonObject{{"Image", ""}}}));
        QCOMPARE(second.value("State").toInt(-1), 0);
        QCOMPARE(storedOnPage(pages.second.at(2), coordinates).value("States").toArray(),
                 (QJsonArray{QJsonObject{{"Image", "own.png"}}}));
    }

    // The state number in the settings decides which picture is replaced. Here it is 1, so "b"
    // changes and "a" stays.
    void setImageFollowsTheSettingsState()
    {
        Key key("Keyvane[Q48]", 1);
        // No plugin provides this action, so there is no manifest whose names could be written
        // over the two given here.
        key->setActionData(action("com.example.none",
                                  QJsonArray{QJsonObject{{"Image", "a"}}, QJsonObject{{"Image", "b"}}},
                                  QJsonObject{{"State", 1}}));
        key->setImage("new.png");
        const QJsonArray states = storedAction(key->getActionData().coordinates).value("States").toArray();
        QCOMPARE(states.at(0).toObject().value("Image").toString(), QString("a"));
        QCOMPARE(states.at(1).toObject().value("Image").toString(), QString("new.png"));
    }

    // Follows a reset through all its effects: the file is deleted, the manifest's name is saved
    // in place of the old one, the title is kept, and the picture can then not be reset again.
    void resettingPictures()
    {
        Key key("Keyvane[Q48]", 1);
        writePicture(profilePath() + "/Images/mine.png", Qt::yellow);
        key->setActionData(action(kRed, QJsonArray{QJsonObject{{"Image", "mine.png"}, {"Title", "keep"}}}));
        QVERIFY(key->canResetImage());
        // Attached after setActionData, so that only the reset's own signal is counted.
        QSignalSpy preview(key.label.get(), &KVActionCanvasLabel::tryToUpdateChoosingLabelPixmap);
        key->resetImage();
        QCOMPARE(preview.size(), 1);
        QVERIFY(!key->canResetImage());
        QVERIFY(!QFileInfo::exists(profilePath() + "/Images/mine.png"));
        const QJsonObject state =
            storedAction(key->getActionData().coordinates).value("States").toArray().at(0).toObject();
        QCOMPARE(state, (QJsonObject{{"Image", "Images/red"}, {"Title", "keep"}}));

        // A state the manifest does not list can always be reset.
        ActionData beyond = action(kRed, QJsonArray{QJsonObject(), QJsonObject()});
        // State 1 exists in the action, but the manifest lists a single state, so there is no name
        // to compare with.
        beyond.State = 1;
        key->setActionData(beyond);
        QVERIFY(key->canResetImage());
    }

    // ---- Names of built-in pictures ------------------------------------------

    void builtInNames_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");

        // The same function number leads to different names by model and controller; the first
        // three rows all ask for function 0.
        QTest::newRow("media 0 keypad") << "Vorsk-Wb5" << "Keypad" << "media" << 0 << "Images/btn_media_prev_track";
        QTest::newRow("media 0 Wb5 knob") << "Vorsk-Wb5" << "Knob" << "media" << 0 << "Images/btn_media_volume";
        // This name carries its suffix, unlike the others in the table.
        QTest::newRow("media 0 Wb8 knob") << "Vorsk-Wb8" << "Knob" << "media" << 0
                                          << "Images/Wb8_btn_media_volume.png";
        QTest::newRow("media 22 Wb8 knob") << "UX37Wb8Y8" << "Knob" << "media" << 22
                                           << "Images/Wb8_btn_media_play_pause";
        QTest::newRow("media 1 keypad") << "UX37Wb8Y8" << "Keypad" << "media" << 1 << "Images/btn_media_play_pause";
        QTest::newRow("media 18 Wb8 keypad") << "Vorsk-Wb8E" << "Keypad" << "media" << 18
                                             << "Images/Wb8_btn_media_volume";
        QTest::newRow("media 17") << "Keyvane[Q48]" << "Keypad" << "media" << 17 << "Images/btn_media_kbdbacklight";
        // A function without a built-in picture gives an empty name.
        QTest::newRow("media 19") << "Keyvane[Q48]" << "Keypad" << "media" << 19 << "";
        // This model's knob uses the Wb5 name for function 0, not one of its own.
        QTest::newRow("brightness 0 Wb5 knob") << "Zt16" << "Knob" << "brightness" << 0
                                               << "Images/Wb5_btn_keybrightness_increase";
        QTest::newRow("brightness 0 Wb8 knob") << "Vorsk-Wb8" << "Knob" << "brightness" << 0
                                               << "Images/Wb8_btn_keybrightness_increase";
        QTest::newRow("brightness 0 keypad") << "Zt16" << "Keypad" << "brightness" << 0
                                             << "Images/btn_keybrightness_increase";
        // Only function 0 has special knob pictures; function 1 keeps the general name even on a
        // Wb8 knob.
        QTest::newRow("brightness 1") << "Vorsk-Wb8" << "Knob" << "brightness" << 1
                                      << "Images/btn_keybrightness_decrease";
        QTest::newRow("brightness 2") << "Vorsk-Wb8" << "Knob" << "brightness" << 2 << "";
        // No main profile is set on the key, so there is no page number to build a name from.
        QTest::newRow("page, no main profile") << "UX37Wb8Y8" << "Keypad" << "page" << 0 << "Images/changePage";
    }

    void builtInNames()
    {
        QFETCH(QString, model);
        QFETCH(QString, controller);
        QFETCH(QString, kind);
        QFETCH(int, index);
        QFETCH(QString, expected);
        Key key(model, 1);
        key->setController(controller);
        // The index means nothing for "page", whose name depends on the profile alone.
        const QString name = kind == "media"        ? key->getMultimediaActionImage(index)
                             : kind == "brightness" ? key->getDeviceBrightnessActionImage(index)
                                                    : key->getDevicePageChangeActionImage();
        QCOMPARE(name, expected);
    }

    // ---- Titles and overlays ---------------------------------------------------

    void screenAndDeviceTitles_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<bool>("screenTwoLines");

        QTest::newRow("user above plugin on screen") << "Cam" << "Live" << true;
        QTest::newRow("plugin alone") << "" << "Live" << false;
    }

    // The screen shows the user's title and the plugin's on two lines, the device just one. Both
    // drawings start from the same black picture, so their ink can be compared directly.
    void screenAndDeviceTitles()
    {
        QFETCH(QString, user);
        QFETCH(QString, plugin);
        QFETCH(bool, screenTwoLines);
        Key key("Keyvane[Q48]", 1);
        key->setActionData(action(kRed));
        key->setTitle(user);
        key->setTmpDisplayString(plugin);

        QImage black = solid(Qt::black, QSize(96, 96));
        QPixmap screen = QPixmap::fromImage(black);
        key->drawTextToPixmap(screen, true);
        // The copy shares its pixels until the drawing below changes it, so black itself stays
        // untouched.
        QImage device = black;
        key->drawTextToImage(device, true);

        const int screenInk = inkHeight(screen.toImage());
        const int deviceInk = inkHeight(device);
        QVERIFY(deviceInk > 0);
        // Two lines have to be more than half as tall again as one: if the device shows 10 rows of
        // ink, the screen needs at least 16.
        if (screenTwoLines)
            QVERIFY2(screenInk > deviceInk * 3 / 2, qPrintable(QString("%1 %2").arg(screenInk).arg(deviceInk)));
        else
            QCOMPARE(screenInk, deviceInk);
        // Both end on the bottom baseline.
        QCOMPARE(inkRows(screen.toImage()).second, inkRows(device).second);
    }

    void hiddenTitles_data()
    {
        QTest::addColumn<bool>("showTitle");
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("drawn");

        // The device draws a title only if titles are shown and the target is 0 or 1; each of the
        // last three rows breaks one of these conditions.
        QTest::newRow("shown") << true << 0 << true;
        QTest::newRow("target 1") << true << 1 << true;
        QTest::newRow("hidden") << false << 0 << false;
        QTest::newRow("target 2") << true << 2 << false;
        QTest::newRow("negative target") << true << -1 << false;
    }

    // Both a user's and a plugin's title are set, so an empty picture means that neither was
    // drawn.
    void hiddenTitles()
    {
        QFETCH(bool, showTitle);
        QFETCH(int, target);
        QFETCH(bool, drawn);
        Key key("Keyvane[Q48]", 1);
        key->setActionData(action(kRed));
        key->setTitle("Cam");
        key->setTmpDisplayString("Live");
        key->setShowTitleState(showTitle);
        key->setTarget(target);
        QImage picture = solid(Qt::black, QSize(96, 96));
        key->drawTextToImage(picture, true);
        QCOMPARE(inkHeight(picture) > 0, drawn);
    }

    void titleLines_data()
    {
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<int>("pixels");

        // A small and a large font are used because the formula for the top changes at a line
        // height of 13.
        QTest::newRow("bottom small") << "bottom" << 10;
        QTest::newRow("bottom large") << "bottom" << 22;
        QTest::newRow("top small") << "top" << 10;
        QTest::newRow("top large") << "top" << 22;
        QTest::newRow("middle") << "middle" << 14;
    }

    // Checks where lines are placed, working from the font's metrics and not from stored pictures.
    // The text has an empty middle line, which must take up a full line height.
    void titleLines()
    {
        QFETCH(QString, alignment);
        QFETCH(int, pixels);
        Key key("Keyvane[Q48]", 1);
        QFont font;
        font.setFamily(Utilities::getSoftwareDefaultFontFamily());
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        const int h = metrics.height();
        const int width = 100;
        const int height = 100;

        // Three lines, the middle one empty: "H" sits on its baseline.
        const QPainterPath path = key->addPathText(QRect(0, 0, width, height), font, "H\n\nH", alignment);
        // The baseline of the first line, in integer arithmetic. For a line height of 12 at the
        // bottom it is 99 - 3 + 2 - 24 = 74, which puts the third line at 98. At the top, a height
        // of 12 gives 6 + 2 = 8 and one of 26 gives 13 + 3 = 16. In the middle, a height of 16
        // leaves (100 - 48) / 2 = 26 above the ascent.
        int first = 0;
        if (alignment == "bottom")
            first = (height - 1) - h / 4 + h / 6 - 2 * h;
        else if (alignment == "top")
            first = h <= 13 ? h / 2 + 2 : h / 2 + h / 7;
        else
            first = metrics.ascent() + (height - 3 * h) / 2;
        // An "H" has no part below its baseline, so the lower edge of the path is the third
        // baseline, two line heights after the first.
        const QRectF bounds = path.boundingRect();
        QVERIFY2(qAbs(bounds.bottom() - (first + 2 * h)) <= 1,
                 qPrintable(QString("%1 vs %2").arg(bounds.bottom()).arg(first + 2 * h)));
        // The upper edge lies one capital's height above the first baseline. One pixel is allowed
        // for rounding.
        QVERIFY(qAbs(bounds.top() - (first - metrics.capHeight())) <= 1);
        // Centred: as much room on the left as on the right.
        QVERIFY(qAbs(bounds.left() - (width - bounds.right())) <= 2);
    }

    void titleSizes_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("location");
        QTest::addColumn<QJsonValue>("fontSize");
        QTest::addColumn<int>("pixels");

        // The rows with a null size expect the model's default.
        QTest::newRow("Wb8 default") << "UX37Wb8Y8" << 1 << QJsonValue() << 15;
        QTest::newRow("default") << "Keyvane[Q48]" << 1 << QJsonValue() << 10;
        // A size stored as text counts as a number, and 2 is added: 12 becomes 14.
        QTest::newRow("text size") << "Keyvane[Q48]" << 1 << QJsonValue("12") << 14;
        // On the large tile the result is doubled, (10 + 2) * 2 = 24, while the same size on the
        // neighbouring key gives 12.
        QTest::newRow("large tile doubled") << "Vorsk-Wb5" << Utilities::getLocationByCoordinates("Vorsk-Wb5", 3, 0)
                                            << QJsonValue(10) << 24;
        QTest::newRow("other Wb5 key") << "Vorsk-Wb5" << Utilities::getLocationByCoordinates("Vorsk-Wb5", 2, 0)
                                       << QJsonValue(10) << 12;
    }

    // The pixel size cannot be read from the key, so the height of a drawn "H" is compared with
    // the same letter laid out at the expected size.
    void titleSizes()
    {
        QFETCH(QString, model);
        QFETCH(int, location);
        QFETCH(QJsonValue, fontSize);
        QFETCH(int, pixels);
        Key key(model, location);
        // The alignment "middle" keeps the letter away from the edges, where part of it could be
        // cut off.
        QJsonObject state{{"Title", "H"}, {"TitleAlignment", "middle"}};
        if (!fontSize.isUndefined())
            state.insert("FontSize", fontSize);
        key->setActionData(action(kRed, QJsonArray{state}));
        QImage picture = solid(Qt::black, QSize(140, 140));
        key->drawTextToImage(picture, true);

        QFont font;
        font.setFamily(Utilities::getSoftwareDefaultFontFamily());
        font.setPixelSize(pixels);
        QPainterPath reference;
        reference.addText(0, 0, font, "H");
        // The outline adds about a pixel above and below.
        const int expected = qRound(reference.boundingRect().height()) + 2;
        QVERIFY2(qAbs(inkHeight(picture) - expected) <= 2,
                 qPrintable(QString("%1 vs %2").arg(inkHeight(picture)).arg(expected)));
    }

    void levelBar_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<int>("actionIdx");
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("fillEnd");

        const QString microphone = "com.brightwell.keyvane.quickcontrol.microphone";
        const QString brightness = "com.brightwell.keyvane.device.brightness";
        // A full bar is 88 pixels long, so fillEnd is 88 * volume / 100: 44 for 50, 22 for 25 and
        // 66 for 75. The value -1 means that no bar is drawn.
        QTest::newRow("half") << kMultimedia << "Knob" << 0 << 50 << 44;
        QTest::newRow("full") << kMultimedia << "Knob" << 18 << 100 << 88;
        // Of the function numbers tried here, 0 and 18 have a bar and 3 has none.
        QTest::newRow("other function") << kMultimedia << "Knob" << 3 << 50 << -1;
        QTest::newRow("keypad key") << kMultimedia << "Keypad" << 0 << 50 << -1;
        QTest::newRow("microphone") << microphone << "Knob" << 0 << 25 << 22;
        QTest::newRow("stored brightness") << brightness << "Knob" << 0 << 75 << 66;
        QTest::newRow("other action") << kRed << "Knob" << 0 << 50 << -1;
    }

    // Each action takes its level from another source: the loudspeaker, the microphone or the
    // brightness stored for the model. All are set before the key is made.
    void levelBar()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, controller);
        QFETCH(int, actionIdx);
        QFETCH(int, volume);
        QFETCH(int, fillEnd);
        // For the other actions the loudspeaker is set to 10, so a bar read from it by mistake
        // would be about 9 pixels long and miss the probes.
        PlatformSimulation::instance()->setLoudspeakerVolume(uuid == kMultimedia ? volume : 10);
        PlatformSimulation::instance()->setMicrophoneVolume(volume);
        KVTest::storeSetting("DeviceBrightness/Vorsk-Wb8", volume);
        plugin("levels.kvPlugin", QJsonArray{QJsonObject{{"UUID", uuid}}});
        Key key("Vorsk-Wb8", 1);
        key->setController(controller);
        key->setActionData(action(uuid, QJsonArray{QJsonObject()}, QJsonObject{{"actionIdx", actionIdx}}));
        QImage picture = solid(Qt::black, QSize(176, 112));
        key->progressBar(picture, QString());
        if (fillEnd < 0) {
            // The whole picture is compared, so even a single stray pixel fails the row.
            QCOMPARE(picture, solid(Qt::black, QSize(176, 112)));
            return;
        }
        // The bar begins at x = 75. For a level of 50 it is filled up to 119, so 117 must be white
        // and 121 must show the grey of the empty part.
        QVERIFY(near(at(picture, 75 + fillEnd - 2, 85), Qt::white));
        // With a full bar there is no empty part to probe: 75 + 88 + 2 would lie past its end.
        if (fillEnd < 86)
            QVERIFY(near(at(picture, 75 + fillEnd + 2, 85), QColor(132, 132, 132)));
        // The value is written above the bar.
        QVERIFY(inkHeight(picture.copy(100, 50, 60, 28)) > 10);
    }

    void onScreenCorners_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<int>("location");
        QTest::addColumn<bool>("circle");

        QTest::newRow("keypad key") << "Keyvane[Q48]" << "Keypad" << 1 << false;
        QTest::newRow("Wb8 knob, radius 10") << "Vorsk-Wb8" << "Knob" << 1 << false;
        QTest::newRow("other knob, circle") << "Keyvane[Q48]" << "Knob" << 1 << true;
        // Round keys depend on the location as well as on the controller: on this model 10 and 12
        // are circles even as keypad keys, and 13 is not.
        QTest::newRow("Wb5 key 10, circle") << "Vorsk-Wb5" << "Keypad" << 10 << true;
        QTest::newRow("Wb5 key 12, circle") << "Vorsk-Wb5 " << "Keypad" << 12 << true;
        QTest::newRow("Wb5 key 13") << "Vorsk-Wb5" << "Keypad" << 13 << false;
    }

    // The corners are cut only from what is shown on the screen, so the test looks at the key's
    // pixmap. The corner pixel is transparent for either shape, so a second point has to tell them
    // apart.
    void onScreenCorners()
    {
        QFETCH(QString, model);
        QFETCH(QString, controller);
        QFETCH(int, location);
        QFETCH(bool, circle);
        Key key(model, location);
        key->setController(controller);
        key->resize(100, 100);
        key->setActionData(action(kRed));
        key->setTmpDisplayImageData(png(Qt::red));
        // Attached after the key is set up, so exactly one signal from the single update is
        // expected.
        QSignalSpy preview(key.label.get(), &KVActionCanvasLabel::sigUpdatePropertyInspectorPixmap);
        key->updateThisPixmap();
        QCOMPARE(preview.size(), 1);
        const QImage shown = key->pixmap().toImage();
        QVERIFY(!shown.isNull());
        const int w = shown.width();
        QCOMPARE(at(shown, 0, 0).alpha(), 0);
        // For a width of 100 the point is (10, 10), about 57 from the centre. That is outside a
        // circle of radius 50, but inside a square whose corners have a radius of 10.
        QCOMPARE(at(shown, w / 10, w / 10).alpha() == 0, circle);
        QVERIFY(near(at(shown, w / 2, shown.height() / 2), Qt::red));
    }

    void itemIconCorners_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<int>("width");
        QTest::addColumn<QPoint>("outside");
        QTest::addColumn<QPoint>("inside");

        // Both points lie on the diagonal, on either side of the arc. With a radius of 16 the
        // arc's centre is (16, 16): (2, 2) is about 20 away and outside, (8, 8) about 11 and
        // inside.
        QTest::newRow("keypad, radius 16") << "Keyvane[Q48]" << "Keypad" << 72 << QPoint(2, 2) << QPoint(8, 8);
        QTest::newRow("Wb8 knob, radius 10") << "Vorsk-Wb8" << "Knob" << 72 << QPoint(1, 1) << QPoint(5, 5);
        // A radius of 50 on a width of 100 is a full circle: (12, 12) is about 54 from the centre
        // and (20, 20) about 42.
        QTest::newRow("other knob, radius 50") << "Keyvane[Q48]" << "Knob" << 100 << QPoint(12, 12)
                                               << QPoint(20, 20);
    }

    // The icon of a member is cut to the shape of the key that holds it and takes that key's size.
    void itemIconCorners()
    {
        QFETCH(QString, model);
        QFETCH(QString, controller);
        QFETCH(int, width);
        QFETCH(QPoint, outside);
        QFETCH(QPoint, inside);
        Key key(model, 1);
        key->setController(controller);
        key->resize(width, width);
        ActionData multi = action("com.brightwell.keyvane.multiactions.routine");
        multi.Actions = QJsonArray{QJsonObject{{"UUID", kRed}, {"State", 0}, {"States", QJsonArray{QJsonObject()}}}};
        key->setActionData(multi);
        const QImage icon = key->getMultiActionItemPixmap(0).toImage();
        QCOMPARE(icon.size(), QSize(width, width));
        QCOMPARE(at(icon, outside.x(), outside.y()).alpha(), 0);
        QVERIFY(near(at(icon, inside.x(), inside.y()), Qt::red));
        // The action has a single member, so index 1 is past the end and gives a null pixmap.
        QVERIFY(key->getMultiActionItemPixmap(1).isNull());
    }

    // ---- Upload ---------------------------------------------------------------

    void upload_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("warn");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QPointF>("probe");
        QTest::addColumn<QColor>("expected");

        // Probe points are fractions of the picture's sides, so they fit whatever size the device
        // uses.
        QTest::newRow("plain") << false << false << false << QPointF(0.02, 0.02) << QColor(Qt::blue);
        // A held key is drawn at 80 percent on black, which leaves a border of 10 percent; 0.02
        // falls inside that border.
        QTest::newRow("held: smaller on black") << true << false << false << QPointF(0.02, 0.02)
                                                << QColor(Qt::black);
        QTest::newRow("held: centre") << true << false << false << QPointF(0.5, 0.5) << QColor(Qt::blue);
        QTest::newRow("alert") << false << true << false << QPointF(100 / 256.0, 180 / 256.0)
                               << QColor(255, 176, 0);
        QTest::newRow("OK") << false << false << true << QPointF(0.5, 70 / 256.0) << QColor(30, 170, 80);
        // With both flags set, the alert sign is the one drawn.
        QTest::newRow("alert before OK") << false << true << true << QPointF(100 / 256.0, 180 / 256.0)
                                         << QColor(255, 176, 0);
        QTest::newRow("held alert: border") << true << true << false << QPointF(0.02, 0.02) << QColor(Qt::black);
        // The sign shrinks with the picture, so its point moves to 0.1 + 0.8 * p: 100 / 256
        // becomes about 0.41 and 180 / 256 about 0.66.
        QTest::newRow("held alert: sign") << true << true << false
                                          << QPointF(0.1 + 0.8 * 100 / 256.0, 0.1 + 0.8 * 180 / 256.0)
                                          << QColor(255, 176, 0);
    }

    // Follows one upload to its two ends: the records that reach the keypad and the signal that
    // carries the same picture as a data URI.
    void upload()
    {
        QFETCH(bool, held);
        QFETCH(bool, warn);
        QFETCH(bool, ok);
        QFETCH(QPointF, probe);
        QFETCH(QColor, expected);

        auto key = openKey("Keyvane[Q48]", 3);
        (*key)->setActionData(action(kRed));
        (*key)->setTmpDisplayImageData(png(Qt::blue));
        (*key)->onKeyDown(held);
        (*key)->isWarnActive = warn;
        (*key)->isOkActive = ok;
        // Setting up the key may already have uploaded something; only what sendThisPixmap causes
        // should be counted.
        keypad->clearRecords();
        QSignalSpy uri(key->label.get(), &KVActionCanvasLabel::sigSendImageData);

        (*key)->sendThisPixmap();

        const QList<ImageStruct> records = recordsAfter(key->device.get());
        // An upload is a pair, the picture and then the finish command.
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].type, 5);
        QCOMPARE(records[0].location, 3);
        // FF D8 opens a JPEG file. The next check holds the data to 9000 bytes for this model.
        QVERIFY(records[0].imageData.startsWith("\xFF\xD8"));
        QVERIFY(records[0].imageData.size() <= 9000);
        QCOMPARE(records[1], key->device->getFinishCommand());
        QCOMPARE(uri.size(), 1);
        QCOMPARE(uri[0][1].toInt(), 3);
        // The signal has to carry exactly the bytes that were sent, not a second encoding.
        QCOMPARE(uri[0][4].toByteArray(), "data:image/jpg;base64," + records[0].imageData.toBase64());

        // Reads the picture the keypad shows for location 3, so its decoding is part of the test.
        const QImage shown = keypad->picture(3);
        const QPoint point(int(probe.x() * shown.width()), int(probe.y() * shown.height()));
        // JPEG changes colours a little, hence the wide tolerance of 40.
        QVERIFY2(near(at(shown, point.x(), point.y()), expected, 40),
                 qPrintable(at(shown, point.x(), point.y()).name()));
    }

    void uploadOfAGivenPicture_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<QPointF>("probe");
        QTest::addColumn<QColor>("expected");

        // The given picture carries no overlay; a held key sends its own in the pressed look.
        QTest::newRow("the given picture") << false << QPointF(0.02, 0.02) << QColor(Qt::green);
        QTest::newRow("held: pressed border") << true << QPointF(0.02, 0.02) << QColor(Qt::black);
        QTest::newRow("held: alert sign") << true << QPointF(0.1 + 0.8 * 100 / 256.0, 0.1 + 0.8 * 180 / 256.0)
                                          << QColor(255, 176, 0);
    }

    // The alert is active in all rows. While the key is up, the given green picture goes out as it
    // is; while it is held, the key composes its own, so the border and the sign appear.
    void uploadOfAGivenPicture()
    {
        QFETCH(bool, held);
        QFETCH(QPointF, probe);
        QFETCH(QColor, expected);
        auto key = openKey("Keyvane[Q48]", 3);
        (*key)->setActionData(action(kRed));
        (*key)->setTmpDisplayImageData(png(Qt::blue));
        (*key)->isWarnActive = true;
        (*key)->onKeyDown(held);
        keypad->clearRecords();
        // Green appears in none of the key's own sources, so it proves that the given picture was
        // used.
        QImage given = solid(Qt::green, QSize(100, 100));
        (*key)->sendThisPixmap(given);
        const QList<ImageStruct> records = recordsAfter(key->device.get());
        QCOMPARE(records.size(), 2);
        const QImage shown = QImage::fromData(records[0].imageData, "JPG");
        const QPoint point(int(probe.x() * shown.width()), int(probe.y() * shown.height()));
        QVERIFY2(near(at(shown, point.x(), point.y()), expected, 40),
                 qPrintable(at(shown, point.x(), point.y()).name()));
    }

    // Switching sending off stops pictures but not blanking, so a key can still be cleared on the
    // device.
    void sendingDisabledStillBlanks()
    {
        auto key = openKey("Keyvane[Q48]", 4);
        (*key)->setActionData(action(kRed));
        (*key)->setSendImageState(KVActionCanvasLabel::SendImageDisabled);
        keypad->clearRecords();
        QSignalSpy uri(key->label.get(), &KVActionCanvasLabel::sigSendImageData);
        (*key)->sendThisPixmap();
        QVERIFY(uri.isEmpty());
        (*key)->clearThisPixmap();
        const QList<ImageStruct> records = recordsAfter(key->device.get());
        // The single record is the clear command, so the earlier sendThisPixmap queued nothing.
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].type, int(KVDevice::ClearCommand));
        QCOMPARE(records[0].location, 4);
        QCOMPARE(uri.size(), 1);
        // An empty payload tells receivers of the signal that the key is blank.
        QVERIFY(uri[0][4].toByteArray().isEmpty());
    }

    // The key's device is never opened here. The signal still has to come, since its receivers
    // need the picture whether or not a keypad is attached.
    void closedDeviceStillReportsThePicture()
    {
        Key key("Keyvane[Q48]", 5);
        key->setActionData(action(kRed));
        QSignalSpy uri(key.label.get(), &KVActionCanvasLabel::sigSendImageData);
        key->sendThisPixmap();
        QCOMPARE(uri.size(), 1);
        const QByteArray payload = uri[0][4].toByteArray();
        QVERIFY(payload.startsWith("data:image/jpg;base64,"));
        // The prefix "data:image/jpg;base64," is 22 characters long; what follows is the JPEG in
        // base64.
        const QImage sent = QImage::fromData(QByteArray::fromBase64(payload.mid(22)), "JPG");
        QVERIFY(near(at(sent, sent.width() / 2, sent.height() / 2), Qt::red, 40));
        key->clearThisPixmap();
        QCOMPARE(uri.size(), 2);
        QVERIFY(uri[1][4].toByteArray().isEmpty());
    }

    void secondaryScreen_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("type");

        // Only this model gets its own record type along with the rectangle; on the other the
        // rectangle is dropped and the ordinary type is used.
        QTest::newRow("PIRO") << "PIRO" << 19;
        QTest::newRow("other model") << "Keyvane[Q48]" << 5;
    }

    // An upload to the secondary screen is a single record, without the finish command that
    // follows a key's picture.
    void secondaryScreen()
    {
        QFETCH(QString, model);
        QFETCH(int, type);
        auto key = openKey(model, 6);
        (*key)->setController("SecondaryScreen");
        (*key)->setTmpBackgroundImageRect(QRect(10, 20, 30, 40));
        (*key)->setTmpDisplayImageData(png(Qt::blue));
        keypad->clearRecords();
        (*key)->sendThisPixmap();
        const QList<ImageStruct> records = recordsAfter(key->device.get());
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].type, type);
        QCOMPARE(records[0].rect, type == 19 ? QRect(10, 20, 30, 40) : QRect());
    }

    void scaleDistance()
    {
        // In both cases the result is 1.25 times the given length for a factor of 0.5.
        QCOMPARE(KVActionCanvasLabel::GetScaleDistance(0.5, 100), 125.0);
        QCOMPARE(KVActionCanvasLabel::GetScaleDistance(0.5, 72), 90.0);
    }

    // ---- Animation ------------------------------------------------------------

    void animationPlaysFrameByFrame()
    {
        // This model plays animations. Setting the action starts the file and sends the first
        // frame at once, without the clock moving.
        auto key = openKey("Vorsk-Wb8", 2);
        QVERIFY(KVTest::writeFile(profilePath() + "/Images/anim.gif", animation()));
        keypad->clearRecords();
        (*key)->setActionData(action(kRed, QJsonArray{QJsonObject{{"Image", "anim.gif"}}}));

        QList<ImageStruct> records = recordsAfter(key->device.get());
        QCOMPARE(records.size(), 2);
        // Frames are held to 3000 bytes on this model.
        QVERIFY(records[0].imageData.size() <= 3000);
        QImage frame = QImage::fromData(records[0].imageData, "JPG");
        QVERIFY(near(at(frame, frame.width() / 2, frame.height() / 2), Qt::red, 40));

        // The last red shows that the animation starts over after its third frame.
        const QList<QColor> next = {Qt::green, Qt::blue, Qt::red};
        for (const QColor &colour : next) {
            keypad->clearRecords();
            // Each frame lasts 100 ms, so one step of the clock brings exactly one new frame, sent
            // as a picture and a finish command.
            clock.advance(100);
            records = recordsAfter(key->device.get());
            QCOMPARE(records.size(), 2);
            frame = QImage::fromData(records[0].imageData, "JPG");
            QVERIFY2(near(at(frame, frame.width() / 2, frame.height() / 2), colour, 40),
                     qPrintable(at(frame, frame.width() / 2, frame.height() / 2).name()));
            // The canvas key stays still.
            QVERIFY(near(at((*key)->getThisImage(false), 5, 5), Qt::red));
        }

        (*key)->tryToStopMotionGraphMovie();
        // Stopping also drops the current frame, so the device's next picture is the still one.
        QVERIFY((*key)->getTmpMotionGraphImage().isNull());
        keypad->clearRecords();
        // Long enough for five more frames, had the movie gone on.
        clock.advance(500);
        QVERIFY(recordsAfter(key->device.get()).isEmpty());
    }

    // A still picture in the manifest is animated if an ".mbg" file with the same base name lies
    // beside it. The still one is purple and the first frame red, so the colour sent shows which
    // file was used.
    void manifestPictureWithScrambledCompanionAnimates()
    {
        const QString uuid = "com.example.pictures.animated";
        const QJsonArray states{QJsonObject{{"Image", "Images/anim.png"}}};
        const QString folder = plugin("animated.kvPlugin", QJsonArray{QJsonObject{{"UUID", uuid}, {"States", states}}});
        writePicture(folder + "/Images/anim.png", kPurple);
        QVERIFY(KVTest::writeFile(folder + "/Images/anim.mbg", scrambled(animation())));
        auto key = openKey("Vorsk-Wb8", 2);
        keypad->clearRecords();
        (*key)->setActionData(action(uuid));
        const QList<ImageStruct> records = recordsAfter(key->device.get());
        QCOMPARE(records.size(), 2);
        const QImage frame = QImage::fromData(records[0].imageData, "JPG");
        QVERIFY(near(at(frame, frame.width() / 2, frame.height() / 2), Qt::red, 40));
        (*key)->tryToStopMotionGraphMovie();
    }

    // On a model without animation, neither a GIF from the profile nor one handed over by a plugin
    // may play. No frame may be kept on the key and nothing may reach the keypad.
    void animationOnlyOnMotionModels()
    {
        auto key = openKey("Vorsk-Wb5", 2);
        QVERIFY(KVTest::writeFile(profilePath() + "/Images/anim.gif", animation()));
        keypad->clearRecords();
        (*key)->setActionData(action(kRed, QJsonArray{QJsonObject{{"Image", "anim.gif"}}}));
        (*key)->tryToStartMotionGraphMovie("data:image/gif;base64," + QString::fromLatin1(animation().toBase64()));
        clock.advance(300);
        QVERIFY(recordsAfter(key->device.get()).isEmpty());
        QVERIFY((*key)->getTmpMotionGraphImage().isNull());
    }

    void pluginAnimationUsesATemporaryFile_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("plays");

        // The inline GIF is the only source here that plays. The scrambled name is turned down
        // when it comes through this call, and a still picture has nothing to play.
        QTest::newRow("inline GIF") << "data:image/gif;base64," + QString::fromLatin1(animation().toBase64()) << true;
        QTest::newRow("scrambled name") << "anim.mbg" << false;
        QTest::newRow("still picture") << "data:image/png;base64," + QString::fromLatin1(png(Qt::red).toBase64())
                                       << false;
    }

    // The data URI is unpacked into a file in the temporary folder, which has to disappear again
    // once the movie stops.
    void pluginAnimationUsesATemporaryFile()
    {
        QFETCH(QString, source);
        QFETCH(bool, plays);
        // Taken before the key exists, so files of other programs are on both sides of the
        // comparison.
        const QStringList before = motionFiles();
        auto key = openKey("Vorsk-Wb8", 2);
        (*key)->setActionData(action(kRed));
        keypad->clearRecords();
        (*key)->tryToStartMotionGraphMovie(source);
        QCOMPARE(motionFiles().size(), before.size() + (plays ? 1 : 0));
        QCOMPARE(!(*key)->getTmpMotionGraphImage().isNull(), plays);
        // A playing source sends its first frame at once, as a picture and a finish command.
        QCOMPARE(recordsAfter(key->device.get()).size(), plays ? 2 : 0);
        (*key)->tryToStopMotionGraphMovie();
        (*key)->tryToStopMotionGraphMovie();
        // The stop is called twice before this check: the second call finds nothing left to remove
        // and must leave the folder as it was at the start.
        QCOMPARE(motionFiles(), before);
    }

    // ---- Names that leave their folder ------------------------------------------

    void picturesOutsideTheirFolderAreRefused_data()
    {
        QTest::addColumn<QString>("name");

        // Written without a suffix, so the check also has to cover the file found after one is
        // added.
        QTest::newRow("plugin parent") << "../outside";
        QTest::newRow("plugin nested parent") << "Images/../../outside.png";
        QTest::newRow("absolute") << KVTest::homeFolder() + "/outside.png";
        // The name itself stays inside the folder; only the link's target lies outside.
        QTest::newRow("link out") << "Images/link.png";
    }

    // Tries names that lead out of the plugin's folder, given both by the manifest and by the
    // action, so that neither source can let the file through.
    void picturesOutsideTheirFolderAreRefused()
    {
        QFETCH(QString, name);
        // Green files really exist where these names lead, so a key that followed one would turn
        // green.
        const QString outside = QFileInfo(pluginFolder).absolutePath() + "/outside.png";
        writePicture(outside, Qt::green);
        writePicture(KVTest::homeFolder() + "/outside.png", Qt::green);
        const QString uuid = "com.example.pictures.escape";
        const QJsonArray states{QJsonObject{{"Image", name}}};
        const QString escape = plugin("escape.kvPlugin", QJsonArray{QJsonObject{{"UUID", uuid}, {"States", states}}});
        QVERIFY(QDir().mkpath(escape + "/Images"));
        QVERIFY(QFile::link(outside, escape + "/Images/link.png"));
        // Proves that the link works, so the default picture at the end is due to the refusal and
        // not to a broken link.
        QVERIFY(!QImage(escape + "/Images/link.png").isNull());

        Key key("Keyvane[Q48]", 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Refused picture"));
        key->setActionData(action(uuid, QJsonArray{QJsonObject{{"Image", name}}}));
        const QImage picture = key->getThisImage(true);
        // The chain ends at the default picture, never at the outside file.
        QVERIFY2(near(at(picture, 2, 2), kMagenta), qPrintable(at(picture, 2, 2).name()));
    }

    void pluginNamesDoNotLeaveTheirFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inside");

        QTest::newRow("own picture") << "Images/red.png" << true;
        QTest::newRow("parent") << "../outside.png" << false;
        // The path is filled in by the test, since the data function runs before init has made
        // this row's plugin folder.
        QTest::newRow("absolute") << "OUTSIDE" << false;
    }

    // Covers the two other calls that take a file name from a plugin: making a grey copy and
    // starting an animation.
    void pluginNamesDoNotLeaveTheirFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, inside);
        const QString outside = QFileInfo(pluginFolder).absolutePath() + "/outside.png";
        writePicture(outside, Qt::green);
        // A real GIF lies beside the picture, so the animation could play if its name were
        // accepted.
        QVERIFY(KVTest::writeFile(QFileInfo(pluginFolder).absolutePath() + "/outside.gif", animation()));
        if (name == "OUTSIDE")
            name = outside;
        auto key = openKey("Vorsk-Wb8", 2);
        (*key)->setActionData(action(kRed));
        if (!inside)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Refused"));
        (*key)->generateGreyPicture(name);
        // The suffix is added to the whole name, giving "Images/red.png_grey.png". For a refused
        // name the test looks beside the outside file, where nothing may have been written.
        const QString grey = (inside ? pluginFolder + "/" + name : outside) + "_grey.png";
        QCOMPARE(QFileInfo::exists(grey), inside);
        if (inside)
            QCOMPARE(QImage(grey).format(), QImage::Format_Grayscale8);

        // A plugin's animation from outside its folder does not play.
        QString animationName = name;
        // Turns the outside names into that of the GIF. The inside name does not contain the text
        // and stays a still picture.
        animationName.replace("outside.png", "outside.gif");
        keypad->clearRecords();
        if (!inside)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Refused"));
        (*key)->tryToStartMotionGraphMovie(animationName);
        // Only the refused names are checked here; a refusal leaves no frame on the key and
        // nothing on the keypad.
        if (!inside) {
            QVERIFY((*key)->getTmpMotionGraphImage().isNull());
            QVERIFY(recordsAfter(key->device.get()).isEmpty());
        }
        (*key)->tryToStopMotionGraphMovie();
    }

    void replacedPictureIsDeletedOnlyInsideTheProfile_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("victim");
        QTest::addColumn<bool>("deleted");

        QTest::newRow("own picture") << "old.png" << "Images/old.png" << true;
        // The name counts from the profile's Images folder, so two steps up lead to the folder
        // above the profile, where the test puts its victim.
        QTest::newRow("parent of the profile") << "../../victim.png" << "../victim.png" << false;
        QTest::newRow("absolute") << "ABSOLUTE" << "../victim.png" << false;
        // The file does lie inside the profile, but a name with a folder in it is refused all the
        // same.
        QTest::newRow("nested name") << "Images/red.png" << "Images/Images/red.png" << false;
    }

    // Replacing a key's picture deletes the old file, but only if the old name is a plain one in
    // the profile's Images folder. The new name is taken over in either case.
    void replacedPictureIsDeletedOnlyInsideTheProfile()
    {
        QFETCH(QString, current);
        QFETCH(QString, victim);
        QFETCH(bool, deleted);
        // Removes the ".." parts, so the path can also serve as the absolute name in its row.
        const QString victimPath = QDir::cleanPath(profilePath() + "/" + victim);
        writePicture(victimPath, Qt::green);
        if (current == "ABSOLUTE")
            current = victimPath;
        Key key("Keyvane[Q48]", 1);
        // An action no plugin provides: its picture names stay as they are.
        key->setActionData(action("com.example.none", QJsonArray{QJsonObject{{"Image", current}}}));
        if (!deleted)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Refused"));
        key->setImage("new.png");
        QCOMPARE(QFileInfo::exists(victimPath), !deleted);
        QCOMPARE(key->getImage(0), QString("new.png"));
    }
};

KV_TEST_MAIN(TestKeyPictures)
#include "tst_keypictures.moc"
