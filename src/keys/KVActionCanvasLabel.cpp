/*
 * Implements the key widget of the canvas: it installs action data, picks the frame style and
 * holds the pressed and greyed state. The data lives in keyData, which the drop handler, clipboard
 * and performer are constructed with. Installing an action stores it, redraws the key and then
 * announces its appearance, while a reset redraws without any announcement. Styles are computed
 * from device model, controller, location and width, so changeStyles has to run again when one of
 * these changes.
 */
#include "keys/KVActionCanvasLabel.h"

#include "plugins/KVPluginManager.h"

// Static members: these four are shared by all keys, not kept for each one.
KVTimer KVActionCanvasLabel::hotkeyTimer;
KVActionCanvasLabel *KVActionCanvasLabel::hotkeyTimerOFF = nullptr;
bool KVActionCanvasLabel::isbrightwellPerformThread = false;
QThread *KVActionCanvasLabel::brightwellPerformThread = nullptr;

namespace {

const char *kKeypadFrame = "QLabel {    border-width: 3px;   border-style: solid;   border-color: rgb(%1, %2, %3);   "
                           "border-radius: %4px;   background-color: rgb(35, 35, 35);}";
const char *kFlatSelected = "QLabel { border: none; background-color: rgb(0, 0, 0); }";
const char *kFlatNormal = "QLabel { border: none; background-color: rgb(20, 20, 20); }";
const char *kRadiusSelected = "QLabel { border: none; background-color: rgb(0, 0, 0); border-radius: %1px; }";
const char *kRadiusNormal = "QLabel { border: none; background-color: rgb(20, 20, 20); border-radius: %1px; }";
const char *kCornerSelected = "QLabel { border: none; background-color: rgb(0, 0, 0);border-radius: %1px; }";
const char *kCornerNormal = "QLabel { border: none; background-color: rgb(20, 20, 20);border-radius: %1px; }";
const char *kTransparent = "QLabel { border: none; background-color: transparent; }";

QString keypadFrame(bool clicked, int radius)
{
    // Each arg call fills the lowest placeholder left, so the three colour parts must come before
    // the radius. A clicked frame is blue, rgb(0, 120, 255), and a released one grey.
    const QString text = QString::fromLatin1(kKeypadFrame);
    if (clicked)
        return text.arg(0).arg(120).arg(255).arg(radius);
    return text.arg(71).arg(71).arg(71).arg(radius);
}

QString withRadius(const char *text, int radius)
{
    return QString::fromLatin1(text).arg(radius);
}

} // namespace

KVActionCanvasLabel::KVActionCanvasLabel(KVDevice *device, QWidget *parent)
    : QLabel(parent)
    , keyData(device)
    , dropHandler(keyData, this)
    , keyClipboard(keyData, this)
    , performer(keyData, this)
    , multiActionItemIndex(keyData.multiActionItemIndex)
    , alertImage(new QImage(QStringLiteral(":/images/568.png")))
    , okImage(new QImage(QStringLiteral(":/images/OK385.png")))
{
    // keyData calls back through this handler when title parameters change, so the handler relies
    // on this label still existing.
    keyData.setTitleParametersChangedHandler([this] { titleParametersDidChange(); });

    setFocusPolicy(Qt::StrongFocus);
    setScaledContents(true);
    setAlignment(Qt::AlignCenter);
    setAcceptDrops(true);
    setFrameShape(QFrame::Box);

    // changeStyles does not touch clickStyle, so the flag is set separately to match the released
    // look.
    changeStyles(false);
    clickStyle = false;
    resetActionData(false);

    connect(this, &KVActionCanvasLabel::sigDeleteThisAction, this, &KVActionCanvasLabel::requestDeleteAction);
}

KVActionCanvasLabel::~KVActionCanvasLabel()
{
    // Before the members its threads use go.
    performer.shutdown();
    // QImage is no QObject and has no parent to free it, so the two images allocated in the
    // constructor are deleted here.
    delete alertImage;
    delete okImage;
}

// ---- Installation ---------------------------------------------------------------

void KVActionCanvasLabel::resetActionData(bool flag)
{
    resetActionData(flag, true);
}

void KVActionCanvasLabel::resetActionData(bool flag, bool drawPicture)
{
    Q_UNUSED(flag);
    if (!keyData.resetActionData())
        return;
    // Without drawPicture the redraw is skipped, but the motion graph is still started. When
    // keyData reports that nothing was reset, neither happens.
    if (drawPicture)
        updateThisPixmap();
    tryToStartMotionGraphMovie();
}

void KVActionCanvasLabel::setActionData(const ActionData &newActionData, bool flag)
{
    Q_UNUSED(flag);
    keyData.setActionData(newActionData);
    // The data is already stored at this point; a scratch slot or a key at location -1 is neither
    // drawn nor announced.
    if (keyData.isScratchSlot() || keyData.getLocation() == -1)
        return;

    updateThisPixmap();
    tryToStartMotionGraphMovie();

    const QString uuid = keyData.action().UUID;
    // A key whose plugin was removed, or which has no action, has been drawn above but sends no
    // appearance events.
    if (KVKeyPictureComposer::isPluginRemoved(getCurrentDeviceUUID(), uuid) || uuid.isEmpty())
        return;

    const QJsonObject settings = getSettings();
    emit sigWillAppearForPrivatePluginAction(getActionUUID(), getContext(), settings);
    willAppear();
    titleParametersDidChange();
    willAppearMultiActionItems({});
    titleParametersDidChangeMultiActionItems({});
}

