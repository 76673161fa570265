/*
 * Builds the picture of one key from its action data, as an image for the device or the screen. A
 * request tries temporary pictures first, then the key's own, built-in, plugin and manifest
 * pictures, and the first that decodes is sized and gets its title. Names are confined to their
 * folder before a file is read. Decoded files, decoded bytes, scaled copies and title layers are
 * kept in process-wide caches behind one mutex, while a Batch remembers file and plugin checks per
 * thread. Lookups can also write back to the key data, such as a corrected state or a manifest
 * picture name.
 */
#include "keys/KVKeyPictureComposer.h"

#include "catalogue/KVCoreConfiguration.h"
#include "keys/KVKeyData.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VolumeController.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"
#include "profiles/PluginData.h"

#include <QBuffer>
#include <QCache>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>

#include <climits>

namespace {

const QString kMultimedia = QStringLiteral("com.brightwell.keyvane.system.multimedia");
const QString kBrightness = QStringLiteral("com.brightwell.keyvane.device.brightness");
const QString kPageChange = QStringLiteral("com.brightwell.keyvane.page.change");
const QString kOpenApps = QStringLiteral("com.brightwell.keyvane.system.openApps");
const QString kVolume = QStringLiteral("com.brightwell.keyvane.system.volume");
const QString kHotkey = QStringLiteral("com.brightwell.keyvane.system.hotkey");
const QString kMicrophone = QStringLiteral("com.brightwell.keyvane.quickcontrol.microphone");
const QString kKnobGroup = QStringLiteral("com.brightwell.keyvane.system.KnobOperatingGroup");
const QString kPageIndicator = QStringLiteral("com.brightwell.keyvane.page.indicator");
const QString kPageGoto = QStringLiteral("com.brightwell.keyvane.page.goto");
const QString kDefaultPicture = QStringLiteral(":/images/defaultActionImage.png");

// The question mark of a key whose plugin is unavailable: 256 x 256 PNG,
// transparent, white mark in the middle.
const char kPluginRemovedPicture[] =
    "iVBORw0KGgoAAAANSUhEUgAAAQAAAAEACAYAAABccqhmAAAACXBIWXMAAA9hAAAPYQGoP6dpAAAO+0lEQVR4nO3de9BdZXXH8e8i"
    "IJeEiwqEEEBEvEAhDDTBywyIFBCsgeIItdiZ1iEpE6mdNtphirWOSrXTC9VOLF5gtKZIJyMOaWhxipggRUmotDaYAKHcE0PADpKQ"
    "EKT59Y+9Iy/vm5D3zTnnWXvv8/vMnCEzTM5aZ+esdZ6997OfB8zMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzM"
    "zMzMzMzMzMzMzMzMzMzMzMzMzMzMzMxsnCI7Aes/SQcDJwJHjXpNBSaPeO0HCHgW2Fj/d/ufnwQeqF/3Aw9GxPNFP4gNnBtAy0k6"
    "CDgdmAmcXL+mDyIU8ChwL/B94Hbgnoh4cQCxrBA3gJaRtDfwDuCs+jUT2CMpnU3AnVTN4FbgRxGhpFxsN7gBtICkVwHnABcDFwAH"
    "5Ga0Uw8B/1S/7nUzaD43gIaSFMDbgTnAhcBBuRlN2CqqRrAwIh5JzsV2wg2gYSRNAS4BPgyclJxOP2wDbgI+D/y7RwXN4gbQEJIO"
    "BT4GXEZzh/i9+hFVI1gUES9kJ2NuAOlGFP7lVLflhsFPgU8B1/kuQi43gCSSJgN/AvwRw1P4o60GrgBu9qlBDjeAwuqLexdSDYWP"
    "TE6nKW4H/jgi7s5OZNi4ARQk6fXANcC7s3NpqC9TNYKN2YkMCzeAQiT9NvD3wP7ZuTTcI8CHImJZch5DIWsG2dCQdKCk64GFuPjH"
    "42hgqaQvSBrWayPFeAQwQJJOABYDx2Tn0lJrgAsj4ifZiXSVRwADIuk9wA9w8ffijcBdkmZnJ9JVbgB9Jikk/SGwBA/5+2EKsFjS"
    "FfUdFOsjH9A+qr+gf0N1b9/67x+BuV6XoH/cAPpE0h7AAmBedi4ddwvVdYGt2Yl0gRtAH0iaRHUP+9LsXIbEEuD9fp6gd24APaqH"
    "/dcBH8rOZch8G/hARPwiO5E280XA3v05Lv4M7wMWStozO5E2cwPogaR5VA/0WI7fBP4qO4k28ynAbpJ0AdUw1E003+9ExDeyk2gj"
    "N4DdIOlXgBUM72O8TbMVOD0iVmQn0jZuABMkaX/gbuDN2bnYy6wFZkbE+uxE2sTD1wmor/hfi4u/iaYDN0raKzuRNvEIYAIkfQT4"
    "u+w8xmkL8J9UG3n8hGpTj/VUO/5sBJ6nGjoHsC/V6cx+wMHA66ieyjsamEG198A+JZPvwccj4rPZSbSFG8A4SXoj8N80uxAeAL4J"
    "fA9Y0a/ZcvWv6onAaVSrGZ1Oc787LwCn+AnC8WnqP2Kj1NN8l1EVQNNsARZRTUYqsuy2pMOo7sPPA04YdLzdcDfwDi84an0h6SNq"
    "nkclzZN0YOJxCUlnS/pO6pHYsSuyjot1iKSjJD2X/W0eYaOkKyXtm31sRpL0Tkn/lXpkXm6rJF+std5IWpj9Ta5tk3SdpGnZx2Rn"
    "JE2SdJmkn6ceqZd8K/uYWItJ+tXsb3BtpaSTs4/HeEk6WtIdycdsu1nZx8NaSNX57dLkL68kfVUtXBxT1WjgE6pGLpluzT4W1kKS"
    "zkv+4m6UdEn2ceiVpN9Q/jWUM7OPg7WMcn/9V6qad9AJqk6l1iUezx9mH4Om8jyAHZB0CtVOthlWAmdGxNNJ8QdC0tHAUqrZhRlm"
    "RkTWv2lj+VmAHftoUtx7gV/rWvEDRMQjwBnAw0kpzEmK22geAYwiaSrVk2WTCodeBbwrIjYUjluUpCOp9ks4onDojcC0iHiucNxG"
    "8whgrPMoX/xPAWd1vfgBIuJx4AKqKcwl7Q9cVDhm47kBjHVuQsw5EfHThLgpIuIe4HcTQs9NiGltIml14SvUX83+zFkkXVv4WEvV"
    "KYjVPAIY6+CCsR4C5heM1zQfA9YVjnl24XiN5gYwVsmn6+ZFxMaC8RolIp4BLi8c9pzC8RrNdwFGkfQYUGKYuAJ4W4nn95tM1TJr"
    "PwTeWijk/wKHRsT/FYrXaB4BjPVIoTifHfbiB6iPwZ8WDPka4JSC8RrNDWCs5QVi3Eu1v51VbgPuLBjv3QVjNZobwFjfLhDjcxGx"
    "rUCcVqhHAQsKhjy1YKxG8zWAUVSt/3c/cOyAQtwPnOD16l5O0t7A48AhBcI9HBHHFIjTeB4BjFL/Ml85wBCfcPGPVa9g/PVC4V4v"
    "aUqhWI3mBrBj3wLuGMD7fh+4cQDv2xU3FYx1fMFYjeUGsAP1OenFVEPSflkLXOxz/1e0HPhZoVhNXM68ODeAnaj3mJsN9OMBnQ3A"
    "+RHxZB/eq7Pqe/PfLRTODQA3gFcUET+m2hbrP3p4mx8Ds+oHYGzXVhaKc1ShOI3mBrAL9eOrp1HNW5/I8PSZ+u+8NSIeG0RuHXV/"
    "oThpG6pYS0k6QNLlkv5F0uYdPGn2gqR/U7U2/muy820jSSeVeCRQ0orsz9oEngewm+r71lOB1wLb72Gv9xzz3kg6imon40FbExFv"
    "KhCn0dwArFHqkVOJOwEbImJqgTiN5msA1jSbCsXxNQDcAKx5Sj0h6e8+PgjWPKV2PR7ahVhGcgOwpinVAEqdajSaG4A1TakLc24A"
    "uAFY85TaMMSnALgBWPOUek6/xFyDxnMDsKY5uVCcBwvFaTQ3AGuamYXiuAHgBmANIulwYEahcG4AuAFYs/x6wVj3FYzVWG4A1giq"
    "NgiZUyjcmoh4qlCsRnMDsKZ4J+WW6/5BoTiN5wZgTXFFwVglNyFpNDcASyfpJODcgiE9Aqi5AViq+tz/0wVDrgVWFYzXaG4Alu2D"
    "wPkF4y32pqwvcQOwNJKOoOyegACLC8drNC8JZinqof8tlN2p91ngkIh4oWDMRvMIwLJcRvltum928Zslk3SWpF8UWv57pDOzP3vT"
    "+BTAiqpv+d0B7F849IPAm70348v5FMCKqdf8/1fKFz/AtS7+sTwCsCIkvZZqe/SMbblfBI7w5qxjeQRgAyfpLcBd5BQ/wEIX/455"
    "BGADJekcYBF5G3FsA46LiAeS4jeaRwA2EJJC0u9TnfNn7sKzyMVvVpCkYyTdlHCbb0dOzD4eZkNB0mRJV0l6Prnot7s++5iYdZ6k"
    "vSR9UNITyQU/0iZJ07OPTdPtmZ2AtZek11Et43UpMC05ndE+ExFrs5NoOt8FsAmRtCfwHqq5/OfRzO/QGuDEiNianUjTeQRg46Jq"
    "Is884HLgsOR0XomAOS5+sz6QdKikL0janHg+PxGfyz5mbdLE4Zs1gKT9gPlUi3VOSU5nvO4B3u5HfsfPDcDGkHQqcD1wbHYuE/Ac"
    "MCsiVmcn0iaeCWi/JGmSpCupls1uU/FvAz7g4p84XwQ04Je39BYCp2Xnshs+GhE3Zydh1kqSLpL0TOKFu15co2p9QTObKEkfzq7g"
    "Htygal6CmU2UpPnZFdyDRXLxm+0eSVdmV3APbpS0V/YxNGsdVc/pfzq5gHvxDUmvyj6OZq2kdv/yf0q+4NdXPphDRNJsqq2x2vbv"
    "/iIwNyK+np1I17Tti2C7SdKbgLuBA7JzmaD1wG9FxLLsRLrIMwGHgKRJwD/QvuJfCpzs4h8cN4DhMB94W3YSEyDgKuDsiFifnUyX"
    "+RSg4yQdBjwM7JOdyzj9D3BpRNyencgw8Aig++bTjuIXcDUww8VfjkcAHaZqFZ9HgcnZuezCSuD3IuKu7ESGjUcA3fYHNLv41wNz"
    "qS70ufgTeATQUZIOoPr1Pyg7lx3YAvw18JcRsSk7mWHmhym6ay7NK/5ngS8Cn4+IDdnJmBtAl12cncAIG4C/Ba6JiJ9nJ2Mv8SlA"
    "B6naEeeJ5DS2AbcAXwOWeKHOZvIIoJvOT4z9FPAl4EsRsS4xD7PhJOk7CU/q/UzSZZL2zv78Nn4+BegYSQdS/QqXXDDjduCiiHiq"
    "YEzrA58CdM+5lC3+5cB7fTuvnTwRqHtOLRhrM3CJi7+93AC6Z0bBWH8WEQ8VjGd95msAHSPpSeDQAqHWAW+IiOcLxLIB8QigQyRN"
    "pUzxA/yFi7/93AC6pdTwfxtwQ6FYNkBuAN1SqgHcGRFPF4plA+QG0C3HFYqzrFAcGzA3gG45rFCcNYXi2IC5AXTL1EJx3AA6wg2g"
    "Ww4pFMcP+XSEG0C3TCkUZ0uhODZgbgDdUmr1XzeAjnAD6JZSDcATgDrCDaBbShTmpoh4sUAcK8ANoFtKXJzzBcAOcQPolscKxHi8"
    "QAwrxA2gW75bIMatBWJYIW4A3bK4IzGsEDeAbrmPwc7TXxYR9w3w/c2sF5JmDXDl35nZn8/MdkHSFwdQ/AuyP5eZjYOkvSR9r4/F"
    "f5ukkisNm1kvJL26T03gNkmvzv48ZjZBqkYCC3oo/gX+5TdrOVUXBpdOoPCXyhf8hoKXBR8ikt4CXACcDRwJHF7/r3VUM/xuBRb7"
    "Vp+ZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZlZAq8INCQk7Q28C5gNHE+1GtDIFYHWAauAJcDSiNiakaeZ9ZGk6ZK+"
    "ImnjBNYE3Fj/ncN3HcHMGkfSvpKukrR5AoU/2ub6PfbN/jxmNk6Spkla3kPhj7Zc0rTsz2VmuyBphqQn+lj82z0haUb25zOznZB0"
    "uKS1Ayj+kU3AIwGzplF1zr9igMW/3XL5mkBn7JGdgPXNx4FZBeKcWseyDvA8gA6QNB1YA5T6Zd4CHBsR6wrFswHxCKAbPkm54qeO"
    "9cmC8WxAPAJoOUn7AE8DkwuH3gQc7BmD7eYRQPudQfniB5hSx7YWcwNov9mJsc9PjG194AbQfscnxj4uMbb1gRtA+2U+sOOHhVrO"
    "DaD9MotwemJs6wM3ALMh5gbQfpmTcdYmxrY+cANov8wG4JmALecG0H6rEmOvToxtfeAG0H5LEmP/c2Js6wNPBW45VYt9Pk01M68k"
    "TwXuAI8AWq4uwBsSQn/Txd9+HgF0gKrVex/EjwPbBHkE0AF1IV5dMOTVLn6zBqmXBOvnSsCvtCTYPtmf18xGUbUc+CBWBN7Oi4Ka"
    "NZm8LLjZcFP/Nwa5S/7lN2sP9WdrsOckfUY+5zdrJ1WbhezO5qBfljcH7TzPAxgSqmYMnkG1jNdxVOsIbH+efy3Vgz2rqab3LvMk"
    "HzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzM7PK/wO1MtB8vA6c"
    "DwAAAABJRU5ErkJggg==";

bool startsWithDataImage(const QString &name)
{
    return name.startsWith(QLatin1String("data:image"), Qt::CaseInsensitive);
}

// Formats the painter draws on directly.
QImage paintable(const QImage &picture)
{
    // A picture already in one of these formats is handed back sharing its pixels; QImage detaches
    // when it is painted on. Others are converted, as QPainter cannot paint on indexed pictures,
    // for example.
    switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return picture;
    default:
        return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
}

// The slash is added before comparing so that "/pics" does not hold "/pics2/a.png". The test is on
// text alone, so both paths must be cleaned or canonical in the same way beforehand.
bool isInside(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// A decoded file with the stamp it had when read. A picture counts as current while both stamp
// values still match the file.
struct CachedPicture
{
    QImage picture;
    // Milliseconds since the epoch.
    qint64 modified;
    // Size of the file, not of the decoded picture.
    qint64 bytes;
};

// Guards the four caches below. It is not recursive, so nothing that may lock it again can run
// while it is held.
QMutex &pictureCacheMutex()
{
    static QMutex mutex;
    return mutex;
}

QCache<QString, CachedPicture> &pictureCache()
{
    // Entries go in with the default cost of 1, so this limit counts pictures, unlike the KiB
    // limits of the other caches.
    static QCache<QString, CachedPicture> cache(KVKeyPictureComposer::kPictureCacheLimit);
    return cache;
}

// Scaled pictures and rendered titles, their cost in KiB: a few pages of keys.
QCache<QString, QImage> &scaledCache()
{
    static QCache<QString, QImage> cache(2 * 1024);
    return cache;
}

QCache<QString, QImage> &titleCache()
{
    static QCache<QString, QImage> cache(1024);
    return cache;
}

// Decoded plugin pictures by their bytes.
QCache<QByteArray, QImage> &decodedCache()
{
    static QCache<QByteArray, QImage> cache(1024);
    return cache;
}

int costOf(const QImage &picture)
{
    // A 72 x 72 picture at 4 bytes a pixel has 20736 bytes and costs 20, so about a hundred fit
    // into 2048. The floor of 1 gives null and tiny pictures a cost too; at cost 0 they would
    // never push anything out.
    return qMax(1, int(picture.sizeInBytes() / 1024));
}

// The smallest rectangle holding every pixel that is not fully transparent
// of a premultiplied picture; empty when there is none.
QRect opaqueBounds(const QImage &layer)
{
    const int width = layer.width();
    const int height = layer.height();
    // Start values lie outside the picture, so the first row with a visible pixel replaces them
    // and an untouched bottom of -1 marks an empty layer.
    int top = height;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
        int first = 0;
        while (first < width && qAlpha(line[first]) == 0)
            ++first;
        if (first == width)
            continue;
        // This scan needs no lower bound: the pixel at `first` is visible and stops it at the
        // latest.
        int last = width - 1;
        while (qAlpha(line[last]) == 0)
            --last;
        top = qMin(top, y);
        bottom = y;
        left = qMin(left, first);
        right = qMax(right, last);
    }
    // A QRect made from two points includes both of them, so a single visible pixel gives a 1 x 1
    // rectangle.
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// File checks of one refresh on this thread, while a Batch lives.
struct BatchMemo
{
    // Picture name to file; an empty value records that no file was found.
    QHash<QString, QString> resolved;
    // Keyed by file and root, joined by a newline.
    QHash<QString, bool> inside;
    // Last change in milliseconds and size in bytes.
    QHash<QString, QPair<qint64, qint64>> stamps;
    // Keyed by model and plugin UUID, joined by a newline.
    QHash<QString, bool> removed;
    QHash<QString, QString> companions;
};

// Counts the nested batches of this thread. The memo exists exactly while the count is above zero,
// and being per thread it needs no lock.
thread_local int batchDepth = 0;
thread_local BatchMemo *batchMemo = nullptr;

const QStringList &supportedSuffixes()
{
    // The list is built once, on first use. Its order, taken from Qt, decides which file wins when
    // several share a base name.
    static const QStringList suffixes = [] {
        QStringList list;
        for (const QByteArray &format : QImageReader::supportedImageFormats())
            list.append(QString::fromLatin1(format));
        return list;
    }();
    return suffixes;
}

// The file a picture name stands for: itself, or with the first supported suffix that exists.
QString resolvedPictureFile(const QString &path)
{
    if (batchMemo) {
        const auto found = batchMemo->resolved.constFind(path);
        if (found != batchMemo->resolved.constEnd())
            return *found;
    }
    QString file;
    // An exact file name wins over names with an added suffix: "btn" is taken as it stands if such
    // a file exists, and only otherwise are "btn.png" and the like tried.
    if (QFileInfo(path).isFile()) {
        file = path;
    } else {
        for (const QString &suffix : supportedSuffixes()) {
            const QString candidate = path + QLatin1Char('.') + suffix;
            if (QFileInfo(candidate).isFile()) {
                file = candidate;
                break;
            }
        }
    }
    // Misses are remembered as well, so a file created while the batch lives is not seen before
    // the batch ends.
    if (batchMemo)
        batchMemo->resolved.insert(path, file);
    return file;
}

bool pictureLiesInside(const QString &file, const QString &root)
{
    if (!batchMemo)
        return KVKeyPictureComposer::liesInside(file, root);
    // The newline keeps pairs apart that would otherwise join to the same text, such as "ab" with
    // "c" and "a" with "bc".
    const QString key = file + QLatin1Char('\n') + root;
    const auto found = batchMemo->inside.constFind(key);
    if (found != batchMemo->inside.constEnd())
        return *found;
    const bool inside = KVKeyPictureComposer::liesInside(file, root);
    // A refusal is kept too, so its warning is logged once per batch and not for each lookup.
    batchMemo->inside.insert(key, inside);
    return inside;
}

// Last change and size of a file.
QPair<qint64, qint64> fileStamp(const QString &file)
{
    if (batchMemo) {
        const auto found = batchMemo->stamps.constFind(file);
        if (found != batchMemo->stamps.constEnd())
            return *found;
    }
    // Within a batch the first stamp stays in force, so a file rewritten meanwhile still counts as
    // unchanged until the batch ends.
    const QFileInfo info(file);
    const QPair<qint64, qint64> stamp(info.lastModified().toMSecsSinceEpoch(), info.size());
    if (batchMemo)
        batchMemo->stamps.insert(file, stamp);
    return stamp;
}

} // namespace

KVKeyPictureComposer::Batch::Batch()
{
    // Only the outermost batch creates the memo; nested ones share it.
    if (batchDepth++ == 0)
        batchMemo = new BatchMemo;
}

KVKeyPictureComposer::Batch::~Batch()
{
    // The pointer is cleared along with the memo, because the lookups test it to decide whether
    // they may remember anything. A batch must be destroyed on the thread that created it, since
    // both variables are per thread.
    if (--batchDepth == 0) {
        delete batchMemo;
        batchMemo = nullptr;
    }
}

bool KVKeyPictureComposer::isPluginRemoved(const QString &model, const QString &uuid)
{
    // Outside a batch the plugin manager is asked each time; inside one, the first answer for a
    // model and UUID holds until the batch ends.
    if (!batchMemo)
        return KVPluginManager::isPluginRemoved(model, uuid);
    const QString key = model + QLatin1Char('\n') + uuid;
    const auto found = batchMemo->removed.constFind(key);
    if (found != batchMemo->removed.constEnd())
        return *found;
    const bool removed = KVPluginManager::isPluginRemoved(model, uuid);
    batchMemo->removed.insert(key, removed);
    return removed;
}

QString KVKeyPictureComposer::companionAnimation(const QString &file)
{
    // Follows the same pattern as the other memo lookups: direct without a batch, remembered with
    // one, an empty answer included.
    if (!batchMemo)
        return Utilities::getMatchingFileName(file);
    const auto found = batchMemo->companions.constFind(file);
    if (found != batchMemo->companions.constEnd())
        return *found;
    const QString companion = Utilities::getMatchingFileName(file);
    batchMemo->companions.insert(file, companion);
    return companion;
}

void KVKeyPictureComposer::clearCaches()
{
    // One lock covers the four caches, so no other thread sees some cleared and some not. The memo
    // of a living batch is left alone and keeps its answers.
    const QMutexLocker lock(&pictureCacheMutex());
    pictureCache().clear();
    scaledCache().clear();
    titleCache().clear();
    decodedCache().clear();
}

int KVKeyPictureComposer::cachedTitleCount()
{
    const QMutexLocker lock(&pictureCacheMutex());
    return int(titleCache().count());
}

QImage KVKeyPictureComposer::scaledCopy(const QImage &picture, QSize size, Qt::AspectRatioMode mode)
{
    // The aspect mode doubles as the kind in the cache key: 0, 1 or 2 in Qt. A kind passed by
    // another caller must differ from these, or two different pictures would share one entry.
    return keptCopy(picture, size, int(mode),
                    [&] { return picture.scaled(size, mode, Qt::SmoothTransformation); });
}

QImage KVKeyPictureComposer::keptCopy(const QImage &picture, QSize size, int kind,
                                      const std::function<QImage()> &make)
{
    // The cache key of a QImage names its contents: unchanged copies share it, and painting on a
    // copy gives that copy a new one. A picture that has had a title drawn on it therefore never
    // finds the entry of the bare one.
    const QString key = QStringLiteral("%1 %2 %3 %4")
                            .arg(picture.cacheKey())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(kind);
    {
        // The lock ends with this block, before `make` runs. The letterboxing function calls
        // scaledCopy, which comes back here for the same mutex, and holding it would deadlock. Two
        // threads may then build the same picture, in which case the later insert replaces the
        // earlier.
        const QMutexLocker lock(&pictureCacheMutex());
        if (const QImage *kept = scaledCache().object(key))
            return *kept;
    }
    const QImage made = make();
    const QMutexLocker lock(&pictureCacheMutex());
    // The cache owns its copy and may delete it at once if it costs more than the whole limit, so
    // the local picture is returned and not the stored pointer.
    scaledCache().insert(key, new QImage(made), costOf(made));
    return made;
}

// Keeps decoded pictures under their complete bytes, so equal bytes from different keys share one
// decoding.
QImage KVKeyPictureComposer::decodeKept(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    {
        const QMutexLocker lock(&pictureCacheMutex());
        if (const QImage *kept = decodedCache().object(bytes))
            return *kept;
    }
    const QImage picture = decode(bytes);
    // Bytes that do not decode are not kept and are tried anew on the next call.
    if (!picture.isNull()) {
        const QMutexLocker lock(&pictureCacheMutex());
        decodedCache().insert(bytes, new QImage(picture), costOf(picture));
    }
    return picture;
}

// `data` is held by reference and must outlive the composer. `stopAnimation` may be empty.
KVKeyPictureComposer::KVKeyPictureComposer(KVKeyData &data, QSize widgetSize, std::function<void()> stopAnimation)
    : data(data), widgetSize(widgetSize), stopAnimation(std::move(stopAnimation))
{
}

const QStringList &KVKeyPictureComposer::wb8KnobModels()
{
    static const QStringList models = {QStringLiteral("Vorsk-Wb8"), QStringLiteral("UX37Wb8Y8"),
                                       QStringLiteral("Vorsk-Wb8E")};
    return models;
}

const QStringList &KVKeyPictureComposer::wb5KnobModels()
{
    // Names are compared exactly, so the entry ending in a space is distinct from the one without
    // it and both are needed to match both spellings.
    static const QStringList models = {
        QStringLiteral("Vorsk-Wb5"),  QStringLiteral("Jm46"),          QStringLiteral("RASTEL"),
        QStringLiteral("HESTRIC"),    QStringLiteral("TIB46"),         QStringLiteral("PNX74"),
        QStringLiteral("Vorsk-Wb5 "), QStringLiteral("YR48"),          QStringLiteral("PELTRIXDIALY8"),
        QStringLiteral("E742B"),      QStringLiteral("Wb5E"),          QStringLiteral("UX27Wb5"),
        QStringLiteral("UX27Wb5Y8"),  QStringLiteral("DTX-TWO"),       QStringLiteral("Vorsk-Wb5E"),
        QStringLiteral("Zt16"),       QStringLiteral("Zt16E"),         QStringLiteral("Zt16R"),
        QStringLiteral("Zt16Y8"),     QStringLiteral("Zt16EY8"),       QStringLiteral("Zt16RY8"),
        QStringLiteral("FerrixProKB")};
    return models;
}

const QStringList &KVKeyPictureComposer::largeTileModels()
{
    // Starts from the list above, so a model added there gets the large tile as well.
    static const QStringList models =
        QStringList(wb5KnobModels()) << QStringLiteral("Vorsk-Wb5E ") << QStringLiteral("GW79");
    return models;
}

QString KVKeyPictureComposer::modelId() const
{
    return data.getCurrentDeviceUUID();
}

// ---- Sizes ------------------------------------------------------------------------

QSize KVKeyPictureComposer::keySize() const
{
    // The result depends on the controller as well as the model, so a knob and a key of one device
    // can differ; the widget size is passed along to the lookup.
    return Utilities::getDeviceSize(modelId(), data.getController(), widgetSize);
}

bool KVKeyPictureComposer::isLargeTileKey() const
{
    const QString model = modelId();
    // Two conditions must hold: a listed model, and the slot at coordinates 3, 0 of that model.
    return largeTileModels().contains(model)
           && data.getLocation() == Utilities::getLocationByCoordinates(model, 3, 0);
}

// Used for the composed device picture. The large tile is asked for first, then the three fixed
// locations, and the remaining keys take their ordinary size.
QSize KVKeyPictureComposer::targetSize() const
{
    if (isLargeTileKey())
        return QSize(140, 140);
    const int location = data.getLocation();
    // Both ends count: locations 16, 17 and 18 get 80 x 80, and 15 and 19 do not.
    if (modelId() == QLatin1String("Vorsk-Wb7") && location >= 16 && location <= 18)
        return QSize(80, 80);
    return keySize();
}

// ---- Files ------------------------------------------------------------------------

QString KVKeyPictureComposer::fileInside(const QString &folder, const QString &name)
{
    // An empty result means no usable path; loadPicture turns it into a null picture, so callers
    // can pass it straight on.
    if (folder.isEmpty() || name.isEmpty())
        return {};
    const QString slashed = QDir::fromNativeSeparators(name);
    // The leading slash is tested on its own so that such names are refused whatever the platform
    // counts as absolute.
    if (QDir::isAbsolutePath(name) || slashed.startsWith(QLatin1Char('/'))) {
        qWarning().noquote() << "Refused picture name outside its folder:" << name;
        return {};
    }
    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    // Cleaning resolves the dots before the comparison. In folder "/p" the name "a/../b.png"
    // becomes "/p/b.png" and passes, while "../x.png" becomes "/x.png" and is refused. Links are
    // not followed here; liesInside does that once the file is known.
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + slashed);
    // A name such as "." cleans to the folder itself, which is no picture.
    if (!isInside(path, root) || path == root) {
        qWarning().noquote() << "Refused picture name outside its folder:" << name;
        return {};
    }
    return QDir::toNativeSeparators(path);
}

