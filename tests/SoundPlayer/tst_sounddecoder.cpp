/*
 * Checks KVAudioDecoder on real sound files: how many frames it gives, whether both ends are free
 * of padding, rewinding, decoding from memory, damaged input and the search for a picture track.
 * Helpers put the inputs into one folder, either through ffmpeg or byte by byte, and decodeAll
 * empties a decoder into one interleaved vector that the tests measure or compare. No decoder
 * outlives its test row, so the tests share only the files on disk, where ffmpeg's sounds are
 * found again by name.
 */
#include "KVAudioDecoder.h"
#include "KVTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Samples are interleaved, so frame n starts at index n * kChannels in the vectors below, and a
// vector holds size / kChannels frames.
constexpr int kChannels = 2;

QString soundFolder()
{
    return KVTest::homeFolder() + QStringLiteral("/sounds");
}

// A one-second 441 Hz sine at the source rate, made by ffmpeg once with the
// given arguments (other inputs first, then codec and muxer options).
QString makeSound(const QString &name, int rate, const QStringList &arguments)
{
    // The name alone decides whether a file is reused, so a call with another rate or other
    // arguments needs another name, or it gets the old sound.
    const QString path = soundFolder() + '/' + name;
    if (QFile::exists(path))
        return path;
    QDir().mkpath(soundFolder());
    QProcess ffmpeg;
    // Order matters to ffmpeg: the sine is input 0, the caller's further inputs and options
    // follow, and the output path comes last. -nostdin and -y keep it from waiting for an answer
    // on its input.
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                       QStringLiteral("sine=frequency=441:sample_rate=%1:duration=1")
                                                           .arg(rate)}
                                               + arguments + QStringList{path});
    // waitForFinished is also false when ffmpeg cannot start or takes longer than a minute. What
    // was written so far is removed, because the exists check above would hand a partial file to
    // the next caller.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        qWarning() << "ffmpeg failed for" << name << ffmpeg.readAllStandardError();
        QFile::remove(path);
        return QString();
    }
    return path;
}

// The codec and muxer options of a file ending.
QStringList codecArguments(const QString &ending)
{
    // ffmpeg picks the container from the file ending unless -f names it, as it does here for m4b
    // and m4p. Endings without a case, such as wav and flac, get ffmpeg's default codec.
    if (ending == "mp3")
        return {"-c:a", "libmp3lame"};
    if (ending == "m4b")
        return {"-c:a", "aac", "-f", "ipod"};
    if (ending == "m4p")
        return {"-c:a", "aac", "-f", "mp4"};
    if (ending == "mp4" || ending == "m4a" || ending == "mov")
        return {"-c:a", "aac"};
    return {};
}

// The rate goes into the name, as in tone44100.mp3, so that tones of one ending at two rates do
// not replace each other.
QString makeTone(const QString &ending, int rate)
{
    return makeSound(QStringLiteral("tone%1.%2").arg(rate).arg(ending), rate, codecArguments(ending));
}

// Unlike makeSound this writes anew each time. An empty path means the file could not be opened or
// was written short; empty bytes succeed, as 0 bytes written equals the size of 0.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = soundFolder() + '/' + name;
    QDir().mkpath(soundFolder());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Everything the decoder gives, read in uneven pieces; *error is set when a
// read failed. Stops at `limit` frames.
std::vector<float> decodeAll(KVAudioDecoder &decoder, bool *error = nullptr, qint64 limit = 10 * 48000)
{
    std::vector<float> all;
    std::vector<float> piece(1500 * kChannels);
    // The largest size must not exceed the 1500 frames that `piece` holds. The limit is checked
    // only before a read, so the result can pass it: with a limit of 20000 and full reads, six
    // rounds give 17148 frames and the next four reads end at 20006.
    const qint64 sizes[] = {1, 1500, 333, 1024};
    for (int i = 0; static_cast<qint64>(all.size()) / kChannels < limit; ++i) {
        const qint64 wanted = sizes[i % 4];
        const qint64 got = decoder.read(piece.data(), wanted);
        // More frames than asked for counts as a failure too, since copying them would run past
        // `piece`. What was read before the failure is still returned.
        if (got < 0 || got > wanted) {
            if (error)
                *error = true;
            break;
        }
        // Zero is the end of the sound, not an error, and leaves *error untouched.
        if (got == 0)
            break;
        all.insert(all.end(), piece.begin(), piece.begin() + got * kChannels);
    }
    return all;
}

