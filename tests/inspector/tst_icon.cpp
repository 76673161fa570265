/*
 * Drives the inspector's icon preview through simulated clicks, dialogs, animations, screen
 * captures and library icons, then checks what came of it: the files in the profile's Images
 * folder, the picture name in the saved manifest and, in places, the records of the virtual
 * keypad. Profile, keypad, key and preview are set up anew before a test or data row runs, with
 * the preview bound to the key's label. Menus and dialogs are answered by runner callbacks, which
 * a test installs before it triggers them and cleanup removes. Cases of refused or cancelled input
 * mostly compare the state picture before and after.
 */
#include "KeyPictureFixture.h"

#include "inspector/ImageCropperDialogPrivate.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "keys/KVKeyInteraction.h"
#include "settings/KVSetting.h"
#include "catalogue/KVCoreConfiguration.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

using namespace KeySlotFixture;
using namespace KeyPictureFixture;

namespace {

const char *kRed = "com.example.icon.red";
const char *kModel = "Keyvane[Q48]";
const int kLocation = 3;
const char *kEmptyIconLog = "自定义图标数据不能为空！";

// A 1 x 1 GIF.
const QByteArray kGif = QByteArray::fromHex("4749463839610100010080000000ffffff000000"
                                            "21f90401000000002c00000000010001000002024401003b");

// A missing folder gives an empty list too, so an empty result means that no picture was stored,
// whether or not the folder was created.
QStringList imagesIn(const QString &profile)
{
    return QDir(profile + "/Images").entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestIcon : public QObject
{
    Q_OBJECT

    VirtualKeypad *keypad = nullptr;
    // The preview is bound to this key's label, so the key is declared first: members are
    // destroyed in reverse order and the preview goes before it.
    std::unique_ptr<Key> key;
    std::unique_ptr<KVActionPropertyInspectorLabel> preview;
    QTemporaryDir files;

    // Everything queued before now has reached the keypad; the picture records.
    QList<ImageStruct> pictureRecords()
    {
        // The clear command for location 250 is an end marker: once it is the last record, what
        // was queued earlier has arrived. Its location differs from kLocation, so the filter below
        // leaves it out.
        key->device->addClearCommand(250);
        const bool drained = QTest::qWaitFor([this] {
            const auto records = keypad->records();
            return !records.isEmpty() && records.last().type == KVDevice::ClearCommand
                   && records.last().location == 250;
        }, 5000);
        QList<ImageStruct> pictures;
        if (!drained)
            return pictures;
        for (const ImageStruct &record : keypad->records()) {
            if (record.location == kLocation && !record.imageData.isEmpty())
                pictures << record;
        }
        return pictures;
    }

    // The picture name the saved manifest gives the key's first state.
    QString stateImage()
    {
        return storedStateImage((*key)->getActionData().coordinates);
    }

    static QAction *entry(QMenu *menu, const QString &name)
    {
        for (QAction *action : menu->actions()) {
            if (action->objectName() == name)
                return action;
        }
        return nullptr;
    }

private slots:
    void init()
    {
        // The order matters: the plugin and its picture are written before the action is bound to
        // the key, and the virtual device is attached before openHidDevice asks for the same ids
        // and serial number.
        makeProfile();
        const QString folder = plugin(
            "icons.kvPlugin",
            QJsonArray{QJsonObject{{"UUID", kRed}, {"States", QJsonArray{QJsonObject{{"Image", "Images/red"}}}}}});
        writePicture(folder + "/Images/red.png", Qt::red);
        VirtualDeviceRegistry::instance()->detachAll();
        keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, "KV0000000001");
        key = std::make_unique<Key>(kModel, kLocation);
        QVERIFY(key->device->openHidDevice(0x1200, 0x2005, "KV0000000001"));
        (*key)->setActionData(action(kRed));
        preview = std::make_unique<KVActionPropertyInspectorLabel>(nullptr);
        preview->setActionCanvasLabel(key->label.get());
        preview->show();
        QVERIFY(QTest::qWaitForWindowExposed(preview.get()));
        // Binding the action can already have sent a picture; dropping the records keeps it from
        // counting as the test's result.
        keypad->clearRecords();
    }

    void cleanup()
    {
        // The runners are lambdas that hold locals of the finished test by reference, so they must
        // not stay installed for a later menu or dialog.
        KVKeyInteraction::setDialogRunner({});
        KVKeyInteraction::setMenuRunner({});
        // The preview refers to the key's label and has to go before the key.
        preview.reset();
        key.reset();
    }

    void cleanupTestCase()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        KVProfileManager::release();
    }

