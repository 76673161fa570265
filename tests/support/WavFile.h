#pragma once

#include <QByteArray>

#include <vector>

namespace KVTest {

// A mono 16-bit PCM WAV file holding a sine tone of the given length,
// pitch (Hz) and peak; a peak of 0 gives silence.
QByteArray wavBytes(int milliseconds, int pitch = 440, int peak = 8000, int rate = 22050);

// A mono 16-bit PCM WAV file holding the samples.
QByteArray wavBytesOf(const std::vector<qint16> &samples, int rate);

} // namespace KVTest
