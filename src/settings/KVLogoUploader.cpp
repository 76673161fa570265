/*
 * Turns a picture chosen by the user into upload records in the form the current model takes, and
 * queues them on the device. changedLogo drives the run: it gets a path, checks the picture
 * against the size table, then follows one of three routes: a still through the conversion table,
 * a GIF as budgeted JPEG frames, or a GIF encoded whole. Both tables are searched by exact model
 * name. Refusals return before clearAllData; after that the records are built and queued under one
 * mutex, with the finish command last.
 */
#include "settings/KVLogoUploader.h"

#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/CustomMessageBox.h"
#include "KVLibrary/DataFormatConversion.h"
#include "KVLibrary/ImageStruct.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/KVGIFTool.h"
#include "keys/KVKeyInteraction.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>

namespace {

// Guards building and queueing a logo upload.
QMutex logoMutex;

QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

void information(const QString &message)
{
    CustomMessageBox::showInformation(LanguageUtilities::instance(), nullptr, text("Tips", QStringLiteral("提示")),
                                      message, QMessageBox::Ok, QMessageBox::NoButton);
}

struct SizeRow
{
    QSize size;
    QStringList models;
};

const QList<SizeRow> &sizeTable()
{
    // Sizes are width by height, and the first row that holds the name wins. A name with a
    // trailing blank is a model of its own: "Vorsk-Wb5" and "Vorsk-Wb5 " share 320x240 here but
    // have different conversion rules below.
    static const QList<SizeRow> table{
        {QSize(800, 480),
         {"Keyvane[Q48]", "Q48Y7", "Q48Y7E", "LK-E746", "Keyvane[Q48Y6]", "FerrixPro", "Vorsk-Wb8", "UX37Wb8Y8",
          "Vorsk-Wb8E", "EW_H387", "TQ-736", "PadUnitOptic48", "JQWQ48_O", "JQWQ48-ARA", "JolvikOne", "Vt8",
          "Keyvane[Q67]"}},
        {QSize(272, 480), {"GW84"}},
        {QSize(320, 240),
         {"Vorsk-Wb5", "Vorsk-Wb5 ", "YR48", "PELTRIXDIALY8", "E742B", "Vorsk-Wb5E ", "Wb5E", "UX27Wb5", "UX27Wb5Y8",
          "DTX-TWO", "Vorsk-Wb5E", "GW79", "Zt16", "Zt16E", "Zt16R", "Zt16Y8", "Zt16EY8", "Zt16RY8", "FerrixProKB",
          "Jm-46"}},
        {QSize(240, 320), {"Jm46", "RASTEL", "HESTRIC", "TIB46", "PNX74"}},
        {QSize(480, 800), {"JQWQ64_GAVRIN"}},
        {QSize(480, 854), {"Zt297", "Z-Orbit", "Keyvane[Q64]", "keyvaneQ64", "LP-5", "UX409", "Vorsk-Wb7", "LP-6"}},
        {QSize(854, 480),
         {"Keyvane[Q48S]", "E749B", "PELTRIX-STREAM", "Q48S-R", "LP4IN7", "LP4IN7-3", "FerrixProY6", "VN-827",
          "DTX-ONE", "HW876", "PadUnitOptic47", "JQWQ48S-ARA", "LK-E749B", "Zt286", "Zt286E", "Zt286R", "UX402",
          "NH47", "DRELLI_Vt27", "Abrenna_Vt27", "Vorsk-Wb2", "PIRO"}},
    };
    return table;
}

// How a model's still logo is converted.
enum class Source
{
    Pixmap, // the loaded pixmap, as JPEG
    File,   // the file's pixels in a pixel format
    Image,  // the loaded image, as JPEG
};

struct StillRule
{
    QStringList models;
    Source source;
    QImage::Format format; // File only
    bool rotate;
    double angle;
    // Both flags reach the converter only for File and Image; the Pixmap call takes neither.
    bool flag1;
    bool flag2;
    int location;
};

const QList<StillRule> &stillTable()
{
    using F = QImage::Format;
    // A model needs a row here as well as in sizeTable(): with a size alone its picture would pass
    // the check and be queued with null data. For example, a 272x480 picture for GW84 is read from
    // the file as BGR888 with rotation on and an angle of -270, and its record gets location 1.
    static const QList<StillRule> table{
        {{"Keyvane[Q48]", "LK-E746", "Keyvane[Q67]"}, Source::Pixmap, F::Format_Invalid, false, 0, false, false, 0},
        {{"Q48Y7", "Q48Y7E"}, Source::Pixmap, F::Format_Invalid, true, 180, false, false, 0},
        {{"Keyvane[Q48Y6]", "EW_H387", "FerrixPro", "TQ-736", "PadUnitOptic48", "JQWQ48_O", "JQWQ48-ARA",
          "JolvikOne", "Vt8"},
         Source::File, F::Format_BGR888, false, 0, true, true, 1},
        {{"Vorsk-Wb8", "UX37Wb8Y8", "Vorsk-Wb8E"}, Source::Image, F::Format_Invalid, false, 0, true, true, 1},
        {{"LP4IN7", "LP4IN7-3", "Vorsk-Wb2", "PIRO"}, Source::File, F::Format_BGR888, true, 90, false, false, 1},
        {{"GW84"}, Source::File, F::Format_BGR888, true, -270, false, false, 1},
        {{"Vorsk-Wb7"}, Source::Image, F::Format_Invalid, false, 0, false, false, 1},
        {{"Jm46", "RASTEL", "HESTRIC", "TIB46", "PNX74"}, Source::Image, F::Format_Invalid, true, 180, false, false, 1},
        {{"Keyvane[Q64]", "keyvaneQ64", "LP-5", "JQWQ64_GAVRIN"}, Source::File, F::Format_BGR888, false, 0, false,
         false, 1},
        {{"Vorsk-Wb5", "UX27Wb5", "UX27Wb5Y8", "DTX-TWO", "Vorsk-Wb5E", "Zt16", "Zt16E", "Zt16R", "FerrixProKB",
          "Jm-46"},
         Source::File, F::Format_RGB16, true, 90, false, false, 1},
        {{"Zt16Y8", "Zt16EY8", "Zt16RY8"}, Source::Image, F::Format_Invalid, true, 90, false, false, 0},
        {{"Vorsk-Wb5 ", "YR48", "PELTRIXDIALY8", "E742B", "Vorsk-Wb5E ", "Wb5E"}, Source::Image, F::Format_Invalid,
         true, 90, false, false, 1},
        {{"GW79"}, Source::File, F::Format_RGB16, true, 270, false, false, 1},
        {{"Zt297", "Z-Orbit", "UX409"}, Source::File, F::Format_BGR888, true, 180, false, false, 1},
        {{"LP-6"}, Source::File, F::Format_BGR888, true, 0, false, false, 1},
        {{"Keyvane[Q48S]", "E749B", "Q48S-R", "PELTRIX-STREAM", "FerrixProY6", "VN-827", "DTX-ONE", "HW876",
          "PadUnitOptic47", "JQWQ48S-ARA", "LK-E749B", "Zt286", "Zt286E", "Zt286R", "UX402", "NH47", "DRELLI_Vt27",
          "Abrenna_Vt27"},
         Source::File, F::Format_BGR888, true, 270, false, false, 1},
    };
    return table;
}

// Tests the firmware version and not the model name, so a keypad outside isAnimationModel() can
// take GIFs too.
bool isY8(KVDevice *device)
{
    return device->getHardwareFirmwareVersion().startsWith(QLatin1String("Y8"));
}

// The still logo record of a model; null data for a model without a rule.
ImageStruct stillRecord(const QString &model, const QString &path, const QPixmap &pixmap)
{
    ImageStruct record;
    record.type = 2;
    record.flag = false;
    for (const StillRule &rule : stillTable()) {
        if (!rule.models.contains(model))
            continue;
        record.location = rule.location;
        // Pixmap reuses the picture already loaded for the size check, while File and Image read
        // the path again, so the file must still be there.
        switch (rule.source) {
        case Source::Pixmap:
            record.imageData =
                DataFormatConversion::QPixmapToQByteArrayUseQBuffer(pixmap, "JPG", 100, rule.rotate, rule.angle);
            break;
        case Source::File:
            record.imageData =
                DataFormatConversion::imageToBin(path, rule.format, rule.rotate, rule.angle, rule.flag1, rule.flag2);
            break;
        case Source::Image:
            record.imageData = DataFormatConversion::QImageToQByteArray(QImage(path), "JPG", 100, rule.rotate,
                                                                        rule.angle, rule.flag1, rule.flag2);
            break;
        }
        break;
    }
    return record;
}

// Each frame centred on an opaque black canvas of the logo size.
QList<QImage> centred(const QList<QImage> &frames, const QSize &logo)
{
    QList<QImage> out;
    out.reserve(frames.size());
    for (const QImage &frame : frames) {
        // The canvas keeps the frame's format where it can. QPainter can't paint on an indexed
        // image, and a new one-bit canvas would lack the frame's colour table, so those frames get
        // 32-bit pixels.
        QImage::Format format = frame.format();
        if (format == QImage::Format_Invalid || format == QImage::Format_Indexed8 || format == QImage::Format_Mono
            || format == QImage::Format_MonoLSB)
            format = QImage::Format_ARGB32_Premultiplied;
        QImage canvas(logo, format);
        canvas.fill(QColor(0, 0, 0, 255));
        QPainter painter(&canvas);
        // A 400x800 frame on a 480x854 canvas is drawn at (40, 27); an odd difference leaves the
        // extra pixel on the right or at the bottom.
        painter.drawImage((logo.width() - frame.width()) / 2, (logo.height() - frame.height()) / 2, frame);
        // Qt makes a deep copy of an image that is still being painted, so ending the painter
        // first lets the list share the canvas's pixels.
        painter.end();
        out.append(canvas);
    }
    return out;
}

// The JPEG of one frame within the budget, dropping the quality in steps of
// 4; the encoder's default quality when even the lowest step is too large.
QByteArray frameJpeg(const QImage &frame, qint64 budget)
{
    // Tries 100, 96 and so on down to 8, at most 24 encodings, and keeps the first that fits.
    for (int quality = 100; quality >= 8; quality -= 4) {
        QByteArray bytes = DataFormatConversion::QImageToQByteArray(frame, "JPG", quality, false, 0.0, true, true);
        if (bytes.size() <= budget)
            return bytes;
    }
    // This result is not measured against the budget, so the sum of all frames can pass
    // kAnimationBudget.
    return DataFormatConversion::QImageToQByteArray(frame, "JPG", -1, false, 0.0, true, true);
}

QString chooseFile(QWidget *window, const QString &filter)
{
    QFileDialog dialog(window, text("SelectFile", QStringLiteral("选择文件")), Utilities::getOpenFilePath(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (KVKeyInteraction::runDialog(&dialog) != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

QSize KVLogoUploader::logoSize(const QString &model)
{
    for (const SizeRow &row : sizeTable()) {
        if (row.models.contains(model))
            return row.size;
    }
    // No picture can meet this size: a still never has a negative width, and a GIF's width is
    // always above -1, so both size checks refuse the picture.
    return QSize(-1, -1);
}

bool KVLogoUploader::isAnimationModel(const QString &model)
{
    return model == QLatin1String("Zt297") || model == QLatin1String("Z-Orbit") || model == QLatin1String("LP-5")
        || model == QLatin1String("UX409");
}

void KVLogoUploader::changedLogo(QWidget *window, KVDevice *device, const ShowProgress &showProgress)
{
    if (!device || !device->isHidDeviceOpen()) {
        CustomMessageBox::showError(LanguageUtilities::instance(), nullptr, text("Tips", QStringLiteral("提示")),
                                    text("MakeSureDeviceConnedted", QStringLiteral("请确保设备已连接！")),
                                    QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    const QString model = Utilities::getCurrentDevice();
    const bool animationModel = isAnimationModel(model);
    const QString image = text("Image", QStringLiteral("图像"));
    // GIFs are offered only where one of the two animation routes exists. The animation test below
    // repeats this condition, so the two must change together.
    const QString filter = animationModel || isY8(device) ? QStringLiteral("%1 ( *.jpg *.jpeg *.png *.gif )").arg(image)
                                                          : QStringLiteral("%1 ( *.jpg *.jpeg *.png )").arg(image);
    const QString path = chooseFile(window, filter);
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    Utilities::saveOpenFilePath(file.absolutePath());

    const QSize logo = logoSize(model);
    // For a GIF this holds the first frame, and the size checks below rely on it. A still that
    // can't be read gives a 0x0 pixmap and is refused as a wrong size.
    const QPixmap pixmap(path);
    const bool animation = file.suffix() == QLatin1String("gif") && (animationModel || isY8(device));

    // Everything that can refuse the picture is decided before the device is
    // touched.
    QList<QImage> frames;
    int frameCount = 0;
    bool frameByFrame = false;
    if (!animation) {
        // Stills are neither scaled nor padded: 480x800 is refused for a model that takes 800x480.
        if (pixmap.size() != logo) {
            information(text("MakeSureImageResolutionIs", QStringLiteral("请确保图像分辨率为%1*%2！"))
                            .arg(logo.width())
                            .arg(logo.height()));
            return;
        }
    } else {
        if (pixmap.width() > logo.width() || pixmap.height() > logo.height()) {
            information(text("MakeSureImageResolutionLessThanOrEqualTo",
                             QStringLiteral("请确保动图分辨率小于等于%1*%2！"))
                            .arg(logo.width())
                            .arg(logo.height()));
            return;
        }
        // Y8 firmware decides the route even for an animation model, so such a keypad gets single
        // frames and not the whole animation.
        frameByFrame = isY8(device);
        // The limit applies to the GIF file itself, before decoding; a file of exactly 3145728
        // bytes passes.
        if (frameByFrame && file.size() > kAnimationBudget) {
            information(text("FileSizeExceededLimitSize", QStringLiteral("文件大小已超过限制大小！")));
            return;
        }
        frames = KVGIFTool::decodeGifInRealTime(path, false).frames;
        if (pixmap.width() < logo.width() || pixmap.height() < logo.height())
            frames = centred(frames, logo);
        frameCount = int(frames.size());
        // Only the count handed to gifToBin is cut, while the list keeps its frames: 80 frames
        // give a count of 50. The message is just a notice, and the upload goes on.
        if (!frameByFrame && frameCount > kMaxWholeAnimationFrames) {
            frameCount = kMaxWholeAnimationFrames;
            information(text("GifFrameNumberToolTips",
                             QStringLiteral("动图帧数大于%1帧，可能无法达到预期的显示效果"))
                            .arg(kMaxWholeAnimationFrames));
        }
    }

    // From here on the device is changed, so a new check that can refuse the picture belongs above
    // this line.
    if (Utilities::isSupportDisplayLogoAfterUpload(model))
        device->updateUploadLogoState(true, true);
    device->clearAllData();

    if (showProgress)
        showProgress(model, QString());
    // Taken after showProgress so that the callback runs without the lock, and held until the
    // function returns, so that two uploads can't mix their records.
    QMutexLocker lock(&logoMutex);
    QList<ImageStruct> records;
    if (!animation) {
        records.append(stillRecord(model, path, pixmap));
    } else if (frameByFrame) {
        // Each frame gets an equal share: 30 frames give 3145728 / 30 = 104857 bytes each. The
        // zero case avoids a division by zero when decoding returned no frames.
        const qint64 budget = frameCount ? kAnimationBudget / frameCount : 0;
        qint64 total = 0;
        for (int i = 1; i <= frameCount; ++i) {
            ImageStruct record;
            record.type = 20;
            // Locations count from 1, and flag is set on the last frame only.
            record.location = i;
            record.flag = i == frameCount;
            record.imageData = frameJpeg(frames.at(i - 1), budget);
            total += record.imageData.size();
            records.append(record);
        }
        // The sum is kept in 64 bits and capped because the signal is given an int.
        emit device->sigSetUploadProgressMaxSize(int(qMin<qint64>(total, INT_MAX)));
    } else {
        ImageStruct record;
        record.type = 4;
        record.location = 1;
        record.flag = false;
        record.imageData = DataFormatConversion::gifToBin(frames, frameCount, QImage::Format_BGR888, false, true,
                                                          180.0, false, false);
        records.append(record);
    }
    frames.clear();
    records.append(device->getFinishCommand());
    device->sendWakeUpScreenPack();
    device->appendSendData(records, true);
}
