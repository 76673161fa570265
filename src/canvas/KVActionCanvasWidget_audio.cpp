/*
 * Plays the sounds of sound keys and of sound steps inside multi-action keys, and makes sound keys
 * show whether their sound plays. startAudioPlay reads the sound from the key, then keeps,
 * replaces or parks the current player, audioPlayer, before setting it up and starting it. Parked
 * players go on in parkedPlayers until they end or stopAudioPlay clears them. Player reports
 * arrive in onSoundPlayerReport, which works out the key's state afresh from the players.
 * audioPlayer must exist before a start, a volume change or a stop, as those use it directly.
 */
#include "canvas/KVActionCanvasWidget.h"

#include "canvas/MediaPlayer.h"
#include "editors/AudioOutputDeviceSelectButton.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

const QString &KVActionCanvasWidget::soundActionUUID()
{
    static const QString uuid = QStringLiteral("com.brightwell.keyvane.soundboard.playaudio");
    return uuid;
}

namespace {

// One sound's settings, whichever kind of key they came from. An empty actionID or path means
// there is nothing to play, and startAudioPlay returns on it.
struct Sound
{
    QString actionID;
    QString path;
    // Percent: startAudioPlay divides it by 100, so the default 50 becomes 0.5.
    int volume = 50;
    QString outputType;
    // 0 toggles between play and stop, 1 overlaps, 2 replays, 3 toggles with endless looping;
    // other values start nothing.
    int playMode = 0;
};

bool playsSounds(const QString &uuid)
{
    return uuid == KVActionCanvasWidget::soundActionUUID() || uuid == QLatin1String("com.brightwell.keyvane.system.KnobOperatingGroup")
        || uuid == QLatin1String("com.brightwell.keyvane.multiactions.routine")
        || uuid == QLatin1String("com.brightwell.keyvane.multiactions.random");
}

// Playing, or asked to play and not yet told how it went.
bool soundUnderWay(const MediaPlayer *player)
{
    return player->currentPlaybackState() == QMediaPlayer::PlayingState || player->isStarting();
}

// The index matters only for keys that hold steps; a sound key ignores it. An index out of range,
// or a step with another action, gives the empty Sound.
Sound soundOf(const KVActionCanvasLabel *key, int index)
{
    Sound sound;
    if (key->getActionUUID() == KVActionCanvasWidget::soundActionUUID()) {
        sound.actionID = key->getActionID();
        sound.path = key->getSoundboardActionFileUrl();
        sound.volume = key->getSoundboardActionVolume();
        sound.outputType = key->getSoundboardActionOutputType();
        sound.playMode = key->getSoundboardActionType();
        return sound;
    }
    const QJsonArray steps = key->getMultiActionData();
    if (index < 0 || index >= steps.size())
        return sound;
    const QJsonObject step = steps.at(index).toObject();
    if (step.value(QStringLiteral("UUID")).toString() != KVActionCanvasWidget::soundActionUUID())
        return sound;
    const QJsonObject settings = step.value(QStringLiteral("Settings")).toObject();
    sound.actionID = step.value(QStringLiteral("ActionID")).toString();
    sound.path = settings.value(QStringLiteral("path")).toString();
    // A step without an integer volume plays at 50, and one without an actionType toggles as mode
    // 0.
    sound.volume = settings.value(QStringLiteral("volume")).toInt(50);
    sound.outputType = settings.value(QStringLiteral("outputType")).toString();
    sound.playMode = settings.value(QStringLiteral("actionType")).toInt(0);
    return sound;
}

} // namespace

MediaPlayer *KVActionCanvasWidget::newAudioPlayer()
{
    // The canvas owns its players: none outlives it.
    auto *player = new MediaPlayer(this);
    // Both reports share one slot because it asks the players what they do now, not which signal
    // came.
    connect(player, &MediaPlayer::sigStartPlaying, this, &KVActionCanvasWidget::onSoundPlayerReport);
    connect(player, &MediaPlayer::sigStopPlaying, this, &KVActionCanvasWidget::onSoundPlayerReport);
    return player;
}

