/*
 * Plays an animated picture on a key by decoding it with QMovie and stepping it from a timer. Both
 * start methods stop what is playing, work out the picture and end in playMotionGraph, with either
 * a file on disk or bytes written to a temporary file. From there each tick advances the movie,
 * stores the frame in keyData, sends it when the device is open and arms the next delay. The
 * movie, timer, temporary file and loop count are shared by these steps, and stopping must come
 * before a new start because playMotionGraph overwrites the pointers.
 */
#include "keys/KVActionCanvasLabel.h"

#include "keys/KVKeyPictureComposer.h"
#include "KVCommon/src/KVTimer.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVDevice.h"
#include "plugins/KVPluginManager.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMovie>
#include <QTemporaryFile>

// Key animations: a movie player decodes the frames and every new frame is
// uploaded to the key; the on-screen picture stays still.

namespace {

const QString kMultimedia = QStringLiteral("com.brightwell.keyvane.system.multimedia");
const QString kBrightness = QStringLiteral("com.brightwell.keyvane.device.brightness");
const QLatin1String kGifDataUri("data:image/gif;base64,");

bool startsWithDataImage(const QString &name)
{
    return name.startsWith(QLatin1String("data:image"), Qt::CaseInsensitive);
}

bool loads(const QString &path, const QString &root)
{
    return !KVKeyPictureComposer::loadPicture(path, root).isNull();
}

} // namespace

void KVActionCanvasLabel::tryToStartMotionGraphMovie()
{
    // Stopping comes before the device check, so a key whose device does not support animation
    // still loses its old movie.
    tryToStopMotionGraphMovie();
    if (!Utilities::isSupportMotionGraphDevices(keyData.getCurrentDeviceUUID()))
        return;

    int state = keyData.action().State;
    // A state past the end falls back to 0: with two states, 2 becomes 0. State 0 passes even when
    // the list is empty.
    if (state > 0 && state >= keyData.action().States.size()) {
        setState(0);
        state = 0;
    }
    QString name = getImage(state);
    const QString uuid = keyData.action().UUID;
    if (name.isEmpty()) {
        if (uuid == kMultimedia)
            name = getMultimediaActionImage(getMultimediaActionIndex());
        else if (uuid == kBrightness)
            name = getDeviceBrightnessActionImage(getDeviceBrightnessActionIndex());
    }
    // The last source of a name is the plugin's entry for this state. Without a manager the array
    // stays empty, and so does the name.
    if (name.isEmpty()) {
        KVPluginManager *manager =
            KVPluginManager::isInstancePointerRelease() ? nullptr : KVPluginManager::instance();
        const QJsonArray states =
            manager ? manager->findActionDataFromPluginByUUID(uuid).value(QLatin1String("States")).toArray()
                    : QJsonArray();
        if (state >= 0 && state < states.size())
            name = states.at(state).toObject().value(QLatin1String("Image")).toString();
    }

    const QString pluginFolder = keyData.getPluginFilePath();
    const bool dataUri = startsWithDataImage(name);
    QString fullPath = dataUri ? QString() : KVKeyPictureComposer::fileInside(pluginFolder, name);
    if (!fullPath.isEmpty())
        fullPath = Utilities::getMatchingFileName(fullPath);
    if (!dataUri && !name.isEmpty() && name != QLatin1String("/"))
        name = Utilities::getMatchingFileName(name);

    QByteArray bytes;
    if (name.startsWith(kGifDataUri, Qt::CaseInsensitive)) {
        bytes = QByteArray::fromBase64(name.mid(kGifDataUri.size()).toLatin1());
    } else {
        if (!name.contains(QLatin1String(".mbg")))
            name += QStringLiteral(".gif");
        // A name that already had the suffix now has it twice: "a.gif" became "a.gif.gif", and
        // cutting four characters at the last match gives "a.gif" again.
        const int last = name.lastIndexOf(QLatin1String(".gif"));
        if (name.indexOf(QLatin1String(".gif")) != last)
            name.remove(last, 4);
        const bool animates = startsWithDataImage(name) || name.endsWith(QLatin1String(".gif"))
                              || name.endsWith(QLatin1String(".mbg")) || name.endsWith(QLatin1String(".webp"))
                              || fullPath.endsWith(QLatin1String(".mbg"));
        if (!animates)
            return;
        if (name.endsWith(QLatin1String(".mbg")) || fullPath.endsWith(QLatin1String(".mbg"))) {
            // The profile's picture goes first, and the plugin's file is read only when that
            // yields no bytes. If both are empty, startMotionGraphBytes starts nothing.
            const QString custom = getCustomImagesAbsolutePath(name);
            bytes = KVKeyPictureComposer::readScrambledAnimation(custom, QFileInfo(custom).absolutePath());
            if (bytes.isEmpty())
                bytes = KVKeyPictureComposer::readScrambledAnimation(fullPath, pluginFolder);
        } else {
            startMotionGraphFile(name);
            return;
        }
    }
    startMotionGraphBytes(bytes);
}

