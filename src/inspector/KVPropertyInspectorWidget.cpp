/*
 * Assembles the property panel for the selected key: the constructor connects the input hook,
 * builds the editor pages and stacks them in one column, where they are shown or hidden. While a
 * multi-action is being edited, multiActionConfigShown turns the panel from the key's own action
 * to one of its steps, and the onShow and onHide slots keep the buttons, the preview and the step
 * index in line with that flag. boundKey() can be null, so the slots test it before reading or
 * writing settings.
 */
#include "inspector/KVPropertyInspectorWidget.h"

#include "catalogue/KVCoreConfiguration.h"
#include "editors/FontStyleWidget.h"
#include "editors/KVMultiActionDelaysConfigWidget.h"
#include "inspector/KVActionSettings.h"
#include "inspector/KVInspectorText.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVCommon/src/KVTimer.h"
#include "KVLibrary/Hook.h"
#include "OBSWebSocketPlugin/ui/OBSActions.h"
#include "OBSWebSocketPlugin/ui/OBSPropertyInspector.h"
#include "youtube/ui/YouTubePluginWidget.h"
#include "plugins/ui/WebEngineView.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace KVInspectorText;

KVPropertyInspectorWidget::KVPropertyInspectorWidget(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(672, 212);
    loadStyleSheet();
    connectHook();

    // The widgets have to exist before assembleLayouts() runs, because it places them and calls
    // setParent() on each page that editorPages() lists; a page left null would crash there.
    buildFrame();
    buildTitleRow();
    buildLoopSection();
    buildContentsPage();
    buildProfilePage();
    buildPageNumberPage();
    buildQuickControlPage();
    buildBrightnessPage();
    buildWebsitePage();
    buildHotkeyPage();
    buildHotkeySwitchPage();
    buildOpenPage();
    buildApplicationPage();
    buildTextPage();
    buildPasswordPage();
    buildMouseEventPage();
    buildAudioPage();
    buildMultimediaPage();
    buildDelayPage();
    buildStreamingPages();
    buildNetworkPage();
    buildPluginInspectorHost();
    assembleLayouts();
    nameParts();
    connectHandlers();

    showSelectActionTipsWidget();
}

KVPropertyInspectorWidget::~KVPropertyInspectorWidget()
{
    // deleteLater() leaves this deletion to the event loop, whereas the web view below is
    // destroyed before the destructor returns.
    if (fontStyleWidget)
        fontStyleWidget->deleteLater();
    releasePropertyInspectorWebView();
}

void KVPropertyInspectorWidget::loadStyleSheet()
{
    const QString brand = KVCoreConfiguration::getSoftwareUUID();
    // Stays in force for a brand that neither comparison below matches.
    QString resource = QStringLiteral(":/qss/PropertyInspectorWidget_jm46.qss");
    if (brand == QLatin1String("BORVIK_DECK"))
        resource = QStringLiteral(":/qss/PropertyInspectorWidget_BORVIK_DECK.qss");
    else if (brand == QLatin1String("Xalith"))
        resource = QStringLiteral(":/qss/PropertyInspectorWidget_Xalith.qss");
    QFile file(resource);
    // If the resource cannot be opened, the panel simply keeps the style it already has.
    if (file.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(file.readAll()));
}

void KVPropertyInspectorWidget::connectHook()
{
    Hook *hook = Hook::instance();
    // Without a hook the panel can still be used, but the key and mouse handlers connected below
    // get nothing from it.
    if (!hook)
        return;
    using P = KVPropertyInspectorWidget;
    connect(hook, &Hook::sendKeyDownValue, this, &P::getKeyDownValue);
    connect(hook, &Hook::sendKeyUpValue, this, &P::getKeyUpValue);
    // This signal carries an int, so the lambda converts it and passes it to the handler that also
    // serves sendKeyDownValue.
    connect(hook, &Hook::sendFlagsValue, this, [this](int code) { getKeyDownValue(uint(code)); });
    connect(hook, &Hook::sendMousePressValue, this, &P::getMousePressValue);
    connect(hook, &Hook::sendCurrentMouseCoordinate, this, &P::getCurrentMouseCoordinate);
}