// Finds, checks and decodes one file, or answers with a null picture. An empty root skips the
// folder check, so callers passing a name from a key or plugin give the root.
QImage KVKeyPictureComposer::loadPicture(const QString &path, const QString &root)
{
    if (path.isEmpty())
        return {};
    // A name without its extension: the first supported one that exists.
    const QString file = resolvedPictureFile(path);
    if (file.isEmpty())
        return {};
    // The check takes the resolved file, since the suffix may have been added just above and that
    // file could be a link.
    if (!root.isEmpty() && !pictureLiesInside(file, root))
        return {};

    // Decoded pictures are kept by file, last change and size: a rewritten file is read again.
    const QPair<qint64, qint64> stamp = fileStamp(file);
    const qint64 modified = stamp.first;
    const qint64 bytes = stamp.second;
    {
        const QMutexLocker lock(&pictureCacheMutex());
        if (const CachedPicture *cached = pictureCache().object(file)) {
            // Both values must match: a rewrite within the clock's resolution usually still shows
            // in the size, and one of equal size shows in the time.
            if (cached->modified == modified && cached->bytes == bytes)
                return cached->picture;
        }
    }
    // Reading happens without the lock, so a slow file does not hold up other threads that use the
    // caches.
    QImageReader reader(file);
    // The content decides the format, so a PNG saved under a ".jpg" name still loads.
    reader.setDecideFormatFromContent(true);
    QImage picture = reader.read();
    // An "@2x" file is read as a high-resolution picture; keys count pixels.
    picture.setDevicePixelRatio(1);
    // Failed reads are not kept, so a file caught half written is tried again. Inserting under the
    // same file name drops the outdated entry.
    if (!picture.isNull()) {
        const QMutexLocker lock(&pictureCacheMutex());
        pictureCache().insert(file, new CachedPicture{picture, modified, bytes});
    }
    return picture;
}

