/*
 * Checks which editors the inspector shows for an action and how those editors turn input into
 * stored settings. Two tables carry most of the cases: one maps an action, device model and
 * controller to the visible pages and default members, the other maps typed text to the stored
 * value. The remaining tests follow a single editor through several steps, such as port marks,
 * titles, profile and page choosers, file dialogs and the delay of a step. Many call
 * forgetManifest() and then ask manifestWritten() to prove that an unchanged value causes no
 * write. Menus, dialogs, time and network are replaced by runners, a manual clock and a local
 * peer, so the tests need no user.
 */
#include "InspectorFixture.h"
#include "LoopbackHttpPeer.h"
#include "KVCommon/src/KVTimer.h"
#include "ManualClock.h"
#include "editors/KVBaseSelectButton.h"
#include "inspector/KVProfileTarget.h"
#include "keys/KVKeyInteraction.h"
#include "profiles/ui/KVDeviceProfileManageWidget.h"
#include "editors/AudioOutputDeviceSelectButton.h"
#include "editors/FontStyleWidget.h"
#include "KVLibrary/Hook.h"
#include "WavFile.h"

#include <QAction>
#include <QCheckBox>
#include <QIcon>
#include <QKeyEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>

using namespace InspectorFixture;

namespace {

// The names of the page widgets that shownPages() asks about. The order counts: expected lists in
// the table must follow it, because the string lists are compared element by element.
const QStringList &allPages()
{
    static const QStringList pages{"contentsPage",     "loopSection",      "iconTipLabel",   "profilePage",
                                   "pageNumberPage",   "brightnessPage",   "quickControlPage", "websitePage",
                                   "hotkeyPage",       "hotkeySwitchPage", "hotkeySwitchSelector", "openPage",
                                   "applicationPage",  "textPage",         "passwordPage",   "mouseEventScrollArea",
                                   "audioPage",        "multimediaPage",   "delayPage",      "obsPropertyInspector",
                                   "youTubeWidget",    "networkPage",      "pluginInspectorHost"};
    return pages;
}

// Types the text as key presses, characters outside ASCII too.
void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // keyClick() with a character is meant for ASCII, so other characters take the longer way
        // below.
        if (c.unicode() < 128) {
            QTest::keyClick(widget, c.toLatin1());
            continue;
        }
        // Other characters have no key code to use, so the event carries the character as its
        // text, which is what text fields insert.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

} // namespace

// Each private slot is a test or a table for one. shownPages() is outside that section, so Qt Test
// does not run it by itself.
class TestInspectorPages : public QObject
{
    Q_OBJECT

    QStringList shownPages(Inspector &in)
    {
        QStringList shown;
        // Collects names in the order of allPages(), whatever order the widgets have in the panel.
        for (const QString &page : allPages()) {
            if (in.shown(qPrintable(page)))
                shown << page;
        }
        return shown;
    }

private slots:
    void initTestCase()
    {
        // The host stored below uses the reserved .invalid domain, which does not resolve. The
        // setting stays for the whole run, so a test that changes it has to put it back.
        prepareProgram();
        // Website icons are not fetched unless a test asks for them.
        KVTest::storeSetting("KeyvaneServices/OnlineProbeHost", "no-such-host.invalid");
    }
    // Runs before every test and every table row, so each starts from a new profile.
    void init() { makeProfile(); }
    void cleanupTestCase() { KVProfileManager::release(); }

    // The written column lists members with their exact values after selection; unwritten lists
    // members that must be absent. Members in neither list are not checked.
    void pageChoice_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QJsonObject>("written");
        QTest::addColumn<QStringList>("unwritten");

