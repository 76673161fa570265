/*
 * Paints a key's composed picture on its widget and turns it into records for the device queue and
 * a data URI signal. A send picks the plain or pressed look, lets an active warning or
 * confirmation overlay take precedence, encodes the result in imageRecord and passes it on. The
 * static sendImageMutex is shared between labels, so the picture sends and exchanges of two keys
 * don't mix. An empty imageData marks a record with nothing to upload.
 */
#include "keys/KVActionCanvasLabel.h"

#include "keys/KVKeyPictureComposer.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVDevice.h"

#include <QMutexLocker>
#include <QPainter>

// The two outlets of a composed picture: the key's own widget and the
// device's upload queue (with the data URI network clients receive).

QMutex KVActionCanvasLabel::sendImageMutex;

namespace {

const int kPictureBudget = 9000;
const int kFrameBudget = 3000;

bool isSecondaryScreenModel(const QString &model)
{
    return model == QLatin1String("PIRO") || model == QLatin1String("LP4IN7");
}

} // namespace

void KVActionCanvasLabel::updateThisPixmap()
{
    // Composed before the "btn" check below, so even a label that isn't painted leaves a picture
    // for the device upload.
    QImage picture = getThisImage(false);
    const int width = picture.width();
    const QString model = keyData.getCurrentDeviceUUID();
    const QString controller = keyData.getController();
    // The usual corner is two ninths of the width: 72 pixels give a radius of 16. Knobs get 10 on
    // the listed knob models and half the width, a full circle on a square picture, on others.
    int radius = 2 * width / 9;
    if (controller == QLatin1String("Knob"))
        radius = KVKeyPictureComposer::wb8KnobModels().contains(model) ? 10 : width / 2;
    // Model names are compared exactly, so the spellings with a trailing space need entries of
    // their own. On these models, locations 10 to 12 are drawn round.
    static const QStringList roundKeyModels = {QStringLiteral("Vorsk-Wb5"), QStringLiteral("Vorsk-Wb5E"),
                                               QStringLiteral("Vorsk-Wb5E "), QStringLiteral("Vorsk-Wb5 ")};
    const int location = keyData.getLocation();
    if (roundKeyModels.contains(model) && location >= 10 && location <= 12)
        radius = width / 2;
    if (controller == QLatin1String("btn"))
        return;
    // Rounded before it becomes a pixmap: one conversion instead of three.
    KVKeyPictureComposer::addRoundedCorners(picture, radius, radius);
    // The image is moved into the conversion, so picture must not be used after this line.
    const QPixmap pixmap = QPixmap::fromImage(std::move(picture));
    setPixmap(pixmap);
    emit sigUpdatePropertyInspectorPixmap(this, pixmap);
}

void KVActionCanvasLabel::setSendImageState(SendImageState state)
{
    sendImageState = state;
}

KVActionCanvasLabel::SendImageState KVActionCanvasLabel::getSendImageState() const
{
    return sendImageState;
}

double KVActionCanvasLabel::GetScaleDistance(double scale, double length)
{
    // Adds half of the scaled length: scale 0.5 turns 100 into 125.
    return length + length * scale / 2;
}

QImage KVActionCanvasLabel::pressedLook(const QImage &picture)
{
    const int width = picture.width();
    const int height = picture.height();
    // RGB32 has no alpha channel, so the transparent fill comes out as black and forms the border
    // around the smaller picture.
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // The picture shrinks to 80 percent and moves in by a tenth on each side: a width of 100
    // becomes 80, drawn from x = 10.
    const QImage smaller = picture.scaled(int(width * 0.8), int(height * 0.8), Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation);
    painter.drawImage(QPoint(int(width * 0.2 * 0.5), int(height * 0.2 * 0.5)), smaller);
    return canvas;
}