void KVActionCanvasLabel::tryToStartMotionGraphMovie(QString source)
{
    tryToStopMotionGraphMovie();
    if (!Utilities::isSupportMotionGraphDevices(keyData.getCurrentDeviceUUID()))
        return;
    if (!startsWithDataImage(source) && !source.endsWith(QLatin1String(".gif"))
        && !source.endsWith(QLatin1String(".webp")))
        return;
    if (source.startsWith(kGifDataUri, Qt::CaseInsensitive)) {
        startMotionGraphBytes(QByteArray::fromBase64(source.mid(kGifDataUri.size()).toLatin1()));
        return;
    }
    startMotionGraphFile(source);
}

void KVActionCanvasLabel::startMotionGraphFile(const QString &name)
{
    // The profile's picture, else the plugin folder's when that one loads.
    QString file = getCustomImagesAbsolutePath(name);
    const QString custom = file;
    if (!loads(file, QFileInfo(custom).absolutePath())) {
        const QString pluginFolder = keyData.getPluginFilePath();
        const QString plugin = KVKeyPictureComposer::fileInside(pluginFolder, name);
        if (loads(plugin, pluginFolder))
            file = plugin;
    }
    // When neither picture loads, file still holds the profile path, and the validity check in
    // playMotionGraph has the last word.
    if (file.isEmpty())
        return;
    playMotionGraph(file);
}

// Puts the bytes in a temporary file because playMotionGraph takes a file name. The file has to
// outlive the movie's reading, so it stays a member until the next stop or start.
void KVActionCanvasLabel::startMotionGraphBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    delete motionGraphFile;
    motionGraphFile = new QTemporaryFile(QDir::tempPath() + QStringLiteral("/keyvane-motion-XXXXXX"), this);
    // A short write counts as failure. The flush matters because QMovie opens the file by name and
    // would miss bytes still held in this object's buffer.
    if (!motionGraphFile->open() || motionGraphFile->write(bytes) != bytes.size() || !motionGraphFile->flush()) {
        delete motionGraphFile;
        motionGraphFile = nullptr;
        return;
    }
    playMotionGraph(motionGraphFile->fileName());
}

void KVActionCanvasLabel::playMotionGraph(const QString &file)
{
    // The frames are stepped by the program's clock, at the animation's own delays.
    motionGraphMovie = new QMovie(this);
    motionGraphMovie->setFileName(file);
    if (!motionGraphMovie->isValid())
        return;
    // QMovie gives 0 for a single run and -1 for endless looping. A count of 2 means three runs:
    // the first, then two restarts that each take one off; -1 is never decremented.
    motionGraphLoopsLeft = motionGraphMovie->loopCount();
    motionGraphTimer = new KVTimer(this);
    // Single shot, because frames can have different delays and the timer is armed again after
    // each one.
    motionGraphTimer->setSingleShot(true);
    connect(motionGraphTimer, &KVTimer::timeout, this, &KVActionCanvasLabel::nextMotionGraphFrame);
    if (motionGraphMovie->jumpToFrame(0))
        onMotionGraphFrame();
    // Sending the frame runs other code; if that stopped the animation, both pointers are null by
    // now and nothing may be armed.
    if (motionGraphMovie && motionGraphTimer)
        motionGraphTimer->start(qMax(motionGraphMovie->nextFrameDelay(), 10));
}

void KVActionCanvasLabel::nextMotionGraphFrame()
{
    if (!motionGraphMovie || !motionGraphTimer)
        return;
    if (!motionGraphMovie->jumpToNextFrame()) {
        // The end of the animation: once more while its loop count allows.
        if (motionGraphLoopsLeft == 0 || !motionGraphMovie->jumpToFrame(0))
            return;
        if (motionGraphLoopsLeft > 0)
            --motionGraphLoopsLeft;
    }
    onMotionGraphFrame();
    // The floor of 10 keeps a frame with delay 0 from firing without pause; a delay of 100 is used
    // as it is.
    if (motionGraphMovie && motionGraphTimer)
        motionGraphTimer->start(qMax(motionGraphMovie->nextFrameDelay(), 10));
}

void KVActionCanvasLabel::onMotionGraphFrame()
{
    if (!motionGraphMovie)
        return;
    // The frame is stored even when the device is closed; only the sending depends on an open
    // device.
    keyData.setTmpMotionGraphImage(motionGraphMovie->currentImage());
    KVDevice *device = keyData.getCurrentDevice();
    if (device && device->isHidDeviceOpen())
        sendThisPixmap();
}

void KVActionCanvasLabel::tryToStopMotionGraphMovie()
{
    // Stopping may happen inside the timer's own signal: both go once it returns.
    if (motionGraphTimer) {
        motionGraphTimer->stop();
        motionGraphTimer->deleteLater();
        motionGraphTimer = nullptr;
    }
    if (motionGraphMovie) {
        motionGraphMovie->stop();
        motionGraphMovie->deleteLater();
        motionGraphMovie = nullptr;
    }
    if (motionGraphFile) {
        motionGraphFile->close();
        delete motionGraphFile;
        motionGraphFile = nullptr;
    }
    // A null image marks that no animation frame is current, so the last frame does not linger in
    // the key data.
    keyData.setTmpMotionGraphImage(QImage());
}