void KVPropertyInspectorWidget::buildFrame()
{
    multiActionDelaysWidget = new KVMultiActionDelaysConfigWidget(this);
    multiActionDelaysWidget->hide();
    connect(multiActionDelaysWidget, &KVMultiActionDelaysConfigWidget::sigDelaysChanged, this,
            &KVPropertyInspectorWidget::onMultiActionDelaysChanged);

    hotkeySwitchSelector = new QWidget(this);
    hotkeySwitchSelector->setMaximumWidth(76);
    // The two radio buttons share a parent, which makes them exclusive: checking one unchecks the
    // other without further code.
    hotkeySwitchRadio1 = new QRadioButton(hotkeySwitchSelector);
    hotkeySwitchRadio2 = new QRadioButton(hotkeySwitchSelector);
    hotkeySwitchRadio1->resize(25, 25);
    hotkeySwitchRadio2->resize(25, 25);
    auto *switchRow = new QHBoxLayout(hotkeySwitchSelector);
    switchRow->setContentsMargins(0, 0, 0, 0);
    switchRow->addSpacing(5);
    switchRow->addStretch();
    switchRow->addWidget(hotkeySwitchRadio1);
    switchRow->addStretch();
    switchRow->addWidget(hotkeySwitchRadio2);
    switchRow->addStretch();
    hotkeySwitchSelector->hide();

    selectActionTipsLabel = new QLabel(
        text("SelectActionTips", QStringLiteral("Select The Key Whose Action You Want To Configure。")), this);
    selectActionTipsLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    addActionTipsLabel = new QLabel(
        text("AddActionTips", QStringLiteral("Drag An Action From The Right，Place It On The Empty Button Above。")), this);
    addActionTipsLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    editorContainer = new QWidget(this);
    contentColumn = new QWidget(editorContainer);
    contentColumn->setFixedWidth(520);

    categoryLabel = new QLabel(contentColumn);
    categoryLabel->setFixedHeight(24);
    actionNameLabel = new QLabel(contentColumn);
    actionNameLabel->setFixedHeight(24);
    deleteActionButton = new QPushButton(contentColumn);
    deleteActionButton->setObjectName(QStringLiteral("deleteActionButton"));
    deleteActionButton->setFixedHeight(24);
    deleteActionButton->setIcon(QIcon(QStringLiteral(":/images/delete.png")));
    deleteActionButton->setToolTip(text("DeleteActionToolTips", QStringLiteral("Delete Current Operation")));
    connect(deleteActionButton, &QPushButton::clicked, this, &KVPropertyInspectorWidget::deleteCurrentAction);

    lineLabel = new QLabel(contentColumn);
    lineLabel->setObjectName(QStringLiteral("lineLabel"));
    lineLabel->setFixedSize(500, 1);
    lineLabel->setFocusPolicy(Qt::NoFocus);

    previewLabel = new KVActionPropertyInspectorLabel(contentColumn);
    previewLabel->setFixedSize(76, 76);
    previewLabel->setToolTip(
        text("ChangeActionIconToolTips", QStringLiteral("Right Click On The Mouse To Change The Icon")));
    // Takes the panel's parent as it is at construction; giving the panel another parent later
    // does not update the label.
    previewLabel->setKeyvaneWidget(parentWidget());
    // The label reports an index and the matching radio button is checked; values other than 0 and
    // 1 are ignored.
    connect(previewLabel, &KVActionPropertyInspectorLabel::sigHotkeySwitchRadio, this, [this](int index) {
        if (index == 1)
            hotkeySwitchRadio2->setChecked(true);
        else if (index == 0)
            hotkeySwitchRadio1->setChecked(true);
    });
}

void KVPropertyInspectorWidget::assembleLayouts()
{
    auto *panelLayout = new QHBoxLayout(this);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    // Both tips and the editor share one row, so one of them has the panel to itself only while
    // the other two are hidden.
    panelLayout->addWidget(selectActionTipsLabel);
    panelLayout->addWidget(addActionTipsLabel);
    panelLayout->addWidget(editorContainer);

    auto *containerLayout = new QHBoxLayout(editorContainer);
    // The stretches on both sides keep the fixed 520-pixel column centred when the panel is wider.
    containerLayout->addStretch();
    containerLayout->addWidget(contentColumn);
    containerLayout->addStretch();

    auto *column = new QVBoxLayout(contentColumn);
    column->setContentsMargins(0, 0, 0, 0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    header->addWidget(categoryLabel);
    // The stretch factor gives the spare width to the action name, which pushes the delays editor
    // and the delete button to the right edge.
    header->addWidget(actionNameLabel, 1);
    header->addWidget(multiActionDelaysWidget);
    header->addWidget(deleteActionButton);
    column->addLayout(header);
    column->addWidget(lineLabel);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    auto *iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 0, 0, 0);
    iconColumn->addSpacing(5);
    iconColumn->addWidget(previewLabel);
    iconColumn->addWidget(iconTipLabel);
    iconColumn->addWidget(hotkeySwitchSelector);
    iconColumn->addStretch();
    body->addLayout(iconColumn);

    auto *editorColumn = new QVBoxLayout;
    editorColumn->setContentsMargins(0, 5, 0, 5);
    editorColumn->addLayout(titleRowLayout);
    editorColumn->addSpacing(5);
    // Hidden pages take up no room in the layout, so the visible ones move up together below the
    // title row.
    for (QWidget *page : editorPages()) {
        // A change of parent also hides a widget, so a page created elsewhere stays hidden until
        // it is shown explicitly; a page that already has this parent is left as it is.
        page->setParent(contentColumn);
        editorColumn->addWidget(page);
    }
    editorColumn->addStretch();
    body->addLayout(editorColumn);
    column->addLayout(body);
}

