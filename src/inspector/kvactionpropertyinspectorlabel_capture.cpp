/*
 * Runs an external capture program and turns its result into the bound key's picture.
 * startScreenCapture checks for a key and a running tool, minimizes the Keyvane widget and lets
 * launchScreenCaptureTool start the program after a delay. When the process ends, its output goes
 * through takeCapturedPicture, and a decoded picture is passed to loadPixmap and then to the
 * clipboard. captureProcess is set at launch and, being a QPointer, turns null when the process
 * object is deleted, which lets the next capture begin.
 */
#include "inspector/kvactionpropertyinspectorlabel.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"
#include "catalogue/KVCoreConfiguration.h"
#include "keys/KVActionCanvasLabel.h"
#include "settings/KVSetting.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMimeData>
#include <QProcess>

namespace {

// One path shared by all labels, returned by reference so that the setter can assign to it.
QString &toolPathOverride()
{
    static QString path;
    return path;
}

QString checkBoxState(QCheckBox *box)
{
    return box && box->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

void KVActionPropertyInspectorLabel::setScreenCaptureToolPath(const QString &path)
{
    toolPathOverride() = path;
}

QString KVActionPropertyInspectorLabel::screenCaptureToolPath()
{
    if (!toolPathOverride().isEmpty())
        return toolPathOverride();
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/ScreenCaptureTool"));
}

QString KVActionPropertyInspectorLabel::screenshotMarker()
{
    return QStringLiteral("keyvane_screenshot");
}

QStringList KVActionPropertyInspectorLabel::screenCaptureArguments() const
{
    const QString brand = KVCoreConfiguration::getSoftwareUUID();
    // Without a bound key the default QSize is invalid and the size argument reads "-1,-1"; a key
    // of 96 by 96 gives "96,96".
    const QSize target = actionCanvasLabel ? actionCanvasLabel->size() : QSize();
    KVSetting *settings = KVSetting::GetInstance();
    return {QStringLiteral("-language"),
            Utilities::getLanguageString(brand),
            QStringLiteral("-softwareUUID"),
            brand,
            QStringLiteral("-targetQSize"),
            QStringLiteral("%1,%2").arg(target.width()).arg(target.height()),
            QStringLiteral("-isRoundRect"),
            checkBoxState(settings ? settings->roundedCornersCheckBox : nullptr),
            QStringLiteral("-isKVScale"),
            checkBoxState(settings ? settings->proportionalScalingCheckBox : nullptr),
            QStringLiteral("-isEllipse"),
            checkBoxState(settings ? settings->circularCheckBox : nullptr)};
}

void KVActionPropertyInspectorLabel::startScreenCapture()
{
    if (!actionCanvasLabel) {
        qWarning() << "Screen capture needs a key to take the picture";
        return;
    }
    if (captureProcess) {
        qWarning() << "A screen capture is already running";
        return;
    }
    if (keyvaneWidget)
        keyvaneWidget->showMinimized();
    KVClock::singleShot(250, this, [this] { launchScreenCaptureTool(); });
}

void KVActionPropertyInspectorLabel::launchScreenCaptureTool()
{
    // The key may have been deleted during the delay, so it is tested again. The signal still goes
    // out, so listeners hear the end of a capture that never started.
    if (!actionCanvasLabel) {
        qWarning() << "Screen capture dropped: no key is bound any more";
        emit sigScreenshotCompleted();
        return;
    }
    auto *process = new QProcess(this);
    captureProcess = process;
    process->setWorkingDirectory(QCoreApplication::applicationDirPath());
    connect(process, &QProcess::finished, this, [this, process] { onScreenCaptureFinished(process); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // QProcess emits no finished signal when the program cannot be started, so completion is
        // signalled and the process freed here. A crash does emit finished; handling it here as
        // well would signal completion twice.
        if (error != QProcess::FailedToStart)
            return;
        qCritical().noquote() << "Cannot start the screen capture tool" << process->program() << ":"
                              << process->errorString();
        emit sigScreenshotCompleted();
        process->deleteLater();
    });
    process->start(screenCaptureToolPath(), screenCaptureArguments(), QIODevice::ReadWrite);
}

QPixmap KVActionPropertyInspectorLabel::takeCapturedPicture(const QByteArray &output) const
{
    const QByteArray marker = screenshotMarker().toLatin1() + '\n';
    QPixmap picture;
    // The marker has 18 characters plus a newline, so the encoded picture starts at byte 19. Once
    // the marker matches, the clipboard is not consulted, even if the bytes do not decode; the
    // result is then a null pixmap.
    if (output.startsWith(marker)) {
        picture.loadFromData(output.mid(marker.size()));
        return picture;
    }
    // A tool that leaves its picture on the clipboard instead.
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (data && data->text() == screenshotMarker())
        picture.loadFromData(data->data(QStringLiteral("imageByteArrayData")));
    return picture;
}

void KVActionPropertyInspectorLabel::onScreenCaptureFinished(QProcess *process)
{
    emit sigScreenshotCompleted();
    const QPixmap picture = takeCapturedPicture(process->readAllStandardOutput());
    process->deleteLater();
    if (picture.isNull())
        return;
    loadPixmap(picture, QStringLiteral("png"), false);
    // The captured picture stays on the clipboard for the user.
    auto *data = new QMimeData;
    data->setText(QString());
    data->setImageData(picture.toImage());
    QApplication::clipboard()->clear();
    // The clipboard takes ownership of the data object. The new content also replaces a marker the
    // tool left there, so a later capture does not pick up this picture again.
    QApplication::clipboard()->setMimeData(data);
}
