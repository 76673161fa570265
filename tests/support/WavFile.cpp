/*
 * Builds WAV files in memory: the tone maker fills a buffer with sine samples and hands it to the
 * writer, which puts a 44-byte header before them, each number low byte first.
 */
#include "WavFile.h"

#include <QtEndian>

#include <algorithm>

#include <cmath>

QByteArray KVTest::wavBytes(int milliseconds, int pitch, int peak, int rate)
{
    // Widened to 64 bits before the product; 100 ms at 22050 gives 2205 samples.
    std::vector<qint16> samples(size_t(qint64(rate) * milliseconds / 1000));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(peak * std::sin(2 * M_PI * pitch * double(i) / rate));
    return wavBytesOf(samples, rate);
}

QByteArray KVTest::wavBytesOf(const std::vector<qint16> &samples, int rate)
{
    const qsizetype count = qsizetype(samples.size());
    QByteArray bytes(44 + count * 2, '\0');
    char *at = bytes.data();
    auto put = [&at](const char *text) { at = std::copy(text, text + 4, at); };
    auto put32 = [&at](quint32 value) {
        qToLittleEndian(value, at);
        at += 4;
    };
    auto put16 = [&at](quint16 value) {
        qToLittleEndian(value, at);
        at += 2;
    };
    put("RIFF");
    // The size leaves out the RIFF tag and itself: 10 samples make 64 bytes, so 56 is written.
    put32(quint32(bytes.size() - 8));
    put("WAVE");
    put("fmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(quint32(rate));
    put32(quint32(rate * 2));
    put16(2);
    put16(16);
    put("data");
    put32(quint32(count * 2));
    for (qint16 sample : samples)
        put16(quint16(sample));
    return bytes;
}
