/*
 * Checks two menu buttons, one for multimedia operations and one for the audio play mode, by
 * clicking them and letting a MenuPicker choose a row by its text. The multimedia rows depend on
 * the controller, model and action given to setController, which is therefore called before
 * anything is picked or loaded. The tests then compare the emitted number, the button's text and
 * the marked row. Loading a value emits a signal on the multimedia button but not on the play mode
 * button.
 */
#include "editors/AudioPlayTypeSelectButton.h"
#include "editors/MultimediaActionSelectButton.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVTest.h"
#include "MenuPicker.h"

#include <QMenu>
#include <QSignalSpy>

namespace {

// Expected texts come from the translation lookup, not from fixed strings, so they follow the
// language in use. The fallback texts are Chinese and need UTF-8; the keys are plain Latin-1.
QString text(const char *key, const char *defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

const QString kMedia = QStringLiteral("com.brightwell.keyvane.system.multimedia");
const QString kVolume = QStringLiteral("com.brightwell.keyvane.system.volume");

} // namespace

class TestChoosers : public QObject
{
    Q_OBJECT

private slots:
    void multimediaOperations_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<int>("operation");
        // One row covering three operations. With the fallback texts it reads "播放/暂停/上一曲/下一曲".
        const QString mediaRow = QStringList{text("PlayOrPause", "播放/暂停"), text("Previous", "上一曲"),
                                             text("Next", "下一曲")}
                                     .join('/');
        // rowCount includes separators, because MenuPicker records them as rows too. operation is
        // the number the signal carries, not the row's position: the two rows of a Knob on Jm46
        // give 18 and 22.
        QTest::newRow("keypad previous") << "Keypad" << "Jm46" << kMedia << 12 << text("Previous", "上一曲") << 0;
        QTest::newRow("keypad backward") << "Keypad" << "Jm46" << kMedia << 12 << text("FastBackward", "快退")
                                         << 5;
        QTest::newRow("keypad mute") << "Keypad" << "Jm46" << kMedia << 12 << text("Mute", "静音") << 6;
        QTest::newRow("keypad lower") << "Keypad" << "Jm46" << kMedia << 12 << text("LowerVolume", "降低音量")
                                      << 8;
        QTest::newRow("keypad popup") << "Keypad" << "Jm46" << kMedia << 12 << text("Popup", "弹出") << 9;
        QTest::newRow("knob volume") << "Knob" << "Jm46" << kMedia << 2 << text("Volume", "音量") << 18;
        QTest::newRow("knob play") << "Knob" << "Jm46" << kMedia << 2 << text("Play", "播放") << 22;
        QTest::newRow("knob media row") << "Knob" << "Vorsk-Wb8E" << kMedia << 1 << mediaRow << 22;
        QTest::newRow("knob volume row") << "Knob" << "UX37Wb8Y8" << kVolume << 1 << text("Volume", "音量") << 18;
        QTest::newRow("knob other action") << "Knob" << "Vorsk-Wb8" << "com.brightwell.keyvane.system.open" << 2
                                           << text("Play", "播放") << 22;
    }

