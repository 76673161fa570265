/*
 * Shows the picture of the bound key in the inspector and lets the user replace it.
 * setActionCanvasLabel() binds a key and follows its signals; mouse events then mark the label as
 * clicked or open the menu or the file dialog. A chosen picture goes through loadPixmap(), an
 * animation through loadMotionGraph(): each stores a file in the "Images" folder of the key's
 * profile, gives the key its name and refreshes the label. Both need a bound key and do nothing to
 * the profile without one.
 */
#include "inspector/kvactionpropertyinspectorlabel.h"

#include "inspector/KVPropertyInspectorWidget.h"
#include "inspector/MyImageCropperDialog.h"
#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "keys/KVActionCanvasLabel.h"
#include "keys/KVKeyInteraction.h"
#include "profiles/KVProfileManager.h"

#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QMovie>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QWidgetAction>

namespace {

const char *kKnobGroup = "com.brightwell.keyvane.system.KnobOperatingGroup";
const char *kPageChange = "com.brightwell.keyvane.page.change";
// Logged for a null picture and for an animation that QMovie rejects; the text says that the
// custom icon data must not be empty.
const char *kEmptyIconLog = "自定义图标数据不能为空！";

const QStringList &wideKnobModels()
{
    static const QStringList models{QStringLiteral("Vorsk-Wb8"), QStringLiteral("UX37Wb8Y8"),
                                    QStringLiteral("Vorsk-Wb8E")};
    return models;
}

// Models are compared whole and case-sensitively. A knob model not listed here gets its
// page-change picture in the current profile only.
const QStringList &pageChangeKnobModels()
{
    static const QStringList models{
        QStringLiteral("Vorsk-Wb8"),     QStringLiteral("UX37Wb8Y8"),   QStringLiteral("Vorsk-Wb8E"),
        QStringLiteral("Vorsk-Wb5"),     QString(),                     QStringLiteral("Jm46"),
        QStringLiteral("RASTEL"),        QStringLiteral("HESTRIC"),     QStringLiteral("TIB46"),
        QStringLiteral("PNX74"),         QStringLiteral("Vorsk-Wb5 "),  QStringLiteral("YR48"),
        QStringLiteral("PELTRIXDIALY8"), QStringLiteral("E742B"),       QStringLiteral("Vorsk-Wb5E "),
        QStringLiteral("Wb5E"),          QStringLiteral("UX27Wb5"),     QStringLiteral("UX27Wb5Y8"),
        QStringLiteral("DTX-TWO"),       QStringLiteral("Vorsk-Wb5E"),  QStringLiteral("Zt16"),
        QStringLiteral("Zt16E"),         QStringLiteral("Zt16R"),       QStringLiteral("Zt16Y8"),
        QStringLiteral("Zt16EY8"),       QStringLiteral("Zt16RY8"),     QStringLiteral("FerrixProKB"),
    };
    return models;
}

QString uiText(const char *key, const char *defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), QString::fromUtf8(defaultText),
                                                         QString());
}

bool isAnimationPath(const QString &path)
{
    // Goes by the ending alone and does not open the file; loadMotionGraph() looks at the content
    // where it can.
    return path.endsWith(QLatin1String(".gif")) || path.endsWith(QLatin1String(".mbg"))
        || path.endsWith(QLatin1String(".webp"));
}

// Decides both the label's width and whether a library icon is centred on a wide canvas. The key
// must not be null.
bool isWideKnob(const KVActionCanvasLabel *key)
{
    return wideKnobModels().contains(key->getCurrentDeviceUUID()) && key->getController() == QLatin1String("Knob");
}

// Writes the picture atomically; false (and nothing at the target) when it fails.
bool savePicture(const QImage &picture, const QString &path, const QString &format)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Writing to a device gives Qt no file name to take the format from, so it must be passed.
    if (!picture.save(&file, format.toLatin1().constData(), 100)) {
        file.cancelWriting();
        return false;
    }
    // Only here does the finished file appear under its path, and a failed commit is reported like
    // a failed write.
    return file.commit();
}

} // namespace