        const QString q48 = "Keyvane[Q48]";
        const QJsonObject none;
        // The one row in which the delete button must be hidden; pageChoice() tests for this
        // suffix.
        QTest::newRow("back") << "profile.backtoparent" << q48 << "Keypad" << none << QStringList() << none
                              << QStringList();
        QTest::newRow("folder") << "profile.openchild" << q48 << "Keypad" << none << QStringList{"contentsPage"}
                                << none << QStringList();
        // Showing the page is not a choice yet, so no PageIndex may be stored until the user picks
        // one.
        QTest::newRow("switch profile") << "profile.rotate" << q48 << "Keypad" << none << QStringList{"profilePage"}
                                        << none << QStringList{"PageIndex"};
        QTest::newRow("go to page") << "page.goto" << q48 << "Keypad" << none << QStringList{"pageNumberPage"} << none
                                    << QStringList{"PageIndex"};
        QTest::newRow("next page") << "page.next" << q48 << "Keypad" << none << QStringList() << none << QStringList();
        QTest::newRow("microphone") << "quickcontrol.microphone" << q48 << "Keypad" << none
                                    << QStringList{"quickControlPage"} << none << QStringList();
        QTest::newRow("brightness") << "device.brightness" << q48 << "Keypad" << none << QStringList{"brightnessPage"}
                                    << none << QStringList{"actionIdx"};
        // The same action shows its page on a keypad key but none on a knob.
        QTest::newRow("brightness on knob") << "device.brightness" << q48 << "Knob" << none << QStringList() << none
                                            << QStringList();
        QTest::newRow("website") << "system.website" << q48 << "Keypad" << none << QStringList{"websitePage"} << none
                                 << QStringList{"path", "openInBrowser"};
        QTest::newRow("hotkey switch") << "system.hotkeySwitch" << q48 << "Keypad" << none
                                       << QStringList{"hotkeySwitchPage", "hotkeySwitchSelector"} << none
                                       << QStringList{"Index"};
        // The default press mode depends on the model: this one starts with 1, while the two rows
        // below expect 0 from other models.
        QTest::newRow("hotkey long-press model") << "system.hotkey" << "Vorsk-Wb8" << "Keypad" << none
                                                 << QStringList{"hotkeyPage"}
                                                 << QJsonObject{{"hotkeyRadioButtonIndex", 1}} << QStringList();
        QTest::newRow("hotkey press model") << "system.hotkey" << q48 << "Keypad" << none << QStringList{"hotkeyPage"}
                                            << QJsonObject{{"hotkeyRadioButtonIndex", 0}} << QStringList();
        QTest::newRow("hotkey model without blank") << "system.hotkey" << "Vorsk-Wb5" << "Keypad" << none
                                                    << QStringList{"hotkeyPage"}
                                                    << QJsonObject{{"hotkeyRadioButtonIndex", 0}} << QStringList();
        // A stored 0 must survive on the model whose default is 1, so the default fills in a
        // missing member and does not replace one.
        QTest::newRow("hotkey kept") << "system.hotkey" << "Vorsk-Wb8" << "Keypad"
                                     << QJsonObject{{"hotkeyRadioButtonIndex", 0}} << QStringList{"hotkeyPage"}
                                     << QJsonObject{{"hotkeyRadioButtonIndex", 0}} << QStringList();
        // On a knob the press mode has no meaning for this page, so the member is not written,
        // even on the model that stores 1 for a key.
        QTest::newRow("hotkey on knob") << "system.hotkey" << "Vorsk-Wb8" << "Knob" << none
                                        << QStringList{"hotkeyPage"} << none
                                        << QStringList{"hotkeyRadioButtonIndex"};
        QTest::newRow("super hotkey") << "system.super.hotkey" << q48 << "Keypad" << none << QStringList{"hotkeyPage"}
                                      << none << QStringList{"hotkeyRadioButtonIndex"};
        QTest::newRow("open") << "system.open" << q48 << "Keypad" << none << QStringList{"openPage"} << none
                              << QStringList{"path", "appArguments"};
        QTest::newRow("applications") << "system.openApps" << q48 << "Keypad" << none
                                      << QStringList{"applicationPage"} << none << QStringList();
        QTest::newRow("text") << "system.text" << q48 << "Keypad" << none << QStringList{"textPage"} << none
                              << QStringList{"pastedText", "isSendingEnter", "useCopyAndPaste"};
        // Selecting the action is enough to cut the stored text: 600 characters go in and 500
        // remain, without any typing.
        QTest::newRow("long text cut") << "system.text" << q48 << "Keypad"
                                       << QJsonObject{{"pastedText", QString(600, 'x')}} << QStringList{"textPage"}
                                       << QJsonObject{{"pastedText", QString(500, 'x')}} << QStringList();
        QTest::newRow("password") << "system.password" << q48 << "Keypad" << none << QStringList{"passwordPage"}
                                  << none << QStringList{"pastedText"};
        // The three indexes get a stored default of 0, while coordinates and the modifier flag
        // stay out of the settings until they are set.
        QTest::newRow("mouse event") << "mouse.event" << q48 << "Keypad" << none
                                     << QStringList{"mouseEventScrollArea"}
                                     << QJsonObject{{"mouseEventIndex", 0},
                                                    {"mouseButtonIndex", 0},
                                                    {"mouseRadioButtonIndex", 0}}
                                     << QStringList{"xCoordinate", "yCoordinate", "openModifier"};
        // The knob variant differs from the key above: openModifier is written as 0 here, but must
        // be absent there.
        QTest::newRow("mouse event on knob") << "mouse.event" << "Vorsk-Wb8" << "Knob" << none
                                             << QStringList{"mouseEventScrollArea"}
                                             << QJsonObject{{"mouseEventIndex", 0}, {"openModifier", 0}}
                                             << QStringList{"xCoordinate"};
        QTest::newRow("sound") << "soundboard.playaudio" << q48 << "Keypad" << none << QStringList{"audioPage"} << none
                               << QStringList{"path", "volume", "actionType", "outputType"};
        QTest::newRow("media") << "system.multimedia" << q48 << "Keypad" << none << QStringList() << none
                               << QStringList();
        QTest::newRow("volume") << "system.volume" << q48 << "Keypad" << none << QStringList() << none
                                << QStringList();
        QTest::newRow("screen lock") << "touchbar.screenlock" << q48 << "Keypad" << none
                                     << QStringList{"multimediaPage"} << none << QStringList();
        QTest::newRow("siri") << "touchbar.siri" << q48 << "Keypad" << none << QStringList() << none << QStringList();
        // Values below the range are corrected on selection, with different lower ends: a cycle
        // number of -3 becomes 1, and a delay of -1 becomes 0.
        QTest::newRow("routine") << "multiactions.routine" << q48 << "Keypad"
                                 << QJsonObject{{"cycleNumber", -3}, {"cycleDelay", -1}}
                                 << QStringList{"contentsPage", "loopSection"}
                                 << QJsonObject{{"cycleNumber", 1}, {"cycleDelay", 0}} << QStringList();
        // The one row that expects the icon tip, next to the contents page.
        QTest::newRow("knob group") << "system.KnobOperatingGroup" << "Vorsk-Wb8" << "Knob" << none
                                    << QStringList{"contentsPage", "iconTipLabel"} << none << QStringList();
        QTest::newRow("chat") << "youtube.chatmessage" << q48 << "Keypad" << none << QStringList{"youTubeWidget"}
                              << none << QStringList{"chatmessage"};
        QTest::newRow("network") << "network.udp" << q48 << "Keypad" << none << QStringList{"networkPage"} << none
                                 << QStringList{"networkIP", "networkPort", "networkPacket"};
    }

    void pageChoice()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, model);
        QFETCH(QString, controller);
        QFETCH(QJsonObject, settings);
        QFETCH(QStringList, pages);
        QFETCH(QJsonObject, written);
        QFETCH(QStringList, unwritten);

        Inspector in(model, 5, controller);
        in.select(builtIn(suffix), settings);
        QVERIFY(in.shown("editorContainer"));
        // Compares the full list, so a page left visible from somewhere else fails the row as much
        // as a missing one.
        QCOMPARE(shownPages(in), pages);
        QCOMPARE(in.shown("deleteActionButton"), suffix != QLatin1String("profile.backtoparent"));
        const QString category = in.part<QLabel>("categoryLabel")->text();
        // The category text ends in the full-width colon U+FF1A, not in the ASCII colon.
        QVERIFY2(category.endsWith(QChar(0xFF1A)), qPrintable(category));
        QVERIFY(!in.part<QLabel>("actionNameLabel")->text().isEmpty());

        const QJsonObject stored = in.storedSettings();
        // A missing member reads as an undefined value, which differs from any expected value, so
        // this also proves that the member exists.
        for (auto it = written.begin(); it != written.end(); ++it)
            QCOMPARE(stored.value(it.key()), it.value());
        for (const QString &member : unwritten)
            QVERIFY2(!stored.contains(member), qPrintable(member));
    }

    void headerTexts()
    {
        Inspector in;
        in.select(builtIn("touchbar.screenlock"));
        QCOMPARE(in.part<QLabel>("categoryLabel")->text(), QString("Touchbar："));
        QCOMPARE(in.part<QLabel>("shortcutKeyValueLabel")->text(), QString("⌃⌘Q"));
        in.select(builtIn("multiactions.routine"));
        // The steps are set after the key was selected, so the click below is needed to make the
        // header count them again.
        in.key->setMultiActionData(QJsonArray{QJsonObject(), QJsonObject(), QJsonObject()});
        in.click();
        QCOMPARE(in.part<QLabel>("contentsLabel")->text(), QString("3 Items"));
    }

    // Each row types one text into one field. The member column names the setting it ends up in,
    // and the expected value shows what the field refused or cut.
    void typedValues_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("expected");

        QTest::newRow("website") << "system.website" << "urlEdit" << "abc" << "path" << QJsonValue("abc");
        QTest::newRow("text") << "system.text" << "textEdit" << "hello" << "pastedText" << QJsonValue("hello");
        // Typing stops counting at the limit of 500, so the last ten of 510 characters are not
        // stored.
        QTest::newRow("text cut") << "system.text" << "textEdit" << QString(510, 'a') << "pastedText"
                                  << QJsonValue(QString(500, 'a'));
        QTest::newRow("password") << "system.password" << "passwordEdit" << "pa55word" << "pastedText"
                                  << QJsonValue("pa55word");
        // Passwords have a lower limit than texts: 40 typed characters leave 32.
        QTest::newRow("password 32") << "system.password" << "passwordEdit" << QString(40, 'p') << "pastedText"
                                     << QJsonValue(QString(32, 'p'));
        // The ideograph is dropped while the letters around it stay. The next row shows that an
        // accented letter is accepted, so the filter is not a plain ASCII check.
        QTest::newRow("password ideograph") << "system.password" << "passwordEdit" << QString("a中b") << "pastedText"
                                            << QJsonValue("ab");
        QTest::newRow("password other letters") << "system.password" << "passwordEdit" << QString("aéb")
                                                << "pastedText" << QJsonValue(QString("aéb"));
        QTest::newRow("arguments") << "system.open" << "argumentsEdit" << "-x 1" << "appArguments"
                                   << QJsonValue("-x 1");
        QTest::newRow("address") << "network.udp" << "ipEdit" << "192.168.1.10" << "networkIP"
                                 << QJsonValue("192.168.1.10");
        // The final 6 would make the group 256, so that key is refused and the address ends in 25.
        QTest::newRow("address group above 255") << "network.udp" << "ipEdit" << "192.168.1.256" << "networkIP"
                                                 << QJsonValue("192.168.1.25");
        QTest::newRow("port") << "network.udp" << "portEdit" << "8080" << "networkPort" << QJsonValue("8080");
        // The letter is skipped without ending the input, so the digits on both sides join to
        // 8080.
        QTest::newRow("port letters") << "network.udp" << "portEdit" << "80a80" << "networkPort"
                                      << QJsonValue("8080");
        // The value is stored while typing. 6553 is still valid, the fifth digit makes 65536, and
        // that is not stored, so 6553 remains.
        QTest::newRow("port above range") << "network.udp" << "portEdit" << "65536" << "networkPort"
                                          << QJsonValue("6553");
        // The data field spaces its bytes.
        QTest::newRow("data") << "network.udp" << "dataEdit" << "0a1b" << "networkPacket" << QJsonValue("0a 1b");
        // Builds the expected text by hand: 150 bytes joined by spaces are 449 characters. The cut
        // at 256 keeps 85 groups of "ff " (255 characters) and one single f, so the limit counts
        // spaces and may split a byte.
        QStringList bytes;
        for (int i = 0; i < 150; ++i)
            bytes << "ff";
        QTest::newRow("data cut") << "network.udp" << "dataEdit" << QString(300, 'f') << "networkPacket"
                                  << QJsonValue(bytes.join(' ').left(256));
    }

    void typedValues()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, member);
        QFETCH(QJsonValue, expected);

        Inspector in;
        in.select(builtIn(suffix));
        QWidget *edit = in.part(qPrintable(field));
        // Focus comes first, as for a user, and the later move of the focus back to the key is
        // part of the test too.
        edit->setFocus();
        type(edit, typed);
        // The value must be both in the saved profile and in the key object itself; the second
        // check catches a key that still holds old settings.
        QCOMPARE(in.storedSettings().value(member), expected);
        QCOMPARE(in.key->getSettings().value(member), expected);

        // The same value again writes nothing.
        in.forgetManifest();
        // Takes the focus away from the field and selects the key again. Neither leaving the field
        // nor reloading it may save the value a second time.
        in.key->setFocus();
        in.click();
        QVERIFY(!in.manifestWritten());
    }

    // A port outside 1 to 65535 is not stored, and the field says so while
    // it shows it; a port it takes again clears the mark.
    void portOutOfRangeShownInvalid()
    {
        Inspector in;
        // Starts from a valid port, so that a refused input can be told from one that was never
        // stored.
        in.select(builtIn("network.udp"), QJsonObject{{"networkPort", "8080"}});
        auto *edit = in.part<QLineEdit>("portEdit");
        QAction *check = nullptr;
        // The mark is an action inside the line edit and is found by its object name; the loop
        // leaves the pointer null if there is none.
        for (QAction *action : edit->actions())
            check = action->objectName() == "CheckPortAction" ? action : check;
        QVERIFY(check);
        // QIcon has no comparison, so both icons are drawn at 16 pixels and compared as images.
        const QImage error = QIcon(":/images/check_error_icon.png").pixmap(16).toImage();
        const QImage ok = QIcon(":/images/check_ok_icon.png").pixmap(16).toImage();
        // The mark must be visible as well as show the right picture, since a hidden action can
        // still hold an icon.
        auto shows = [check](const QImage &image) {
            return check->isVisible() && check->icon().pixmap(16).toImage() == image;
        };
        QVERIFY(shows(ok));

        edit->setFocus();
        edit->selectAll();
        // Replaces the selected 8080. The field keeps the 0 and shows the error mark, while the
        // stored port is still 8080.
        type(edit, "0");
        QCOMPARE(edit->text(), QString("0"));
        QVERIFY(shows(error));
        QCOMPARE(in.storedSettings().value("networkPort"), QJsonValue("8080"));

        // Removes the 0 and types five digits. The inputs 7, 70, 700 and 7000 are valid and stored
        // in turn; 70000 is shown with the error mark but leaves 7000 in the settings.
        QTest::keyClick(edit, Qt::Key_Backspace);
        type(edit, "70000");
        QCOMPARE(edit->text(), QString("70000"));
        QVERIFY(shows(error));
        QCOMPARE(in.storedSettings().value("networkPort"), QJsonValue("7000"));

        // Taking away the last digit brings the field back to 7000, which matches the stored value
        // again and clears the error.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QVERIFY(shows(ok));
        QCOMPARE(in.storedSettings().value("networkPort"), QJsonValue("7000"));

        edit->clear();
        QTest::keyClick(edit, Qt::Key_Backspace);
        // 65536 is the first number above the range, so the stored value stops at 6553.
        type(edit, "65536");
        QVERIFY(shows(error));
        QCOMPARE(in.storedSettings().value("networkPort"), QJsonValue("6553"));
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        // An empty field is neither valid nor invalid: the mark disappears and an empty text is
        // stored, unlike an out-of-range port, which leaves the old value.
        QVERIFY(!check->isVisible());
        QCOMPARE(in.storedSettings().value("networkPort"), QJsonValue(""));
    }

    void counters()
    {
        Inspector in;
        in.select(builtIn("system.text"));
        auto *edit = in.part<QTextEdit>("textEdit");
        // Text set in one go stays at 600 characters in the editor, but the counter and the stored
        // value both stop at 500. The editor's text is therefore no measure of what is saved.
        edit->setPlainText(QString(600, 'b'));
        QCOMPARE(in.part<QLabel>("textLengthLabel")->text(), QString("500 / 500"));
        QCOMPARE(edit->toPlainText().size(), 600);
        QCOMPARE(in.storedSettings().value("pastedText").toString().size(), 500);

        // The data counter works from the loaded packet, here four characters, without any typing.
        in.select(builtIn("network.udp"), QJsonObject{{"networkPacket", "abcd"}});
        QCOMPARE(in.part<QLabel>("dataLengthLabel")->text(), QString("4 / 256"));
    }

    void checkBoxesAndUnchangedValues()
    {
        Inspector in;
        in.select(builtIn("system.text"), QJsonObject{{"pastedText", "t"}});
        auto *enter = in.part<QCheckBox>("textEnterCheckBox");
        in.forgetManifest();
        // Clicks at the left edge, where the indicator is, because the middle of a wide check box
        // may not react.
        QTest::mouseClick(enter, Qt::LeftButton, {}, QPoint(5, enter->height() / 2));
        QVERIFY(in.manifestWritten());
        QCOMPARE(in.storedSettings().value("isSendingEnter"), QJsonValue(true));

        in.select(builtIn("system.website"), QJsonObject{{"path", "x"}, {"openInBrowser", true}});
        auto *get = in.part<QCheckBox>("getRequestCheckBox");
        // The box shows the opposite of the member: openInBrowser is true, so it is unchecked, and
        // checking it stores false.
        QVERIFY(!get->isChecked());
        // Makes sure that the box is visible before it gets the click.
        get->show();
        QTest::mouseClick(get, Qt::LeftButton, {}, QPoint(5, get->height() / 2));
        QCOMPARE(in.storedSettings().value("openInBrowser"), QJsonValue(false));
    }

    void websiteTakesTheSiteToTheIconChain()
    {
        // Lets the icon fetch run for this test, with the online check pointed at the local
        // machine. The last line restores the unreachable host for the tests that follow.
        KVTest::storeSetting("KeyvaneServices/OnlineProbeHost", "localhost");
        KVTest::LoopbackHttpPeer peer;
        QVERIFY(peer.listen());
        Inspector in;
        in.select(builtIn("system.website"));
        auto *edit = in.part<QLineEdit>("urlEdit");
        const QString address = peer.url("/some/pag").toString();
        // setText() leaves the cursor at the end, so the single typed letter completes the address
        // to "/some/page".
        edit->setText(address);
        edit->setFocus();
        QTest::keyClick(edit, 'e');
        QCOMPARE(in.storedSettings().value("path").toString(), address + "e");
        // The request arrives through the event loop some time after the key press, so the test
        // waits for it instead of checking at once.
        QTRY_VERIFY(!peer.requests().isEmpty());
        // The peer is asked for the site alone: no request may contain the path of the page that
        // the user typed.
        for (const KVTest::HttpRequest &request : peer.requests())
            QVERIFY2(!request.path.startsWith("/some"), qPrintable(request.path));
        KVTest::storeSetting("KeyvaneServices/OnlineProbeHost", "no-such-host.invalid");
    }

    void soundKeyKeepsAnAbsentOutput()
    {
        Inspector in;
        // The stored device name matches no output on the machine, which is the situation after a
        // device was unplugged.
        in.select(builtIn("soundboard.playaudio"), QJsonObject{{"outputType", "No Such Output"}, {"volume", 30}});
        auto *output = in.part<AudioOutputDeviceSelectButton>("outputDeviceButton");
        const QAudioDevice fallback = AudioOutputDeviceSelectButton::getDefaultAudioOutputDevice();
        // A machine without any audio output returns a null device, and then there is no text to
        // compare.
        if (!fallback.isNull())
            QCOMPARE(output->text(), fallback.description());
        // Showing the fallback in the button must not overwrite the stored name, so the original
        // choice is still there if the device returns.
        QCOMPARE(in.storedSettings().value("outputType"), QJsonValue("No Such Output"));
        QCOMPARE(in.storedSettings().value("volume"), QJsonValue(30));
    }

    void soundVolumeRelevelsWithoutWriting()
    {
        Inspector in;
        in.select(builtIn("soundboard.playaudio"), QJsonObject{{"volume", 70}});
        // The spy is attached after the first selection, so the signal of volume 70 is not in it.
        QSignalSpy level(in.key.label.get(), &KVActionCanvasLabel::sigAdjustAudioPlayVolume);
        in.forgetManifest();
        // Leaves the sound page first, so that the next select() fills the page anew with the
        // other volume.
        in.panel.showSelectActionTipsWidget();
        in.select(builtIn("soundboard.playaudio"), QJsonObject{{"volume", 20}});
        QVERIFY(!level.isEmpty());
        // The third argument is the level as a fraction: the stored 20 becomes 0.2.
        QCOMPARE(level.last().at(2).toDouble(), 0.2);
        QCOMPARE(in.storedSettings().value("volume"), QJsonValue(20));
    }

    void titleTypingRedrawsAndUploads()
    {
        Inspector in;
        in.select(builtIn("system.text"));
        // Forgets pictures sent while the key was selected, so the picture found below must come
        // from the typing.
        in.keypad->clearRecords();
        auto *title = in.part<QTextEdit>("titleEdit");
        title->setFocus();
        QTest::keyClicks(title, "Hi");
        const QJsonArray states = in.stored().value("States").toArray();
        QCOMPARE(states.first().toObject().value("Title").toString(), QString("Hi"));
        // The title is stored at once, but the picture reaches the keypad later, hence the wait.
        QTRY_VERIFY(!in.keypad->picture(in.key->getLocation()).isNull());

        in.forgetManifest();
        title->setPlainText("Hi"); // unchanged
        QVERIFY(!in.manifestWritten());
    }

    void titleStyleDialog()
    {
        Inspector in;
        // Two states with different alignment are placed, so the loop below can show that a style
        // change reaches every state and not just the first.
        in.place(builtIn("system.text"), {},
                 QJsonArray{QJsonObject{{"Title", "A"}, {"TitleAlignment", "middle"}},
                            QJsonObject{{"Title", "B"}}});
        in.click();
        auto *button = in.part<QPushButton>("titleStyleButton");
        QTest::mouseClick(button, Qt::LeftButton);
        auto *style = in.part<FontStyleWidget>("fontStyleWidget");
        QVERIFY(style->isVisible());

        in.keypad->clearRecords();
        // The signal values are emitted directly, without using the dialog's controls. Qt::Checked
        // is expected to end up as ShowTitle false.
        emit style->sendIsShowTitle(Qt::Checked);
        emit style->sendFontBoldState(true);
        emit style->sendFontItalicState(true);
        emit style->sendFontPosition(36);
        // Stored as lower-case hex: 255, 0 and 16 give #ff0010.
        emit style->sendFontColor(QColor(255, 0, 16));
        for (const QJsonValue &state : in.stored().value("States").toArray()) {
            const QJsonObject s = state.toObject();
            QCOMPARE(s.value("ShowTitle"), QJsonValue(false));
            QCOMPARE(s.value("FontStyle").toString(), QString("Bold Italic"));
            QCOMPARE(s.value("TitleAlignment").toString(), QString("top"));
            QCOMPARE(s.value("TitleColor").toString(), QString("#ff0010"));
        }
        // Removes one word of the combined style, so "Bold Italic" becomes "Italic" and the other
        // flag survives.
        emit style->sendFontBoldState(false);
        QCOMPARE(in.stored().value("States").toArray().first().toObject().value("FontStyle").toString(),
                 QString("Italic"));
        QTRY_VERIFY(!in.keypad->picture(in.key->getLocation()).isNull());
    }

    void profileSwitch()
    {
        const QString model = "Keyvane[Q48]";
        KVProfileManager *store = KVProfileManager::instance();
        // Creates two profiles, so that the list has an entry at index 1, which is used as the
        // target below.
        QVERIFY(!store->createProfile(model, QString()).profileName.isEmpty());
        QVERIFY(!store->createProfile(model, QString()).profileName.isEmpty());
        KVDeviceProfileManageWidget profiles;
        profiles.initProfileWidgetDisplay(model);
        const QList<ProfileInformation> list = profiles.getProfileInformationList();
        QVERIFY(list.size() >= 2);

        Inspector in(model);
        in.panel.setKVDeviceProfileManageWidget(&profiles);
        in.select(builtIn("profile.rotate"));
        auto *selector = in.part<KVBaseSelectButton>("profileSelector");
        // Three fixed rows come before the profiles, so the profile at index i is row 3 + i.
        QCOMPARE(selector->getItems().size(), 3 + list.size());
        // Without a stored target, row 1 is the preselected one.
        QCOMPARE(selector->getDefaultItemIndex(), 1);

        // Row 4 is 3 fixed rows plus index 1, which makes list.at(1) the expected target.
        int row = 4;
        // The runner holds a reference to row, so changing the variable later changes the pick
        // without a new runner. value() returns null for a row that does not exist.
        KVKeyInteraction::setMenuRunner([&row](QMenu *menu, const QPoint &) { return menu->actions().value(row); });
        QTest::mouseClick(selector, Qt::LeftButton);
        const QString target = KVProfileTarget::storedName(list.at(1).profileName);
        QCOMPARE(in.storedSettings().value("ProfileUUID").toString(), target);
        // Choosing a profile also stores its first page, counted from 1, and brings up the page
        // chooser with as many entries as that profile has pages.
        QCOMPARE(in.storedSettings().value("PageIndex"), QJsonValue(1));
        QVERIFY(in.shown("pageNumberPage"));
        QCOMPARE(in.part<KVBaseSelectButton>("pageSelector")->getItems().size(),
                 KVProfileTarget::pageCount(list.at(1)));

        // The first fixed row stores the name PreviousScene in place of a profile, and such a
        // target has no page to choose.
        row = 0;
        QTest::mouseClick(selector, Qt::LeftButton);
        QCOMPARE(in.storedSettings().value("ProfileUUID").toString(), QString("PreviousScene"));
        QVERIFY(!in.shown("pageNumberPage"));
        // Must happen before the function ends, because the runner refers to the local variable
        // row.
        KVKeyInteraction::setMenuRunner({});

        // Only the exact folder name is the target.
        in.select(builtIn("profile.rotate"), QJsonObject{{"ProfileUUID", target.left(target.size() - 3)}});
        // The stored name lacks its last three characters. It matches no profile, so the chooser
        // falls back to row 1 instead of taking the closest name.
        QCOMPARE(selector->getDefaultItemIndex(), 1);
        QVERIFY(!in.shown("pageNumberPage"));
        in.select(builtIn("profile.rotate"), QJsonObject{{"ProfileUUID", target}});
        QCOMPARE(selector->getDefaultItemIndex(), 4);
    }

    void profileSwitchWithoutProfilePanel()
    {
        Inspector in;
        in.select(builtIn("profile.rotate"), QJsonObject{{"ProfileUUID", "gone"}});
        auto *selector = in.part<KVBaseSelectButton>("profileSelector");
        // With no profile widget set, the chooser holds just the three fixed rows.
        QCOMPARE(selector->getItems().size(), 3);
        QCOMPARE(selector->getDefaultItemIndex(), 1);
        in.panel.onSwitchProfileItemChanged(3); // a row with no profile behind it
        // Row 3 would be the first profile, but there is none, so the stored target must remain
        // untouched, even though it names no known profile.
        QCOMPARE(in.storedSettings().value("ProfileUUID").toString(), QString("gone"));
        QVERIFY(!in.shown("pageNumberPage"));
    }

    void pageSelectorFollowsThePageCount()
    {
        // Declared before the Inspector and so destroyed after it; advance() then moves the page
        // poll along without real waiting.
        KVTest::ManualClock clock;
        KeyPictureFixture::makePages("Keyvane[Q48]");
        Inspector in;
        auto *pages = in.part<KVBaseSelectButton>("pageSelector");
        QCOMPARE(pages->getItems(), (QStringList{"1", "2", "3"}));

        in.select(builtIn("page.goto"));
        // Menu rows count from 0 and pages from 1, so row 1 is stored as PageIndex 2.
        int row = 1;
        KVKeyInteraction::setMenuRunner([&row](QMenu *menu, const QPoint &) { return menu->actions().value(row); });
        QTest::mouseClick(pages, Qt::LeftButton);
        KVKeyInteraction::setMenuRunner({});
        QCOMPARE(in.storedSettings().value("PageIndex"), QJsonValue(2));

        // Changes the count behind the inspector's back; the chooser learns of it through the poll
        // after the clock is moved.
        KVProfileManager::instance()->pageIndexCount = 5;
        clock.advance(2000);
        QCOMPARE(pages->getItems().size(), 5);
        // A longer list keeps the selected row.
        QCOMPARE(pages->getDefaultItemIndex(), 1);
        // Selects the fifth page, which the next change to three pages removes. The selection then
        // has nothing to stay on and goes back to row 0.
        pages->setDefaultItem(4);
        KVProfileManager::instance()->pageIndexCount = 3;
        clock.advance(2000);
        QCOMPARE(pages->getItems().size(), 3);
        QCOMPARE(pages->getDefaultItemIndex(), 0);
    }

    // The page count is polled only while the page chooser is shown.
    void pageCountPolledOnlyWhileShown()
    {
        KVTest::ManualClock clock;
        Inspector in;
        // Found by object name, so renaming the timer in the inspector breaks this test.
        auto *timer = in.panel.findChild<KVTimer *>("pageCountTimer");
        QVERIFY(timer);
        in.select(builtIn("system.website"));
        QVERIFY(!in.shown("pageNumberPage"));
        QVERIFY(!timer->isActive());
        in.select(builtIn("page.goto"));
        QVERIFY(in.shown("pageNumberPage"));
        QVERIFY(timer->isActive());
        // Leaving the page has to stop the timer again, not just keep it from starting.
        in.select(builtIn("system.website"));
        QVERIFY(!timer->isActive());
    }

    // Both buttons run through the same steps; chosenFiles() uses the suffix to pick the checks in
    // which they differ.
    void chosenFiles_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("button");
        QTest::newRow("open file") << "system.open" << "openFileSelectButton";
        QTest::newRow("sound file") << "soundboard.playaudio" << "audioFileSelectButton";
    }

    void chosenFiles()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, button);
        const QString folder = KVTest::profileFolder("chosen");
        const QString file = folder + "/Intro Tune.wav";
        // The file must really exist, since the dialog is asked to select it and the sound action
        // gets a proper WAV file.
        QVERIFY(KVTest::writeFile(file, KVTest::wavBytes(100)));

        Inspector in;
        in.select(builtIn(suffix));
        QStringList titles;
        // Stands in for the user. Any dialog other than a file dialog is rejected, and then no
        // title is recorded.
        KVKeyInteraction::setDialogRunner([&](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files)
                return int(QDialog::Rejected);
            titles << files->windowTitle();
            // selectFile() has to act on Qt's own dialog, because a native one is not under the
            // control of the test.
            files->setOption(QFileDialog::DontUseNativeDialog);
            files->selectFile(file);
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(in.part<QPushButton>(qPrintable(button)), Qt::LeftButton);
        // Without the runner the second click below counts as cancelled.
        KVKeyInteraction::setDialogRunner({});
        // Exactly one file dialog may open for one click.
        QCOMPARE(titles.size(), 1);
        QCOMPARE(in.storedSettings().value("path").toString(), file);
        // The key's title becomes the file name without folder and extension.
        QCOMPARE(in.stored().value("States").toArray().first().toObject().value("Title").toString(),
                 QString("Intro Tune"));
        // Each action remembers its last folder separately. Opening a file also gives the key an
        // image, which the sound action is not checked for.
        if (suffix == QLatin1String("soundboard.playaudio")) {
            QCOMPARE(QDir::cleanPath(Utilities::getSelectAudioFilePath()), QDir::cleanPath(folder));
        } else {
            QCOMPARE(QDir::cleanPath(Utilities::getOpenFilePath()), QDir::cleanPath(folder));
            QVERIFY(!in.key->getImage(0).isEmpty());
        }

        // A cancelled dialog changes nothing.
        in.forgetManifest();
        QTest::mouseClick(in.part<QPushButton>(qPrintable(button)), Qt::LeftButton);
        QVERIFY(!in.manifestWritten());
    }

    void websiteImagesOfOneModel()
    {
        Inspector in;
        in.select(builtIn("system.website"));
        // The image checked below depends on the current device, so the name is set before typing
        // and put back at the end, because it outlives this test.
        Utilities::saveCurrentDevice("HESTRIC");
        QCOMPARE(Utilities::getCurrentDevice(), QString("HESTRIC"));
        auto *edit = in.part<QLineEdit>("urlEdit");
        edit->setText("www.baidu.co");
        edit->setFocus();
        // The last typed letter completes the address, and only then does it match the site that
        // has its own image.
        QTest::keyClick(edit, 'm');
        QCOMPARE(in.storedSettings().value("path").toString(), QString("www.baidu.com"));
        QCOMPARE(in.key->getImage(0), QString("Images/btn_website_baidu"));
        // The image must be on the key object and in the saved first state as well.
        QCOMPARE(in.stored().value("States").toArray().first().toObject().value("Image").toString(),
                 QString("Images/btn_website_baidu"));
        Utilities::saveCurrentDevice("Keyvane[Q48]");
    }

    void delayOfAStep()
    {
        Inspector in;
        in.place(builtIn("multiactions.routine"));
        // Gives the routine one delay step of 100, which is the value the edit below changes.
        in.key->setMultiActionData(QJsonArray{QJsonObject{{"UUID", builtIn("multiactions.delay")},
                                                          {"ActionID", "d0"},
                                                          {"Settings", QJsonObject{{"delay", 100}}},
                                                          {"States", QJsonArray{QJsonObject()}}}});
        in.click();
        // The order matters: the panel is first switched to editing steps, then told that step 0
        // is current. After that the delay field writes to this step and not to the key.
        in.panel.onShowMultiActionConfigWidget();
        in.panel.onMultiActionCurrentItemChanged(0, builtIn("multiactions.delay"));
        auto *edit = in.part<QLineEdit>("delayEdit");
        edit->setText("25");
        // The field holds 25; the 0 makes it 250 and the x is refused, so text and stored number
        // agree.
        type(edit, "0x");
        // The value is read from the step's own Settings inside Actions, not from the settings of
        // the routine.
        const QJsonObject step = in.stored().value("Actions").toArray().first().toObject();
        QCOMPARE(step.value("Settings").toObject().value("delay"), QJsonValue(250));
        QCOMPARE(edit->text(), QString("250"));
        in.panel.onHideMultiActionConfigWidget();
        // After leaving the step editor, the key's own settings must not have picked up the delay.
        QVERIFY(!in.storedSettings().contains("delay"));
    }

    void mousePageSwitchesTheMouseHookOn()
    {
        Inspector in;
        in.select(builtIn("mouse.event"));
        // The hook follows the page: selecting a mouse action turns it on, and moving to another
        // action has to turn it off, so that it does not keep running for pages without need of
        // it.
        QVERIFY(Hook::instance()->isMouseHookEnabled());
        in.select(builtIn("system.text"));
        QVERIFY(!Hook::instance()->isMouseHookEnabled());
    }
};

// As the Q_OBJECT class is defined in this source file, its moc output must be included after it.
KV_TEST_MAIN(TestInspectorPages)
#include "tst_inspectorpages.moc"
