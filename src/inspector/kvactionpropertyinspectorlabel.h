#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

class KVActionCanvasLabel;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QProcess;
class QPushButton;

// The framed picture at the top of the property panel: shows the image of
// the key the panel edits and is that key's icon editor (local file, icon
// library, screen capture, website icon, reset).
//
// Implementation by concern:
//   kvactionpropertyinspectorlabel.cpp          binding, styles, gestures, menu, pictures, relays
//   kvactionpropertyinspectorlabel_capture.cpp  the screen capture tool and its hand-back
//   kvactionpropertyinspectorlabel_webicon.cpp  the website icon chain
class KVActionPropertyInspectorLabel : public QLabel
{
    Q_OBJECT
public:
    explicit KVActionPropertyInspectorLabel(QWidget *parent = nullptr);
    ~KVActionPropertyInspectorLabel() override;

    void setActionCanvasLabel(KVActionCanvasLabel *key);
    KVActionCanvasLabel *getActionCanvasLabel() const;
    void setKeyvaneWidget(QWidget *widget);
    void SetCurrentStepLabel(QLabel *label);
    QLabel *GetCurrentStep() const;
    void setClickable(bool clickable);
    void changeStyles(bool clicked);
    void changeToReleaseStyles();
    void changeToClickStyles();
    bool isOnClickStyles() const;
    bool isClickable() const { return clickable; }
    void setMultiActionItemPixmap(const QPixmap &pixmap);
    QPushButton *menuButton() const { return menuBtn; }

    // The capture program; empty: "ScreenCaptureTool" in the application folder.
    static void setScreenCaptureToolPath(const QString &path);
    static QString screenCaptureToolPath();
    // The marker text that precedes a captured picture.
    static QString screenshotMarker();
    // The arguments the capture tool is started with for the bound key.
    QStringList screenCaptureArguments() const;

    // Replies of the website icon chain larger than this are dropped.
    static const qint64 maximumIconReplySize = 4 * 1024 * 1024;
    // The icon chain's reply time-out.
    static const int iconReplyTimeoutMs = 30000;

public slots:
    void onUpdatePropertyInspectorPixmap(KVActionCanvasLabel *key, const QPixmap &pixmap);
    void onUpdatePropertyInspectorStep(int StepIndex);
    void onHotkeySwitchRadio(KVActionCanvasLabel *key, int index);
    void showMenu();
    void selectIconFromFile();
    void showKeyvaneIconLibrary();
    void startScreenCapture();
    void resetToDefaultIcon();
    void loadPixmap(QPixmap pixmap, QString format = QStringLiteral("png"), bool isIconLibrary = false);
    void loadMotionGraph(QString motionGraphPath);
    void loadCustomImage(QString imagePath, bool isIconLibrary = false);
    void tryToGetWebUrlIcon(QString webUrl, QString prePrefix = QString(), bool addIco = true);
    void tryToGetWebUrlIconUseLink(QString webUrl, QString prePrefix = QString());

signals:
    void sigShowKeyvaneIconLibrary();
    void sigScreenshotCompleted();
    void sigHotkeySwitchRadio(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool isMultiActionModeShown() const;
    bool isBoundSelected(KVActionCanvasLabel *key) const;
    // Ignores the mouse event when the label takes no clicks; whether it did.
    bool ignoredUnlessClickable(QMouseEvent *event);
    void launchScreenCaptureTool();
    void onScreenCaptureFinished(QProcess *process);
    QPixmap takeCapturedPicture(const QByteArray &output) const;
    // Website icons.
    enum class IconStage { Page, Favicon };
    void startIconRequest(const QString &address, const QString &prePrefix, IconStage stage);
    void onIconReply(QNetworkReply *reply, const QString &prePrefix, IconStage stage, quint64 chain);
    void decodeIconReply(const QUrl &address, const QByteArray &body);
    bool mayFollow(const QUrl &url) const;
    void resetFetchedImage();
    // Profile pictures.
    QString imagesFolder() const;
    // The path of a new picture of the key's profile in the pictures folder,
    // which is made when missing; `name` gets the picture's name. Empty when
    // the folder cannot be made.
    QString newPictureTarget(KVActionCanvasLabel *key, const QString &suffix, QString *name) const;
    bool applyImageName(const QString &name);

    QPointer<KVActionCanvasLabel> actionCanvasLabel;
    QPointer<QWidget> keyvaneWidget;
    QPointer<QLabel> currentStepLabel;
    QPushButton *menuBtn = nullptr;
    bool clickable = true;
    bool pendingDoubleClick = false;
    bool pendingLeftPress = false;
    bool pendingRightPress = false;
    bool clickStyles = false;
    QNetworkAccessManager *iconDownload = nullptr;
    // The host the user typed for the running icon chain; loopback and
    // private links are followed only to it.
    QString iconChainHost;
    quint64 iconChain = 0;
    // Picture files fetched website icons were saved under; only such a
    // picture (or the action default) is reset by a failed chain.
    QSet<QString> fetchedImageNames;
    // The picture file the last successful loadPixmap saved.
    QString lastSavedImageName;
    QPointer<QProcess> captureProcess;
};
