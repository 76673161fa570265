// The sound program's mixer, without a sound server: voices of clips and
// streams rendered period by period.
#include "KVAudioDecoder.h"
#include "KVMixerVoice.h"
#include "KVSoundClip.h"
#include "KVSoundMixer.h"
#include "KVSoundStream.h"
#include "KVTest.h"
#include "WavFile.h"

#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The format of the clips and decoders here; the mixers are told only the channel count, 2.
const KVAudioDecoder::Format kStereo{48000, 2};

// A clip of a rising ramp, so that every frame differs: left n, right -n.
std::shared_ptr<KVSoundClip> rampClip(qint64 frames, bool complete = true)
{
    // Sample values run from 1 / (4 * frames) up to 0.25. None is zero, so a clip's frame cannot
    // be mistaken for the silence around it.
    auto clip = std::make_shared<KVSoundClip>(kStereo, frames);
    std::vector<float> samples(size_t(frames * 2));
    for (qint64 i = 0; i < frames; ++i) {
        samples[size_t(2 * i)] = float(i + 1) / float(frames * 4);
        samples[size_t(2 * i + 1)] = -float(i + 1) / float(frames * 4);
    }
    clip->append(samples.data(), frames);
    // Without finish() the clip counts as still being decoded, and a voice that reaches its last
    // frame waits instead of ending.
    if (complete)
        clip->finish();
    return clip;
}

// Renders `total` frames in periods of the given sizes, one after another and round again.
std::vector<float> renderFrames(KVSoundMixer &mixer, qint64 total, const std::vector<qint64> &periods, int *changes = nullptr)
{
    // The last period is cut to what is left, so exactly `total` frames are rendered. `periods`
    // must not be empty and its sizes must be above zero, or the loop would not get on.
    std::vector<float> out(size_t(total * mixer.channels()));
    qint64 done = 0;
    size_t next = 0;
    while (done < total) {
        const qint64 period = std::min(periods[next++ % periods.size()], total - done);
        // render stands left of the && so that it runs even when nobody counts the changes.
        if (mixer.render(out.data() + done * mixer.channels(), period) && changes)
            ++*changes;
        done += period;
    }
    return out;
}

// Only the first frame at the pointer may be read by the callers, since the count of frames that
// follow it is dropped here.
const float *frameOf(const std::shared_ptr<KVSoundClip> &clip, qint64 frame)
{
    qint64 count = 0;
    return clip->framesAt(frame, &count);
}

} // namespace

// Nothing plays by itself: time passes only as a test calls render, so each position and count
// below can be worked out exactly. Every test builds its own mixer and voices.
class TestSoundMixer : public QObject
{
    Q_OBJECT

private slots:
    // Periods that do not divide the clip: a loop wraps sample for sample,
    // and a voice ends at the clip's last frame.
    void loopsAndEndsExactly_data()
    {
        QTest::addColumn<int>("passes");
        QTest::addColumn<qint64>("clipFrames");
        QTest::addColumn<qint64>("period");
        // The test alternates each period with twice its size plus one: 441 with 883, and in the
        // last row 1 with 3. The wraps thus fall at changing places within a period.
        QTest::newRow("once, a period of 441") << 1 << qint64(10000) << qint64(441);
        QTest::newRow("three passes, a period of 1024") << 3 << qint64(10000) << qint64(1024);
        QTest::newRow("three passes across chunks") << 3 << qint64(KVSoundClip::kChunkFrames + 777) << qint64(4096);
        QTest::newRow("three passes, one frame a period") << 3 << qint64(300) << qint64(1);
    }

    void loopsAndEndsExactly()
    {
        QFETCH(int, passes);
        QFETCH(qint64, clipFrames);
        QFETCH(qint64, period);
        const std::shared_ptr<KVSoundClip> clip = rampClip(clipFrames);
        KVSoundMixer mixer(2);
        auto voice = std::make_shared<KVMixerVoice>(clip, 0, passes);
        mixer.add(voice);
        // 500 frames more than the voice has, to see that silence follows its end.
        const qint64 total = clipFrames * passes + 500;
        int changes = 0;
        const std::vector<float> out = renderFrames(mixer, total, {period, period * 2 + 1}, &changes);
        for (qint64 i = 0; i < clipFrames * passes; ++i) {
            const float *expected = frameOf(clip, i % clipFrames);
            // Compared without a tolerance: a single voice whose volume was not set must pass
            // through the mixer unchanged.
            if (out[size_t(2 * i)] != expected[0] || out[size_t(2 * i + 1)] != expected[1])
                QFAIL(qPrintable(QString("frame %1 differs").arg(i)));
        }
        for (qint64 i = clipFrames * passes; i < total; ++i)
            QCOMPARE(out[size_t(2 * i)], 0.0f);
        QCOMPARE(voice->end(), KVMixerVoice::End::Played);
        // The silence after the end is not counted as rendered, and the mixer has let go of the
        // voice by itself.
        QCOMPARE(voice->renderedFrames(), clipFrames * passes);
        QCOMPARE(mixer.voiceCount(), 0);
        // Of all the render calls, exactly one may report a change.
        QCOMPARE(changes, 1);
    }