KVActionPropertyInspectorLabel::KVActionPropertyInspectorLabel(QWidget *parent)
    : QLabel(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setScaledContents(true);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::Box);
    setAcceptDrops(true);
    menuBtn = new QPushButton(this);
    menuBtn->setObjectName(QStringLiteral("iconMenuButton"));
    connect(menuBtn, &QPushButton::clicked, this, &KVActionPropertyInspectorLabel::showMenu);
    // The menu button must exist by now, because changeStyles() styles it too.
    changeStyles(false);
    clickStyles = false;
}

KVActionPropertyInspectorLabel::~KVActionPropertyInspectorLabel()
{
    // The label owns iconDownload and deletes it here or when its key is unbound; deleting null
    // does nothing.
    delete iconDownload;
    iconDownload = nullptr;
}

bool KVActionPropertyInspectorLabel::isMultiActionModeShown() const
{
    // The label may sit several levels deep in the panel, so all its ancestors are tried; outside
    // a panel the answer is false.
    for (QObject *up = parent(); up; up = up->parent()) {
        if (auto *panel = qobject_cast<KVPropertyInspectorWidget *>(up))
            return panel->isMultiActionConfigWidgetShown();
    }
    return false;
}

void KVActionPropertyInspectorLabel::setActionCanvasLabel(KVActionCanvasLabel *key)
{
    // While the multi-action view is shown, a bound key can be neither replaced nor unbound; a
    // first key is still accepted.
    if (actionCanvasLabel && isMultiActionModeShown())
        return;
    changeStyles(false);
    clickStyles = false;
    if (actionCanvasLabel) {
        // The former key must stop reaching this label, or its later pictures and steps would
        // still arrive here.
        disconnect(actionCanvasLabel, &KVActionCanvasLabel::sigUpdatePropertyInspectorPixmap, this,
                   &KVActionPropertyInspectorLabel::onUpdatePropertyInspectorPixmap);
        disconnect(actionCanvasLabel, &KVActionCanvasLabel::sigUpdatePropertyInspectorStep, this,
                   &KVActionPropertyInspectorLabel::onUpdatePropertyInspectorStep);
        disconnect(actionCanvasLabel, &KVActionCanvasLabel::sigHotkeySwitchRadio, this,
                   &KVActionPropertyInspectorLabel::onHotkeySwitchRadio);
    }
    actionCanvasLabel = key;
    // Unbinding ends here: the label keeps its size and last picture, and a running icon download
    // is dropped.
    if (!key) {
        delete iconDownload;
        iconDownload = nullptr;
        return;
    }
    connect(key, &KVActionCanvasLabel::sigUpdatePropertyInspectorPixmap, this,
            &KVActionPropertyInspectorLabel::onUpdatePropertyInspectorPixmap);
    connect(key, &KVActionCanvasLabel::sigUpdatePropertyInspectorStep, this,
            &KVActionPropertyInspectorLabel::onUpdatePropertyInspectorStep);
    connect(key, &KVActionCanvasLabel::sigHotkeySwitchRadio, this,
            &KVActionPropertyInspectorLabel::onHotkeySwitchRadio);
    if (isWideKnob(key))
        setFixedSize(119, 76);
    else
        setFixedSize(76, 76);
    menuBtn->resize(30, 30);
    // Placed after the size is set, because it uses the new width: the button's left edge is at
    // 119 - 30 = 89 on a wide knob and at 76 - 30 = 46 otherwise.
    menuBtn->move(width() - menuBtn->width(), 0);
    setPixmap(key->pixmap());
}

KVActionCanvasLabel *KVActionPropertyInspectorLabel::getActionCanvasLabel() const
{
    return actionCanvasLabel;
}

void KVActionPropertyInspectorLabel::setKeyvaneWidget(QWidget *widget)
{
    keyvaneWidget = widget;
}

void KVActionPropertyInspectorLabel::SetCurrentStepLabel(QLabel *label)
{
    currentStepLabel = label;
}

QLabel *KVActionPropertyInspectorLabel::GetCurrentStep() const
{
    return currentStepLabel;
}

