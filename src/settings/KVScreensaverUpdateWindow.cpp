#include "settings/KVScreensaverUpdateWindow.h"

#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/CustomMessageBox.h"
#include "KVLibrary/DataFormatConversion.h"
#include "KVLibrary/ImageStruct.h"
#include "KVLibrary/KVDevice.h"
#include "settings/KVUploadProgressFollower.h"
#include "editors/CustomStyleItemDelegate.h"
#include "keys/KVKeyInteraction.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Guards building and queueing a screensaver upload.
QMutex screensaverMutex;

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

QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

KVScreensaverUpdateWindow::KVScreensaverUpdateWindow(QWidget *)
    : QWidget(nullptr)
{
    const QString comboStyle = resourceText(QStringLiteral(":/qss/QComboBox.qss"));

    auto *pathRow = row(true);
    pathRow->addWidget(rowLabel(text("Path_", QStringLiteral("路径：")), this));
    pathEdit = new QLineEdit(this);
    pathEdit->setFixedHeight(30);
    pathEdit->setPlaceholderText(
        text("ScreensaverPathPlaceholderText", QStringLiteral("请输入需要更新的屏保路径")));
    pathRow->addWidget(pathEdit, 1);
    auto *selectButton = new QPushButton(this);
    selectButton->setObjectName(QStringLiteral("selectScreensaverButton"));
    selectButton->setFixedHeight(30);
    selectButton->setIcon(QIcon(QStringLiteral(":/images/select_icon.png")));
    selectButton->setToolTip(text("SelectScreensaver", QStringLiteral("选择屏保")));
    connect(selectButton, &QPushButton::clicked, this, &KVScreensaverUpdateWindow::selectScreensaver);
    pathRow->addWidget(selectButton);

    auto *positionRow = row(false);
    positionRow->addWidget(rowLabel(text("ScreensaverLocation_", QStringLiteral("屏保位置：")), this));
    positionBox = new QComboBox(this);
    positionBox->setFixedHeight(30);
    positionBox->setMaxVisibleItems(10);
    positionBox->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    positionBox->setCurrentIndex(0);
    positionBox->setItemDelegate(new CustomStyleItemDelegate(positionBox));
    if (QWidget *popup = positionBox->view()->window()) {
        popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        popup->setAttribute(Qt::WA_TranslucentBackground);
    }
    positionBox->setStyleSheet(comboStyle);
    positionRow->addWidget(positionBox, 1);

    auto *progressRow = row(false);
    progressRow->addWidget(rowLabel(text("UploadProgress_", QStringLiteral("上传进度：")), this));
    progressBar = new QProgressBar(this);
    progressBar->setFixedHeight(30);
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setMinimum(0);
    progressBar->setValue(0);
    progressRow->addWidget(progressBar, 1);
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    progressRow->addWidget(statusLabel, 1);
    progress = new KVUploadProgressFollower(progressBar, statusLabel, this);
    connect(progress, &KVUploadProgressFollower::sigIdleChanged, this, &KVScreensaverUpdateWindow::setFormEnabled);

    auto *buttonRow = row(true);
    updateButton = new QPushButton(text("UpdateScreensaver", QStringLiteral("更新屏保")), this);
    updateButton->setObjectName(QStringLiteral("updateScreensaverButton"));
    updateButton->setFixedHeight(30);
    connect(updateButton, &QPushButton::clicked, this, &KVScreensaverUpdateWindow::startUpload);
    buttonRow->addStretch();
    buttonRow->addWidget(updateButton);
    buttonRow->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addLayout(positionRow);
    layout->addLayout(progressRow);
    layout->addLayout(buttonRow);

    setAttribute(Qt::WA_ShowModal);
    setWindowFlags(Qt::WindowCloseButtonHint);
    setWindowTitle(text("UpdateScreensaver", QStringLiteral("更新屏保")));
    setFixedSize(480, 160);
    setStyleSheet(QString::fromLatin1(kWindowStyle));
    statusLabel->hide();
    hide();
}

QSize KVScreensaverUpdateWindow::screensaverSize(const QString &model)
{
    if (model == QLatin1String("Keyvane[Q275H]") || model == QLatin1String("UX39Gd4")
        || model == QLatin1String("VN-8261") || model == QLatin1String("Keyvane[Q46H]"))
        return QSize(320, 240);
    if (model == QLatin1String("Gm8"))
        return QSize(480, 320);
    return QSize();
}

void KVScreensaverUpdateWindow::setCurrentDevice(KVDevice *device)
{
    currentDevice = device;
}

KVDevice *KVScreensaverUpdateWindow::getCurrentDevice() const
{
    return currentDevice;
}

void KVScreensaverUpdateWindow::selectScreensaver()
{
    QFileDialog dialog(this, text("SelectScreensaver", QStringLiteral("选择屏保")), Utilities::getOpenFilePath(),
                       QStringLiteral("%1 ( *.jpg *.jpeg *.png )").arg(text("Image", QStringLiteral("图像"))));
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

void KVScreensaverUpdateWindow::startUpload()
{
    LanguageUtilities *language = LanguageUtilities::instance();
    const QString path = pathEdit->text();
    const int position = positionBox->currentIndex();
    if (path.isEmpty()) {
        CustomMessageBox::showError(language, nullptr, text("Error", QStringLiteral("错误")),
                                    text("ScreensaverPathPlaceholderText",
                                         QStringLiteral("请输入需要更新的屏保路径")),
                                    QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }

    const QString model = Utilities::getCurrentDevice();
    const QSize size = screensaverSize(model);
    KVDevice *device = currentDevice;
    if (!device || !device->isHidDeviceOpen() || size.isEmpty()) {
        CustomMessageBox::showError(language, nullptr, text("Tips", QStringLiteral("提示")),
                                    text("MakeSureDeviceConnedted", QStringLiteral("请确保设备已连接！")),
                                    QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }

    if (QPixmap(path).size() != size) {
        CustomMessageBox::showInformation(
            language, nullptr, text("Tips", QStringLiteral("提示")),
            text("MakeSureImageResolutionIs", QStringLiteral("请确保图像分辨率为%1*%2！")).arg(size.width()).arg(size.height()),
            QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }

    QMutexLocker lock(&screensaverMutex);
    ImageStruct record;
    record.type = 3;
    record.location = position + 1;
    record.imageData = DataFormatConversion::imageToBin(path, QImage::Format_RGB16, true, 90.0, false, false);
    device->appendSendData(QList<ImageStruct>{record, device->getFinishCommand()}, false);
}

void KVScreensaverUpdateWindow::setFormEnabled(bool enabled)
{
    pathEdit->setEnabled(enabled);
    positionBox->setEnabled(enabled);
    updateButton->setEnabled(enabled);
}







void KVScreensaverUpdateWindow::showEvent(QShowEvent *event)
{
    if (!signalsConnected) {
        signalsConnected = true;
        progress->follow(currentDevice);
    }
    pathEdit->clear();
    positionBox->setCurrentIndex(0);
    progress->reset();
    setFormEnabled(true);
    QWidget::showEvent(event);
}

void KVScreensaverUpdateWindow::closeEvent(QCloseEvent *event)
{
    if (progress->isUnfinished() && currentDevice)
        currentDevice->cancelUpload();
    if (signalsConnected) {
        signalsConnected = false;
        progress->follow(nullptr);
    }
    currentDevice = nullptr;
    QWidget::closeEvent(event);
}
