#include "canvas/KVGifDisplayUpdateWindow.h"

#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/CustomMessageBox.h"
#include "KVLibrary/DataFormatConversion.h"
#include "KVLibrary/ImageStruct.h"
#include "KVLibrary/KVDevice.h"
#include "settings/KVUploadProgressFollower.h"
#include "KVLibrary/KVGIFTool.h"
#include "keys/KVKeyInteraction.h"

#include <QCloseEvent>
#include <QDebug>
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

const int kMaxFrames = 30;

const char *kWindowStyle = "QWidget { background-color: rgb(45, 45, 45); }"
                           "QLabel { color: rgb(255, 255, 255); }"
                           "QLineEdit { color: rgb(255, 255, 255); border: 1px solid rgb(122, 122, 122); }"
                           "QPushButton {   color: rgb(255, 255, 255); background-color: rgb(50, 50, 50);   "
                           "border: 1px solid rgb(122, 122, 122); border-radius: 5px 5px 0px 0px;   padding: 5px;}"
                           "QPushButton:hover { background-color: rgb(60, 60, 60); }"
                           "QPushButton:focus { outline: none; }";

QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

// The picture size a model plays GIFs at; empty for models without GIF mode.
QSize requiredSize(const QString &model)
{
    if (model == QLatin1String("Keyvane[Q275H]") || model == QLatin1String("UX39Gd4")
        || model == QLatin1String("VN-8261") || model == QLatin1String("Keyvane[Q46H]"))
        return QSize(320, 240);
    if (model == QLatin1String("Gm8"))
        return QSize(480, 320);
    return QSize();
}