ImageStruct KVActionCanvasLabel::imageRecord(const QSize &composed, const QImage &picture)
{
    ImageStruct record;
    emit sigPrintLog(QStringLiteral("Send this image to device, image size(%1, %2)")
                         .arg(composed.width())
                         .arg(composed.height()));
    // A null picture gives a record without image data, which the senders take as a sign to stop.
    // The log signal has gone out by then.
    if (picture.isNull())
        return record;
    const QString model = keyData.getCurrentDeviceUUID();
    // Type 5 is the ordinary key picture. The secondary screen of the two listed models uses type
    // 19 and also needs the target rectangle.
    record.type = 5;
    if (isSecondaryScreenModel(model) && keyData.getController() == QLatin1String("SecondaryScreen")) {
        record.type = 19;
        record.rect = keyData.getTmpBackgroundImageRect();
    }
    // While a motion graph image is set, the smaller budget applies to the encoded picture.
    const int budget = keyData.getTmpMotionGraphImage().isNull() ? kPictureBudget : kFrameBudget;
    record.imageData = Utilities::getImageByteArrayData(model, picture, budget);
    record.location = keyData.getLocation();
    return record;
}

ImageStruct KVActionCanvasLabel::SendWarnOrOk(bool alert, bool pressed)
{
    const QImage picture = getThisImage(true);
    if (picture.isNull())
        return imageRecord(picture.size(), picture);
    // Bound by reference, so the overlay isn't copied. The chosen image pointer must have been set
    // before this call.
    const QImage &overlay = alert ? *alertImage : *okImage;
    const int width = picture.width();
    const int height = picture.height();
    // The two plain 32-bit formats are kept; others are replaced by a premultiplied one, since
    // QPainter can't paint on some formats, such as indexed ones.
    QImage::Format format = picture.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32)
        format = QImage::Format_ARGB32_Premultiplied;

    QImage result;
    if (!pressed) {
        result = QImage(width, height, format);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        painter.drawImage(QRect(0, 0, width, height), picture);
        painter.drawImage(QRect(0, 0, width, height), overlay);
    } else {
        // The pressed look is made by enlarging the canvas and shrinking the whole. A width of 100
        // gives a canvas of 125 with the picture at x = 12; scaled back to 100, picture and
        // overlay fill about 80.
        QImage canvas(int(GetScaleDistance(0.5, width)), int(GetScaleDistance(0.5, height)), format);
        canvas.fill(Qt::transparent);
        const int dx = (canvas.width() - width) / 2;
        const int dy = (canvas.height() - height) / 2;
        QPainter painter(&canvas);
        painter.drawImage(QPoint(dx, dy), picture);
        painter.drawImage(QRect(dx, dy, width, height), overlay);
        // Ends the painting before the canvas is read by scaled; the painter would otherwise stay
        // active until the end of the block.
        painter.end();
        result = canvas.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return imageRecord(picture.size(), result);
}

ImageStruct KVActionCanvasLabel::getThisImageDataStruct()
{
    // A warning is tested first, so it hides a confirmation that is active at the same time.
    if (isWarnActive)
        return SendWarnOrOk(true, false);
    if (isOkActive)
        return SendWarnOrOk(false, false);
    const QImage picture = getThisImage(true);
    return imageRecord(picture.size(), picture);
}

ImageStruct KVActionCanvasLabel::getThisImageDataStruct(QImage &image)
{
    return imageRecord(image.size(), image);
}

ImageStruct KVActionCanvasLabel::getThisScaledImageDataStruct()
{
    if (isWarnActive)
        return SendWarnOrOk(true, true);
    if (isOkActive)
        return SendWarnOrOk(false, true);
    const QImage picture = getThisImage(true);
    // A null picture skips pressedLook, which would otherwise try to paint on an empty canvas.
    return imageRecord(picture.size(), picture.isNull() ? picture : pressedLook(picture));
}