// Chooses the player by comparing the current action id with the new sound's. With no id yet the
// player is used as it is; with another sound it is replaced. The same sound in mode 1 replaces an
// ended player and parks one under way. In the other modes the player is kept, so that a toggle or
// replay acts on the play already running.
void KVActionCanvasWidget::startAudioPlay(KVActionCanvasLabel *actionCanvasLabel, int index)
{
    if (!actionCanvasLabel || !playsSounds(actionCanvasLabel->getActionUUID()))
        return;
    const Sound sound = soundOf(actionCanvasLabel, index);
    if (sound.actionID.isEmpty() || sound.path.isEmpty())
        return;

    const QString current = audioPlayer->getActionID();
    if (!current.isEmpty() && current != sound.actionID) {
        MediaPlayer *old = audioPlayer;
        // The new player takes over before the old one stops, so a report sent from within stop()
        // no longer counts the old one in soundPlays.
        audioPlayer = newAudioPlayer();
        old->stop();
        disconnect(old, nullptr, this, nullptr);
        old->deleteLater();
        // A play not yet reported changes no state as it stops; parked
        // players of the sound may still play.
        showSoundState(current);
    } else if (!current.isEmpty() && sound.playMode == 1 && !soundUnderWay(audioPlayer)) {
        // A player whose sound has ended is let go, not parked: it would
        // never report again.
        MediaPlayer *ended = audioPlayer;
        audioPlayer = newAudioPlayer();
        disconnect(ended, nullptr, this, nullptr);
        ended->deleteLater();
    } else if (!current.isEmpty() && sound.playMode == 1) {
        // The sound goes on underneath while a new player starts it again;
        // its key shows it while it plays.
        MediaPlayer *parked = audioPlayer;
        parked->setOverlap(true);
        parkedPlayers.append(parked);
        // A parked sound that ends goes with its player.
        connect(parked, &MediaPlayer::sigOverlapStopped, this, [this, parked] {
            // Out of the list, the player no longer counts in soundPlays. deleteLater waits for
            // the event loop, so its action id can still be read below.
            if (parkedPlayers.removeOne(parked))
                parked->deleteLater();
            disconnect(parked, nullptr, this, nullptr);
            showSoundState(parked->getActionID());
        });
        audioPlayer = newAudioPlayer();
    }

    audioPlayer->setActionID(sound.actionID);
    // A kept player may still loop from an earlier mode 3 play, so the count returns to 1 first.
    audioPlayer->setLoops(QMediaPlayer::Loops(1));
    audioPlayer->setSource(sound.path);
    audioPlayer->setVolume(float(sound.volume) / 100.0f);
    audioPlayer->setAudioDevice(AudioOutputDeviceSelectButton::findAudioOutputDeviceByName(sound.outputType));
    int playMode = sound.playMode;
    audioPlayer->setAudioActionType(playMode);

    switch (sound.playMode) {
    case 3:
        audioPlayer->setLoops(QMediaPlayer::Infinite);
        Q_FALLTHROUGH();
    case 0:
        // A play still starting is under way too: this press stops it.
        if (soundUnderWay(audioPlayer))
            audioPlayer->stop();
        else
            audioPlayer->play();
        break;
    case 1:
        audioPlayer->play();
        break;
    case 2:
        audioPlayer->replay();
        break;
    default:
        break;
    }
}

// The volume is passed on undivided, so it is a fraction such as 0.5, not a percentage. Only the
// current player follows it; parked ones keep theirs.
void KVActionCanvasWidget::adjustAudioPlayVolume(KVActionCanvasLabel *actionCanvasLabel, QString actionID,
                                                 double volume)
{
    if (actionCanvasLabel && audioPlayer->getActionID() == actionID)
        audioPlayer->setVolume(float(volume));
}

// An empty id stops everything. Any other id must be the current player's, or nothing happens;
// when it matches, all parked players stop too.
void KVActionCanvasWidget::stopAudioPlay(QString actionID)
{
    if (!actionID.isEmpty() && actionID != audioPlayer->getActionID())
        return;
    audioPlayer->stop();
    while (!parkedPlayers.isEmpty()) {
        MediaPlayer *parked = parkedPlayers.takeFirst();
        // Disconnected before stopping, so that stop() sends no report while the list is half
        // emptied.
        disconnect(parked, nullptr, this, nullptr);
        parked->stop();
        parked->deleteLater();
    }
    // Nothing plays now, and every sound key shows it, whatever the
    // players reported before.
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel()) {
        if (key->getActionUUID() == soundActionUUID())
            showSoundState(key);
    }
}

namespace {

KVActionCanvasLabel *soundKeyOf(const QList<KVActionCanvasLabel *> &keys, const QString &actionID)
{
    for (KVActionCanvasLabel *key : keys) {
        if (key->getActionUUID() == KVActionCanvasWidget::soundActionUUID() && key->getActionID() == actionID)
            return key;
    }
    return nullptr;
}

} // namespace

// A player still starting does not count here, unlike in soundUnderWay: the key changes only once
// the sound plays.
bool KVActionCanvasWidget::soundPlays(const QString &actionID) const
{
    auto plays = [&actionID](const MediaPlayer *player) {
        return player->getActionID() == actionID && player->currentPlaybackState() == QMediaPlayer::PlayingState;
    };
    if (actionID.isEmpty())
        return false;
    if (audioPlayer && plays(audioPlayer))
        return true;
    return std::any_of(parkedPlayers.cbegin(), parkedPlayers.cend(), plays);
}

void KVActionCanvasWidget::showSoundState(KVActionCanvasLabel *key)
{
    const int state = soundPlays(key->getActionID()) ? 1 : 0;
    // Repeated reports end here, without drawing or sending the picture again.
    if (key->getState() == state)
        return;
    key->setState(state);
    key->updateThisPixmap();
    key->sendThisPixmap();
    key->tryToStartMotionGraphMovie();
    emit key->tryToUpdateChoosingLabelPixmap(key);
}

void KVActionCanvasWidget::showSoundState(const QString &actionID)
{
    if (actionID.isEmpty())
        return;
    if (KVActionCanvasLabel *key = soundKeyOf(getAllActionCanvasLabel(), actionID))
        showSoundState(key);
}

// Whatever order the reports come in.
void KVActionCanvasWidget::onSoundPlayerReport(QString actionID)
{
    showSoundState(actionID);
}