    void bindingSizesAndStyles()
    {
        // The panel fixes the preview's size before it binds a key.
        preview->setFixedSize(76, 76);
        // Binding a key must not change a size that was fixed beforehand. The 30 x 30 menu button
        // sits in the top right corner: x = 76 - 30 = 46.
        preview->setActionCanvasLabel(key->label.get());
        QCOMPARE(preview->size(), QSize(76, 76));
        QCOMPARE(preview->menuButton()->geometry(), QRect(46, 0, 30, 30));
        QVERIFY(preview->styleSheet().contains("border-color: rgb(71, 71, 71)"));
        QVERIFY(preview->styleSheet().contains("border-radius: 19px"));
        QTest::mouseClick(preview.get(), Qt::LeftButton);
        QVERIFY(preview->isOnClickStyles());
        QVERIFY(preview->styleSheet().contains("border-color: rgb(0, 120, 255)"));
        preview->setActionCanvasLabel(nullptr);
        QVERIFY(!preview->isOnClickStyles());
        QCOMPARE(preview->getActionCanvasLabel(), nullptr);
    }

    // Follows a chosen file all the way: the menu entry opens the file dialog, the picked picture
    // goes to the cropper, and the accepted crop is saved, named in the manifest, sent to the
    // keypad and shown. One runner serves both dialogs and tells them apart by type.
    void rightClickSelectsLocalFile()
    {
        const QString picture = files.filePath("photo.png");
        QVERIFY(solid(Qt::darkCyan, QSize(300, 200)).save(picture));
        QStringList offered;
        KVKeyInteraction::setMenuRunner([&](QMenu *menu, const QPoint &) {
            for (QAction *action : menu->actions())
                offered << action->objectName();
            return entry(menu, "SelectLocalFile");
        });
        int croppers = 0;
        QSize cropperSize;
        KVKeyInteraction::setDialogRunner([&](QDialog *dialog) {
            if (auto *fileDialog = qobject_cast<QFileDialog *>(dialog)) {
                fileDialog->setOption(QFileDialog::DontUseNativeDialog);
                fileDialog->selectFile(picture);
                return int(QDialog::Accepted);
            }
            if (auto *cropper = qobject_cast<ImageCropperDialogPrivate *>(dialog)) {
                ++croppers;
                cropperSize = cropper->cropperLabel()->size();
                // The click runs the cropper's own OK handling; the returned code only tells the
                // caller how the dialog ended.
                QTest::mouseClick(cropper->okButton(), Qt::LeftButton);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });

        QTest::mouseClick(preview.get(), Qt::RightButton);

        QCOMPARE(offered.mid(0, 4), QStringList({"", "SelectLocalFile", "OpenIconLibrary", "ScreenCapture"}));
        QCOMPARE(croppers, 1);
        QCOMPARE(cropperSize, QSize(300, 200));
        const QStringList images = imagesIn(profilePath());
        QCOMPARE(images.size(), 1);
        QVERIFY(images.first().endsWith(".png"));
        // The stored name has 27 characters and the four of ".png", so 31 in all.
        QCOMPARE(images.first().size(), 27 + 4);
        QCOMPARE(QImage(profilePath() + "/Images/" + images.first()).size(), QSize(100, 100));
        QCOMPARE(stateImage(), images.first());
        QVERIFY(!pictureRecords().isEmpty());
        QVERIFY(near(at(preview->pixmap().toImage(), preview->pixmap().width() / 2, preview->pixmap().height() / 2),
                     Qt::darkCyan));
        QCOMPARE(Utilities::getOpenFilePath(), QDir::toNativeSeparators(files.path() + "/"));

        // The reset entry now shows and restores the action's picture.
        offered.clear();
        KVKeyInteraction::setMenuRunner([&](QMenu *menu, const QPoint &) {
            for (QAction *action : menu->actions())
                offered << action->objectName();
            return entry(menu, "ResetToDefault");
        });
        QTest::mouseClick(preview->menuButton(), Qt::LeftButton);
        QCOMPARE(offered.last(), QStringLiteral("ResetToDefault"));
        QVERIFY(stateImage() != images.first());
    }

    // Rejecting the cropper has to leave no file and no change in the manifest, with an error in
    // the log. The dialogs are reached by a double click here instead of the menu.
    void cancelledCropChangesNothing()
    {
        const QString picture = files.filePath("cancel.png");
        QVERIFY(solid(Qt::yellow, QSize(120, 90)).save(picture));
        KVKeyInteraction::setDialogRunner([&](QDialog *dialog) {
            if (auto *fileDialog = qobject_cast<QFileDialog *>(dialog)) {
                fileDialog->setOption(QFileDialog::DontUseNativeDialog);
                fileDialog->selectFile(picture);
                return int(QDialog::Accepted);
            }
            dialog->close();
            return int(QDialog::Rejected);
        });
        const QString before = stateImage();
        // Announced before the click because QTest matches messages as they come. It also fails
        // the test if this one never appears, so the log entry itself is checked.
        QTest::ignoreMessage(QtCriticalMsg, kEmptyIconLog);
        // A double click: press, release, double click, release.
        QTest::mouseClick(preview.get(), Qt::LeftButton);
        QVERIFY(preview->isOnClickStyles());
        QTest::mouseDClick(preview.get(), Qt::LeftButton);
        QTest::mouseRelease(preview.get(), Qt::LeftButton);
        QVERIFY(imagesIn(profilePath()).isEmpty());
        QCOMPARE(stateImage(), before);
    }

    // GIF and WebP data has to decode as a movie to be accepted, while an .mbg file is taken by
    // its name.
    void animations_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("gif") << "moving.gif" << kGif << true;
        // The explicit length of 13 is 2 + 9 + 2 bytes. Without it the array would end at the
        // embedded zero, after 11 bytes.
        QTest::newRow("mbg by name") << "moving.mbg" << QByteArray("\x01\x02scrambled\x00\xff", 13) << true;
        QTest::newRow("undecodable webp") << "broken.webp" << QByteArray("not a movie") << false;
        QTest::newRow("undecodable gif") << "broken.gif" << QByteArray("GIF nothing") << false;
    }

