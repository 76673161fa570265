/*
 * Checks KVGIFTool against GIFs built in memory, so the size, colour and delay of the frames are
 * known beforehand. gifBytes encodes the frames, writeGif puts them under the test home folder,
 * and the decoder reads them back by path. The colour of a frame follows from its index alone, so
 * the check recomputes it without keeping the source images. Blocking decodes and worker decodes
 * are both covered, the latter with two competing requests on one tool.
 */
#include "KVLibrary/KVGIFTool.h"
#include "KVTest.h"
#include "Fixtures.h"
#include "GifWriter.h"

#include <QBuffer>
#include <QThreadPool>
#include <QSignalSpy>

namespace {

// Steps the hue by 37 degrees: frame 0 has hue 0, frame 1 has 37 and frame 4 has 148. Neighbouring
// frames therefore differ, and one out of order is noticed.
QColor frameColour(int index)
{
    return QColor::fromHsv((index * 37) % 360, 200, 220);
}

// A GIF of `count` frames of one colour each, shown `delayCs` hundredths of a second.
QByteArray gifBytes(int count, QSize size, int delayCs)
{
    GifWriter writer;
    for (int i = 0; i < count; ++i) {
        QImage frame(size, QImage::Format_RGB32);
        frame.fill(frameColour(i));
        writer.addFrame(frame, delayCs);
    }
    return writer.encode();
}

// An empty path means the write failed, so callers check it before decoding.
QString writeGif(const QString &name, const QByteArray &bytes)
{
    const QString path = KVTest::homeFolder() + "/gifs/" + name;
    if (!KVTest::writeFile(path, bytes))
        return QString();
    return path;
}

// Lets each colour channel be off by up to 8, as the palette of a GIF need not hold the exact
// colour. Alpha is not compared.
bool closeTo(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 8 && qAbs(qGreen(a) - qGreen(b)) <= 8 && qAbs(qBlue(a) - qBlue(b)) <= 8;
}

} // namespace

class TestGifTool : public QObject
{
    Q_OBJECT

private slots:
    void decodesAtOnce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("firstFrameOnly");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("interval");

        // Delays go in as hundredths of a second and come out as milliseconds: 7 becomes 70.
        QTest::newRow("all frames") << gifBytes(5, {32, 24}, 7) << false << 5 << QSize(32, 24) << 70;
        QTest::newRow("first frame only") << gifBytes(5, {32, 24}, 4) << true << 1 << QSize(32, 24) << 40;
        QTest::newRow("one frame") << gifBytes(1, {8, 8}, 10) << false << 1 << QSize(8, 8) << 100;

        QImage png(8, 8, QImage::Format_RGB32);
        png.fill(Qt::red);
        QByteArray pngBytes;
        QBuffer buffer(&pngBytes);
        buffer.open(QIODevice::WriteOnly);
        png.save(&buffer, "PNG");
        // The contents decide, not the file name: valid PNG data stored as decode.gif must give no
        // frames.
        QTest::newRow("a PNG named .gif") << pngBytes << false << 0 << QSize() << 0;
        QTest::newRow("not a picture") << QByteArray("GIF89a but not really") << false << 0 << QSize() << 0;
        QTest::newRow("empty file") << QByteArray() << false << 0 << QSize() << 0;
    }

    void decodesAtOnce()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, firstFrameOnly);
        QFETCH(int, frames);
        QFETCH(QSize, size);
        QFETCH(int, interval);

        const QString path = writeGif(QStringLiteral("decode.gif"), bytes);
        QVERIFY(!path.isEmpty());
        const GifInfo info = KVGIFTool::decodeGifInRealTime(path, firstFrameOnly);
        QCOMPARE(info.frames.size(), frames);
        QCOMPARE(info.size, size);
        QCOMPARE(info.interval, interval);
        for (int i = 0; i < info.frames.size(); ++i) {
            QCOMPARE(info.frames.at(i).size(), size);
            QVERIFY2(closeTo(info.frames.at(i).pixel(size.width() / 2, size.height() / 2), frameColour(i).rgb()),
                     qPrintable(QString("frame %1").arg(i)));
        }
        // The path is filled in only together with frames, so an empty one marks a failed decode.
        QCOMPARE(info.path.isEmpty(), frames == 0);
    }

    void missingFileGivesEmptyInfo()
    {
        const GifInfo info = KVGIFTool::decodeGifInRealTime(KVTest::homeFolder() + "/nowhere.gif", false);
        QVERIFY(info.frames.isEmpty());
        QCOMPARE(info.interval, 0);
        QVERIFY(KVGIFTool::decodeGifInRealTime(QString(), false).frames.isEmpty());
    }

    // The worker's result reaches the tool's thread, and only that of the
    // newest request does.
    void decodesOnWorkerThread()
    {
        // Twelve large frames against three tiny ones make it likely that the older decode is
        // still running when the newer request comes in.
        const QString older = writeGif(QStringLiteral("older.gif"), gifBytes(12, {320, 240}, 5));
        const QString newer = writeGif(QStringLiteral("newer.gif"), gifBytes(3, {16, 16}, 9));
        QVERIFY(!older.isEmpty() && !newer.isEmpty());

        KVGIFTool tool;
        QThread *deliveredOn = nullptr;
        connect(&tool, &KVGIFTool::sigGifDecodeFinished, this, [&deliveredOn] { deliveredOn = QThread::currentThread(); });
        QSignalSpy finished(&tool, &KVGIFTool::sigGifDecodeFinished);
        tool.getWorkThreadDecodeGif(older, false);
        tool.getWorkThreadDecodeGif(newer, false);
        // A finished worker may have left its result as an event for this thread, hence the second
        // wait, which handles events.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        // Handles what is still queued, so that a late result of the older request would raise the
        // count to 2.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(finished.size(), 1);
        const GifInfo info = finished.at(0).at(0).value<GifInfo>();
        QCOMPARE(info.path, newer);
        QCOMPARE(info.frames.size(), 3);
        QCOMPARE(info.interval, 90);
        QCOMPARE(deliveredOn, QThread::currentThread());

        // A tool gone before its worker ends is no harm.
        auto *gone = new KVGIFTool;
        gone->getWorkThreadDecodeGif(older, false);
        delete gone;
        QThreadPool::globalInstance()->waitForDone(10000);
    }
};

KV_TEST_MAIN(TestGifTool)
#include "tst_giftool.moc"