QLabel *rowLabel(const QString &caption, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    label->setFixedSize(80, 30);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QHBoxLayout *row(bool margins)
{
    auto *layout = new QHBoxLayout;
    if (!margins)
        layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

KVGifDisplayUpdateWindow::KVGifDisplayUpdateWindow(QWidget *parent)
    : QWidget(parent)
{
    auto *pathRow = row(true);
    pathRow->addWidget(rowLabel(text("Path_", QStringLiteral("路径：")), this));
    pathEdit = new QLineEdit(this);
    pathEdit->setFixedHeight(30);
    pathEdit->setPlaceholderText(text("GifPathPlaceholderText", QStringLiteral("请输入需要更新的动图路径")));
    pathRow->addWidget(pathEdit, 1);
    auto *selectButton = new QPushButton(this);
    selectButton->setObjectName(QStringLiteral("selectGifButton"));
    selectButton->setFixedHeight(30);
    selectButton->setIcon(QIcon(QStringLiteral(":/images/select_icon.png")));
    selectButton->setToolTip(text("SelectGif", QStringLiteral("选择动图")));
    connect(selectButton, &QPushButton::clicked, this, &KVGifDisplayUpdateWindow::selectGif);
    pathRow->addWidget(selectButton);

    auto *locationRow = row(false);
    locationRow->addWidget(rowLabel(text("GifLocation_", QStringLiteral("动图位置：")), this));
    auto *location = new QLabel(text("DefaultLocation", QStringLiteral("默认位置")), this);
    location->setFixedHeight(30);
    location->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    locationRow->addWidget(location);

    auto *progressRow = row(false);
    progressRow->addWidget(rowLabel(text("UploadProgress_", QStringLiteral("上传进度：")), this));
    progressBar = new QProgressBar(this);
    progressBar->setFixedHeight(30);
    progressBar->setMinimum(0);
    progressBar->setValue(0);
    progressBar->setAlignment(Qt::AlignCenter);
    progressRow->addWidget(progressBar, 1);
    statusLabel = new QLabel(this);
    statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    progressRow->addWidget(statusLabel, 1);
    progress = new KVUploadProgressFollower(progressBar, statusLabel, this);
    connect(progress, &KVUploadProgressFollower::sigIdleChanged, this, &KVGifDisplayUpdateWindow::setIdle);

    auto *buttonRow = row(true);
    uploadButton = new QPushButton(text("UpdateGif", QStringLiteral("更新动图")), this);
    uploadButton->setFixedHeight(30);
    connect(uploadButton, &QPushButton::clicked, this, &KVGifDisplayUpdateWindow::startUpload);
    buttonRow->addStretch();
    buttonRow->addWidget(uploadButton);
    buttonRow->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addLayout(locationRow);
    layout->addLayout(progressRow);
    layout->addLayout(buttonRow);

    // A window of its own; a parent given still owns it.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_ShowModal);
    setWindowTitle(text("EditGif", QStringLiteral("编辑动图")));
    setFixedSize(480, 160);
    setStyleSheet(QString::fromLatin1(kWindowStyle));
    hide();
}

void KVGifDisplayUpdateWindow::setCurrentDevice(KVDevice *device)
{
    currentDevice = device;
}

KVDevice *KVGifDisplayUpdateWindow::getCurrentDevice() const
{
    return currentDevice;
}

void KVGifDisplayUpdateWindow::selectGif()
{
    QFileDialog dialog(this, text("SelectGif", QStringLiteral("选择动图")), Utilities::getOpenFilePath(),
                       QStringLiteral("%1 ( *.gif )").arg(text("Image", QStringLiteral("图像"))));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (KVKeyInteraction::runDialog(&dialog) != QDialog::Accepted)
        return;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return;
    pathEdit->setText(files.first());
    Utilities::saveOpenFilePath(QFileInfo(files.first()).absolutePath());
}

void KVGifDisplayUpdateWindow::startUpload()
{
    LanguageUtilities *language = LanguageUtilities::instance();
    const QString path = pathEdit->text();
    if (path.isEmpty()) {
        CustomMessageBox::showError(language, nullptr, text("Error", QStringLiteral("错误")),
                                    text("EnterGifPathToolTips", QStringLiteral("请输入需要更新的动图路径")),
                                    QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }

    const QString model = Utilities::getCurrentDevice();
    const QSize size = requiredSize(model);
    KVDevice *device = currentDevice;
    if (!device || !device->isHidDeviceOpen() || size.isEmpty()) {
        CustomMessageBox::showError(language, nullptr, text("Tips", QStringLiteral("提示")),
                                    text("MakeSureDeviceConnedted", QStringLiteral("请确保设备已连接！")),
                                    QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }

    const QImage picture(path);
    if (picture.isNull() || picture.size() != size) {
        CustomMessageBox::showInformation(
            language, nullptr, text("Tips", QStringLiteral("提示")),
            text("MakeSureImageResolutionIs", QStringLiteral("请确保图像分辨率为%1*%2！")).arg(size.width()).arg(size.height()),
            QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }

    const GifInfo info = KVGIFTool::decodeGifInRealTime(path, false);
    if (info.frames.isEmpty()) {
        qWarning().noquote() << "Not uploaded, the file holds no GIF frames:" << path;
        return;
    }
    int frameCount = info.frames.size();
    if (frameCount > kMaxFrames) {
        frameCount = kMaxFrames;
        CustomMessageBox::showInformation(language, nullptr, text("Tips", QStringLiteral("提示")),
                                          text("GifFrameNumberToolTips",
                                               QStringLiteral("动图帧数大于%1帧，可能无法达到预期的显示效果"))
                                              .arg(kMaxFrames),
                                          QMessageBox::Ok, QMessageBox::NoButton);
    }
    const QByteArray bytes =
        DataFormatConversion::gifToBin(info.frames, frameCount, QImage::Format_RGB16, false, true, 90.0, false, false);

    QMutexLocker lock(&uploadMutex);
    ImageStruct record;
    record.type = 4;
    record.flag = false;
    record.location = 1;
    record.imageData = bytes;
    record.rect = QRect();
    device->appendSendData(QList<ImageStruct>{record, device->getFinishCommand()}, false);
}

void KVGifDisplayUpdateWindow::setIdle(bool idle)
{
    pathEdit->setEnabled(idle);
    uploadButton->setEnabled(idle);
}







void KVGifDisplayUpdateWindow::closeEvent(QCloseEvent *event)
{
    if (progress->isUnfinished() && currentDevice)
        currentDevice->cancelUpload();
    if (connected) {
        connected = false;
        progress->follow(nullptr);
    }
    currentDevice = nullptr;
    QWidget::closeEvent(event);
}

void KVGifDisplayUpdateWindow::showEvent(QShowEvent *event)
{
    if (!connected) {
        connected = true;
        progress->follow(currentDevice);
    }
    pathEdit->clear();
    pathEdit->setEnabled(true);
    progress->reset();
    uploadButton->setEnabled(true);
    QWidget::showEvent(event);
}
