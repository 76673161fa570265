/*
 * Builds a modal window of fixed size around a shared upload form, to which it adds a row for
 * choosing the position. The form handles choosing the path, checking readiness and following the
 * window being shown and closed, while the window supplies the texts, the device and the finished
 * image record. The device has to be set before the window is shown, because showing and closing
 * both hand it to the form.
 */
#include "settings/KVScreensaverUpdateWindow.h"

#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/DataFormatConversion.h"
#include "KVLibrary/ImageStruct.h"
#include "KVLibrary/KVDevice.h"
#include "settings/KVUploadWindowForm.h"
#include "editors/CustomStyleItemDelegate.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

QString resourceText(const QString &path)
{
    // A resource that cannot be opened gives an empty string, so the box keeps its default look
    // instead of failing.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// The parent argument is ignored: the window is top level, so no parent widget deletes it.
KVScreensaverUpdateWindow::KVScreensaverUpdateWindow(QWidget *)
    : QWidget(nullptr)
{
    auto *positionRow = KVUploadWindowForm::row(false);
    positionRow->addWidget(
        KVUploadWindowForm::rowLabel(text("ScreensaverLocation_", QStringLiteral("屏保位置：")), this));
    positionBox = new QComboBox(this);
    positionBox->setFixedHeight(30);
    positionBox->setMaxVisibleItems(10);
    positionBox->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    positionBox->setCurrentIndex(0);
    positionBox->setItemDelegate(new CustomStyleItemDelegate(positionBox));
    // The list of a combo box opens in a window of its own; it has to be frameless and translucent
    // before rounded or transparent parts of a style sheet can show.
    if (QWidget *popup = positionBox->view()->window()) {
        popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        popup->setAttribute(Qt::WA_TranslucentBackground);
    }
    positionBox->setStyleSheet(resourceText(QStringLiteral(":/qss/QComboBox.qss")));
    positionRow->addWidget(positionBox, 1);

    form = new KVUploadWindowForm(
        this,
        {text("ScreensaverPathPlaceholderText", QStringLiteral("请输入需要更新的屏保路径")),
         text("SelectScreensaver", QStringLiteral("选择屏保")), QStringLiteral("selectScreensaverButton"),
         text("UpdateScreensaver", QStringLiteral("更新屏保")), QStringLiteral("updateScreensaverButton")},
        positionRow);
    connect(form->selectButton, &QPushButton::clicked, this, &KVScreensaverUpdateWindow::selectScreensaver);
    connect(form->uploadButton, &QPushButton::clicked, this, &KVScreensaverUpdateWindow::startUpload);
    // The form decides when input is blocked and when it starts afresh; these two connections make
    // the position box follow it, with a reset going back to position 1.
    connect(form, &KVUploadWindowForm::sigEnabledChanged, positionBox, &QWidget::setEnabled);
    connect(form, &KVUploadWindowForm::sigReset, positionBox, [this] { positionBox->setCurrentIndex(0); });

    setAttribute(Qt::WA_ShowModal);
    setWindowFlags(Qt::WindowCloseButtonHint);
    setWindowTitle(text("UpdateScreensaver", QStringLiteral("更新屏保")));
    setFixedSize(480, 160);
    hide();
}

QSize KVScreensaverUpdateWindow::screensaverSize(const QString &model)
{
    return KVUploadWindowForm::fullScreenPictureSize(model);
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
    form->choosePath(text("SelectScreensaver", QStringLiteral("选择屏保")),
                     QStringLiteral("%1 ( *.jpg *.jpeg *.png )").arg(text("Image", QStringLiteral("图像"))));
}

void KVScreensaverUpdateWindow::startUpload()
{
    if (!form->readyToUpload(currentDevice, text("ScreensaverPathPlaceholderText",
                                                 QStringLiteral("请输入需要更新的屏保路径"))))
        return;
    ImageStruct record;
    record.type = 3;
    // Rows count from 0 and positions from 1: choosing "3" is row 2 and gives location 3.
    record.location = positionBox->currentIndex() + 1;
    record.imageData =
        DataFormatConversion::imageToBin(form->pathEdit->text(), QImage::Format_RGB16, true, 90.0, false, false);
    KVUploadWindowForm::queueUpload(currentDevice, record);
}

void KVScreensaverUpdateWindow::showEvent(QShowEvent *event)
{
    form->windowShown(currentDevice);
    QWidget::showEvent(event);
}

void KVScreensaverUpdateWindow::closeEvent(QCloseEvent *event)
{
    // The form needs the device to wind up its work, so the pointer is cleared only after this
    // call.
    form->windowClosed(currentDevice);
    currentDevice = nullptr;
    QWidget::closeEvent(event);
}