ActionData KVActionCanvasLabel::getActionData() const
{
    return keyData.getActionData();
}

void KVActionCanvasLabel::setController(const QString &controller)
{
    // The controller decides the style, so it is stored before the restyling.
    keyData.setController(controller);
    changeStyles(false);
}

// ---- On-screen styles -----------------------------------------------------------

void KVActionCanvasLabel::changeStyles(bool clicked)
{
    const int w = width();
    const QString model = getCurrentDeviceUUID();
    const QString controller = keyData.getController();
    const int location = keyData.getLocation();
    const bool keypad = controller == QLatin1String("Keypad");
    const bool knob = controller == QLatin1String("Knob");

    // Each setStyleSheet call replaces the previous sheet, so the general style comes first and
    // the exceptions for models and locations must follow it. At a width of 96 a keypad key gets
    // radius 24, or 12 on the Vorsk-Wb7. A controller that matches no branch keeps its present
    // sheet.
    if (keypad) {
        setStyleSheet(keypadFrame(clicked, w / 4));
        if (model == QLatin1String("Vorsk-Wb7"))
            setStyleSheet(keypadFrame(clicked, w / 8));
    } else if (controller == QLatin1String("Information")) {
        setStyleSheet(QString::fromLatin1(clicked ? kFlatSelected : kFlatNormal));
    } else if (knob || controller == QLatin1String("btn")) {
        setStyleSheet(withRadius(clicked ? kRadiusSelected : kRadiusNormal, w / 2));
    } else if (controller == QLatin1String("SecondaryScreen")) {
        setStyleSheet(QString::fromLatin1(kTransparent));
    }

    if (model == QLatin1String("Vorsk-Wb7") && keypad) {
        // On this model locations 16 and 17 lose the keypad frame set above and become flat.
        if (location == 16 || location == 17)
            setStyleSheet(QString::fromLatin1(clicked ? kFlatSelected : kFlatNormal));
    } else {
        static const QStringList knobModels = {QStringLiteral("Vorsk-Wb8"), QStringLiteral("UX37Wb8Y8"),
                                               QStringLiteral("Vorsk-Wb8E")};
        // Replaces the radius of half the width with a fixed 10 pixels for knobs of these models.
        if (knob && knobModels.contains(model))
            setStyleSheet(withRadius(clicked ? kRadiusSelected : kRadiusNormal, 10));
    }

    // The names are compared exactly, so the spellings with a trailing space need entries of their
    // own. Locations 10 to 12 become round: at a width of 96 the radius is 48.
    static const QStringList cornerModels = {QStringLiteral("Vorsk-Wb5"), QStringLiteral("Vorsk-Wb5E"),
                                             QStringLiteral("Vorsk-Wb5E "), QStringLiteral("Vorsk-Wb5 ")};
    if (keypad && cornerModels.contains(model) && location >= 10 && location <= 12)
        setStyleSheet(withRadius(clicked ? kCornerSelected : kCornerNormal, w / 2));
}

void KVActionCanvasLabel::changeToClickStyles()
{
    changeStyles(true);
    // The flag goes together with the sheet; showSelected reads it to avoid restyling a key that
    // already looks clicked.
    clickStyle = true;
}

void KVActionCanvasLabel::changeToReleaseStyles()
{
    changeStyles(false);
    clickStyle = false;
}

bool KVActionCanvasLabel::isOnClickStyles() const
{
    return clickStyle;
}

void KVActionCanvasLabel::showSelected()
{
    if (!clickStyle)
        changeToClickStyles();
}

void KVActionCanvasLabel::onKeyDown(bool down)
{
    keyHeldDown = down;
}

bool KVActionCanvasLabel::GetIsOnKeyDown() const
{
    return keyHeldDown;
}

void KVActionCanvasLabel::setGreyed(bool refuseDragOut, bool refuseReleaseMenu, bool skipReplaceQuestion)
{
    // The three refusals are stored independently, and each call overwrites all of them.
    greyedNoDragOut = refuseDragOut;
    greyedNoReleaseMenu = refuseReleaseMenu;
    greyedNoReplaceQuestion = skipReplaceQuestion;
}

void KVActionCanvasLabel::setYouTubeViewersCounts(const QString &count)
{
    if (keyData.action().UUID != QLatin1String("com.brightwell.keyvane.youtube.viewers"))
        return;
    // The text must be set before the redraw so that the picture sent out afterwards shows the new
    // count. An empty count is displayed as "0", and keys with another action are left alone by
    // the test above.
    keyData.setTmpDisplayString(count.isEmpty() ? QStringLiteral("0") : count);
    updateThisPixmap();
    tryToStartMotionGraphMovie();
    sendThisPixmap();
    emit tryToUpdateChoosingLabelPixmap(this);
}
