#pragma once

#include <QByteArray>
#include <QImage>
#include <QPainterPath>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class KVKeyData;
class QFont;
class QRect;

// Composes the picture of one key from its data: which source wins (plugin
// availability, temporary pictures, animation frame, built-in action
// pictures, the state's picture from the profile or the plugin folder, the
// default picture), the fit to the model's key size, the title and the knob
// level bar. No widget: the key data, the widget's size and the model (the
// key data's device) go in, a QImage comes out. Nothing but decoded picture
// files is kept between calls; composing may reset the key's state or re-seed
// its state picture from the plugin manifest, both saved through the key data.
class KVKeyPictureComposer
{
public:
    // stopAnimation is called when a knob operating group shows its member's picture.
    explicit KVKeyPictureComposer(KVKeyData &data, QSize widgetSize = QSize(),
                                  std::function<void()> stopAnimation = {});

    // ---- Key pictures ---------------------------------------------------------
    // The key picture; forDevice switches on the animation frame and the knob
    // operating group's member. Null when the key has nothing to show.
    QImage getThisImage(bool forDevice);
    // The picture of the settings upload: a shorter chain, stretched to the
    // key size, with the on-screen title.
    QImage getThisPixmapImage();

    // ---- Item pictures --------------------------------------------------------
    enum class ItemPicture
    {
        Send,   // at the key size
        Icon,   // at the widget size, rounded corners
        Plain,  // at the widget size, the state from the item's settings
    };
    QImage getMultiActionItemPicture(int index, ItemPicture kind);

    // ---- Temporary displays and the placeholder --------------------------------
    QImage getTmpDisplayImage(const QByteArray &bytes);
    QImage getTmpDisplayImage(const QImage &picture);
    // Stretched to the key size with the on-screen title.
    QImage getTmpDisplayPixmapImage(const QByteArray &bytes);
    QImage getPluginRemovedImage();
    // A plugin's picture (a data URI) is refused before it is decoded when
    // its text is longer than kPluginPictureUriLimit, its bytes more than
    // kPluginPictureByteLimit, or its stated size wider or taller than
    // kPluginPictureSideLimit or more than kPluginPicturePixelLimit pixels.
    // Sets bytes to the picture's bytes, or reason to why it was refused.
    static constexpr qsizetype kPluginPictureByteLimit = 4 * 1024 * 1024;
    static constexpr qsizetype kPluginPictureUriLimit = kPluginPictureByteLimit / 3 * 4 + 1024;
    static constexpr int kPluginPictureSideLimit = 4096;
    static constexpr qint64 kPluginPicturePixelLimit = 4 * 1024 * 1024;
    static bool acceptPluginPicture(const QString &dataUri, QByteArray *bytes, QString *reason);
    static QByteArray pluginRemovedPictureBytes();
    static void getFixedProportionImage(QImage &picture, QSize size);

    // ---- Sizes -------------------------------------------------------------------
    // The model's key picture size for the controller.
    QSize keySize() const;
    // keySize, or that of the large tile and of the three small keys of one model.
    QSize targetSize() const;
    bool isLargeTileKey() const;

    // ---- Built-in action picture names ----------------------------------------
    QString getMultimediaActionImage(int actionIdx) const;
    QString getDeviceBrightnessActionImage(int actionIdx) const;
    QString getDevicePageChangeActionImage() const;
    int getDeviceBrightnessActionIndex() const;

    // ---- Titles and overlays ------------------------------------------------------
    // The device title (the user's title, else the plugin's).
    void drawTextToImage(QImage &picture, bool outlined);
    // The on-screen title (the user's title above the plugin's).
    void drawTextToScreenImage(QImage &picture, bool outlined);
    // The title's outline; the text is cut as shownTitle cuts it.
    QPainterPath addPathText(const QRect &area, QFont font, const QString &text, const QString &alignment) const;
    // A title cut to what a key can show: at most kTitleLineLimit lines and
    // kTitleCharacterLimit characters, so any title costs what a short one does.
    static constexpr int kTitleCharacterLimit = 256;
    static constexpr int kTitleLineLimit = 8;
    static QString shownTitle(const QString &title);
    static void addRoundedCorners(QImage &picture, double xRadius, double yRadius);
    void progressBar(QImage &picture, const QString &actionUUID);
    // Writes "<name>_grey.png" beside a picture of the plugin folder.
    void generateGreyPicture(const QString &name);
    // Corner radius of the item icon and of the on-screen key for a picture width.
    int cornerRadius(int width) const;