void KVActionPropertyInspectorLabel::setClickable(bool value)
{
    clickable = value;
}

// Sets the look only; callers keep clickStyles in step themselves. The border is rgb(0, 120, 255)
// when clicked and rgb(71, 71, 71) otherwise. The corner radius comes from the height at the time
// of the call, 76 / 4 = 19 for a bound label, and the top right corner stays square.
void KVActionPropertyInspectorLabel::changeStyles(bool clicked)
{
    const int red = clicked ? 0 : 71;
    const int green = clicked ? 120 : 71;
    const int blue = clicked ? 255 : 71;
    setStyleSheet(QStringLiteral("QLabel {    border-width: 3px;   border-style: solid;   border-color: rgb(%1, %2, "
                                 "%3);   border-radius: %4px;   background-color: rgb(35, 35, 35);    "
                                 "border-top-right-radius: 0px;}")
                      .arg(red)
                      .arg(green)
                      .arg(blue)
                      .arg(height() / 4));
    menuBtn->setStyleSheet(QStringLiteral("   border-width: 3px;   border-style: solid;   border-color: rgb(71, 71, "
                                          "71);   background-color: rgb(255, 255, 255);   background-image: "
                                          "url(:/images/tp-2.png);   border-bottom-left-radius: 30px;"));
}

void KVActionPropertyInspectorLabel::changeToReleaseStyles()
{
    changeStyles(false);
    clickStyles = false;
}

void KVActionPropertyInspectorLabel::changeToClickStyles()
{
    changeStyles(true);
    clickStyles = true;
}

bool KVActionPropertyInspectorLabel::isOnClickStyles() const
{
    return clickStyles;
}

void KVActionPropertyInspectorLabel::setMultiActionItemPixmap(const QPixmap &pixmap)
{
    setPixmap(pixmap);
}

bool KVActionPropertyInspectorLabel::ignoredUnlessClickable(QMouseEvent *event)
{
    // An ignored event travels on to the parent widget. True tells the handler to stop at once.
    if (clickable)
        return false;
    event->ignore();
    return true;
}

void KVActionPropertyInspectorLabel::mousePressEvent(QMouseEvent *event)
{
    if (ignoredUnlessClickable(event))
        return;
    // A new press forgets what was pending, so at most one flag is set and the last button pressed
    // decides.
    pendingDoubleClick = pendingLeftPress = pendingRightPress = false;
    if (event->button() == Qt::RightButton)
        pendingRightPress = true;
    else if (event->button() == Qt::LeftButton)
        pendingLeftPress = true;
    event->accept();
}

void KVActionPropertyInspectorLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (ignoredUnlessClickable(event))
        return;
    // Qt sends press, release, double click, release. The first release has already marked the
    // label as clicked; this flag makes the second one open the file dialog.
    if (event->button() == Qt::LeftButton)
        pendingDoubleClick = true;
    event->accept();
}

void KVActionPropertyInspectorLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (ignoredUnlessClickable(event))
        return;
    // A key of the "SecondaryScreen" controller can be marked as clicked, but the mouse opens
    // neither file dialog nor menu for it.
    const bool secondaryScreen =
        actionCanvasLabel && actionCanvasLabel->getController() == QLatin1String("SecondaryScreen");
    if (pendingDoubleClick) {
        // Each flag is cleared before its action, so mouse events arriving while a dialog or menu
        // is open do not find it still set.
        pendingDoubleClick = false;
        if (actionCanvasLabel && !secondaryScreen)
            selectIconFromFile();
    } else if (pendingLeftPress) {
        pendingLeftPress = false;
        if (!clickStyles)
            changeToClickStyles();
    } else if (pendingRightPress) {
        pendingRightPress = false;
        // A right click marks the label first and then opens the menu.
        if (!clickStyles)
            changeToClickStyles();
        if (actionCanvasLabel && !secondaryScreen)
            showMenu();
    }
    event->accept();
}

