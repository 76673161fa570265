/*
 * Exercises the embedded browser view with real pages, from its settings, child windows and
 * dialogs to a page plugin that registers with the plugin server. Handlers that the engine
 * normally calls are reached through a subclass that makes them public. Message boxes are answered
 * from a queue in the platform simulation, while real Qt dialogs are answered by a polling timer
 * that must be armed before the blocking call. Script messages are collected by a message handler
 * installed before the first test. Page loads, scripts and registrations finish asynchronously, so
 * the tests poll for their results.
 */
#include "ClockedTest.h"
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVTest.h"
#include "WebEngineTestMain.h"
#include "WebScript.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "plugins/ui/KVPluginPageHost.h"
#include "plugins/ui/WebEnginePage.h"
#include "plugins/ui/WebEngineView.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeDatabase>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEngineSettings>

namespace {

// The list is created on first use, so the handler can append to it whenever the first message
// comes. Tests clear it before they read it.
QStringList &logLines()
{
    static QStringList lines;
    return lines;
}

// Null until initTestCase() installs the capture; after that it is the handler that messages are
// passed on to.
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "js")
        logLines().append(QString::number(int(type)) + "|" + message + "|" + QString::number(context.line));
    // Messages of all categories are passed on, so capturing takes nothing away from the normal
    // test output.
    if (previousHandler)
        previousHandler(type, context, message);
}

// Reaches the page's handlers as the engine does.
class EnginePage : public WebEnginePage
{
public:
    using WebEnginePage::WebEnginePage;
    using WebEnginePage::chooseFiles;
    using WebEnginePage::javaScriptAlert;
    using WebEnginePage::javaScriptConfirm;
    using WebEnginePage::javaScriptConsoleMessage;
    using WebEnginePage::javaScriptPrompt;
};

// Answers the next modal dialog of the given type.
template<typename Dialog>
void answerNextDialog(std::function<void(Dialog *)> answer)
{
    // Must be called before the code that opens the dialog, since that call blocks; the timer then
    // fires inside the dialog's own event loop. It has no parent and keeps polling until a dialog
    // of the type is found.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        // Without a window manager a later dialog may never become active.
        Dialog *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        // An active modal dialog of the right type wins; otherwise the first visible top-level
        // widget of that type is taken.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!dialog && widget->isVisible())
                dialog = qobject_cast<Dialog *>(widget);
        }
        if (dialog) {
            // Stopped before the answer is given, so an answer that runs the event loop cannot be
            // given twice. deleteLater() keeps the timer, and the answer stored with it, alive
            // until this call has returned.
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

QString commentOf(const QString &fileName)
{
    // The description comes from the MIME database and can differ with its version and language,
    // so expected texts are built from it and not written out. The file need not exist; its name
    // is enough.
    return QMimeDatabase().mimeTypeForFile(fileName).comment();
}

} // namespace

