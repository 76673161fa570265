#include "KVLibrary/VolumeController.h"

#include "KVLibrary/PlatformSimulation.h"

#include <QDebug>

namespace {
bool simulated(const QString &call)
{
    if (PlatformSimulation::isSimulated()) {
        PlatformSimulation::instance()->record(call);
        return true;
    }
    return false;
}
} // namespace

VolumeController::VolumeController(QObject *parent)
    : QObject(parent)
{
}

int VolumeController::getLoudspeakerVolume()
{
    if (PlatformSimulation::isSimulated())
        return PlatformSimulation::instance()->loudspeakerVolume();
    return -1;
}

void VolumeController::setLoudspeakerVolume(int volume)
{
    if (simulated(QStringLiteral("VolumeController::setLoudspeakerVolume %1").arg(volume)))
        PlatformSimulation::instance()->setLoudspeakerVolume(volume);
    else
        qInfo() << "Setting the loudspeaker volume is not available on this desktop; ignored";
}

bool VolumeController::isLoudspeakerMute()
{
    return PlatformSimulation::isSimulated() && PlatformSimulation::instance()->loudspeakerMute();
}

int VolumeController::getMicrophoneVolume()
{
    if (PlatformSimulation::isSimulated())
        return PlatformSimulation::instance()->microphoneVolume();
    return -1;
}

void VolumeController::increaseMicrophoneVolume(int step)
{
    if (simulated(QStringLiteral("VolumeController::increaseMicrophoneVolume %1").arg(step))) {
        auto *s = PlatformSimulation::instance();
        if (s->microphoneVolume() >= 0)
            s->setMicrophoneVolume(s->microphoneVolume() + step);
    } else {
        qInfo() << "Changing the microphone volume is not available on this desktop; ignored";
    }
}

void VolumeController::decreaseMicrophoneVolume(int step)
{
    if (simulated(QStringLiteral("VolumeController::decreaseMicrophoneVolume %1").arg(step))) {
        auto *s = PlatformSimulation::instance();
        if (s->microphoneVolume() >= 0)
            s->setMicrophoneVolume(qMax(0, s->microphoneVolume() - step));
    } else {
        qInfo() << "Changing the microphone volume is not available on this desktop; ignored";
    }
}

void VolumeController::toggleMicrophoneMute()
{
    if (simulated(QStringLiteral("VolumeController::toggleMicrophoneMute"))) {
        auto *s = PlatformSimulation::instance();
        s->setMicrophoneMute(!s->microphoneMute());
    } else {
        qInfo() << "Muting the microphone is not available on this desktop; ignored";
    }
}

bool VolumeController::isMicrophoneMute()
{
    return PlatformSimulation::isSimulated() && PlatformSimulation::instance()->microphoneMute();
}