    void multimediaOperations()
    {
        QFETCH(QString, controller);
        QFETCH(QString, model);
        QFETCH(QString, action);
        QFETCH(int, rowCount);
        QFETCH(QString, pick);
        QFETCH(int, operation);
        MultimediaActionSelectButton button;
        button.setController(controller, model, action);
        QSignalSpy spy(&button, &MultimediaActionSelectButton::multimediaActionChanged);
        MenuPicker picker;
        picker.pick = pick;
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(picker.rows.size(), rowCount);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), operation);
        QCOMPARE(button.text(), pick);

        // Loading the operation back shows the same row and marks it next time.
        MultimediaActionSelectButton loaded;
        loaded.setController(controller, model, action);
        QSignalSpy loadedSpy(&loaded, &MultimediaActionSelectButton::multimediaActionChanged);
        // Unlike a play mode, a loaded operation is reported: setCurrentIndex takes the operation
        // number, 18 for instance, and emits that same number once.
        loaded.setCurrentIndex(operation);
        QCOMPARE(loaded.text(), pick);
        QCOMPARE(loadedSpy.count(), 1);
        QCOMPARE(loadedSpy.at(0).at(0).toInt(), operation);
        picker.pick = pick;
        // Picking the row that is already marked must add no signal, so the count stays at the 1
        // caused by loading.
        QTest::mouseClick(&loaded, Qt::LeftButton);
        QCOMPARE(picker.marked, pick);
        QCOMPARE(loadedSpy.count(), 1);
    }

    void multimediaOtherControllerKeepsRows()
    {
        MultimediaActionSelectButton button;
        button.setController("Knob", "Jm46", kMedia);
        // "Information" leaves the two Knob rows in place, so row 1 still maps to operation 22,
        // and 22 back to row 1.
        button.setController("Information", "Jm46", kMedia);
        QCOMPARE(button.menu()->actions().size(), 2);
        QCOMPARE(button.getPracticalMultimediaActionIndex(1), 22);
        QCOMPARE(button.getMultimediaMenuActionIndex(22), 1);
        button.setController("Keypad", "Jm46", kMedia);
        QCOMPARE(button.getPracticalMultimediaActionIndex(6), 0);
        // The Keypad menu has 12 rows, so index 12 is one past the last. It gives 0, as does the
        // unknown operation 42 in the other direction.
        QCOMPARE(button.getPracticalMultimediaActionIndex(12), 0);
        QCOMPARE(button.getMultimediaMenuActionIndex(42), 0);
    }

    void playModeRows_data()
    {
        QTest::addColumn<int>("loaded");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<int>("emitted");
        QTest::newRow("replay then loop") << 2 << text("PlayOrReplay", "播放/重启") << text("LoopOrStop", "循环/停止")
                                          << 3;
        QTest::newRow("stop then overlap") << 0 << text("PlayOrStop", "播放/停止")
                                           << text("PlayOrOverlap", "播放/重叠") << 1;
        QTest::newRow("loop then stop") << 3 << text("LoopOrStop", "循环/停止") << text("PlayOrStop", "播放/停止")
                                        << 0;
        // An emitted value of -1 means that no signal is expected, here because the picked row is
        // the one already shown.
        QTest::newRow("shown row") << 1 << text("PlayOrOverlap", "播放/重叠") << text("PlayOrOverlap", "播放/重叠")
                                   << -1;
        // Valid modes are 0 to 3. Loading -1 or 4 leaves the button without text, and a row picked
        // afterwards is still reported normally.
        QTest::newRow("below range") << -1 << QString() << text("PlayOrReplay", "播放/重启") << 2;
        QTest::newRow("above range") << 4 << QString() << text("PlayOrReplay", "播放/重启") << 2;
    }

    void playModeRows()
    {
        QFETCH(int, loaded);
        QFETCH(QString, shown);
        QFETCH(QString, pick);
        QFETCH(int, emitted);
        AudioPlayTypeSelectButton button;
        button.resize(100, 26);
        QSignalSpy spy(&button, &AudioPlayTypeSelectButton::audioPlayTypeChanged);
        button.setCurrentIndex(loaded);
        QCOMPARE(button.text(), shown);
        // Loading a mode has to stay silent, so the later count of 1 can only come from the pick.
        QCOMPARE(spy.count(), 0);
        MenuPicker picker;
        picker.pick = pick;
        QTest::mousePress(&button, Qt::LeftButton);
        QVERIFY(button.menu()->minimumWidth() >= 100);
        QTest::mouseRelease(&button, Qt::LeftButton);
        QCOMPARE(picker.rows.size(), 4);
        // With no text on the button the menu marks the row of mode 0; otherwise it marks the row
        // shown.
        QCOMPARE(picker.marked, shown.isEmpty() ? text("PlayOrStop", "播放/停止") : shown);
        if (emitted < 0) {
            QCOMPARE(spy.count(), 0);
        } else {
            QCOMPARE(spy.count(), 1);
            QCOMPARE(spy.at(0).at(0).toInt(), emitted);
            QCOMPARE(button.text(), pick);
        }
    }
};

KV_TEST_MAIN(TestChoosers)
#include "tst_choosers.moc"