int KVKeyPictureComposer::cachedPictureCount()
{
    const QMutexLocker lock(&pictureCacheMutex());
    return int(pictureCache().count());
}

bool KVKeyPictureComposer::liesInside(const QString &file, const QString &root)
{
    // Links may not lead out of the folder.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // The canonical path is empty for a missing file, so a missing file or folder counts as
    // outside. A link "/p/a.png" that points to "/other/a.png" resolves to the latter and is
    // refused for the root "/p".
    const QString canonicalFile = QFileInfo(file).canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonicalFile.isEmpty() || !isInside(canonicalFile, canonicalRoot)) {
        qWarning().noquote() << "Refused picture outside its folder:" << file;
        return false;
    }
    return true;
}

QByteArray KVKeyPictureComposer::readScrambledAnimation(const QString &path, const QString &root)
{
    // The existence test comes before liesInside, which would log a refusal for a file that is
    // merely absent.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !liesInside(path, root))
        return {};
    return Utilities::decryptImageGif(path);
}

// With a null format Qt finds the type from the data; a given one, such as "GIF", restricts it. A
// moving picture yields one frame, and undecodable bytes yield a null picture.
QImage KVKeyPictureComposer::decode(const QByteArray &bytes, const char *format)
{
    if (bytes.isEmpty())
        return {};
    QImage picture;
    picture.loadFromData(bytes, format);
    return picture;
}