    void animations()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        const QString path = files.filePath(name);
        QVERIFY(KVTest::writeFile(path, bytes));
        // A key of a model that plays animations.
        key = std::make_unique<Key>("Vorsk-Wb8", 1);
        (*key)->setActionData(action(kRed));
        // The preview was bound to the label of the key just replaced, so it must be bound again
        // before anything is loaded.
        preview->setActionCanvasLabel(key->label.get());
        const QString before = stateImage();
        if (!accepted)
            QTest::ignoreMessage(QtCriticalMsg, kEmptyIconLog);
        preview->loadMotionGraph(path);
        const QStringList images = imagesIn(profilePath());
        if (!accepted) {
            QVERIFY(images.isEmpty());
            QCOMPARE(stateImage(), before);
            return;
        }
        QCOMPARE(images.size(), 1);
        QCOMPARE(QFileInfo(images.first()).suffix(), QFileInfo(name).suffix());
        // An accepted animation is stored byte for byte and keeps its suffix; re-encoding it would
        // break this comparison.
        QCOMPARE(KVTest::readFile(profilePath() + "/Images/" + images.first()), bytes);
    }

    void failedSaveKeepsThePicture()
    {
        // A file where the pictures folder should be: nothing can be saved.
        QVERIFY(QDir(profilePath() + "/Images").removeRecursively());
        // A plain file of that name makes creating the folder fail whatever rights the user has,
        // unlike a removed write permission, which root ignores.
        QVERIFY(KVTest::writeFile(profilePath() + "/Images", "in the way"));
        const QString before = stateImage();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Cannot create the pictures folder"));
        preview->loadPixmap(QPixmap::fromImage(solid(Qt::green)));
        // A failed save must end the chain: the manifest may not name a picture that was not
        // stored, and nothing goes to the keypad.
        QCOMPARE(stateImage(), before);
        QVERIFY(pictureRecords().isEmpty());
    }

    // A region is x, y, width and height, so "5,5,40,30" must give a picture of 40 x 30.
    void screenCapture_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<bool>("rounded");
        QTest::addColumn<QSize>("picture"); // empty: cancelled
        QTest::newRow("fixed region") << "5,5,40,30" << false << QSize(40, 30);
        QTest::newRow("rounded corners") << "0,0,60,50" << true << QSize(60, 50);
        QTest::newRow("cancelled") << "cancel" << false << QSize();
    }

    // The capture tool is a separate process steered by environment variables: one gives the
    // region in place of a user's selection, the other the file that receives its arguments. Both
    // must be set before startScreenCapture, as a child process gets its environment when it
    // starts.
    void screenCapture()
    {
        QFETCH(QString, region);
        QFETCH(bool, rounded);
        QFETCH(QSize, picture);
        KVSetting settings;
        settings.roundedCornersCheckBox->setChecked(rounded);
        const QString argumentsFile = files.filePath("arguments.txt");
        // The rows share the files folder, so arguments left by an earlier row could otherwise
        // pass for this one's.
        QFile::remove(argumentsFile);
        qputenv("KEYVANE_SCREENCAPTURE_REGION", region.toUtf8());
        qputenv("KEYVANE_SCREENCAPTURE_ARGUMENTS", argumentsFile.toUtf8());
        KVActionPropertyInspectorLabel::setScreenCaptureToolPath(QStringLiteral(KEYVANE_SCREENCAPTURE_TOOL));
        QWidget window;
        window.show();
        preview->setKeyvaneWidget(&window);
        QApplication::clipboard()->clear();
        const QString before = stateImage();
        QSignalSpy completed(preview.get(), &KVActionPropertyInspectorLabel::sigScreenshotCompleted);

        preview->startScreenCapture();
        QVERIFY(window.windowState() & Qt::WindowMinimized);
        QVERIFY(completed.wait(15000));
        qunsetenv("KEYVANE_SCREENCAPTURE_REGION");
        qunsetenv("KEYVANE_SCREENCAPTURE_ARGUMENTS");

        const QString size = QStringLiteral("%1,%2").arg((*key)->width()).arg((*key)->height());
        // The file holds one argument per line. The target size is the key's own, yet the saved
        // picture keeps the size of the captured region.
        QCOMPARE(QString::fromUtf8(KVTest::readFile(argumentsFile)).split('\n'),
                 QStringList({"-language", Utilities::getLanguageString(KVCoreConfiguration::getSoftwareUUID()),
                              "-softwareUUID", KVCoreConfiguration::getSoftwareUUID(), "-targetQSize", size,
                              "-isRoundRect", rounded ? "true" : "false", "-isKVScale", "false", "-isEllipse",
                              "false"}));
        const QStringList images = imagesIn(profilePath());
        // A cancelled capture signals completion as well; it shows in the missing file, the
        // unchanged manifest and the empty clipboard, which was cleared before the start.
        if (picture.isEmpty()) {
            QVERIFY(images.isEmpty());
            QCOMPARE(stateImage(), before);
            QVERIFY(QApplication::clipboard()->image().isNull());
            return;
        }
        QCOMPARE(images.size(), 1);
        const QImage saved(profilePath() + "/Images/" + images.first());
        QCOMPARE(saved.size(), picture);
        QCOMPARE(qAlpha(saved.pixel(0, 0)), rounded ? 0 : 255);
        QCOMPARE(stateImage(), images.first());
        QCOMPARE(QApplication::clipboard()->image().size(), picture);
        QCOMPARE(QApplication::clipboard()->text(), QString());
    }

    // Completion has to be signalled even when the tool cannot start, or whoever waits for it
    // would wait on. Without a key the capture is refused beforehand: no second signal comes and
    // the count stays at 1.
    void captureToolMissing()
    {
        KVActionPropertyInspectorLabel::setScreenCaptureToolPath(files.filePath("no-such-tool"));
        QSignalSpy completed(preview.get(), &KVActionPropertyInspectorLabel::sigScreenshotCompleted);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Cannot start the screen capture tool"));
        preview->startScreenCapture();
        QVERIFY(completed.wait(5000));
        KVActionPropertyInspectorLabel::setScreenCaptureToolPath(QString());

        // Without a key the capture does not start.
        preview->setActionCanvasLabel(nullptr);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("needs a key"));
        preview->startScreenCapture();
        QVERIFY(!completed.wait(400));
        QCOMPARE(completed.count(), 1);
    }

    // A wide knob stores 176 x 112 pictures. The square icon can cover at most 112 columns, which
    // leaves 32 on either side when centred, so x = 10 must be transparent and the centre (88, 56)
    // blue.
    void iconLibraryOnWideKnob()
    {
        Key knob("Vorsk-Wb8", 0);
        knob->setController("Knob");
        knob->setActionData(action(kRed));
        preview->setActionCanvasLabel(knob.label.get());
        QCOMPARE(preview->size(), QSize(119, 76));
        const QString icon = files.filePath("library.png");
        QVERIFY(solid(Qt::blue, QSize(50, 50)).save(icon));
        preview->loadCustomImage(icon, true);
        const QStringList images = imagesIn(profilePath());
        QCOMPARE(images.size(), 1);
        const QImage saved(profilePath() + "/Images/" + images.first());
        QCOMPARE(saved.size(), QSize(176, 112));
        QCOMPARE(qAlpha(saved.pixel(10, 56)), 0);
        QVERIFY(near(saved.pixelColor(88, 56), Qt::blue));
        // The knob is a local and dies with this function, while the preview lives on until
        // cleanup, so the preview is bound back to the key that lasts.
        preview->setActionCanvasLabel(key->label.get());
    }
};

KV_TEST_MAIN(TestIcon)
#include "tst_icon.moc"