// Looks at both channels. The range is not checked against the vector, so the caller must keep
// firstFrame + frames within it.
float peak(const std::vector<float> &samples, qint64 firstFrame, qint64 frames)
{
    float result = 0;
    for (qint64 i = firstFrame * kChannels; i < (firstFrame + frames) * kChannels; ++i)
        result = std::max(result, std::fabs(samples[static_cast<size_t>(i)]));
    return result;
}

// Where two decodings first differ (a sample index), or -1.
qint64 firstDifference(const std::vector<float> &a, const std::vector<float> &b)
{
    // With both ends given, mismatch stops at the shorter vector. If one is the start of the
    // other, the result is the shorter length: 4 samples against 6 that begin alike give 4, not
    // -1.
    const auto where = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return where.first == a.end() && where.second == b.end() ? -1 : where.first - a.begin();
}

// The longest run of quiet frames when the sound loops end to start.
qint64 longestQuietLoopRun(const std::vector<float> &samples)
{
    const qint64 frames = static_cast<qint64>(samples.size()) / kChannels;
    qint64 longest = 0;
    qint64 run = 0;
    // Going round twice joins the quiet at the end to the quiet at the start: 50 quiet frames at
    // each end count as one run of 100. Only the left channel is looked at. An empty vector never
    // enters the loop, so the remainder by zero frames is not reached.
    for (qint64 i = 0; i < 2 * frames; ++i) {
        run = std::fabs(samples[static_cast<size_t>((i % frames) * kChannels)]) < 0.01f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

// Each slot with a _data partner runs once for every row that partner adds, and fetches the
// columns by name and type; the names and types in both must agree.
class TestSoundDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so the tests below can count on ffmpeg
        // being there.
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("the ffmpeg command is not installed");
    }

    void decodesToItsLength_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("sourceRate");
        QTest::addColumn<int>("outputRate");
        // One frame of the codec, in source frames, and the goal in ms.
        QTest::addColumn<int>("codecFrame");
        QTest::addColumn<double>("toleranceMs");
        // How far the announced length may lie above, in codec frames.
        QTest::addColumn<int>("announcedSlack");
        struct Ending
        {
            const char *name;
            int codecFrame;
            double toleranceMs;
            int announcedSlack;
        };
        // The lossless endings have a tolerance of 0 and must come out at exactly one second. The
        // lossy ones may be off by 1 or 2 ms, and only mp3 may announce more than that.
        const Ending endings[] = {{"mp3", 1152, 1, 2}, {"wav", 1, 0, 0},  {"mp4", 1024, 2, 0},
                                  {"m4a", 1024, 2, 0}, {"m4b", 1024, 2, 0}, {"m4p", 1024, 2, 0},
                                  {"mov", 1024, 2, 0}, {"aiff", 1, 0, 0},  {"flac", 1, 0, 0}};
        // No conversion, upwards and downwards; with nine endings this makes 27 rows.
        const QPair<int, int> rates[] = {{44100, 44100}, {44100, 48000}, {48000, 44100}};
        for (const Ending &ending : endings)
            for (const auto &rate : rates)
                QTest::addRow("%s %d to %d", ending.name, rate.first, rate.second)
                    << QString(ending.name) << rate.first << rate.second << ending.codecFrame << ending.toleranceMs
                    << ending.announcedSlack;
    }

    void decodesToItsLength()
    {
        QFETCH(QString, ending);
        QFETCH(int, sourceRate);
        QFETCH(int, outputRate);
        QFETCH(int, codecFrame);
        QFETCH(double, toleranceMs);
        QFETCH(int, announcedSlack);
        const QString path = makeTone(ending, sourceRate);
        QVERIFY(!path.isEmpty());

        KVAudioDecoder decoder;
        QVERIFY2(decoder.open(path, {outputRate, kChannels}), qPrintable(decoder.errorString()));
        // The parentheses keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(decoder.format(), (KVAudioDecoder::Format{outputRate, kChannels}));
        bool error = false;
        const std::vector<float> samples = decodeAll(decoder, &error);
        QVERIFY(!error);
        const qint64 frames = static_cast<qint64>(samples.size()) / kChannels;
        // The tone lasts one second, so its length in frames equals the output rate.
        const qint64 expected = outputRate;
        // The codec's frame measured at the output rate, rounded down: for mp3 from 44100 to
        // 48000, 1152 * 48000 / 44100 gives 1253.
        const qint64 codecFrameOut = qint64(codecFrame) * outputRate / sourceRate;
        // The smaller of the two bounds counts. For that mp3, 1 ms is 48 frames, well under 1253,
        // so 47952 to 48048 frames pass.
        const qint64 tolerance = std::min<qint64>(qint64(toleranceMs * outputRate / 1000), codecFrameOut);
        QVERIFY2(qAbs(frames - expected) <= tolerance,
                 qPrintable(QStringLiteral("%1 frames, %2 expected").arg(frames).arg(expected)));
        const qint64 announced = decoder.announcedFrames();
        // The announced length comes from before decoding is checked frame by frame, so mp3 gets
        // more room above: 48000 + 48 + 2 * 1253 = 50554. Below, the bound is the same as for the
        // decoded length.
        const qint64 announcedAtMost = expected + tolerance + announcedSlack * codecFrameOut;
        QVERIFY2(announced >= expected - tolerance && announced <= announcedAtMost,
                 qPrintable(QStringLiteral("%1 frames announced").arg(announced)));
        std::vector<float> more(100 * kChannels);
        // Reading on after the end must give 0 again, neither an error nor the start of the sound.
        QCOMPARE(decoder.read(more.data(), 100), qint64(0));

        // No padding left at either end: looped, the tone has no gap.
        const qint64 twoMs = outputRate / 500;
        QVERIFY2(peak(samples, 0, twoMs) > 0.03f, "silence at the start");
        QVERIFY2(peak(samples, frames - twoMs, twoMs) > 0.03f, "silence at the end");
        QVERIFY(longestQuietLoopRun(samples) < twoMs);
    }

    void rewindRepeatsTheFirstPass_data()
    {
        QTest::addColumn<QString>("ending");
        // Frames read before the rewind; -1 for all.
        QTest::addColumn<qint64>("readBefore");
        // The rows cover a rewind from the end, where the decoder has run dry, and from about the
        // middle of the 48000 output frames.
        QTest::newRow("wav after the end") << "wav" << qint64(-1);
        QTest::newRow("wav midway") << "wav" << qint64(20000);
        QTest::newRow("mp3 after the end") << "mp3" << qint64(-1);
        QTest::newRow("mp3 midway") << "mp3" << qint64(20000);
        QTest::newRow("m4a midway") << "m4a" << qint64(20000);
        QTest::newRow("flac after the end") << "flac" << qint64(-1);
    }

    void rewindRepeatsTheFirstPass()
    {
        QFETCH(QString, ending);
        QFETCH(qint64, readBefore);
        const QString path = makeTone(ending, 44100);
        QVERIFY(!path.isEmpty());

        KVAudioDecoder decoder;
        // The tone is made at 44100, so a rate conversion is running, and anything it kept from
        // before the rewind would show as a difference.
        QVERIFY2(decoder.open(path, {48000, kChannels}), qPrintable(decoder.errorString()));
        const std::vector<float> first = decodeAll(decoder, nullptr, readBefore < 0 ? 10 * 48000 : readBefore);
        QVERIFY(decoder.rewind());
        const std::vector<float> again = decodeAll(decoder);
        // This check comes before the comparison because a failed QCOMPARE leaves the test; with a
        // second pass that is too short, the range below would run past its end.
        QCOMPARE(again.size(), size_t(48000 * kChannels));
        QCOMPARE(firstDifference(first, std::vector<float>(again.begin(), again.begin() + first.size())), qint64(-1));
        // The second rewind comes after a full pass in every row, so the midway rows test both
        // cases.
        QVERIFY(decoder.rewind());
        QCOMPARE(firstDifference(decodeAll(decoder), again), qint64(-1));
    }

    void memoryDecodesAsTheFile_data()
    {
        QTest::addColumn<QString>("ending");
        // Its index at the end: read by seeking through the bytes.
        QTest::newRow("m4a") << "m4a";
        QTest::newRow("mp3") << "mp3";
    }

    void memoryDecodesAsTheFile()
    {
        QFETCH(QString, ending);
        // Source and output rates differ here as well, 48000 to 44100, so the comparison covers
        // conversion on both ways in.
        const QString path = makeTone(ending, 48000);
        QVERIFY(!path.isEmpty());

        KVAudioDecoder fromFile;
        QVERIFY2(fromFile.open(path, {44100, kChannels}), qPrintable(fromFile.errorString()));
        KVAudioDecoder fromMemory;
        QVERIFY2(fromMemory.openMemory(KVTest::readFile(path), {44100, kChannels}),
                 qPrintable(fromMemory.errorString()));
        // Compared before anything is read, so both decoders are at the same point.
        QCOMPARE(fromMemory.announcedFrames(), fromFile.announcedFrames());
        const std::vector<float> expected = decodeAll(fromFile);
        QCOMPARE(expected.size(), size_t(44100 * kChannels));
        QCOMPARE(firstDifference(decodeAll(fromMemory), expected), qint64(-1));
        // Rewinding has to work on bytes in memory just as on a file, again sample for sample.
        QVERIFY(fromMemory.rewind());
        QCOMPARE(firstDifference(decodeAll(fromMemory), expected), qint64(-1));
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("path");
        // 0: open fails; 1: some frames, fewer than the whole; 2: either.
        QTest::addColumn<int>("outcome");
        // The inputs are made here, while the rows are built; a failed check below leaves before a
        // row is added.
        const QString mp3 = makeTone("mp3", 44100);
        const QString m4aIndexLast = makeTone("m4a", 44100);
        // faststart moves the index to the front of the file. Its first half then still says how
        // to decode what is there, while the half of a file with the index last has lost it; hence
        // the outcomes 1 and 0 below.
        const QString m4aIndexFirst =
            makeSound("indexfirst.m4a", 44100, {"-c:a", "aac", "-movflags", "+faststart"});
        QVERIFY(!mp3.isEmpty() && !m4aIndexLast.isEmpty() && !m4aIndexFirst.isEmpty());
        // Left uninitialized because fillRange writes every byte: 65536 / 4 = 16384 whole numbers.
        // The fixed seed gives the same noise on each run.
        QByteArray noise(65536, Qt::Uninitialized);
        QRandomGenerator random(7);
        random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        const auto half = [](const QString &file) {
            const QByteArray bytes = KVTest::readFile(file);
            return bytes.left(bytes.size() / 2);
        };
        // The tone's WAV header, saying another sample rate.
        const QByteArray wav = KVTest::readFile(makeTone("wav", 44100));
        // The rate takes bytes 24 to 27 of the header, so the file must reach beyond them before
        // atRate writes there.
        QVERIFY(wav.size() > 28);
        const auto atRate = [&wav](quint32 rate) {
            // A copy of its own: data() detaches it from `wav`, which stays as it was for the next
            // rate.
            QByteArray bytes = wav;
            qToLittleEndian(rate, bytes.data() + 24);
            return bytes;
        };

        QTest::newRow("missing file") << soundFolder() + "/missing.wav" << 0;
        // Noise and text may or may not be taken for sound, so both answers pass, as long as the
        // decoding comes to an end.
        QTest::newRow("random bytes") << writeFile("noise.wav", noise) << 2;
        QTest::newRow("text") << writeFile("text.mp3", QByteArray("This is not a sound.\n").repeated(100)) << 2;
        QTest::newRow("truncated mp3") << writeFile("truncated.mp3", half(mp3)) << 1;
        QTest::newRow("truncated m4a, index first") << writeFile("truncatedfirst.m4a", half(m4aIndexFirst)) << 1;
        QTest::newRow("truncated m4a, index last") << writeFile("truncatedlast.m4a", half(m4aIndexLast)) << 0;
        QTest::newRow("empty file") << writeFile("empty.flac", QByteArray()) << 0;
        QTest::newRow("rate of 2 GHz") << writeFile("fast.wav", atRate(1987013952)) << 0;
        QTest::newRow("rate of 4 Hz") << writeFile("slow.wav", atRate(4)) << 0;
    }

    void badInput()
    {
        QFETCH(QString, path);
        QFETCH(int, outcome);
        QVERIFY(!path.isEmpty());

        KVAudioDecoder decoder;
        const bool opened = decoder.open(path, {48000, kChannels});
        // A failed open must leave a reason, and reading must then give -1, because 0 would look
        // like a sound that ended normally.
        if (!opened) {
            QVERIFY(outcome != 1);
            QVERIFY(!decoder.errorString().isEmpty());
            std::vector<float> out(16 * kChannels);
            QCOMPARE(decoder.read(out.data(), 16), qint64(-1));
            return;
        }
        QVERIFY2(outcome != 0, "opened");
        bool error = false;
        const qint64 frames = static_cast<qint64>(decodeAll(decoder, &error).size()) / kChannels;
        // A cut file is not an error while reading: it gives what it has and ends before the full
        // 48000 frames.
        if (outcome == 1) {
            QVERIFY(!error);
            QVERIFY2(frames > 0 && frames < 48000, qPrintable(QString::number(frames)));
        }
        // decodeAll gives up at ten seconds, so reaching that limit means that the decoder found
        // no end in a small file.
        QVERIFY(frames < 10 * 48000);
    }

    void hasPictureTrack_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("timeoutMs");
        // 1: a picture track; 0: none; -1: not known in time.
        QTest::addColumn<int>("expected");
        // The test picture is a second input, and the options after it set the codec of each
        // track.
        const QString video =
            makeSound("video.mp4", 44100, {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:a", "aac",
                                           "-c:v", "mpeg4"});
        // One still frame with the attached_pic mark is cover art. It is stored as a video stream,
        // yet must not count as a picture track.
        const QString cover =
            makeSound("cover.m4a", 44100, {"-f", "lavfi", "-i", "color=c=red:s=64x64:d=1", "-map", "0:a", "-map", "1:v",
                                           "-frames:v", "1", "-c:a", "aac", "-c:v", "mjpeg", "-disposition:v",
                                           "attached_pic"});
        const QString wav = makeTone("wav", 44100);
        QVERIFY(!video.isEmpty() && !cover.isEmpty() && !wav.isEmpty());

        QTest::newRow("mp4 with a picture track") << video << 5000 << 1;
        QTest::newRow("the same as a file URL") << QUrl::fromLocalFile(video).toString() << 5000 << 1;
        QTest::newRow("m4a with cover art") << cover << 5000 << 0;
        QTest::newRow("wav") << wav << 5000 << 0;
        // A file that cannot be opened is a known answer, 0, and not the -1 kept for running out
        // of time.
        QTest::newRow("missing file") << soundFolder() + "/missing.mp4" << 5000 << 0;
        // A server that takes the connection and never answers.
        QTest::newRow("silent server") << "http://127.0.0.1:%1/clip.mp4" << 300 << -1;
    }

    void hasPictureTrack()
    {
        QFETCH(QString, url);
        QFETCH(int, timeoutMs);
        QFETCH(int, expected);
        // Declared outside the branch so that it goes on listening during the call below. The test
        // never takes or answers a connection.
        QTcpServer server;
        if (url.contains("%1")) {
            // No port is named, so the system picks a free one, which is known only after listen;
            // the address is completed afterwards.
            QVERIFY(server.listen(QHostAddress::LocalHost));
            url = url.arg(server.serverPort());
        }

        QElapsedTimer timer;
        timer.start();
        const std::optional<bool> answer = KVAudioDecoder::hasPictureTrack(url, timeoutMs);
        // Folds the three answers into one number: no value is -1, false is 0 and true is 1.
        QCOMPARE(answer.has_value() ? int(*answer) : -1, expected);
        // Two seconds of grace for a busy machine: the silent server's 300 ms must be over within
        // 2300.
        QVERIFY2(timer.elapsed() < timeoutMs + 2000, qPrintable(QString::number(timer.elapsed())));
    }
};

// The class is defined in this source file, so its moc output is included here, after the class it
// refers to.
KV_TEST_MAIN(TestSoundDecoder)
#include "tst_sounddecoder.moc"
