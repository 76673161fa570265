/*
 * Drives the inspector panel together with one key and checks which face the panel shows, what the
 * key stores and which signals come out. A panel test typically makes its own Inspector, puts an
 * action on the key with select() or click(), calls the panel, then reads both sides back. Slots
 * ending in _data supply rows to the test of the same name. The profile manager, plugin manager
 * and Hook are shared instances that outlive a single test, so the hook test switches the hook off
 * before it counts anything.
 */
#include "InspectorFixture.h"
#include "KVLibrary/Hook.h"

#include <QEnterEvent>
#include <QJsonArray>
#include <QLineEdit>

using namespace InspectorFixture;

// Qt Test calls the private slots in declaration order: initTestCase() once first, init() before
// each test function and each data row, cleanupTestCase() once at the end.
class TestInspectorPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareProgram(); }
    void init() { makeProfile(); }
    void cleanupTestCase() { KVProfileManager::release(); }

    // Walks through the three situations the panel tells apart: nothing selected, an empty key,
    // and a key with an action. Each step also checks that the face of the step before has gone,
    // since two faces showing at once would otherwise pass.
    void facesFollowTheKeys()
    {
        Inspector in;
        QVERIFY(in.shown("selectActionTipsLabel"));
        QVERIFY(!in.shown("editorContainer"));

        in.click(); // an empty key
        QVERIFY(in.shown("addActionTipsLabel"));
        QVERIFY(!in.shown("selectActionTipsLabel"));
        QVERIFY(!in.shown("editorContainer"));

        in.select(builtIn("system.text"));
        QVERIFY(in.shown("editorContainer"));
        QVERIFY(!in.shown("addActionTipsLabel"));
        // An open editor is not enough: the panel must also be bound to this very label, because
        // its edits and its preview belong to that key.
        QCOMPARE(in.panel.getActionPropertyInspectorLabel()->getActionCanvasLabel(), in.key.label.get());

        in.panel.showSelectActionTipsWidget(); // the main window's deselection
        QVERIFY(in.shown("selectActionTipsLabel"));
        QVERIFY(!in.shown("editorContainer"));
    }

    // A stored profile holding the vMix shortcut loads on the key, shows its
    // category and name, and the shortcut slot the panel reaches by name
    // stores the choice.
    void storedVmixShortcutLoads()
    {
        const QString vmix = builtIn("vmix.shortcut");
        Inspector in;
        // The stored index is 2 and the later choice is 4, so a value that was never loaded and a
        // value that was never saved both show up as a mismatch.
        const QJsonObject stored{{"UUID", vmix},
                                 {"ActionID", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"},
                                 {"Name", "vMix Shortcut"},
                                 {"State", 0},
                                 {"States", QJsonArray{QJsonObject{{"Title", ""}}}},
                                 {"Settings", QJsonObject{{"shortcutIdx", 2}}}};
        // The profile can only be written once the Inspector exists, because the action is filed
        // under that key's coordinates.
        KeySlotFixture::makeProfile(QJsonObject{{"Actions", QJsonObject{{in.coordinates(), stored}}}});

        // As the device view places a profile's actions on its keys.
        const ProfileData profile = KVProfileManager::instance()->getProfileData(profileName(), profilePath());
        const QJsonObject actions = profile.doc.object().value("Actions").toObject();
        QVERIFY(actions.contains(in.coordinates()));
        in.key->setActionData(ActionData::fromJson(actions.value(in.coordinates()).toObject()), false);
        QCOMPARE(in.key->getActionUUID(), vmix);
        QCOMPARE(in.key->getvMixShortcutActionIndex(), 2);
        QVERIFY(KVPluginManager::instance()->findPluginPathByUUID(vmix).endsWith(
            "/com.brightwell.keyvane.vmix.kvPlugin"));

        in.click();
        QVERIFY(in.shown("editorContainer"));
        // The label ends in the full-width colon U+FF1A, so an ordinary ':' would fail this
        // comparison.
        QCOMPARE(in.part<QLabel>("categoryLabel")->text(), QString("vMix") + QChar(0xFF1A));
        QCOMPARE(in.part<QLabel>("actionNameLabel")->text(), QString("vMix Shortcut"));

        // The slot is looked up by name and argument type at run time. Renaming it still compiles,
        // but invokeMethod() then returns false and the test fails here. Panel and test share a
        // thread, so the call has finished before the next line reads the key.
        QVERIFY(QMetaObject::invokeMethod(&in.panel, "vMixShortcutChanged", Q_ARG(int, 4)));
        QCOMPARE(in.key->getvMixShortcutActionIndex(), 4);
        QCOMPARE(in.storedSettings().value("shortcutIdx").toInt(), 4);
        // Saving the new choice must leave the rest of the stored action in place.
        QCOMPARE(in.stored().value("UUID").toString(), vmix);
    }

    void tipsResetThePanel_data()
    {
        QTest::addColumn<bool>("addTip");
        QTest::newRow("select tip") << false;
        QTest::newRow("add tip") << true;
    }

    // Both tip faces must undo what an edited action left behind: the hooks, the bound label, the
    // page URL and the key's inspector context.
    void tipsResetThePanel()
    {
        QFETCH(bool, addTip);
        Inspector in;
        // Selecting this action turns the mouse hook on. Checking that first proves the reset
        // below has something to switch off.
        in.select(builtIn("mouse.event"));
        QVERIFY(Hook::instance()->isMouseHookEnabled());
        in.key->setPropertyInspectorContext("ctx");
        in.panel.loadPropertyInspectorHtml("file:///plugin/inspector.html");

        // The second pass runs with no label bound and nothing left to clear, so the reset has to
        // tolerate being repeated.
        for (int twice = 0; twice < 2; ++twice) {
            if (addTip)
                in.panel.showAddActionTipsWidget();
            else
                in.panel.showSelectActionTipsWidget();
            QVERIFY(!Hook::instance()->isMouseHookEnabled());
            QVERIFY(!Hook::instance()->isKeyboardHookEnabled());
            QCOMPARE(in.panel.getActionPropertyInspectorLabel()->getActionCanvasLabel(), nullptr);
            QVERIFY(in.panel.propertyInspectorUrl().isEmpty());
            QCOMPARE(in.key->getPropertyInspectorContext(), QString());
            QVERIFY(in.shown(addTip ? "addActionTipsLabel" : "selectActionTipsLabel"));
        }
    }

    // Deletion needs an unmodified Delete or Backspace, a key in its pressed look and an action
    // other than the back key. Each row that must not delete differs from one of the two deleting
    // rows in a single input, so a failure points at one condition.
    void deleteKeys_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("pressedLook");
        QTest::addColumn<bool>("deletes");

        const QString text = builtIn("system.text");
        QTest::newRow("delete") << text << int(Qt::Key_Delete) << 0 << true << true;
        QTest::newRow("backspace") << text << int(Qt::Key_Backspace) << 0 << true << true;
        QTest::newRow("shift") << text << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << true << false;
        QTest::newRow("control") << text << int(Qt::Key_Delete) << int(Qt::ControlModifier) << true << false;
        QTest::newRow("alt") << text << int(Qt::Key_Backspace) << int(Qt::AltModifier) << true << false;
        QTest::newRow("meta") << text << int(Qt::Key_Delete) << int(Qt::MetaModifier) << true << false;
        QTest::newRow("released look") << text << int(Qt::Key_Delete) << 0 << false << false;
        QTest::newRow("back key") << builtIn("profile.backtoparent") << int(Qt::Key_Delete) << 0 << true << false;
        QTest::newRow("other key") << text << int(Qt::Key_X) << 0 << true << false;
    }

    void deleteKeys()
    {
        QFETCH(QString, uuid);
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        QFETCH(bool, pressedLook);
        QFETCH(bool, deletes);

        Inspector in;
        in.select(uuid);
        // The spy starts after select(), so only signals caused by the click and the key press are
        // counted.
        QSignalSpy deleted(in.key.label.get(), &KVActionCanvasLabel::sigDeleteThisAction);
        // A click on the panel gives it the keys.
        QTest::mouseClick(&in.panel, Qt::LeftButton, {}, QPoint(2, 2));
        // Selection leaves the key in its pressed look, which is why only the released row needs a
        // change here.
        if (!pressedLook)
            in.key->changeToReleaseStyles();
        QTest::keyClick(&in.panel, Qt::Key(keyCode), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(deleted.count(), deletes ? 1 : 0);
    }

    // Nothing was clicked or selected, so the panel has no bound label when Delete arrives.
    void deleteWithoutKeyDoesNothing()
    {
        Inspector in;
        QSignalSpy deleted(in.key.label.get(), &KVActionCanvasLabel::sigDeleteThisAction);
        QTest::keyClick(&in.panel, Qt::Key_Delete);
        QCOMPARE(deleted.count(), 0);
    }

    // While the multi-action editor is open, Delete concerns the current step and must leave the
    // whole action on the key. Two spies tell the two outcomes apart.
    void deleteInMultiActionEditorDeletesTheItem()
    {
        Inspector in;
        in.place(builtIn("multiactions.routine"));
        in.key->setMultiActionData(QJsonArray{QJsonObject{{"UUID", builtIn("system.text")}, {"ActionID", "s0"},
                                                          {"Settings", QJsonObject()}, {"States", QJsonArray{}}}});
        in.click();
        in.panel.onShowMultiActionConfigWidget();
        QVERIFY(in.panel.isMultiActionConfigWidgetShown());
        QSignalSpy item(&in.panel, &KVPropertyInspectorWidget::sigDeleteMultiActionItemData);
        QSignalSpy whole(in.key.label.get(), &KVActionCanvasLabel::sigDeleteThisAction);

        QTest::keyClick(&in.panel, Qt::Key_Delete); // no current row yet
        QCOMPARE(item.count(), 0);

        // Making row 0 current is the only difference from the key press above, and it turns zero
        // item signals into one.
        in.panel.onMultiActionCurrentItemChanged(0, builtIn("system.text"));
        QTest::keyClick(&in.panel, Qt::Key_Delete);
        QCOMPARE(item.count(), 1);
        QCOMPARE(whole.count(), 0);

        in.panel.onHideMultiActionConfigWidget();
        QVERIFY(!in.panel.isMultiActionConfigWidgetShown());
        // -1 means that no step is current. A leftover 0 would keep pointing at the first step
        // after the editor has closed.
        QCOMPARE(in.key->multiActionItemIndex, -1);
        QVERIFY(in.shown("deleteActionButton"));
    }

    // The hide call comes without a show before it. It still has to ask the key once to show its
    // inspector and bring back the ordinary page.
    void hidingTheMultiActionEditorAloneShowsTheKey()
    {
        Inspector in;
        in.select(builtIn("system.text"));
        QSignalSpy shown(in.key.label.get(), &KVActionCanvasLabel::sigShowActionPropertyInspectorWidget);
        in.panel.onHideMultiActionConfigWidget();
        QCOMPARE(shown.count(), 1);
        QVERIFY(in.shown("deleteActionButton"));
        QVERIFY(in.shown("textPage"));
    }

    void passwordIsReadableOnlyOverItsIcon()
    {
        Inspector in;
        in.select(builtIn("system.password"), QJsonObject{{"pastedText", "secret"}});
        auto *edit = in.part<QLineEdit>("passwordEdit");
        QWidget *icon = in.part("passwordRevealLabel");
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        // The events are sent straight to the icon, so the result does not depend on where the
        // real pointer is.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), icon->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(icon, &enter);
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(icon, &leave);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
    }

    // The update call carries a label, and the preview may change only if that label is the bound
    // one. The same red pixmap is offered first by a foreign key, then by the bound key.
    void previewFollowsOnlyTheBoundKey()
    {
        Inspector in;
        in.select(builtIn("system.text"));
        KVActionPropertyInspectorLabel *preview = in.panel.getActionPropertyInspectorLabel();
        const QPixmap before = preview->pixmap();
        KeySlotFixture::Key other("Keyvane[Q48]", 6);
        QPixmap red(20, 20);
        red.fill(Qt::red);
        other->setPixmap(red);
        in.panel.updatePropertyInspectorActionCanvasLabelPixmap(other.label.get());
        // QPixmap has no equality operator, so the contents are compared as QImage.
        QCOMPARE(preview->pixmap().toImage(), before.toImage());
        in.key->setPixmap(red);
        in.panel.updatePropertyInspectorActionCanvasLabelPixmap(in.key.label.get());
        QCOMPARE(preview->pixmap().toImage(), red.toImage());
    }

    void hookReportsOnlyWhileOn()
    {
        Hook *hook = Hook::instance();
        hook->disableHook();
        QSignalSpy keys(hook, &Hook::sendKeyDownValue);
        QSignalSpy flags(hook, &Hook::sendFlagsValue);
        QSignalSpy buttons(hook, &Hook::sendMousePressValue);
        QSignalSpy positions(hook, &Hook::sendCurrentMouseCoordinate);

        hook->injectKeyDown(4);
        hook->injectMousePress(1);
        hook->injectPointerPosition(10, 20);
        // Reports may be queued, so the event loop runs once before the zero is checked; otherwise
        // a late report would go unnoticed.
        QCoreApplication::processEvents();
        QCOMPARE(keys.count() + buttons.count() + positions.count(), 0);

        hook->enableKeyboardHook();
        hook->injectKeyDown(4);
        hook->injectFlags(56);
        hook->injectMousePress(1); // the mouse hook is off
        QTRY_COMPARE(keys.count(), 1);
        QTRY_COMPARE(flags.count(), 1);
        QCOMPARE(keys.first().first().toUInt(), 4u);
        QCOMPARE(buttons.count(), 0);

        hook->enableMouseHook();
        // Clearing here limits the counts below to positions reported after this point.
        positions.clear();
        hook->injectPointerPosition(10, 20);
        hook->injectPointerPosition(10, 20); // not moved: reported once
        hook->injectPointerPosition(11, 20);
        hook->injectMousePress(2);
        QTRY_COMPARE(buttons.count(), 1);
        // {11, 20} is injected after both {10, 20} positions, so waiting for it gives a wrongly
        // repeated {10, 20} time to arrive before it is counted.
        QTRY_VERIFY(positions.contains(QList<QVariant>{11, 20}));
        QCOMPARE(positions.count(QList<QVariant>{10, 20}), 1);
        hook->disableHook();
        QVERIFY(!hook->isKeyboardHookEnabled());
    }
};

KV_TEST_MAIN(TestInspectorPanel)
#include "tst_inspectorpanel.moc"