QString KVKeyPictureComposer::pluginFile(const QString &name) const
{
    return fileInside(data.getPluginFilePath(), name);
}

QImage KVKeyPictureComposer::loadPluginPicture(const QString &name) const
{
    return loadPicture(pluginFile(name), data.getPluginFilePath());
}

// Looks up the picture name of a state in the plugin's manifest. `found` may be null; it separates
// a state that exists without a picture name from one the manifest lacks, as both return an empty
// string.
QString KVKeyPictureComposer::manifestStateImage(const QString &uuid, int index, bool *found)
{
    // Without a manager the state list is empty, so the lookup ends as not found and no manager is
    // created here.
    KVPluginManager *manager = KVPluginManager::isInstancePointerRelease() ? nullptr : KVPluginManager::instance();
    const QJsonArray states =
        manager ? manager->findActionDataFromPluginByUUID(uuid).value(QLatin1String("States")).toArray()
                : QJsonArray();
    const bool present = index >= 0 && index < states.size();
    if (found)
        *found = present;
    return present ? states.at(index).toObject().value(QLatin1String("Image")).toString() : QString();
}

// ---- Fitting --------------------------------------------------------------------------

void KVKeyPictureComposer::stretchTo(QImage &picture, QSize size)
{
    // A picture of the right size is left untouched, which spares a cache entry. An empty target
    // also leaves it, because scaling to it would give a null picture.
    if (picture.isNull() || picture.size() == size || size.isEmpty())
        return;
    picture = scaledCopy(picture, size, Qt::IgnoreAspectRatio);
}

