/*
 * Builds the shared rows of a picture upload window and carries out the steps of an upload on its
 * behalf. The window calls windowShown() first, which empties the form and attaches the progress
 * follower, then choosePath(), readyToUpload() and queueUpload(), and at last windowClosed().
 * Neither readyToUpload() nor queueUpload() calls the other, so the window must check before it
 * queues. During a transfer the follower's idle signal drives setEnabled(), which locks the path
 * field and the upload button.
 */
#include "settings/KVUploadWindowForm.h"

#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/CustomMessageBox.h"
#include "KVLibrary/ImageStruct.h"
#include "KVLibrary/KVDevice.h"
#include "keys/KVKeyInteraction.h"
#include "settings/KVUploadProgressFollower.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Guards building and queueing a transfer list.
QMutex uploadMutex;

QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

const char *kWindowStyle = "QWidget { background-color: rgb(45, 45, 45); }"
                           "QLabel { color: rgb(255, 255, 255); }"
                           "QLineEdit { color: rgb(255, 255, 255); border: 1px solid rgb(122, 122, 122); }"
                           "QPushButton {   color: rgb(255, 255, 255); background-color: rgb(50, 50, 50);   "
                           "border: 1px solid rgb(122, 122, 122); border-radius: 5px 5px 0px 0px;   padding: 5px;}"
                           "QPushButton:hover { background-color: rgb(60, 60, 60); }"
                           "QPushButton:focus { outline: none; }";

} // namespace

// The window owns the form and must have no layout yet, because the rows go into a new one set on
// it here. ownRow must be a layout without a parent: addLayout() takes it over, as it does the
// rows made by row().
KVUploadWindowForm::KVUploadWindowForm(QWidget *window, const Texts &texts, QLayout *ownRow)
    : QObject(window)
    , window(window)
{
    LanguageUtilities *language = LanguageUtilities::instance();
    auto *pathRow = row(true);
    pathRow->addWidget(rowLabel(language->getTranslation(QStringLiteral("Path_"), QStringLiteral("路径：")), window));
    pathEdit = new QLineEdit(window);
    pathEdit->setFixedHeight(30);
    pathEdit->setPlaceholderText(texts.pathPlaceholder);
    pathRow->addWidget(pathEdit, 1);
    selectButton = new QPushButton(window);
    selectButton->setObjectName(texts.selectObjectName);
    selectButton->setFixedHeight(30);
    selectButton->setIcon(QIcon(QStringLiteral(":/images/select_icon.png")));
    selectButton->setToolTip(texts.selectToolTip);
    pathRow->addWidget(selectButton);

    auto *progressRow = row(false);
    progressRow->addWidget(
        rowLabel(language->getTranslation(QStringLiteral("UploadProgress_"), QStringLiteral("上传进度：")), window));
    progressBar = new QProgressBar(window);
    progressBar->setFixedHeight(30);
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setMinimum(0);
    progressBar->setValue(0);
    progressRow->addWidget(progressBar, 1);
    statusLabel = new QLabel(window);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusLabel->hide();
    // The bar and the status label have equal stretch in one row; the follower hides one when it
    // shows the other, so the visible one gets the whole width.
    progressRow->addWidget(statusLabel, 1);
    progress = new KVUploadProgressFollower(progressBar, statusLabel, this);
    connect(progress, &KVUploadProgressFollower::sigIdleChanged, this, &KVUploadWindowForm::setEnabled);

    auto *buttonRow = row(true);
    uploadButton = new QPushButton(texts.uploadText, window);
    uploadButton->setObjectName(texts.uploadObjectName);
    uploadButton->setFixedHeight(30);
    buttonRow->addStretch();
    buttonRow->addWidget(uploadButton);
    buttonRow->addStretch();

    auto *layout = new QVBoxLayout(window);
    layout->addLayout(pathRow);
    layout->addLayout(ownRow);
    layout->addLayout(progressRow);
    layout->addLayout(buttonRow);
    window->setStyleSheet(QString::fromLatin1(kWindowStyle));
}