void KVActionPropertyInspectorLabel::showMenu()
{
    auto *menu = new QMenu;
    menu->setStyleSheet(QStringLiteral(
        "QMenu { background-color: rgb(71, 71, 71); padding: 4px; } QMenu::spearator { height: 2px; } QMenu::item { "
        "color: rgb(255, 255, 255); background-color: rgb(71, 71, 71); padding: 6px 6px 6px 6px; }QMenu::item:selected "
        "{ background-color: rgb(0, 120, 255); }QMenu::item QLabel { color: rgb(120, 120, 120); background-color: "
        "rgb(71, 71, 71); padding: 6px 6px 6px 3px; }"));
    // A disabled widget action serves as a heading that cannot be chosen; it takes ownership of
    // its label.
    auto *header = new QWidgetAction(menu);
    header->setDefaultWidget(new QLabel(uiText("Icon", "Icon")));
    header->setEnabled(false);
    menu->addAction(header);
    QAction *file = menu->addAction(uiText("SelectLocalFile", "Select Local File"));
    file->setObjectName(QStringLiteral("SelectLocalFile"));
    QAction *library = menu->addAction(uiText("OpenIconLibrary", "Open Icon Library"));
    library->setObjectName(QStringLiteral("OpenIconLibrary"));
    QAction *capture = menu->addAction(uiText("ScreenCapture", "Screen Capture"));
    capture->setObjectName(QStringLiteral("ScreenCapture"));
    QAction *reset = nullptr;
    // Offered only when the key has something to reset. Otherwise reset stays null, hence the
    // extra test at the end.
    if (actionCanvasLabel && actionCanvasLabel->canResetImage()) {
        reset = menu->addAction(uiText("ResetToDefault", "Reset to default"));
        reset->setObjectName(QStringLiteral("ResetToDefault"));
    }
    QAction *chosen = KVKeyInteraction::runMenu(menu, QCursor::pos());
    // The menu goes before the chosen action starts, and its actions go with it. From here on the
    // pointers may be compared but not followed.
    menu->clear();
    delete menu;
    if (!chosen)
        return;
    if (chosen == file)
        selectIconFromFile();
    else if (chosen == library)
        showKeyvaneIconLibrary();
    else if (chosen == capture)
        startScreenCapture();
    else if (reset && chosen == reset)
        resetToDefaultIcon();
}

void KVActionPropertyInspectorLabel::selectIconFromFile()
{
    const QString image = uiText("Image", "Image");
    // The .gif and .webp endings are offered only if the current device can show moving pictures;
    // .mbg is offered in both cases.
    const QString filter = Utilities::isSupportMotionGraphDevices(Utilities::getCurrentDevice())
                               ? QStringLiteral("%1 (*.jpg *.jpeg *.png *.bmp *.xpm *.ico *.icns *.tiff *.gif *.webp "
                                                "*.mbg)")
                                     .arg(image)
                               : QStringLiteral("%1 (*.jpg *.jpeg *.png *.bmp *.xpm *.ico *.icns *.tiff *.mbg)").arg(image);
    auto *dialog = new QFileDialog(this, uiText("SelectFile", "Select a document"), Utilities::getOpenFilePath(), filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    const int result = KVKeyInteraction::runDialog(dialog);
    // Read before the dialog is deleted, whatever its result.
    const QStringList files = dialog->selectedFiles();
    delete dialog;
    if (result != QDialog::Accepted || files.isEmpty() || files.first().isEmpty())
        return;
    const QString path = files.first();
    if (isAnimationPath(path)) {
        loadMotionGraph(path);
    } else {
        QPixmap picture;
        // This load proves that the file is a picture and gives the crop window its size; the
        // cropper then loads the file again by its path.
        if (picture.load(path)) {
            const QPixmap cropped = MyImageCropperDialog::getCroppedImage(
                LanguageUtilities::instance(), path, picture.width(), picture.height(), RECT, QSize(-1, -1));
            // A cancelled crop comes back null, which loadPixmap() refuses, so the key keeps its
            // picture.
            loadPixmap(cropped, QStringLiteral("png"), false);
        } else {
            qWarning().noquote() << "Icon file does not load as a picture:" << path;
        }
    }
    // The folder is remembered for the next dialog even if the picture did not load or the crop
    // was cancelled.
    Utilities::saveOpenFilePath(QFileInfo(path).absolutePath());
}

void KVActionPropertyInspectorLabel::showKeyvaneIconLibrary()
{
    emit sigShowKeyvaneIconLibrary();
}

void KVActionPropertyInspectorLabel::resetToDefaultIcon()
{
    if (actionCanvasLabel)
        actionCanvasLabel->resetImage();
}

void KVActionPropertyInspectorLabel::loadCustomImage(QString imagePath, bool isIconLibrary)
{
    // On a device without moving pictures an animation is read as a still one; if QPixmap cannot
    // read it, loadPixmap() refuses the null result.
    if (isAnimationPath(imagePath) && Utilities::isSupportMotionGraphDevices(Utilities::getCurrentDevice()))
        loadMotionGraph(imagePath);
    else
        loadPixmap(QPixmap(imagePath), QStringLiteral("png"), isIconLibrary);
}

QString KVActionPropertyInspectorLabel::imagesFolder() const
{
    // Needs a bound key, as it takes the profile path from it.
    return QDir::toNativeSeparators(actionCanvasLabel->getCurrentProfilePath() + QStringLiteral("/Images"));
}

QString KVActionPropertyInspectorLabel::newPictureTarget(KVActionCanvasLabel *key, const QString &suffix,
                                                         QString *name) const
{
    // The folder comes from the bound key and the name from the key passed in, so callers must
    // pass the bound one. An empty result means failure and leaves the name untouched.
    const QString folder = imagesFolder();
    if (!QDir().mkpath(folder)) {
        qCritical().noquote() << "Cannot create the pictures folder" << folder;
        return QString();
    }
    *name = KVProfileManager::instance()->getCustomImagesName(key->getCurrentProfilePath(), suffix);
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + *name);
}