// Scales the picture to fit inside `size` and centres it on a transparent canvas of exactly that
// size.
void KVKeyPictureComposer::getFixedProportionImage(QImage &picture, QSize size)
{
    if (picture.isNull() || size.isEmpty())
        return;
    const QImage source = picture;
    picture = keptCopy(source, size, kLetterboxed, [&] {
        // A 100 x 50 picture for a 72 x 72 key is scaled to 72 x 36 and drawn at 0, 18, which
        // leaves 18 clear rows above and below.
        const QImage scaled = scaledCopy(source, size, Qt::KeepAspectRatio);
        QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.drawImage(QPoint((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2),
                          scaled);
        // Painting ends before the canvas is returned, since copying a QImage that is still being
        // painted duplicates its pixels.
        painter.end();
        return canvas;
    });
}

// Keeps the proportions: letterboxing already yields `size`, and stretchTo leaves a picture of
// that size alone.
void KVKeyPictureComposer::fitTo(QImage &picture, QSize size)
{
    getFixedProportionImage(picture, size);
    stretchTo(picture, size);
}

// ---- Temporary displays ----------------------------------------------------------------

QByteArray KVKeyPictureComposer::pluginRemovedPictureBytes()
{
    return QByteArray::fromBase64(QByteArray(kPluginRemovedPicture));
}

// Picture bytes fill the key without regard to proportions, with the device title drawn over them.
// Bytes that do not decode come back as a null picture, since each step passes null through.
QImage KVKeyPictureComposer::getTmpDisplayImage(const QByteArray &bytes)
{
    QImage picture = decodeKept(bytes);
    stretchTo(picture, isLargeTileKey() ? QSize(140, 140) : keySize());
    drawTextToImage(picture, true);
    return picture;
}

// Unlike the variant for bytes, this one keeps the proportions and takes the ordinary key size on
// the large tile too. The copy separates the result from the caller's picture.
QImage KVKeyPictureComposer::getTmpDisplayImage(const QImage &source)
{
    QImage picture = source.copy();
    fitTo(picture, keySize());
    drawTextToImage(picture, true);
    return picture;
}

// The screen variant: the large tile keeps the ordinary key size, and the title joins the user's
// and the plugin's text.
QImage KVKeyPictureComposer::getTmpDisplayPixmapImage(const QByteArray &bytes)
{
    QImage picture = decodeKept(bytes);
    stretchTo(picture, keySize());
    drawTextToScreenImage(picture, true);
    return picture;
}

namespace {

quint32 bigEndian32(const QByteArray &bytes, int at)
{
    // The caller must make sure that four bytes follow from `at`. Going through uchar keeps a byte
    // above 127 from being widened as a negative number; 00 00 01 00 gives 256.
    return quint32(uchar(bytes.at(at))) << 24 | quint32(uchar(bytes.at(at + 1))) << 16
           | quint32(uchar(bytes.at(at + 2))) << 8 | quint32(uchar(bytes.at(at + 3)));
}

// The size a picture's header states; PNG and GIF headers are read directly.
QSize statedSize(const QByteArray &bytes)
{
    // A PNG has an 8-byte signature, a 4-byte length and the chunk name at 12, then the width at
    // 16 and the height at 20. The last byte needed is number 23, hence the minimum of 24.
    if (bytes.size() >= 24 && bytes.startsWith("\x89PNG\r\n\x1a\n") && bytes.mid(12, 4) == "IHDR") {
        const quint32 width = bigEndian32(bytes, 16);
        const quint32 height = bigEndian32(bytes, 20);
        // Clamped because a larger value would become negative as an int, and the size would then
        // count as invalid and slip past the limits in acceptPluginPicture.
        return QSize(int(qMin<quint32>(width, INT_MAX)), int(qMin<quint32>(height, INT_MAX)));
    }
    // GIF stores its sides as 16-bit numbers with the low byte first: 2C 01 at offset 6 means 44 +
    // 256 = 300 pixels wide. The height ends at byte 9, hence the minimum of 10.
    if (bytes.size() >= 10 && (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")))
        return QSize(uchar(bytes.at(6)) | uchar(bytes.at(7)) << 8, uchar(bytes.at(8)) | uchar(bytes.at(9)) << 8);
    // Other formats are left to the reader, whose size is invalid when it cannot tell.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.size();
}

} // namespace

// Holds a plugin's data URI against the limits without decoding its pixels. On acceptance `bytes`
// receives the encoded picture; on refusal it is empty and `reason` says why. `reason` is not
// touched on acceptance.
bool KVKeyPictureComposer::acceptPluginPicture(const QString &dataUri, QByteArray *bytes, QString *reason)
{
    bytes->clear();
    // The length is tested before decoding, so an oversized URI costs no further memory.
    if (dataUri.size() > kPluginPictureUriLimit) {
        *reason = QStringLiteral("a data URI of %1 characters").arg(dataUri.size());
        return false;
    }
    const QByteArray decoded = Utilities::getImageFromDataURIScheme(dataUri);
    if (decoded.size() > kPluginPictureByteLimit) {
        *reason = QStringLiteral("a picture of %1 bytes").arg(decoded.size());
        return false;
    }
    const QSize stated = statedSize(decoded);
    // Limits apply to a size that could be read. The area is checked besides the sides, as two
    // permitted sides can still make too many pixels, and it is multiplied in 64 bits so that the
    // product cannot overflow an int.
    if (stated.isValid()
        && (stated.width() > kPluginPictureSideLimit || stated.height() > kPluginPictureSideLimit
            || qint64(stated.width()) * stated.height() > kPluginPicturePixelLimit)) {
        *reason = QStringLiteral("a picture of %1 x %2 pixels").arg(stated.width()).arg(stated.height());
        return false;
    }
    *bytes = decoded;
    return true;
}

QImage KVKeyPictureComposer::getPluginRemovedImage()
{
    QImage picture = decodeKept(pluginRemovedPictureBytes());
    stretchTo(picture, keySize());
    return picture;
}

// ---- The key picture ----------------------------------------------------------------------

QImage KVKeyPictureComposer::getThisImage(bool forDevice)
{
    const ActionData &action = data.action();
    const QString uuid = action.UUID;
    const QString model = modelId();
    // True when `forDevice` cannot change the result: the two conditions mirror the two branches
    // below that test it. progressBar clears it later for a live level.
    deviceAlike = uuid != kKnobGroup && data.getTmpMotionGraphImage().isNull();

    if (isPluginRemoved(model, uuid))
        return getTmpDisplayImage(pluginRemovedPictureBytes());
    const QByteArray background = data.getTmpBackgroundImage();
    if (!background.isEmpty())
        return getTmpDisplayImage(background);
    if (forDevice) {
        const QImage frame = data.getTmpMotionGraphImage();
        if (!frame.isNull())
            return getTmpDisplayImage(frame);
    }
    const QByteArray pluginPicture = data.getTmpDisplayImageData();
    if (!pluginPicture.isEmpty())
        return getTmpDisplayImage(pluginPicture);

    // A state beyond the list, such as 2 with two states, falls back to 0. State 0 is left alone
    // even when the list is empty. The action is read again afterwards, as setState may have
    // changed it.
    if (action.State > 0 && action.State >= action.States.size())
        data.setState(0);
    const int state = data.action().State;

    if (forDevice && uuid == kKnobGroup) {
        int index = data.action().Settings.value(QLatin1String("Index")).toInt(0);
        bool run = true;
        // A negative index means no item was chosen; the first one is then shown if the group has
        // any. An index past the end gives a null item picture, and the search goes on below.
        if (index < 0) {
            index = 0;
            run = !data.action().Actions.isEmpty();
        }
        if (run) {
            // This choice outlasts the call, because getMultiActionItemPicture restores the index
            // it found, which is the one set here.
            data.multiActionItemIndex = index;
            const QImage item = getMultiActionItemPicture(index, ItemPicture::Send);
            if (!item.isNull()) {
                // An empty std::function throws when called, hence the test. The item picture
                // returns directly, without title or level bar.
                if (stopAnimation)
                    stopAnimation();
                return item;
            }
        }
    }

    QImage picture;
    QString name = data.getImage(state);
    // Scrambled animations need their own reader. The root is the file's own folder, so a link
    // leading out of that folder is refused.
    if (name.endsWith(QLatin1String(".mbg"))) {
        const QString custom = data.getCustomImagesAbsolutePath(name);
        picture = decode(readScrambledAnimation(custom, QFileInfo(custom).absolutePath()), "GIF");
    }

    const QByteArray top = data.getTmpTopPictureImage();
    if (picture.isNull()) {
        // Built-in names are a fallback for a state without a picture name, so a picture set on
        // the key wins over them.
        if (name.isEmpty()) {
            if (uuid == kMultimedia) {
                const int index = data.getMultimediaActionIndex();
                name = getMultimediaActionImage(index);
                // Indexes 0 and 18 are the two that progressBar treats as a volume level; for them
                // a temporary top picture replaces the built-in one.
                if ((index == 0 || index == 18) && !top.isEmpty())
                    return getTmpDisplayImage(top);
            } else if (uuid == kBrightness) {
                name = getDeviceBrightnessActionImage(getDeviceBrightnessActionIndex());
            } else if (uuid == kPageChange) {
                name = getDevicePageChangeActionImage();
            } else if (uuid == kOpenApps) {
                const QJsonObject settings = data.getSettings();
                const int app = settings.value(QLatin1String("appId")).toInt(0);
                const QJsonArray apps = settings.value(QLatin1String("applications")).toArray();
                // An appId outside the array gives an undefined value and so an empty name, and
                // the manifest is tried below. The path comes from the settings and may lie
                // anywhere, so no root is given.
                name = QDir::toNativeSeparators(
                    apps.at(app).toObject().value(QLatin1String("image")).toString());
                picture = loadPicture(name);
            }
        }
        if (uuid == kVolume && !top.isEmpty())
            return getTmpDisplayImage(top);
        // On these knobs the built-in names are exchanged for the model's own pictures. A name
        // that does not begin with "Images/" was chosen for the key and stays.
        if (wb8KnobModels().contains(model) && data.getController() == QLatin1String("Knob")) {
            if (uuid == kHotkey && name.startsWith(QLatin1String("Images/")))
                name = QStringLiteral("Images/Wb8_btn_custom_trigger_hotkey");
            else if (uuid == kMicrophone && name.startsWith(QLatin1String("Images/")))
                name = QStringLiteral("Images/Wb8_micUnmuteDefaultAction");
        }

        // A data URI carries its own picture, so none of the file fallbacks apply; if it does not
        // decode, the result stays null.
        if (startsWithDataImage(name)) {
            picture = decode(Utilities::getImageFromDataURIScheme(name));
        } else {
            // From here each source is tried while the picture is still null: custom folder,
            // companion animation, plugin file, its "@2x" file, the manifest, and the default
            // picture. A custom picture therefore hides a plugin file of the same name.
            if (name.isEmpty())
                name = manifestStateImage(uuid, state);
            const QString custom = data.getCustomImagesAbsolutePath(name);
            if (picture.isNull())
                picture = loadPicture(custom, QFileInfo(custom).absolutePath());
            if (picture.isNull()) {
                const QString file = pluginFile(name);
                // The companion is tried before the still file, and only on models that support
                // motion graphics.
                if (!file.isEmpty() && Utilities::isSupportMotionGraphDevices(model)) {
                    const QString companion = companionAnimation(file);
                    if (companion.endsWith(QLatin1String(".mbg")))
                        picture = decode(readScrambledAnimation(companion, data.getPluginFilePath()), "GIF");
                }
                if (picture.isNull())
                    picture = loadPicture(file, data.getPluginFilePath());
                if (picture.isNull() && !file.isEmpty())
                    picture = loadPicture(file + QStringLiteral("@2x"), data.getPluginFilePath());
            }
            if (picture.isNull())
                picture = reseedFromManifest(uuid, state);
            // A key without an action has an empty UUID and stays without a picture.
            if (picture.isNull() && !uuid.isEmpty())
                picture = loadPicture(kDefaultPicture);
        }
    }

    if (picture.isNull())
        return picture;
    // Fitting comes first so that the title is laid out in key pixels and not scaled along; the
    // bar comes last and lies over both.
    fitTo(picture, targetSize());
    drawTextToImage(picture, true);
    progressBar(picture, QString());
    return picture;
}

QImage KVKeyPictureComposer::reseedFromManifest(const QString &uuid, int state)
{
    // Only the state being drawn takes the manifest's picture; the others
    // keep theirs, and a state the manifest lacks stays as it is.
    bool found = false;
    // An empty picture name with `found` set is a valid answer and is written to the state as
    // such.
    const QString image = manifestStateImage(uuid, state, &found);
    QJsonArray states = data.getStates();
    if (!found || state < 0 || state >= states.size())
        return {};
    QJsonObject entry = states.at(state).toObject();
    // The states are set only on a real change. The second test catches a missing entry, which
    // would otherwise read as equal to an empty name.
    if (entry.value(QLatin1String("Image")).toString() != image || !entry.contains(QLatin1String("Image"))) {
        entry.insert(QStringLiteral("Image"), image);
        states.replace(state, entry);
        data.setStates(states);
    }
    // The name is read back through the data and loaded from the plugin folder alone; a null
    // result lets the caller take the default picture.
    const QString name = data.getImage(state);
    return name.isEmpty() ? QImage() : loadPluginPicture(name);
}

// Composes the screen picture. It follows the precedence of getThisImage but has no motion frame,
// group item, animation or level bar, stretches without keeping proportions, and uses the joined
// title.
QImage KVKeyPictureComposer::getThisPixmapImage()
{
    const ActionData &action = data.action();
    const QString uuid = action.UUID;

    if (isPluginRemoved(modelId(), uuid))
        return getPluginRemovedImage();
    const QByteArray background = data.getTmpBackgroundImage();
    if (!background.isEmpty())
        return getTmpDisplayPixmapImage(background);
    const QByteArray pluginPicture = data.getTmpDisplayImageData();
    if (!pluginPicture.isEmpty())
        return getTmpDisplayPixmapImage(pluginPicture);

    // The same correction as in getThisImage, needed here because either method may be the first
    // to run after the states change.
    if (action.State > 0 && action.State >= action.States.size())
        data.setState(0);
    const int state = data.action().State;

    QImage picture;
    QString name = data.getImage(state);
    if (name.isEmpty()) {
        if (uuid == kMultimedia) {
            const int index = data.getMultimediaActionIndex();
            name = getMultimediaActionImage(index);
            const QByteArray top = data.getTmpTopPictureImage();
            if ((index == 0 || index == 18) && !top.isEmpty())
                return getTmpDisplayPixmapImage(top);
        } else if (uuid == kBrightness) {
            name = getDeviceBrightnessActionImage(getDeviceBrightnessActionIndex());
        }
    }
    if (startsWithDataImage(name)) {
        picture = decode(Utilities::getImageFromDataURIScheme(name));
    } else {
        // The search order matches getThisImage without the animations, so a still picture
        // resolves to the same file on the screen as on the device.
        if (name.isEmpty())
            name = manifestStateImage(uuid, state);
        const QString custom = data.getCustomImagesAbsolutePath(name);
        picture = loadPicture(custom, QFileInfo(custom).absolutePath());
        if (picture.isNull())
            picture = loadPluginPicture(name);
        if (picture.isNull() && !pluginFile(name).isEmpty())
            picture = loadPicture(pluginFile(name) + QStringLiteral("@2x"), data.getPluginFilePath());
        if (picture.isNull())
            picture = reseedFromManifest(uuid, state);
        if (picture.isNull() && !uuid.isEmpty())
            picture = loadPicture(kDefaultPicture);
    }
    if (picture.isNull())
        return picture;
    // Stretched and not letterboxed: a 100 x 50 picture fills a 72 x 72 key completely.
    stretchTo(picture, keySize());
    drawTextToScreenImage(picture, true);
    return picture;
}

// ---- Item pictures ----------------------------------------------------------------------------

QImage KVKeyPictureComposer::getMultiActionItemPicture(int index, ItemPicture kind)
{
    const QJsonArray items = data.action().Actions;
    if (index < 0 || index >= items.size())
        return {};
    const QJsonObject item = items.at(index).toObject();
    const int itemState = item.value(QLatin1String("State")).toInt(0);
    // The Plain kind takes the state from the item's settings, while the manifest lookup further
    // down uses the item's own state for each kind.
    const int state = kind == ItemPicture::Plain
                          ? item.value(QLatin1String("Settings")).toObject().value(QLatin1String("State")).toInt(0)
                          : itemState;
    const QString uuid = item.value(QLatin1String("UUID")).toString();
    KVPluginManager *manager = KVPluginManager::isInstancePointerRelease() ? nullptr : KVPluginManager::instance();
    const QString folder = manager ? manager->findPluginPathByUUID(uuid) : QString();

    // The data's getters work on the item while this index is set. No return lies between here and
    // the line that puts the old index back; an early return added in between would leave the key
    // pointing at the wrong item.
    const int previousIndex = data.multiActionItemIndex;
    data.multiActionItemIndex = index;
    QImage picture;
    // Without a manager the folder is empty and the placeholder is chosen, so the manager is not
    // null where it is used below.
    bool placeholder = folder.isEmpty() || !QFileInfo::exists(folder);
    if (!placeholder) {
        const QString folderName = QFileInfo(folder).fileName();
        QJsonObject manifest = manager->getThirdPartyPluginData(folderName);
        if (manifest.isEmpty())
            manifest = manager->getPrivatePluginData(folderName);
        // The removal check counts only for a plugin whose manifest lists actions.
        placeholder = !PluginData::fromManifest(manifest).Actions.isEmpty()
                      && isPluginRemoved(modelId(), uuid);
    }
    if (placeholder) {
        picture = decodeKept(pluginRemovedPictureBytes());
    } else {
        QString name = data.getImage(state);
        if (name.isEmpty()) {
            if (uuid == kMultimedia)
                name = getMultimediaActionImage(data.getMultimediaActionIndex());
            else if (uuid == kBrightness)
                name = getDeviceBrightnessActionImage(getDeviceBrightnessActionIndex());
        }
        if (startsWithDataImage(name)) {
            picture = decode(Utilities::getImageFromDataURIScheme(name));
        } else {
            // The plugin folder comes before the custom one here, the reverse of getThisImage, and
            // the Plain kind skips the custom folder.
            picture = loadPicture(fileInside(folder, name), folder);
            if (picture.isNull() && kind != ItemPicture::Plain) {
                const QString custom = data.getCustomImagesAbsolutePath(name);
                picture = loadPicture(custom, QFileInfo(custom).absolutePath());
            }
            if (picture.isNull()) {
                bool found = false;
                const QString manifestName = manifestStateImage(uuid, itemState, &found);
                // If the manifest lacks the state, the present name is kept and tried once more.
                if (found)
                    name = manifestName;
                picture = loadPicture(fileInside(folder, name), folder);
                QJsonArray states = data.getStates();
                if (itemState >= 0 && itemState < states.size()) {
                    QJsonObject entry = states.at(itemState).toObject();
                    // The name that was tried last is stored in the item's state, and setStates is
                    // called only when it differs. This happens even if the picture still did not
                    // load.
                    if (entry.value(QLatin1String("Image")).toString() != name) {
                        entry.insert(QStringLiteral("Image"), name);
                        states.replace(itemState, entry);
                        data.setStates(states);
                    }
                }
            }
        }
    }
    data.multiActionItemIndex = previousIndex;

    if (picture.isNull())
        return picture;
    // The Send kind is sized for the device key, the other kinds for the widget on the screen.
    stretchTo(picture, kind == ItemPicture::Send ? keySize() : widgetSize);
    if (kind == ItemPicture::Icon) {
        // The radius follows the width after scaling, so it must be computed once the final size
        // is set.
        const int radius = cornerRadius(picture.width());
        addRoundedCorners(picture, radius, radius);
    }
    return picture;
}

int KVKeyPictureComposer::cornerRadius(int width) const
{
    // For keys the radius is two ninths of the width: 72 gives 16. Multiplying first keeps
    // precision in integers: 100 gives 22, where dividing first would also lose the remainder
    // before doubling.
    if (data.getController() != QLatin1String("Knob"))
        return 2 * width / 9;
    // Half the width turns a square picture into a circle; the listed models have a fixed radius
    // of 10.
    return wb8KnobModels().contains(modelId()) ? 10 : width / 2;
}

// ---- Built-in action picture names ----------------------------------------------------

QString KVKeyPictureComposer::getMultimediaActionImage(int actionIdx) const
{
    const bool knob = data.getController() == QLatin1String("Knob");
    const bool wb8 = wb8KnobModels().contains(modelId());
    switch (actionIdx) {
    case 0:
        // Index 0 depends on the controller: the volume picture on a knob, the previous track on a
        // key.
        if (knob)
            return wb8 ? QStringLiteral("Images/Wb8_btn_media_volume.png") : QStringLiteral("Images/btn_media_volume");
        return QStringLiteral("Images/btn_media_prev_track");
    case 1:
    case 22:
        return knob && wb8 ? QStringLiteral("Images/Wb8_btn_media_play_pause")
                           : QStringLiteral("Images/btn_media_play_pause");
    case 2: return QStringLiteral("Images/btn_media_next_track");
    case 3: return QStringLiteral("Images/btn_media_stop");
    case 4: return QStringLiteral("Images/btn_media_mute");
    case 5: return QStringLiteral("Images/btn_media_volume_up");
    case 6: return QStringLiteral("Images/btn_media_volume_down");
    case 7: return QStringLiteral("Images/btn_media_brightness_up");
    case 8: return QStringLiteral("Images/btn_media_brightness_down");
    case 9: return QStringLiteral("Images/btn_media_contrast_up");
    case 10: return QStringLiteral("Images/btn_media_contrast_down");
    case 11: return QStringLiteral("Images/btn_media_eject");
    case 12: return QStringLiteral("Images/btn_media_video_mirror");
    case 13: return QStringLiteral("Images/btn_media_fast_forward");
    case 14: return QStringLiteral("Images/btn_media_rewind");
    case 15: return QStringLiteral("Images/btn_media_kbdbrightness_up");
    case 16: return QStringLiteral("Images/btn_media_kbdbrightness_down");
    case 17: return QStringLiteral("Images/btn_media_kbdbacklight");
    // Index 18 shows the volume on each controller; only the model changes the picture.
    case 18: return wb8 ? QStringLiteral("Images/Wb8_btn_media_volume") : QStringLiteral("Images/btn_media_volume");
    default: return {};
    }
}

QString KVKeyPictureComposer::getDeviceBrightnessActionImage(int actionIdx) const
{
    if (actionIdx == 1)
        return QStringLiteral("Images/btn_keybrightness_decrease");
    // Indexes other than 0 and 1 have no built-in picture, and the empty name sends the caller on
    // to the manifest.
    if (actionIdx != 0)
        return {};
    if (data.getController() == QLatin1String("Knob")) {
        if (wb8KnobModels().contains(modelId()))
            return QStringLiteral("Images/Wb8_btn_keybrightness_increase");
        if (wb5KnobModels().contains(modelId()))
            return QStringLiteral("Images/Wb5_btn_keybrightness_increase");
    }
    return QStringLiteral("Images/btn_keybrightness_increase");
}

QString KVKeyPictureComposer::getDevicePageChangeActionImage() const
{
    if (wb8KnobModels().contains(modelId())) {
        const int page = data.getCurrentPags();
        // Pages 1 to 6 have their own picture, so page 3 gives "Images/Wb8_changePage3"; later
        // pages share the general one.
        if (page >= 1 && page <= 6)
            return QStringLiteral("Images/Wb8_changePage%1").arg(page);
    }
    return QStringLiteral("Images/changePage");
}

int KVKeyPictureComposer::getDeviceBrightnessActionIndex() const
{
    // A missing setting counts as 0, which is the increase picture.
    return data.getSettings().value(QLatin1String("actionIdx")).toInt(0);
}

// ---- Titles ------------------------------------------------------------------------------

QString KVKeyPictureComposer::titleText(bool screen) const
{
    const QString uuid = data.action().UUID;
    if (uuid == kPageIndicator) {
        const QJsonObject pages = KVProfileManager::instance()->getProfilePages(data.getCurrentMainProfileName(),
                                                                                 data.getCurrentMainProfilePath());
        const QString current = pages.value(QLatin1String("Current")).toString();
        if (current.isEmpty())
            return QStringLiteral("1");
        const QJsonArray list = pages.value(QLatin1String("Pages")).toArray();
        for (int i = 0; i < list.size(); ++i) {
            // Page numbers start at 1: with pages a, b, c and b current, the title is "2". A
            // current page missing from the list gives no title.
            if (list.at(i).toString() == current)
                return QString::number(i + 1);
        }
        return {};
    }
    if (uuid == kPageGoto)
        return QString::number(data.getPageIndex());
    // The cast turns a negative target into a large number, so one comparison lets just 0 and 1
    // through.
    if (!data.getShowTitleState(0) || unsigned(data.getTarget()) > 1)
        return {};
    const QString user = data.userTitleEnabled() ? data.getTitle(0) : QString();
    const QString plugin = data.getTmpDisplayString();
    // The user's title replaces the plugin's text on the device. "Mic" with the plugin text "On"
    // gives "Mic" there, and both on two lines on the screen.
    if (!screen)
        return user.isEmpty() ? plugin : user;
    return user + (!user.isEmpty() && !plugin.isEmpty() ? QStringLiteral("\n") : QString()) + plugin;
}

// Cuts a title to the character and line limits before it is laid out, so a very long text costs
// no layout time or cache space.
QString KVKeyPictureComposer::shownTitle(const QString &title)
{
    qsizetype end = qMin(title.size(), qsizetype(kTitleCharacterLimit));
    int lines = 1;
    for (qsizetype i = 0; i < end; ++i) {
        // Stops at the line break that would begin a line beyond the limit and drops that break
        // too, so no empty last line remains.
        if (title.at(i) == QLatin1Char('\n') && ++lines > kTitleLineLimit) {
            end = i;
            break;
        }
    }
    // Never half a surrogate pair.
    if (end < title.size() && end > 0 && title.at(end - 1).isHighSurrogate())
        --end;
    return end == title.size() ? title : title.left(end);
}

void KVKeyPictureComposer::drawTextToImage(QImage &picture, bool outlined)
{
    drawTitle(picture, titleText(false), outlined);
}

void KVKeyPictureComposer::drawTextToScreenImage(QImage &picture, bool outlined)
{
    drawTitle(picture, titleText(true), outlined);
}

void KVKeyPictureComposer::drawTitle(QImage &picture, const QString &fullText, bool outlined)
{
    // Shortened before the layer is looked up, so titles that differ only in the cut part share
    // one cached layer.
    const QString text = shownTitle(fullText);
    // An empty title draws nothing.
    if (picture.isNull() || text.isEmpty())
        return;
    const QImage layer = titleLayer(picture.size(), text, outlined);
    // QPainter needs a suitable format, so the conversion happens before painting begins.
    picture = paintable(picture);
    if (layer.isNull())
        return;
    QPainter onto(&picture);
    // The layer holds just the drawn strip; its offset says where on the picture that strip
    // belongs.
    onto.drawImage(layer.offset(), layer);
}

// Renders a title on its own, or takes it from the cache, apart from any picture. A new background
// under the same title then needs no new text layout.
QImage KVKeyPictureComposer::titleLayer(QSize size, const QString &text, bool outlined)
{
    const QColor color = data.getTitleColor(0);
    const QString alignment = data.getTitleAlignment(0);
    const QString family = data.getTitleFontFramily(0);
    // One point of a title is one pixel of the picture.
    const int pixelSize = data.getTitleFontSize(0) + 2;
    const bool bold = data.getTitleBoldState(0);
    const bool italic = data.getTitleItalicState(0);
    const bool underline = data.getTitleUnderlineState(0);
    // Only the outlined path enlarges the text on the large tile, so the flag joins the key just
    // for that case.
    const bool large = outlined && isLargeTileKey();

    // The key must name whatever changes the drawing; a setting left out would bring back an
    // outdated title. The five flags run together, so a bold, outlined title reads 10010.
    const QString flags = QStringLiteral("%1 %2 %3 %4 %5%6%7%8%9 ")
                              .arg(size.width())
                              .arg(size.height())
                              .arg(color.rgba())
                              .arg(pixelSize)
                              .arg(int(bold))
                              .arg(int(italic))
                              .arg(int(underline))
                              .arg(int(outlined))
                              .arg(int(large));
    // The free text is appended and not passed through arg, so a "%1" in a title stays as typed.
    // It comes last because it may contain line breaks itself.
    const QString key = flags + alignment + QLatin1Char('\n') + family + QLatin1Char('\n') + text;
    {
        const QMutexLocker lock(&pictureCacheMutex());
        if (const QImage *kept = titleCache().object(key))
            return *kept;
    }

    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QFont font = painter.font();
    font.setFamily(family);
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setUnderline(underline);

    if (outlined) {
        const QPainterPath path = addPathText(layer.rect(), font, text, alignment);
        // The outline takes the opposite colour, so white text gets a black edge and stands out on
        // a white picture.
        const QColor complement(255 - color.red(), 255 - color.green(), 255 - color.blue());
        // The stroke is painted before the fill. Its 2 pixels lie half inside the letters, and the
        // fill covers that inner half; the other way round the outline would thin the letters.
        painter.strokePath(path, QPen(complement, 2));
        painter.fillPath(path, color);
        painter.setPen(QPen(color, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    } else {
        painter.setFont(font);
        painter.setPen(color);
        Qt::Alignment vertical = Qt::AlignVCenter;
        if (alignment == QLatin1String("bottom"))
            vertical = Qt::AlignBottom;
        else if (alignment == QLatin1String("top"))
            vertical = Qt::AlignTop;
        painter.drawText(layer.rect(), int(Qt::AlignHCenter | vertical), text);
    }
    // Painting must be finished before the layer's pixels are measured and copied.
    painter.end();

    // Only the drawn part is kept, at its place: the rest of the layer is
    // transparent and would change nothing under it. A page of keys then
    // costs a few strips instead of whole pictures.
    const QRect drawn = opaqueBounds(layer);
    // A title of spaces alone draws nothing and leaves this null. It is still cached, at a cost of
    // 1, so the empty layout is not repeated.
    QImage kept;
    if (!drawn.isEmpty()) {
        kept = drawn == layer.rect() ? layer : layer.copy(drawn);
        kept.setOffset(drawn.topLeft());
    }
    const QMutexLocker lock(&pictureCacheMutex());
    titleCache().insert(key, new QImage(kept), costOf(kept));
    return kept;
}

// Lays the title out as one path, each line centred by its own width. Empty when no line has text.
QPainterPath KVKeyPictureComposer::addPathText(const QRect &area, QFont font, const QString &fullText,
                                               const QString &alignment) const
{
    const QString text = shownTitle(fullText);
    // The large tile doubles the text. A font set in points reports a pixel size of -1, hence the
    // second branch.
    if (isLargeTileKey()) {
        if (font.pixelSize() > 0)
            font.setPixelSize(font.pixelSize() * 2);
        else
            font.setPointSizeF(font.pointSizeF() * 2);
    }
    const int width = area.width();
    const int height = area.height();
    const QStringList lines = text.split(QLatin1Char('\n'));
    const int count = int(lines.size());
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.height();
    const int ascent = metrics.ascent();

    int baseline = 0;
    const bool bottom = alignment == QLatin1String("bottom");
    // These are baselines of the first line, or of the last for bottom titles. With a line height
    // of 16 and an ascent of 13 in 72 pixels, top gives 8 + 2 = 10, bottom gives 71 - 4 + 2 = 69,
    // and two middle lines start at 13 + 40 / 2 = 33.
    if (alignment == QLatin1String("top"))
        baseline = lineHeight <= 13 ? lineHeight / 2 + 2 : lineHeight / 2 + lineHeight / 7;
    else if (bottom)
        baseline = (height - 1) - lineHeight / 4 + lineHeight / 6;
    else
        baseline = ascent + (height - count * lineHeight) / 2;

    QPainterPath path;
    for (int i = 0; i < count; ++i) {
        const QString &line = lines.at(i);
        // A skipped empty line still takes its height, because the position comes from the index.
        if (line.isEmpty())
            continue;
        // A line wider than the area starts at a negative x and loses the same amount on both
        // sides: 90 in 72 starts at -9.
        const int x = (width - metrics.horizontalAdvance(line)) / 2;
        // Bottom titles grow upwards: with baseline 69 and line height 16, two lines sit at 53 and
        // 69. Other titles grow downwards from the first line.
        const int y = bottom ? baseline - (count - 1 - i) * lineHeight : baseline + i * lineHeight;
        path.addText(area.left() + x, area.top() + y, font, line);
    }
    return path;
}

void KVKeyPictureComposer::addRoundedCorners(QImage &picture, double xRadius, double yRadius)
{
    if (picture.isNull())
        return;
    // The picture is redrawn through a rounded clip onto a clear canvas, so the corners become
    // transparent even if the source has no alpha channel.
    QImage rounded(picture.size(), QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rounded.rect()), xRadius, yRadius, Qt::AbsoluteSize);
    painter.setClipPath(clip);
    painter.drawImage(rounded.rect(), picture);
    painter.end();
    picture = rounded;
}

// Draws a level in percent and its bar on the knob pictures of the listed models; other keys
// return at once. `actionUUID` lets a caller ask on behalf of another action, and an empty one
// matches nothing.
void KVKeyPictureComposer::progressBar(QImage &picture, const QString &actionUUID)
{
    if (picture.isNull() || !wb8KnobModels().contains(modelId()) || data.getController() != QLatin1String("Knob"))
        return;
    const QString uuid = data.action().UUID;
    auto is = [&](const QString &action) { return uuid == action || actionUUID == action; };

    int value = 0;
    VolumeController volume;
    if (is(kMultimedia) || is(kVolume)) {
        const int index = data.getMultimediaActionIndex();
        // The other multimedia actions have no level and leave the picture and `deviceAlike`
        // unchanged.
        if (index != 0 && index != 18)
            return;
        value = volume.getLoudspeakerVolume();
    } else if (is(kBrightness)) {
        KVDevice *device = data.getCurrentDevice();
        // Without a device the brightness is looked up with an empty serial number.
        value = Utilities::getDeviceBrightness(KVCoreConfiguration::getSoftwareUUID(), modelId(),
                                               device ? device->getSerialNumber() : QString());
    } else if (is(kMicrophone)) {
        value = volume.getMicrophoneVolume();
    } else {
        return;
    }

    // A live level: drawn afresh for the device every time.
    deviceAlike = false;
    picture = paintable(picture);
    QPainter painter(&picture);
    painter.setBrush(QColor(132, 132, 132));
    // The places are fixed pixels: the track covers x from 75 up to 165, so the picture must
    // already have its final size.
    painter.drawRoundedRect(QRect(75, 83, 90, 5), 3, 3);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // A negative level is shown as "!%", and the track stays unfilled.
    if (value < 0) {
        painter.drawText(QPoint(100, 70), QStringLiteral("!%"));
        return;
    }
    painter.drawText(QPoint(100, 75), QString::number(value) + QLatin1Char('%'));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The filling is at most 88 wide on a track of 90: a level of 50 gives 44 and 100 gives 88.
    // Its top is one pixel below that of the track.
    painter.drawRoundedRect(QRect(75, 84, value * 88 / 100, 3), 2, 2);
}

void KVKeyPictureComposer::generateGreyPicture(const QString &name)
{
    // A refused or empty name ends here, before a path is built from it.
    const QString source = pluginFile(name);
    if (source.isEmpty())
        return;
    const QImage picture = loadPicture(source, data.getPluginFilePath());
    // The new file lies beside the source and keeps the whole name: "btn.png" gives
    // "btn.png_grey.png". The 8-bit grey format has no alpha channel, so transparency is lost. A
    // picture that did not load is null, and saving it writes no file.
    picture.convertToFormat(QImage::Format_Grayscale8).save(source + QStringLiteral("_grey.png"));
}