    // An endless loop goes on until stopped; the stop is taken at the next
    // period, whole.
    void stopTakesTheNextPeriod()
    {
        const std::shared_ptr<KVSoundClip> clip = rampClip(1000);
        KVSoundMixer mixer(2);
        // -1 passes means endless.
        auto voice = std::make_shared<KVMixerVoice>(clip, 0, -1);
        mixer.add(voice);
        std::vector<float> period(256 * 2);
        for (int i = 0; i < 20; ++i)
            mixer.render(period.data(), 256);
        QCOMPARE(voice->end(), KVMixerVoice::End::None);
        // 20 periods of 256 are 5120 frames, five whole passes of 1000 and 120 frames into the
        // sixth.
        QCOMPARE(voice->position(), qint64((20 * 256) % 1000));
        voice->stop();
        // The voice would have had frames for this period, but the stop comes first: the whole
        // period is silent and render reports the change.
        QVERIFY(mixer.render(period.data(), 256));
        QVERIFY(std::all_of(period.begin(), period.end(), [](float sample) { return sample == 0.0f; }));
        QCOMPARE(voice->end(), KVMixerVoice::End::Stopped);
        // Still 5120, as the silent period adds nothing to the count.
        QCOMPARE(voice->renderedFrames(), qint64(20 * 256));
        QCOMPARE(mixer.voiceCount(), 0);
    }

    // A delay asked for puts silence before the voices, once, across
    // periods; the voices then start whole.
    void delayComesBeforeTheVoices()
    {
        const std::shared_ptr<KVSoundClip> clip = rampClip(2000);
        KVSoundMixer mixer(2);
        // 700 frames are two periods of 256 and 188 frames of the third, so the voice has to start
        // in the middle of a period.
        mixer.delayVoices(700);
        mixer.add(std::make_shared<KVMixerVoice>(clip, 0, 1));
        const std::vector<float> out = renderFrames(mixer, 3000, {256});
        for (qint64 i = 0; i < 3000; ++i) {
            // The clip's 2000 frames lie at 700 to 2699; before and after them is silence.
            const float expected = i < 700 || i >= 2700 ? 0.0f : frameOf(clip, i - 700)[0];
            if (out[size_t(2 * i)] != expected)
                QFAIL(qPrintable(QString("frame %1 differs").arg(i)));
        }
        QCOMPARE(mixer.voiceCount(), 0);
    }

    // Voices add up, each at its volume; the sum stays within full scale.
    void voicesAddAndScale()
    {
        const std::shared_ptr<KVSoundClip> clip = rampClip(4000);
        KVSoundMixer mixer(2);
        auto first = std::make_shared<KVMixerVoice>(clip, 0, 1);
        // Starts at frame 1000 of the same clip, so it runs out after 3000 frames while the first
        // goes on alone. Two voices on one clip must each keep their own place.
        auto second = std::make_shared<KVMixerVoice>(clip, 1000, 1);
        first->setVolume(0.5f);
        second->setVolume(0.25f);
        mixer.add(first);
        mixer.add(second);
        const std::vector<float> out = renderFrames(mixer, 4000, {480});
        for (qint64 i = 0; i < 4000; ++i) {
            // For output frame 0 this is 1/16000 * 0.5 + 1001/16000 * 0.25, about 0.01567. The
            // small tolerance below allows for rounding in the sum.
            float expected = frameOf(clip, i)[0] * 0.5f;
            if (i + 1000 < 4000)
                expected += frameOf(clip, i + 1000)[0] * 0.25f;
            QVERIFY2(std::abs(out[size_t(2 * i)] - expected) < 1e-6f, qPrintable(QString("frame %1").arg(i)));
        }

        // Loud voices are kept at full scale, not wrapped round.
        auto loud = std::make_shared<KVSoundClip>(kStereo, 100);
        // Three voices at 0.9 would add up to 2.7, so every sample must come out as exactly 1.0.
        const std::vector<float> full(200, 0.9f);
        loud->append(full.data(), 100);
        loud->finish();
        KVSoundMixer sum(2);
        for (int i = 0; i < 3; ++i)
            sum.add(std::make_shared<KVMixerVoice>(loud, 0, 1));
        std::vector<float> clamped(200);
        sum.render(clamped.data(), 100);
        QVERIFY(std::all_of(clamped.begin(), clamped.end(), [](float sample) { return sample == 1.0f; }));
    }