    // ---- Files -------------------------------------------------------------------
    // The file of a name inside folder; empty (and logged when the name tries
    // to leave it) for an absolute name or one that resolves outside.
    static QString fileInside(const QString &folder, const QString &name);
    // Reads a picture; a name without its extension finds the file with one.
    // Null unless the file lies inside root (when root is given).
    // Decoded pictures are kept (at most kPictureCacheLimit of them) until their file changes.
    static QImage loadPicture(const QString &path, const QString &root = QString());
    static constexpr int kPictureCacheLimit = 64;
    static int cachedPictureCount();
    // The bytes of a scrambled animation file inside root; empty otherwise.
    static QByteArray readScrambledAnimation(const QString &path, const QString &root);
    // Whether the existing file, links followed, lies inside root.
    static bool liesInside(const QString &file, const QString &root);
    static QImage decode(const QByteArray &bytes, const char *format = nullptr);

    // Whether the key's plugin is unavailable on the model; answered once per
    // model and action while a Batch lasts.
    static bool isPluginRemoved(const QString &model, const QString &uuid);

    // While one lives on a thread, the file checks of loadPicture (the file a
    // name stands for, whether it lies inside its root, the animation beside
    // a picture) and plugin availability are looked up once: a refresh of
    // many keys asks the file system about each name once.
    class Batch
    {
    public:
        Batch();
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
    };

    // The last getThisImage(false) is what getThisImage(true) would make:
    // no animation frame, knob group member or live level bar went into it.
    bool isDeviceAlike() const { return deviceAlike; }

    // Cached pieces: decoded pictures by file, scaled pictures by source
    // picture and size, rendered titles by text and style.
    static void clearCaches();
    static int cachedTitleCount();

    static const QStringList &wb8KnobModels();
    static const QStringList &wb5KnobModels();
    static const QStringList &largeTileModels();

private:
    QString modelId() const;
    // The plugin folder's file for a name; empty when unsafe.
    QString pluginFile(const QString &name) const;
    QImage loadPluginPicture(const QString &name) const;
    // The manifest action of the UUID's "States"[index]."Image"; empty when absent.
    static QString manifestStateImage(const QString &uuid, int index, bool *found = nullptr);
    // The drawn state takes the manifest's picture.
    QImage reseedFromManifest(const QString &uuid, int state);
    QString titleText(bool screen) const;
    void drawTitle(QImage &picture, const QString &text, bool outlined);
    // Letterbox and stretch to the size.
    static void fitTo(QImage &picture, QSize size);
    static void stretchTo(QImage &picture, QSize size);

    // The drawn part of the title on a transparent picture of the size, its
    // place in the picture as its offset(); null when nothing is drawn.
    QImage titleLayer(QSize size, const QString &text, bool outlined);
    // The animation file beside a plugin picture, or the picture's own name.
    static QString companionAnimation(const QString &file);
    // Scaled copies, kept by source picture and size.
    static QImage scaledCopy(const QImage &picture, QSize size, Qt::AspectRatioMode mode);
    // A copy made from the picture for a size and kind, kept until evicted.
    static constexpr int kLetterboxed = 16;
    static QImage keptCopy(const QImage &picture, QSize size, int kind, const std::function<QImage()> &make);
    // Decoded plugin pictures, kept by their bytes.
    static QImage decodeKept(const QByteArray &bytes);

    KVKeyData &data;
    QSize widgetSize;
    std::function<void()> stopAnimation;
    bool deviceAlike = false;
};
