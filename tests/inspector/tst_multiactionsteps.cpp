/*
 * Drives a multi-action editor and the property inspector as one unit, checking both what the
 * inspector displays and what ends up stored. A test builds Steps from a JSON array of steps, and
 * clicking a row makes the editor's signals tell the inspector which step to present. Values typed
 * into the inspector are then read back through storedStep() and stepSettings(), often next to a
 * neighbouring step or the key's own settings, which have to stay as they were. init() makes the
 * profile before each test, and a Steps must be built after that.
 */
#include "../editors/tst_multiactionFixture.h"
#include "editors/KVMultiActionDelaysConfigWidget.h"
#include "settings/KVSpinBox.h"
#include "inspector/KVPropertyInspectorWidget.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "KVTest.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>

using namespace MultiActionFixture;

namespace {

const QString randomGroup = QStringLiteral("com.brightwell.keyvane.multiactions.random");

// The editor and the property panel, wired as the main window wires them.
struct Steps : Editor
{
    explicit Steps(const QJsonArray &initial, const QString &uuid = routine(), const QJsonObject &settings = {})
        : Editor(initial, uuid, QStringLiteral("Keyvane[Q48]"), 5, settings)
    {
        inspector.resize(900, 400);
        inspector.show();
        QObject::connect(key.label.get(), &KVActionCanvasLabel::sigShowActionPropertyInspectorWidget, &inspector,
                         &KVPropertyInspectorWidget::showActionPropertyInspectorWidget);
        QObject::connect(&panel, &KVMultiActionConfigWidget::sigMultiActionCurrentItemChanged, &inspector,
                         &KVPropertyInspectorWidget::onMultiActionCurrentItemChanged);
        QObject::connect(&panel, &KVMultiActionConfigWidget::sigShowMultiActionDelaysConfigWidget, &inspector,
                         &KVPropertyInspectorWidget::onShowMultiActionDelaysConfigWidget);
        key->setPropertyInspectorWidget(&inspector);
        // Calls the inspector's slots directly instead of waiting for the signals, so each test
        // starts with this key already on display and needs only a row press.
        inspector.showActionPropertyInspectorWidget(key.label.get());
        inspector.onShowMultiActionConfigWidget();
    }

    // The click goes to the viewport because that is the widget which receives a scroll area's
    // mouse events.
    void press(int row) { QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at(row)); }

    template <typename T = QWidget> T *part(const char *name)
    {
        // The name must belong to a widget of type T. qFail records the failure but does not leave
        // the function, so a wrong name still returns null; callers that dereference the result
        // need a name that exists.
        T *found = inspector.findChild<T *>(QLatin1String(name));
        if (!found)
            QTest::qFail(qPrintable(QString("No part ") + name), __FILE__, __LINE__);
        return found;
    }
    // Counts a widget hidden by one of its parents inside the inspector as not shown, whatever the
    // state of the window itself. Null also reads as not shown, so a negative check holds for a
    // widget that was never created.
    bool shown(QWidget *w) { return w && w->isVisibleTo(&inspector); }
    bool shown(const char *name) { return shown(part(name)); }

    // A row beyond the end yields an empty object, because QJsonArray::at() returns an undefined
    // value there.
    QJsonObject storedStep(int row) { return storedSteps().at(row).toObject(); }
    QJsonObject stepSettings(int row) { return storedStep(row).value("Settings").toObject(); }

    QRadioButton *radio(const QString &text)
    {
        // Finds the button by its exact visible text, and gives null when no button carries it.
        for (QRadioButton *r : part("pressModeWidget")->findChildren<QRadioButton *>())
            if (r->text() == text)
                return r;
        return nullptr;
    }
    // Takes the first spin box under pressModeWidget, so it relies on the one for the execution
    // count coming first.
    QSpinBox *executionTimes() { return part("pressModeWidget")->findChild<QSpinBox *>(); }
    KVMultiActionDelaysConfigWidget *delays() { return inspector.findChild<KVMultiActionDelaysConfigWidget *>(); }

    // Built after the Editor base, so key and panel already exist when the constructor connects
    // them to it.
    KVPropertyInspectorWidget inspector;
};

// A one-colour picture as a state's "Image" data.
QString colourImage(const QColor &colour)
{
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(colour);
    // PNG is lossless, so a plain fill keeps its exact colour and the tests can compare without a
    // tolerance.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return "data:image/png;base64," + QString::fromLatin1(png.toBase64());
}