// The order of the list is the order from top to bottom in the panel. It is put together from the
// current member pointers at each call, so it is of use only after the build steps have run. A new
// page must be added here to be placed by assembleLayouts().
QList<QWidget *> KVPropertyInspectorWidget::editorPages() const
{
    return {loopSection,
            contentsPage,
            profilePage,
            pageNumberPage,
            brightnessPage,
            quickControlPage,
            websitePage,
            hotkeyPage,
            hotkeySwitchPage,
            openPage,
            applicationPage,
            textPage,
            passwordPage,
            mouseEventScrollArea,
            audioPage,
            multimediaPage,
            delayPage,
            obsPropertyInspector,
            youTubeWidget,
            networkPage,
            pluginInspectorHost};
}

bool KVPropertyInspectorWidget::isMultiActionConfigWidgetShown() const
{
    return multiActionConfigShown;
}

bool KVPropertyInspectorWidget::showPrivatePluginAction(const QString &actionUUID, const QString &context,
                                                        const QJsonObject &settings)
{
    // False means that nothing was changed or shown, so the caller can tell that the action has no
    // panel here.
    if (!OBSActions::showsPanel(actionUUID))
        return false;
    // Filled before it is shown, so the contents of the previous action do not appear first.
    obsPropertyInspector->updatePropertyInspectorDisplay(actionUUID, context, settings);
    obsPropertyInspector->show();
    // As long as no server data has been entered, the connection form is opened as well.
    if (!obsPropertyInspector->alreadySetServerInfo())
        obsPropertyInspector->showConnectInformation();
    return true;
}

void KVPropertyInspectorWidget::setKVDeviceProfileManageWidget(QWidget *widget)
{
    // Only the pointer is kept; the panel does not become the widget's owner or parent.
    deviceProfileManageWidget = widget;
}

KVActionPropertyInspectorLabel *KVPropertyInspectorWidget::getActionPropertyInspectorLabel() const
{
    return previewLabel;
}

void KVPropertyInspectorWidget::closePluginInstallerWindows() {}

void KVPropertyInspectorWidget::releasePropertyInspectorWebView()
{
    dropInspectorIdentifier();
    QMutexLocker locker(&webViewMutex);
    // Cleared ahead of the null check, so both are reset even when there is no view to destroy.
    inspectorUrl.clear();
    inspectorPagePath.clear();
    if (!propertyInspectorWebView)
        return;
    // Disconnected first, so that signals raised by stop() or close() cannot run connected
    // handlers while webViewMutex is held.
    propertyInspectorWebView->disconnect();
    if (!propertyInspectorWebView->url().isEmpty())
        propertyInspectorWebView->stop();
    propertyInspectorWebView->close();
    delete propertyInspectorWebView;
    // The null pointer marks the view as gone: when the destructor calls this again after an
    // earlier release, it returns at the check above instead of deleting twice.
    propertyInspectorWebView = nullptr;
}

void KVPropertyInspectorWidget::updatePropertyInspectorActionCanvasLabelPixmap(KVActionCanvasLabel *sigSender)
{
    // Only the key shown in the preview may update it; pixmaps of other keys are ignored. The null
    // test comes first because a null sender would equal a null label and then be dereferenced.
    if (sigSender && sigSender == previewLabel->getActionCanvasLabel())
        previewLabel->setPixmap(sigSender->pixmap());
}

// ---- Multi-action mode -------------------------------------------------------

void KVPropertyInspectorWidget::onShowMultiActionConfigWidget()
{
    deleteActionButton->hide();
    dirButton->hide();
    // The delays slots act only while this flag is set, and keyPressEvent() then deletes a step
    // instead of the key's action.
    multiActionConfigShown = true;
}

void KVPropertyInspectorWidget::onHideMultiActionConfigWidget()
{
    // Undoes what onShowMultiActionDelaysConfigWidget() changed; outside multi-action mode these
    // parts are left alone.
    if (multiActionConfigShown) {
        previewLabel->setClickable(true);
        multiActionDelaysWidget->hide();
        titleStyleButton->show();
    }
    deleteActionButton->show();
    dirButton->show();
    // The key's own action again, shown as its own page.
    multiActionConfigShown = false;
    // Both step indexes go back to -1 before the signal is emitted, so a directly connected slot
    // sees the key itself and not the step edited last.
    multiActionItemRow = -1;
    if (KVActionCanvasLabel *key = boundKey()) {
        key->multiActionItemIndex = -1;
        emit key->sigShowActionPropertyInspectorWidget(key);
    }
}