QLabel *KVUploadWindowForm::rowLabel(const QString &caption, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    label->setFixedSize(80, 30);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QHBoxLayout *KVUploadWindowForm::row(bool margins)
{
    auto *layout = new QHBoxLayout;
    if (!margins)
        layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// readyToUpload() takes the empty size as a refusal, so a model missing from this list cannot pass
// that check. A new model needs an entry here.
QSize KVUploadWindowForm::fullScreenPictureSize(const QString &model)
{
    if (model == QLatin1String("Keyvane[Q275H]") || model == QLatin1String("UX39Gd4")
        || model == QLatin1String("VN-8261") || model == QLatin1String("Keyvane[Q46H]"))
        return QSize(320, 240);
    if (model == QLatin1String("Gm8"))
        return QSize(480, 320);
    return QSize();
}

void KVUploadWindowForm::windowShown(KVDevice *device)
{
    if (!following) {
        following = true;
        progress->follow(device);
    }
    pathEdit->clear();
    progress->reset();
    // A window closed during a transfer left these locked, and its follower no longer hears the
    // end, so they are unlocked here.
    setEnabled(true);
    emit sigReset();
}

void KVUploadWindowForm::windowClosed(KVDevice *device)
{
    // The bar, not the device, tells whether something is left to cancel.
    if (progress->isUnfinished() && device)
        device->cancelUpload();
    if (following) {
        following = false;
        progress->follow(nullptr);
    }
}

// A cancelled dialog or an empty choice leaves both the path field and the saved folder as they
// were.
void KVUploadWindowForm::choosePath(const QString &title, const QString &filter)
{
    QFileDialog dialog(window, title, Utilities::getOpenFilePath(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (KVKeyInteraction::runDialog(&dialog) != QDialog::Accepted)
        return;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return;
    Utilities::saveOpenFilePath(QFileInfo(files.first()).absolutePath());
    pathEdit->setText(files.first());
}

void KVUploadWindowForm::setEnabled(bool enabled)
{
    pathEdit->setEnabled(enabled);
    uploadButton->setEnabled(enabled);
    emit sigEnabledChanged(enabled);
}

// The picture is decoded last, once the cheaper checks have passed. A model without a size gets
// the same message as a closed device, and a file that cannot be read as an image the same as one
// of the wrong size. For Gm8 a 320x240 picture is refused with 480 and 320 filled into the
// message.
bool KVUploadWindowForm::readyToUpload(KVDevice *device, const QString &missingPathText) const
{
    LanguageUtilities *language = LanguageUtilities::instance();
    const QString path = pathEdit->text();
    if (path.isEmpty()) {
        CustomMessageBox::showError(language, nullptr, text("Error", QStringLiteral("错误")), missingPathText,
                                    QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }

    const QSize size = fullScreenPictureSize(Utilities::getCurrentDevice());
    if (!device || !device->isHidDeviceOpen() || size.isEmpty()) {
        CustomMessageBox::showError(language, nullptr, text("Tips", QStringLiteral("提示")),
                                    text("MakeSureDeviceConnedted", QStringLiteral("请确保设备已连接！")),
                                    QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }

    const QImage picture(path);
    if (picture.isNull() || picture.size() != size) {
        CustomMessageBox::showInformation(
            language, nullptr, text("Tips", QStringLiteral("提示")),
            text("MakeSureImageResolutionIs", QStringLiteral("请确保图像分辨率为%1*%2！")).arg(size.width()).arg(size.height()),
            QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    return true;
}

void KVUploadWindowForm::queueUpload(KVDevice *device, const ImageStruct &record)
{
    if (!device)
        return;
    // One lock shared by all forms spans both fetching the finish command and appending. The two
    // records go in a single call, so another upload queued here cannot put its record between a
    // picture and its finish command.
    QMutexLocker lock(&uploadMutex);
    device->appendSendData(QList<ImageStruct>{record, device->getFinishCommand()}, false);
}