// The embedded browser view and its page, and plugin pages started by the
// plugin manager.
class TestWebEngineView : public KVTest::ClockedTest
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        previousHandler = qInstallMessageHandler(captureMessage);
        PlatformSimulation::instance()->reset();
        // The server takes another port when its own is busy, after a delay.
        QVERIFY(KVTest::listeningPluginServer(clock));
    }

    void cleanupTestCase()
    {
        KVPluginManager::release();
        KVPluginServer::release();
    }

    void nameFiltersOfAcceptedTypes_data()
    {
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QStringList>("filters");

        const QString png = commentOf("a.png");
        const QString jpeg = commentOf("a.jpg");
        // With nothing accepted there is no filter at all, not even the collecting first entry.
        QTest::newRow("nothing") << QStringList{} << QStringList{};
        // The first entry collects the patterns of everything accepted, then each known type
        // follows with its description and its own patterns.
        QTest::newRow("one extension") << QStringList{".png"}
                                       << QStringList{"Accepted types (*.png)", png + " (*.png)"};
        // Unlike an empty list, an unknown extension still gives the first entry, with nothing
        // between its parentheses.
        QTest::newRow("unknown extension") << QStringList{".kvnosuchtype"} << QStringList{"Accepted types ()"};
        // Extensions in one entry are separated at white space, and the double space adds no empty
        // pattern. Only the extension asked for is offered, not the type's other patterns.
        QTest::newRow("two extensions in one entry")
            << QStringList{".jpg  .png"}
            << QStringList{"Accepted types (*.jpg *.png)", jpeg + " (*.jpg)", png + " (*.png)"};
        // Type names, unlike extensions, are not recognised when two of them share an entry.
        QTest::newRow("two names in one entry") << QStringList{"image/png text/plain"}
                                                << QStringList{"Accepted types ()"};
        QTest::newRow("type name") << QStringList{"image/png"}
                                   << QStringList{"Accepted types (*.png)", png + " (*.png)"};
        // Unknown entries add neither a pattern nor a filter, and do not keep the known one after
        // them from being used.
        QTest::newRow("unknown name and extension, then one known")
            << QStringList{"image/kv-none", "kv", ".png"} << QStringList{"Accepted types (*.png)", png + " (*.png)"};
    }

    void nameFiltersOfAcceptedTypes()
    {
        QFETCH(QStringList, accepted);
        QFETCH(QStringList, filters);
        QCOMPARE(nameFilters(accepted), filters);
    }

    void nameFiltersOfAFamily()
    {
        const QStringList filters = nameFilters({"image/*"});
        QList<QMimeType> images;
        // Builds the expected family in the order of the database. The comparison at the end goes
        // index by index, so nameFilters() has to keep this order and also leave out types without
        // patterns.
        for (const QMimeType &type : QMimeDatabase().allMimeTypes())
            if (type.name().startsWith("image/") && !type.globPatterns().isEmpty())
                images.append(type);
        // Guards against a missing or nearly empty database, with which the checks below would
        // prove little.
        QVERIFY(images.size() > 10);
        QCOMPARE(filters.size(), images.size() + 1);
        const QString first = filters.first();
        QVERIFY(first.startsWith("Accepted types (") && first.endsWith(")"));
        // "Accepted types (" is 16 characters long and chopped(1) drops the closing parenthesis,
        // so "Accepted types (*.png *.jpg)" gives the two patterns "*.png" and "*.jpg".
        const QStringList patterns = first.mid(16).chopped(1).split(' ');
        QVERIFY(patterns.contains("*.png"));
        QVERIFY(patterns.contains("*.jpg"));
        // A type that names the word later in its name is not of the family.
        const QMimeType drawing = QMimeDatabase().mimeTypeForName("application/vnd.oasis.opendocument.image");
        // A database that does not know the type returns an invalid one, and there is then nothing
        // to compare.
        if (drawing.isValid()) {
            for (const QString &pattern : drawing.globPatterns())
                QVERIFY(!patterns.contains(pattern));
        }
        // Filter 0 is the collecting entry, so image i is found at i + 1.
        for (qsizetype i = 0; i < images.size(); ++i)
            QCOMPARE(filters.at(i + 1), images.at(i).comment() + " (" + images.at(i).globPatterns().join(' ') + ")");
    }

    void viewLooksAndSettings_data()
    {
        QTest::addColumn<QString>("softwareUUID");
        QTest::addColumn<QColor>("background");
        // Only the first identifier changes the background; an empty one and a different one share
        // the default colour.
        QTest::newRow("dark brand") << "BORVIK_DECK" << QColor("#2c2d31");
        QTest::newRow("no brand") << "" << QColor("#2D2D2D");
        QTest::newRow("other brand") << "KEYVANE" << QColor("#2D2D2D");
    }

    void viewLooksAndSettings()
    {
        QFETCH(QString, softwareUUID);
        QFETCH(QColor, background);
        WebEngineView view(softwareUUID, "Keyvane", QString(), nullptr, nullptr);
        // The view must bring its own page class, since the handlers tested below live there and
        // not in the stock page.
        QVERIFY(qobject_cast<WebEnginePage *>(view.page()));
        QCOMPARE(view.page()->backgroundColor(), background);
        QWebEngineSettings *settings = view.settings();
        // Plugin pages are loaded from local files, so they need these permissions to reach the
        // network and other files. They are also kept hidden, where no user gesture could start
        // their sound.
        QVERIFY(settings->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
        QVERIFY(settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
        QVERIFY(settings->testAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript));
        QVERIFY(!settings->testAttribute(QWebEngineSettings::PlaybackRequiresUserGesture));
    }

    void newWindowsShareOneChildWindow_data()
    {
        QTest::addColumn<QString>("softwareName");
        QTest::newRow("named") << "Keyvane";
        QTest::newRow("unnamed") << "";
    }

    void newWindowsShareOneChildWindow()
    {
        QFETCH(QString, softwareName);
        WebEngineView view("KEYVANE", softwareName, QString(), nullptr, nullptr);
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        // The script below needs a finished document; the file base url makes the opener count as
        // local content, as a plugin page does.
        view.setHtml("<html><body>opener</body></html>", QUrl("file:///"));
        QVERIFY(waitFor([&] { return !loaded.isEmpty(); }));

        view.page()->runJavaScript("window.open('about:blank', 'one')");
        QVERIFY(waitFor([&] { return view.getChildWindow() != nullptr; }));
        // A QPointer turns null when its object is deleted, which shows that the old window is
        // really gone and not just hidden.
        QPointer<QMainWindow> first = view.getChildWindow();
        QCOMPARE(first->size(), QSize(500, 680));
        QCOMPARE(first->windowTitle(), softwareName);
        QVERIFY(qobject_cast<WebEngineView *>(first->centralWidget()));
        clock.advance(100);

        // A different window name still gives no second window beside the first: the first is
        // deleted and a new one takes its place.
        view.page()->runJavaScript("window.open('about:blank', 'two')");
        QVERIFY(waitFor([&] { return first.isNull(); }));
        QVERIFY(view.getChildWindow());
        QVERIFY(view.getChildWindow()->isVisible());

        QPointer<QMainWindow> second = view.getChildWindow();
        // The view forgets the window at once, but the window itself is deleted later by the event
        // loop, hence the check without a wait followed by one with a wait.
        view.closeChildWindow();
        QCOMPARE(view.getChildWindow(), nullptr);
        QVERIFY(waitFor([&] { return second.isNull(); }));
    }

    void filePickerHandsTheExactListToThePage_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("accept");
        // The name holds an apostrophe and one backslash, both of which would change or end a
        // script string if the path were inserted unescaped.
        QTest::newRow("quote and backslash") << "it's a \\ pick.png" << true;
        QTest::newRow("cancelled") << "never.png" << false;
    }

    void filePickerHandsTheExactListToThePage()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, accept);
        const QString path = KVTest::homeFolder() + "/" + fileName;
        // The file has to exist for the dialog to be able to select it.
        QVERIFY(KVTest::writeFile(path, "x"));

        EnginePage page(nullptr, nullptr);
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        // The page has to be loaded first, because it defines the "picked" variable that the
        // checks read.
        page.load(QUrl::fromLocalFile(QStringLiteral(KEYVANE_WEB_PLUGIN)));
        QVERIFY(waitFor([&] { return !loaded.isEmpty(); }));

        // Armed before chooseFiles(), which does not return until the dialog is closed. Capturing
        // by reference is sound because the locals outlive that blocking call.
        answerNextDialog<QFileDialog>([&](QFileDialog *dialog) {
            if (accept) {
                dialog->setDirectory(KVTest::homeFolder());
                // The cast below is needed because QFileDialog makes done() protected while
                // QDialog has it public; the call is virtual, so the file dialog's own version
                // still runs.
                dialog->selectFile(path);
                // As the Open button, without the dialog's own look-up of the
                // typed name, which may run before the folder was read.
                static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
            } else {
                dialog->reject();
            }
        });
        const QStringList chosen = page.chooseFiles(QWebEnginePage::FileSelectOpen, {}, {".png"});
        if (!accept) {
            QCOMPARE(chosen, QStringList());
            // Cancelling must leave the page's variable at null, not set it to an empty list.
            QCOMPARE(KVTest::evaluate(&page, "picked === null").toBool(), true);
            return;
        }
        QCOMPARE(chosen, QStringList{path});
        // The page receives the list as compact JSON text, so the backslash in the name appears
        // doubled in both strings. The script that delivers it runs asynchronously, which is why
        // the page is polled.
        const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{path}).toJson(QJsonDocument::Compact));
        QVERIFY(waitFor([&] { return KVTest::evaluate(&page, "picked").toString() == json; }, 5000));
    }

    void scriptDialogsUseTheProgramsBoxes()
    {
        EnginePage page(nullptr, nullptr);
        PlatformSimulation *simulation = PlatformSimulation::instance();
        simulation->reset();

        page.javaScriptAlert(QUrl(), "<b>careful</b>");
        // An answer is queued before the box that uses it and serves one box only, so the third
        // confirmation below finds the queue empty.
        simulation->queueMessageBoxAnswer(QMessageBox::Ok);
        QVERIFY(page.javaScriptConfirm(QUrl(), "sure?"));
        simulation->queueMessageBoxAnswer(QMessageBox::Cancel);
        QVERIFY(!page.javaScriptConfirm(QUrl(), "sure?"));
        // Closed without a choice: the default button, Cancel.
        QVERIFY(!page.javaScriptConfirm(QUrl(), "sure?"));

        const QList<PlatformSimulation::MessageBoxCall> boxes = simulation->messageBoxes();
        // One alert and three confirmations, in the order of the calls.
        QCOMPARE(boxes.size(), 4);
        QCOMPARE(boxes.at(0).kind, "Critical");
        QCOMPARE(boxes.at(0).title, "Javascript Alert");
        // Markup from a page is escaped, so the box shows the tags as text and does not apply
        // them.
        QCOMPARE(boxes.at(0).text, "&lt;b&gt;careful&lt;/b&gt;");
        QCOMPARE(boxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(boxes.at(1).kind, "Question");
        QCOMPARE(boxes.at(1).title, "Javascript Prompt");
        QCOMPARE(boxes.at(1).defaultButton, QMessageBox::Cancel);
    }

    void promptAnswersWithTheEnteredText_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("cancelled") << false;
    }

    void promptAnswersWithTheEnteredText()
    {
        QFETCH(bool, accept);
        EnginePage page(nullptr, nullptr);
        // Without a place for the result the prompt refuses at once. No answer is armed yet, so a
        // dialog opened here would block the test.
        QVERIFY(!page.javaScriptPrompt(QUrl(), "name?", "x", nullptr));

        QString label;
        QString shown;
        QSize size;
        // The dialog's values are copied while it is open, as it may be gone once the prompt has
        // returned.
        answerNextDialog<QInputDialog>([&](QInputDialog *dialog) {
            label = dialog->labelText();
            shown = dialog->textValue();
            size = dialog->size();
            dialog->setTextValue("typed 'text'");
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        // A marker value: after a cancelled prompt it must still be there, so the caller's string
        // is written only on acceptance.
        QString result = "untouched";
        QCOMPARE(page.javaScriptPrompt(QUrl(), "<i>name</i>?", "a&b", &result), accept);
        QCOMPARE(result, accept ? "typed 'text'" : "untouched");
        QCOMPARE(label, "&lt;i&gt;name&lt;/i&gt;?");
        QCOMPARE(shown, "a&amp;b");
        QCOMPARE(size, QSize(300, 150));
    }

    void consoleMessagesGoToTheLog()
    {
        EnginePage page(nullptr, nullptr);
        // Pages loaded by earlier tests may have logged lines of their own.
        logLines().clear();
        page.javaScriptConsoleMessage(QWebEnginePage::InfoMessageLevel, "just so", 3, "page.js");
        page.javaScriptConsoleMessage(QWebEnginePage::WarningMessageLevel, "odd \"thing\"", 7, "page.js");
        page.javaScriptConsoleMessage(QWebEnginePage::ErrorMessageLevel, "broken", 9, "page.js");
        // The information message leaves no line; warnings and errors map to Qt's warning and
        // critical types, with the script's line number and the quotes unchanged.
        QCOMPARE(logLines(), QStringList({QString::number(QtWarningMsg) + "|odd \"thing\"|7",
                                          QString::number(QtCriticalMsg) + "|broken|9"}));
    }

    // A page plugin registers under its uuid, receives exactly its launch
    // values, and registers again under the same uuid after a wake reload.
    void webPluginRegistersAndAgainAfterWake()
    {
        KVPluginManager *manager = KVPluginManager::instance();
        KVPluginPageHost::install(manager);
        const QString name = "page.quavenPlugin";
        // The description contains an apostrophe, quotes and a line break, so it reaches the page
        // intact only if the launch values are escaped properly on the way into the script.
        const QJsonObject manifest{{"Name", "Page"}, {"APIVersion", "1"}, {"CodePath", "index"},
                                   {"Description", "it's \"quoted\"\nand broken"},
                                   {"Actions", QJsonArray{QJsonObject{{"UUID", "com.example.page.key"}}}}};
        const QString folder = KVTest::writePlugin(name, manifest);
        QVERIFY(QFile::copy(QStringLiteral(KEYVANE_WEB_PLUGIN), folder + "/index.html"));
        // Also covers an early return from a failed check. After a full run the plugin has already
        // been removed, and only the folder is left to delete.
        const auto cleanup = qScopeGuard([&] {
            manager->removePluginCode(name);
            QDir(folder).removeRecursively();
        });
        // Watching begins before the load, so the first registration cannot be missed.
        QSignalSpy registered(KVPluginServer::instance(), &KVPluginServer::sigRegisterPlugin);

        manager->loadPlugin(folder);
        const QString root = Utilities::getKeyvanePluginsPath();
        const PluginCode code = manager->getPluginCode(name, root);
        QVERIFY(code.webView);
        QVERIFY(!code.process);
        // The manifest says only "index"; the record holds the full path with the extension added.
        QCOMPARE(code.codePath, QDir::toNativeSeparators(folder + "/index.html"));
        QCOMPARE(code.webView->property("pluginName").toString(), name);
        QVERIFY(!code.webView->isVisible());
        QVERIFY(waitFor([&] { return registered.size() == 1; }));
        QCOMPARE(registered.first().first().toString(), code.pluginUUID);

        const QString port = QString::number(KVPluginServer::instance()->getServerPort());
        // The expected text is made with the same helper, so the comparison checks that the
        // information arrives unchanged, not what it contains.
        const QString info = QString::fromUtf8(
            QJsonDocument(Utilities::prepareInfo(QString(), name, manifest)).toJson(QJsonDocument::Compact));
        // The outer array lists the calls the page received, the inner one the arguments of a
        // call: exactly one call, with the port and the information both passed as strings.
        const QJsonArray expected{QJsonArray{port, code.pluginUUID, "registerPlugin", info}};
        QCOMPARE(QJsonDocument::fromJson(KVTest::evaluate(code.webView->page(), "JSON.stringify(received)").toString().toUtf8())
                     .array(),
                 expected);

        // After the reload the page registers a second time with the uuid it already had, and the
        // record keeps the same view object.
        manager->reloadJSPlugins(true);
        QVERIFY(waitFor([&] { return registered.size() == 2; }));
        QCOMPARE(registered.at(1).first().toString(), code.pluginUUID);
        // The record is fetched again, because "code" is a copy taken before the page had
        // registered.
        QVERIFY(manager->getPluginCode(code.pluginUUID).isConnected);
        QCOMPARE(manager->getPluginCode(code.pluginUUID).webView, code.webView);

        QPointer<WebEngineView> view = code.webView;
        QVERIFY(manager->removePluginCode(name));
        // There is no wait here: the view has to be deleted by the time removePluginCode()
        // returns.
        QVERIFY(view.isNull());
    }
};

KV_WEBENGINE_TEST_MAIN(TestWebEngineView)

#include "tst_webengineview.moc"