    // A clip still decoding: the voice waits for the frames to come rather
    // than skip or end, and a paused voice keeps its place.
    void waitsForDecodingAndPauses()
    {
        auto clip = std::make_shared<KVSoundClip>(kStereo, 1000);
        std::vector<float> samples(2000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(i + 1) / 4000.0f;
        // Counts are in frames and pointers in samples: 300 frames are the first 600 samples, and
        // the rest follows later from samples.data() + 600.
        clip->append(samples.data(), 300);
        KVSoundMixer mixer(2);
        auto voice = std::make_shared<KVMixerVoice>(clip, 0, 1);
        mixer.add(voice);
        std::vector<float> out(2 * 500);
        mixer.render(out.data(), 500);
        // Of the 500 frames asked for only 300 exist. The voice stops at 300, the rest of the
        // period is silent, and it has not ended because the clip is not finished.
        QCOMPARE(voice->position(), qint64(300));
        QCOMPARE(out[2 * 299], samples[2 * 299]);
        QCOMPARE(out[2 * 300], 0.0f);
        QCOMPARE(voice->end(), KVMixerVoice::End::None);

        voice->setPaused(true);
        clip->append(samples.data() + 600, 700);
        clip->finish();
        // The frames are there now, but the paused voice neither moves nor counts as active.
        mixer.render(out.data(), 500);
        QCOMPARE(voice->position(), qint64(300));
        QCOMPARE(mixer.activeCount(), 0);
        voice->setPaused(false);
        mixer.render(out.data(), 500);
        // Goes on with frame 300, the first one not yet heard. This period takes the place to 800,
        // so the voice is not at its end yet.
        QCOMPARE(out[0], samples[2 * 300]);
        QCOMPARE(voice->end(), KVMixerVoice::End::None);
        // The last 200 frames and then silence. The total below is 1000, so neither the waiting
        // nor the pause was counted.
        mixer.render(out.data(), 500);
        QCOMPARE(voice->end(), KVMixerVoice::End::Played);
        QCOMPARE(voice->renderedFrames(), qint64(1000));
    }

    // A long sound streamed from its decoder loops as the clip does: pass
    // after pass, equal sample for sample.
    void streamLoopsLikeAClip()
    {
        const QByteArray wav = KVTest::wavBytes(250, 441, 8000, 22050);
        auto clipDecoder = std::make_unique<KVAudioDecoder>();
        QVERIFY2(clipDecoder->openMemory(wav, kStereo), qPrintable(clipDecoder->errorString()));
        std::vector<float> pass(size_t(48000 * 2));
        // One pass read straight from a decoder is the measure for the stream. The bounds below
        // allow for a length near 12000 frames, a quarter of a second.
        const qint64 frames = clipDecoder->read(pass.data(), 48000);
        QVERIFY(frames > 11000 && frames < 13000);

        // The stream gets a decoder of its own, as the first has been read to its end and the
        // stream takes over the one it is given.
        auto decoder = std::make_unique<KVAudioDecoder>();
        QVERIFY(decoder->openMemory(wav, kStereo));
        auto stream = std::make_shared<KVSoundStream>(std::move(decoder), 20000, 3);
        KVSoundMixer mixer(2);
        auto voice = std::make_shared<KVMixerVoice>(stream);
        mixer.add(voice);
        std::vector<float> out(size_t((frames * 3 + 100) * 2));
        qint64 done = 0;
        while (done < frames * 3 + 100) {
            // Nothing else feeds the stream here, so it is filled before each period; otherwise
            // the voice could run short and the output would no longer match.
            stream->fill();
            // At most 960 frames, 20 ms at 48000, with the last period cut so that the buffer is
            // not overrun.
            const qint64 period = std::min<qint64>(960, frames * 3 + 100 - done);
            mixer.render(out.data() + done * 2, period);
            done += period;
        }
        for (qint64 i = 0; i < frames * 3; ++i) {
            // The remainder maps each of the three passes onto the one read above, so a frame lost
            // or doubled at a seam shifts everything after it and fails.
            if (out[size_t(2 * i)] != pass[size_t(2 * (i % frames))])
                QFAIL(qPrintable(QString("frame %1 differs").arg(i)));
        }
        QCOMPARE(voice->end(), KVMixerVoice::End::Played);
        QCOMPARE(voice->renderedFrames(), frames * 3);
        // The length of a single pass, not of all three.
        QCOMPARE(stream->passFrames(), frames);
    }
};

// The include below needs the complete class, so it stays at the end.
KV_TEST_MAIN(TestSoundMixer)
#include "tst_soundmixer.moc"