// The key takes the picture file `name` of its profile's "Images" folder.
bool KVActionPropertyInspectorLabel::applyImageName(const QString &name)
{
    KVActionCanvasLabel *key = actionCanvasLabel;
    if (!key)
        return false;
    // An item inside a knob group, that is with an index other than -1, shows its own image here,
    // and the key's pixmap is not updated for it.
    const bool knobGroupItem = key->getActionData().UUID == QLatin1String(kKnobGroup)
                               && key->multiActionItemIndex != -1;
    key->setImage(name);
    if (knobGroupItem) {
        setPixmap(QPixmap::fromImage(key->getThisImage(false)));
    } else {
        key->updateThisPixmap();
        setPixmap(key->pixmap());
    }
    return true;
}

void KVActionPropertyInspectorLabel::loadPixmap(QPixmap pixmap, QString format, bool isIconLibrary)
{
    // Cleared first and set only after success, so an empty name after the call means that no
    // picture was stored.
    lastSavedImageName.clear();
    if (pixmap.isNull()) {
        qCritical().noquote() << QString::fromUtf8(kEmptyIconLog);
        return;
    }
    KVActionCanvasLabel *key = actionCanvasLabel;
    if (!key)
        return;
    QString name;
    const QString target = newPictureTarget(key, QStringLiteral("png"), &name);
    if (target.isEmpty())
        return;
    if (format.isEmpty())
        format = QStringLiteral("png");

    QImage picture = pixmap.toImage();
    // A library icon is fitted into a square and centred on the wide canvas instead of being
    // stretched. On a 200 x 100 canvas a 50 x 50 icon grows to 100 x 100 and is drawn at (50, 0).
    if (isIconLibrary && isWideKnob(key)) {
        const QSize canvasSize = Utilities::getDeviceSize(key->getCurrentDeviceUUID(), QStringLiteral("Knob"), size());
        QImage canvas(canvasSize, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        const int side = qMin(canvasSize.width(), canvasSize.height());
        const QImage scaled = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&canvas);
        painter.drawImage((canvasSize.width() - scaled.width()) / 2, (canvasSize.height() - scaled.height()) / 2,
                          scaled);
        // The painter must let go of the canvas before picture shares its data.
        painter.end();
        picture = canvas;
    }
    if (!savePicture(picture, target, format)) {
        qCritical().noquote() << "Cannot save the key picture" << target;
        return;
    }

    if (key->getActionData().UUID == QLatin1String(kPageChange) && key->getController() == QLatin1String("Knob")
        && pageChangeKnobModels().contains(key->getCurrentDeviceUUID())) {
        // The knob's action is shared by every page, so each page gets the picture
        // under the same name; when one cannot, no page takes the new name.
        const QImage original = pixmap.toImage();
        // Starting with the key's own file keeps the loop from writing it again and includes it in
        // the removal when a page fails.
        QStringList written{target};
        const QStringList pages = KVProfileManager::instance()->getAllPageKVProfilePaths();
        for (const QString &page : pages) {
            const QString pageFolder = QDir::toNativeSeparators(page + QStringLiteral("/Images"));
            const QString pageTarget = QDir::toNativeSeparators(pageFolder + QLatin1Char('/') + name);
            if (written.contains(pageTarget))
                continue;
            if (!QDir().mkpath(pageFolder) || !savePicture(original, pageTarget, format)) {
                qCritical().noquote() << "Cannot save the key picture" << pageTarget;
                // If the second page fails, the first page's copy and the key's own file are
                // removed. The failed one needs no removal, as savePicture() leaves nothing
                // behind.
                for (const QString &file : written)
                    QFile::remove(file);
                return;
            }
            written << pageTarget;
        }
    }

    // Comes after all copies, so the key never takes a name whose file is missing on a page.
    applyImageName(name);
    lastSavedImageName = name;
    key->sendThisPixmap();
}