void KVActionCanvasLabel::queueRecord(const ImageStruct &record)
{
    KVDevice *device = keyData.getCurrentDevice();
    // Needs an open device, while the signal below goes out in either case. The finish command
    // follows the picture in the same batch, except for the secondary screen, which gets none.
    if (device && device->isHidDeviceOpen()) {
        QList<ImageStruct> records{record};
        if (keyData.getController() != QLatin1String("SecondaryScreen"))
            records.append(device->getFinishCommand());
        device->appendSendData(records, false);
    }
    emit sigSendImageData(keyData.action().ActionID, keyData.getLocation(), keyData.getColumn(), keyData.getRow(),
                          QByteArray("data:image/jpg;base64,") + record.imageData.toBase64());
}

void KVActionCanvasLabel::sendThisPixmap()
{
    // Held from the state check until the record is queued. QMutex is not recursive, so code
    // reached from here on the same thread, including a directly connected slot, must not call
    // sendThisPixmap again.
    QMutexLocker lock(&sendImageMutex);
    if (sendImageState != SendImageEnabled)
        return;
    const ImageStruct record = GetIsOnKeyDown() ? getThisScaledImageDataStruct() : getThisImageDataStruct();
    if (record.imageData.isEmpty())
        return;
    queueRecord(record);
}

void KVActionCanvasLabel::sendThisPixmap(QImage &image)
{
    QMutexLocker lock(&sendImageMutex);
    if (sendImageState != SendImageEnabled)
        return;
    // The caller's image is used only while the key is up. For a pressed key the picture is
    // composed from the key data instead.
    const ImageStruct record = GetIsOnKeyDown() ? getThisScaledImageDataStruct() : getThisImageDataStruct(image);
    if (record.imageData.isEmpty())
        return;
    queueRecord(record);
}

void KVActionCanvasLabel::clearThisPixmap()
{
    // The secondary screen is sent its current picture again in place of a clear command.
    if (keyData.getController() == QLatin1String("SecondaryScreen")) {
        sendThisPixmap();
        return;
    }
    KVDevice *device = keyData.getCurrentDevice();
    const int location = keyData.getLocation();
    if (device && device->isHidDeviceOpen())
        device->addClearCommand(uchar(location & 0xFF));
    // The empty byte array tells receivers that this key has no picture now.
    emit sigSendImageData(keyData.action().ActionID, location, keyData.getColumn(), keyData.getRow(), QByteArray());
}

void KVActionCanvasLabel::uploadExchangedPictures(KVActionCanvasLabel *source, bool preset)
{
    // Both records are made and queued under one lock. Calling sendThisPixmap for the two labels
    // here would block, as it takes the same mutex.
    QMutexLocker lock(&sendImageMutex);
    const ImageStruct targetPicture = getThisImageDataStruct();
    // With preset set, source is not touched at all, so it may be null in that case; otherwise it
    // must point to a label.
    const ImageStruct sourcePicture = preset ? ImageStruct() : source->getThisImageDataStruct();

    KVDevice *device = keyData.getCurrentDevice();
    if (device && device->isHidDeviceOpen()) {
        // Both pictures travel in one batch, closed by a single finish command, instead of one
        // batch for each key.
        QList<ImageStruct> packets;
        if (!targetPicture.imageData.isEmpty())
            packets.append(targetPicture);
        if (!preset && !sourcePicture.imageData.isEmpty())
            packets.append(sourcePicture);
        if (keyData.getController() != QLatin1String("SecondaryScreen"))
            packets.append(device->getFinishCommand());
        device->appendSendData(packets, false);
    }

    const QByteArray prefix("data:image/jpg;base64,");
    emit sigSendImageData(keyData.action().ActionID, keyData.getLocation(), keyData.getColumn(), keyData.getRow(),
                          prefix + targetPicture.imageData.toBase64());
    if (!preset) {
        // The second signal carries the source's own action ID and position, so receivers can tell
        // the two keys apart.
        const KVKeyData &other = source->keyData;
        emit sigSendImageData(other.action().ActionID, other.getLocation(), other.getColumn(), other.getRow(),
                              prefix + sourcePicture.imageData.toBase64());
    }
}