QJsonObject withImage(QJsonObject step, const QColor &colour)
{
    // Replaces the whole "States" array, so the step's title becomes "T" as well. The step is
    // taken by value, which leaves the caller's object unchanged.
    step.insert("States", QJsonArray{QJsonObject{{"Title", "T"}, {"Image", colourImage(colour)}}});
    return step;
}

QColor centreOf(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    // Samples the middle, away from any edge. The pixmap must not be null, as a null image has no
    // pixel to read.
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

QJsonObject withDelays(QJsonObject step, int d1, int d2)
{
    // In the delays widget, Delay1 appears in clickDelayBox and Delay2 in betweenActionsDelayBox.
    step.insert("MultiActionDelays", QJsonObject{{"Delay1", d1}, {"Delay2", d2}});
    return step;
}

} // namespace

// Pressing the steps of a multi-action in its editor shows and edits that
// step in the property panel.
class TestMultiActionSteps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startTestCase();
        installStepPlugin();
    }
    // Qt Test runs this before each test function and each data row, while initTestCase() runs
    // once.
    void init() { makeProfile(); }

    // A step's icon is made when the step changes, not each time it is selected.
    void stepIconMadeOncePerChange()
    {
        const QJsonArray initial{step(stepA(), "s0"), withImage(step(builtIn("system.website"), "s1"), Qt::red),
                                 step(builtIn("system.hotkey"), "s2"), step(stepA(), "s3")};
        Steps s(initial);
        auto *preview = s.inspector.findChild<KVActionPropertyInspectorLabel *>();
        QVERIFY(preview);

        s.press(1);
        // cacheKey() identifies the pixmap's data, not its look: copies share it and a newly made
        // pixmap gets another. Equal keys therefore prove that the icon was reused, where equal
        // pixels would not.
        const QPixmap first = preview->pixmap();
        QVERIFY(!first.isNull());
        QCOMPARE(centreOf(first), QColor(Qt::red));
        s.press(2);
        // Shows that the preview really moved to another icon, so the match after returning to row
        // 1 means something.
        QVERIFY(preview->pixmap().cacheKey() != first.cacheKey());
        s.press(1);
        QCOMPARE(preview->pixmap().cacheKey(), first.cacheKey());

        // The step's picture changes: its icon is made anew.
        QJsonArray changed = s.key->getMultiActionData();
        changed.replace(1, withImage(changed.at(1).toObject(), Qt::blue));
        s.key->setMultiActionData(changed);
        // Row 1 is still selected here, so the test goes to row 2 and back to have its icon
        // requested again.
        s.press(2);
        s.press(1);
        QVERIFY(preview->pixmap().cacheKey() != first.cacheKey());
        QCOMPARE(centreOf(preview->pixmap()), QColor(Qt::blue));
    }

    void summaryPage_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<QString>("number");
        // A QJsonValue rather than an int, so that a row can expect the entry to be absent, which
        // differs from a stored 0.
        QTest::addColumn<QJsonValue>("storedNumber");
        QTest::newRow("routine") << routine() << QJsonObject{{"cycleNumber", 3}} << false << "3" << QJsonValue(3);
        // A cycle number of -5 is raised to 1 in both the field and the store, whereas a missing
        // one shows as 0 and nothing is written.
        QTest::newRow("random, negative") << randomGroup << QJsonObject{{"cycleNumber", -5}} << true << "1"
                                          << QJsonValue(1);
        QTest::newRow("random, missing") << randomGroup << QJsonObject{} << true << "0"
                                         << QJsonValue(QJsonValue::Undefined);
    }
    void summaryPage()
    {
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, settings);
        QFETCH(bool, loop);
        QFETCH(QString, number);
        QFETCH(QJsonValue, storedNumber);
        Steps s(steps(3), uuid, settings);
        s.press(1);
        // An index of -1 means that no step is current. A step is pressed first so that the
        // summary has to replace a step's page and reset the key's item index.
        s.inspector.onMultiActionCurrentItemChanged(-1, uuid);
        QVERIFY(s.shown("contentsPage"));
        QCOMPARE(s.part<QLabel>("contentsLabel")->text(), QString("3 Items"));
        QCOMPARE(s.shown("loopSection"), loop);
        QCOMPARE(s.part<QLineEdit>("cycleNumberEdit")->text(), number);
        QCOMPARE(s.stored().value("Settings").toObject().value("cycleNumber"), storedNumber);
        QCOMPARE(s.key->multiActionItemIndex, -1);
        QVERIFY(!s.shown("deleteActionButton"));
        QVERIFY(!s.shown("dirButton"));
    }

    void hotkeyStepModes_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("timesShown");
        QTest::addColumn<int>("times");
        // Mode 1 is not offered for a step, so it turns into 0 with one execution. Mode 3 is kept
        // along with its stored count of 4, though the count box is hidden.
        QTest::newRow("long press") << QJsonObject{{"hotkeyRadioButtonIndex", 1}} << 0 << true << 1;
        QTest::newRow("key up") << QJsonObject{{"hotkeyRadioButtonIndex", 3}, {"executionTimes", 4}} << 3 << false
                                << 4;
        QTest::newRow("missing") << QJsonObject{} << 0 << true << 1;
    }
    void hotkeyStepModes()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(int, mode);
        QFETCH(bool, timesShown);
        QFETCH(int, times);
        Steps s(QJsonArray{step(stepA(), "s0"), step(builtIn("system.hotkey"), "s1", settings)});
        s.press(1);
        QVERIFY(s.shown("hotkeyPage"));
        QVERIFY(s.shown("pressModeWidget"));
        QCOMPARE(s.stepSettings(1).value("hotkeyRadioButtonIndex").toInt(), mode);
        // toInt() gives 0 for an absent entry, so the expected 1 shows that the default was
        // written to the step.
        QCOMPARE(s.stepSettings(1).value("executionTimes").toInt(), times);
        QCOMPARE(s.shown(s.executionTimes()), timesShown);
        QCOMPARE(s.executionTimes()->value(), times);
        QVERIFY(!s.shown(s.radio("LongPress")));
        if (mode == 0)
            QVERIFY(s.radio("Press")->isChecked());
        // The key's own settings stay untouched.
        QVERIFY(!s.stored().value("Settings").toObject().contains("executionTimes"));
        // The defaults filled in for the hotkey step must not reach its neighbour.
        QVERIFY(s.stepSettings(0).isEmpty());
    }

    void hotkeyStepOnAKnob()
    {
        Steps s(QJsonArray{step(builtIn("system.hotkey"), "s0")});
        // Set before the press, so that the step is presented for a knob when it gets selected.
        s.key->setController("Knob");
        s.press(0);
        QVERIFY(s.shown("ccwRow"));
        QVERIFY(s.shown("cwRow"));
        QVERIFY(!s.shown("pressModeWidget"));
        // The label ends in a full-width colon; an ASCII one would not match.
        QCOMPARE(s.part<QLabel>("pressHotkeyLabel")->text(), QString("Press："));
        QVERIFY(!s.stepSettings(0).contains("executionTimes"));
        for (QLineEdit *remarks : s.part("hotkeyPage")->findChildren<QLineEdit *>())
            QVERIFY(!s.shown(remarks));
    }

    void editsGoToThePressedStepOnly()
    {
        Steps s(QJsonArray{step(builtIn("system.website"), "s0", {{"path", "a.example"}}),
                           step(builtIn("system.website"), "s1", {{"path", "b.example"}})});
        s.press(1);
        auto *url = s.part<QLineEdit>("urlEdit");
        QCOMPARE(url->text(), QString("b.example"));
        url->selectAll();
        QTest::keyClicks(url, "c.example");
        // Polls, since the edit may reach the store only after the event loop has run. Once it has
        // arrived, the other step and the key can be compared directly.
        QTRY_COMPARE(s.stepSettings(1).value("path").toString(), QString("c.example"));
        QCOMPARE(s.stepSettings(0).value("path").toString(), QString("a.example"));
        QVERIFY(!s.stored().value("Settings").toObject().contains("path"));
        s.press(0);
        // The same line edit serves both steps, so the pointer stays usable and only its text
        // changes.
        QCOMPARE(url->text(), QString("a.example"));
        QCOMPARE(s.part<QTextEdit>("titleEdit")->toPlainText(), QString("T s0"));
    }

    void delayStep()
    {
        Steps s(QJsonArray{step(stepA(), "s0"), step(builtIn("multiactions.delay"), "s1")});
        s.press(1);
        auto *edit = s.part<QLineEdit>("delayEdit");
        QVERIFY(s.shown("delayPage"));
        // The step was created without a delay; selecting it both displays and stores 1000.
        QCOMPARE(edit->text(), QString("1000"));
        QCOMPARE(s.stepSettings(1).value("delay").toInt(), 1000);
        QVERIFY(!s.inspector.getActionPropertyInspectorLabel()->isClickable());

        edit->selectAll();
        // Letters are refused, and the selected text they would have replaced stays too.
        QTest::keyClicks(edit, "ab");
        QCOMPARE(edit->text(), QString("1000"));
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        // An emptied field stores 0. Comparing QJsonValues tells that number from a missing entry,
        // which toInt() would also turn into 0.
        QCOMPARE(s.stepSettings(1).value("delay"), QJsonValue(0));
        QTest::keyClicks(edit, "250");
        QCOMPARE(s.stepSettings(1).value("delay"), QJsonValue(250));
    }

    void stepDelays()
    {
        Steps s(QJsonArray{step(stepA(), "s0"), withDelays(step(stepB(), "s1"), 20, 300)});
        s.press(1);
        // With the manifest deleted, any save would bring it back, so its absence proves that
        // opening the delays writes nothing. This comes after the press, which may save by itself.
        QFile::remove(manifestPath());
        s.inspector.onShowMultiActionDelaysConfigWidget();
        QVERIFY(s.shown(s.delays()));
        QCOMPARE(s.delays()->clickDelayBox()->value(), 20);
        QCOMPARE(s.delays()->betweenActionsDelayBox()->value(), 300);
        QVERIFY(!QFile::exists(manifestPath()));

        s.press(0);
        s.inspector.onShowMultiActionDelaysConfigWidget();
        // Step 0 has no stored delays, so the boxes show the defaults 1 and 100, again without
        // saving them.
        QCOMPARE(s.delays()->clickDelayBox()->value(), 1);
        QCOMPARE(s.delays()->betweenActionsDelayBox()->value(), 100);
        QVERIFY(!QFile::exists(manifestPath()));

        s.delays()->betweenActionsDelayBox()->setValue(450);
        // Changing one box stores the pair: the default 1 is written beside the new 450, while
        // step 1 keeps its 20 and 300.
        QCOMPARE(s.storedStep(0).value("MultiActionDelays").toObject(), (QJsonObject{{"Delay1", 1}, {"Delay2", 450}}));
        QCOMPARE(s.storedStep(1).value("MultiActionDelays").toObject(), (QJsonObject{{"Delay1", 20}, {"Delay2", 300}}));
    }

    void knobGroupStepKeepsPreviewClickable()
    {
        Steps s(QJsonArray{step(stepA(), "s0"), step(stepB(), "s1")}, knobGroup());
        // Opens the delays first, so that pressing a step has something to hide.
        s.inspector.onShowMultiActionDelaysConfigWidget();
        s.press(1);
        QVERIFY(!s.shown(s.delays()));
        QVERIFY(s.inspector.getActionPropertyInspectorLabel()->isClickable());
    }

    void stepOfAnUninstalledPlugin()
    {
        Steps s(QJsonArray{step(builtIn("system.website"), "s0"), step("com.example.gone.action", "s1")});
        s.press(1);
        // With no plugin to name a category, the header falls back to this text, also with a
        // full-width colon.
        QCOMPARE(s.part<QLabel>("categoryLabel")->text(), QString("Custom："));
        QVERIFY(!s.shown("pluginInspectorHost"));
        QVERIFY(!s.shown("websitePage"));
    }

    void multimediaStepShowsHeaderAndTitleOnly()
    {
        Steps s(QJsonArray{step(builtIn("system.multimedia"), "s0")});
        s.press(0);
        for (const char *page : {"contentsPage", "loopSection", "hotkeyPage", "delayPage", "websitePage",
                                 "pluginInspectorHost", "multimediaPage"})
            QVERIFY2(!s.shown(page), page);
        QVERIFY(!s.part<QLabel>("actionNameLabel")->text().isEmpty());
        QCOMPARE(s.part<QTextEdit>("titleEdit")->toPlainText(), QString("T s0"));
    }
};

KV_TEST_MAIN(TestMultiActionSteps)
#include "tst_multiactionsteps.moc"