void KVActionPropertyInspectorLabel::loadMotionGraph(QString motionGraphPath)
{
    // An .mbg file is accepted by its ending alone; anything else must be valid for QMovie. The
    // movie's scope ends before the copy, so it no longer holds the file then.
    bool accepted = motionGraphPath.endsWith(QLatin1String(".mbg"));
    if (!accepted) {
        QMovie movie(motionGraphPath);
        accepted = movie.isValid();
    }
    if (!accepted) {
        qCritical().noquote() << QString::fromUtf8(kEmptyIconLog);
        return;
    }
    KVActionCanvasLabel *key = actionCanvasLabel;
    if (!key)
        return;
    QString name;
    // The copy keeps the source's ending, and the file is copied as it is, not encoded anew like a
    // still picture.
    const QString target = newPictureTarget(key, QFileInfo(motionGraphPath).suffix(), &name);
    if (target.isEmpty())
        return;
    // The target is looked for as well, so the key is not given a name without a file.
    if (!Utilities::copyFileToPath(motionGraphPath, target, true) || !QFileInfo::exists(target)) {
        qCritical().noquote() << "Cannot copy the key animation" << motionGraphPath << "to" << target;
        return;
    }
    key->setImage(name);
    key->updateThisPixmap();
    setPixmap(key->pixmap());
}

bool KVActionPropertyInspectorLabel::isBoundSelected(KVActionCanvasLabel *key) const
{
    // A null key, an unselected one or one no longer bound here fails, so a late signal cannot
    // change the preview.
    return key && key->isOnClickStyles() && key == actionCanvasLabel;
}

void KVActionPropertyInspectorLabel::onUpdatePropertyInspectorPixmap(KVActionCanvasLabel *key, const QPixmap &pixmap)
{
    if (isBoundSelected(key))
        setPixmap(pixmap);
}

void KVActionPropertyInspectorLabel::onUpdatePropertyInspectorStep(int StepIndex)
{
    // The step label is optional, and the number is shown as it comes: 3 gives "Currently
    // Executing: Step 3". A translation must keep the %1.
    if (currentStepLabel)
        currentStepLabel->setText(uiText("CurrentStepBy", "Currently Executing: Step %1").arg(StepIndex));
}

void KVActionPropertyInspectorLabel::onHotkeySwitchRadio(KVActionCanvasLabel *key, int index)
{
    if (isBoundSelected(key))
        emit sigHotkeySwitchRadio(index);
}