void KVPropertyInspectorWidget::onShowMultiActionDelaysConfigWidget()
{
    if (!multiActionConfigShown)
        return;
    previewLabel->setClickable(false);
    if (KVActionCanvasLabel *key = boundKey()) {
        // The editor reports each box as it is set, the first with the old
        // second value: showing the step's delays must not store that.
        const QSignalBlocker quiet(multiActionDelaysWidget);
        const QJsonObject delays = key->getMultiActionItemDelaysData(multiActionItemRow);
        // A step without stored delays shows 1 and 100.
        multiActionDelaysWidget->setMultiActionDelays(delays.value(QLatin1String("Delay1")).toInt(1),
                                                      delays.value(QLatin1String("Delay2")).toInt(100));
    }
    // The signal blocker ended with the block above, so edits made from here on reach
    // onMultiActionDelaysChanged() again.
    multiActionDelaysWidget->show();
    titleStyleButton->hide();
}

void KVPropertyInspectorWidget::onHideMultiActionDelaysConfigWidget()
{
    if (!multiActionConfigShown)
        return;
    previewLabel->setClickable(true);
    multiActionDelaysWidget->hide();
    titleStyleButton->show();
}

void KVPropertyInspectorWidget::onHideHotkeySwitchActionDelaysConfigWidget()
{
    if (!multiActionConfigShown)
        return;
    previewLabel->setClickable(false);
    hotkeySwitchSelector->hide();
    titleStyleButton->show();
}

void KVPropertyInspectorWidget::onMultiActionsDelayValueChanged(QString delayValue)
{
    // The pause of the delay step being edited; not a number stores 0.
    KVActionCanvasLabel *key = boundKey();
    if (!key)
        return;
    // The step comes from the key's own index here, while the delays editor goes by
    // multiActionItemRow.
    const int index = key->multiActionItemIndex;
    QJsonObject settings = key->getMultiActionItemSettingsData(index);
    const int delay = delayValue.toInt();
    // An unchanged value is not written back: with 250 stored, "250" ends here and "300" goes on.
    // A missing delay counts as 0, so "abc" on such a step writes nothing.
    if (settings.value(QLatin1String(KVActionSettings::Delay)).toInt(0) == delay)
        return;
    settings.insert(QLatin1String(KVActionSettings::Delay), delay);
    key->setMultiActionItemSettingsData(settings, index);
}

// ---- Keyboard, mouse and the password reveal ---------------------------------

void KVPropertyInspectorWidget::keyPressEvent(QKeyEvent *event)
{
    KVActionCanvasLabel *key = boundKey();
    const bool deleteKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    // Delete on the numeric keypad carries KeypadModifier, so that one is masked out; with Ctrl,
    // Shift or another modifier held, nothing is deleted.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const auto mayDelete = [&] {
        // The key is tested first because the calls after it dereference it. A key that leads back
        // to the parent folder cannot be deleted this way.
        return key && key->getActionUUID() != QLatin1String("com.brightwell.keyvane.profile.backtoparent")
               && key->isOnClickStyles() && plain && deleteKey;
    };
    if (multiActionConfigShown) {
        // Without a selected step nothing happens, and the key's whole action is not deleted
        // either, since the other branch is skipped in this mode.
        if (multiActionItemRow >= 0 && mayDelete())
            emit sigDeleteMultiActionItemData();
    } else if (mayDelete()) {
        // mayDelete() is true only for a non-null key, so no further test is needed.
        emit key->sigDeleteThisAction();
    }
    // Runs after a deletion too; the base class ignores ordinary keys, which lets them travel on
    // to the parent widget.
    QWidget::keyPressEvent(event);
}

void KVPropertyInspectorWidget::mousePressEvent(QMouseEvent *event)
{
    previewLabel->changeToReleaseStyles();
    activateWindow();
    // A click on the bare panel takes the focus away from a text field, so that Delete then
    // arrives in keyPressEvent() instead of editing text.
    setFocus(Qt::OtherFocusReason);
    QWidget::mousePressEvent(event);
}

bool KVPropertyInspectorWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The timer runs only while the page number page is visible, which avoids recounting for a
    // page nobody sees.
    if (watched == pageNumberPage && pageCountTimer) {
        if (event->type() == QEvent::Show)
            pageCountTimer->start();
        else if (event->type() == QEvent::Hide)
            pageCountTimer->stop();
    }
    // The password is readable only while the pointer rests on the label; leaving it masks the
    // text again.
    if (watched == passwordRevealLabel) {
        if (event->type() == QEvent::Enter)
            passwordEdit->setEchoMode(QLineEdit::Normal);
        else if (event->type() == QEvent::Leave)
            passwordEdit->setEchoMode(QLineEdit::Password);
    }
    // The branches above only observe: the base filter returns false, so the watched widgets still
    // handle their events.
    return QWidget::eventFilter(watched, event);
}
