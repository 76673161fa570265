/*
 * Checks how a button offers and reports audio outputs, using sinks on a sound server started for
 * the run. One server is shared by all tests, which compare the button's text, signal and menu
 * with what QMediaDevices lists. Menus are answered by a MenuPicker, which has to exist before the
 * click that opens one. Qt Test runs the slots in declaration order, so the test that adds a fifth
 * sink must stay behind those expecting the exact list.
 */
#include "editors/AudioOutputDeviceSelectButton.h"
#include "KVTest.h"
#include "MenuPicker.h"
#include "PulseNullSinks.h"

#include <QMediaDevices>
#include <QMenu>
#include <QSignalSpy>

// Outputs: "Desk Speakers" (the default), "Headset", "Headset" again, "HDMI".
class TestAudioOutputChooser : public QObject
{
    Q_OBJECT

    PulseNullSinks *m_server = nullptr;

private slots:
    // A skip here skips all the test functions, none of which can work without the server.
    void initTestCase()
    {
        m_server = new PulseNullSinks({"Desk Speakers", "Headset", "Headset", "HDMI"});
        if (!m_server->isRunning())
            QSKIP("no sound server could be started here");
        // Polled, since the sinks may reach Qt's device list some time after the server is up.
        // Both Headsets count, hence 4.
        QTRY_COMPARE(QMediaDevices::audioOutputs().size(), 4);
        QTRY_COMPARE(QMediaDevices::defaultAudioOutput().description(), QString("Desk Speakers"));
    }

    void cleanupTestCase() { delete m_server; }

    void lookupByDescription_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found");
        QTest::newRow("default") << "Desk Speakers" << "Desk Speakers";
        QTest::newRow("twice present") << "Headset" << "Headset";
        QTest::newRow("letter case") << "headset" << QString();
        QTest::newRow("gone") << "USB Dock" << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void lookupByDescription()
    {
        QFETCH(QString, name);
        QFETCH(QString, found);
        const QAudioDevice device = AudioOutputDeviceSelectButton::findAudioOutputDeviceByName(name);
        QCOMPARE(device.isNull(), found.isEmpty());
        QCOMPARE(device.description(), found);
        // The description check above passes for either Headset, so only the id tells the two
        // apart.
        if (name == "Headset") {
            // The first of the two outputs of that description.
            for (const QAudioDevice &output : QMediaDevices::audioOutputs()) {
                if (output.description() == name) {
                    QCOMPARE(device.id(), output.id());
                    break;
                }
            }
        }
        if (name == "Desk Speakers")
            QCOMPARE(device, AudioOutputDeviceSelectButton::getDefaultAudioOutputDevice());
    }

    void storedNameFallsBack_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("reported");
        QTest::newRow("present") << "HDMI" << "HDMI" << false;
        QTest::newRow("default") << "Desk Speakers" << "Desk Speakers" << false;
        QTest::newRow("unplugged") << "USB Dock" << "Desk Speakers" << true;
        QTest::newRow("empty") << QString() << "Desk Speakers" << true;
    }

    void storedNameFallsBack()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(bool, reported);
        AudioOutputDeviceSelectButton button;
        // Attached before the name is stored, so a signal sent by setCurrentDevice itself is
        // counted. A name that is found sends none; "USB Dock" or an empty name falls back to the
        // default and reports it once.
        QSignalSpy spy(&button, &AudioOutputDeviceSelectButton::audioOutputDeviceChanged);
        button.setCurrentDevice(stored);
        QCOMPARE(button.text(), shown);
        QCOMPARE(spy.count(), reported ? 1 : 0);
        if (reported)
            QCOMPARE(spy.at(0).at(0).value<QAudioDevice>(), QMediaDevices::defaultAudioOutput());
    }

    void menuListsDefaultFirstThenOthersOnce_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QString>("reported");
        QTest::newRow("another") << "Desk Speakers" << "HDMI" << "HDMI";
        QTest::newRow("shared description") << "HDMI" << "Headset" << "Headset";
        QTest::newRow("shown row") << "HDMI" << "HDMI" << QString();
        QTest::newRow("closed") << "HDMI" << QString() << QString();
    }

    void menuListsDefaultFirstThenOthersOnce()
    {
        QFETCH(QString, shown);
        QFETCH(QString, pick);
        QFETCH(QString, reported);
        AudioOutputDeviceSelectButton button;
        button.resize(100, 26);
        button.setCurrentDevice(shown);
        // Attached after setCurrentDevice, so that only the choice made in the menu is counted.
        QSignalSpy spy(&button, &AudioOutputDeviceSelectButton::audioOutputDeviceChanged);
        MenuPicker picker;
        picker.pick = pick;
        QTest::mousePress(&button, Qt::LeftButton);
        // Read between press and release, so the width must already be set once the press is
        // handled: at least 164 for a button 100 wide.
        QVERIFY(button.menu()->minimumWidth() >= 164);
        QTest::mouseRelease(&button, Qt::LeftButton);
        // Four outputs make three entries and a separator: the default comes first, "" is the
        // separator, and the two Headsets share one row.
        QCOMPARE(picker.rows, QStringList({"Desk Speakers", "", "Headset", "HDMI"}));
        QCOMPARE(picker.marked, shown);
        QCOMPARE(spy.count(), reported.isEmpty() ? 0 : 1);
        if (!reported.isEmpty()) {
            const auto device = spy.at(0).at(0).value<QAudioDevice>();
            QCOMPARE(device, AudioOutputDeviceSelectButton::findAudioOutputDeviceByName(reported));
            QCOMPARE(button.text(), reported);
        }
    }

    void newOutputListedAtNextOpening()
    {
        AudioOutputDeviceSelectButton button;
        button.setCurrentDevice("Desk Speakers");
        MenuPicker picker;
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(!picker.rows.contains("USB Dock"));
        // The sink stays on the shared server for whatever runs later. Qt may list it with a
        // delay, so the lookup is polled before the menu is opened again.
        QVERIFY(m_server->addSink("USB Dock"));
        QTRY_VERIFY(!AudioOutputDeviceSelectButton::findAudioOutputDeviceByName("USB Dock").isNull());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(picker.rows.last(), QString("USB Dock"));
    }

    void rightClickOpensNothing()
    {
        AudioOutputDeviceSelectButton button;
        MenuPicker picker;
        QTest::mouseClick(&button, Qt::RightButton);
        QCOMPARE(picker.opened, 0);
    }
};

KV_TEST_MAIN(TestAudioOutputChooser)
#include "tst_audiooutputchooser.moc"
