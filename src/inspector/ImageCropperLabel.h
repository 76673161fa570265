/*
 * Keeps a picture, its scale and a cropping frame together and reports when the crop changes.
 * setCropper takes the shape and setOriginalImage the picture; each re-centres the frame, so
 * calling either again loses what the user dragged. croppedImageChanged comes from mouse drags and
 * zoom steps, not from the setters, so an owner reads the first crop itself. The inline setters do
 * not repaint.
 */
#pragma once

#include <QColor>
#include <QLabel>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPoint>
#include <QRect>

// Frame shapes of the cropper: free shapes (1, 2, 4, 5) are resized by
// dragging, fixed shapes (3, 6) only move.
enum CropperShape
{
    // No frame is placed or drawn for this shape.
    UNDEFINED = 0,
    RECT = 1,
    SQUARE = 2,
    FIXED_RECT = 3,
    ELLIPSE = 4,
    CIRCLE = 5,
    FIXED_ELLIPSE = 6,
};

enum OutputShape
{
    OUTPUT_RECT = 0,
    OUTPUT_ELLIPSE = 1,
};

// Where a point lies against the cropping frame.
enum CropperFramePosition
{
    FRAME_OUTSIDE = 0,
    FRAME_INSIDE = 1,
    FRAME_TOP_LEFT = 2,
    FRAME_TOP = 3,
    FRAME_TOP_RIGHT = 4,
    FRAME_RIGHT = 5,
    FRAME_BOTTOM_RIGHT = 6,
    FRAME_BOTTOM = 7,
    FRAME_BOTTOM_LEFT = 8,
    FRAME_LEFT = 9,
};

// Shows a picture fitted into the label with a movable, resizable cropping
// frame over it; crops are taken from the (possibly zoomed) working image.
class ImageCropperLabel : public QLabel
{
    Q_OBJECT
public:
    ImageCropperLabel(int width, int height, QWidget *parent);

    void setCropper(CropperShape shape, QSize cropperSize);
    void setOriginalImage(const QPixmap &pixmap);
    void setScaledImage(const QPixmap &pixmap, bool resetCropper);
    void resetCropperPos(bool reset);

    QPixmap getCroppedImage();
    // The shape given here applies to this one crop and leaves outputShape unchanged.
    QPixmap getCroppedImage(OutputShape shape);

    void enlargeTheImage();
    void zoomOutTheImage();

    int getPosInCropperRect(const QPoint &point) const;
    void changeCursor();

    void setOutputShape(OutputShape shape) { outputShape = shape; }
    void setShowRectBorder(bool show) { isShowRectBorder = show; }
    void setShowDragSquare(bool show) { isShowDragSquare = show; }
    void enableOpacity(bool enable) { isShowOpacityEffect = enable; }
    void setOpacity(double value) { opacity = value; }

    CropperShape cropperShape() const { return cropperShapeValue; }
    QRect cropperRect() const { return cropperRectValue; }
    QRect imageRect() const { return imageRectValue; }
    double scaleRate() const { return scaledRate; }
    int zoomLevel() const { return zoomLevelValue; }
    int framePosition() const { return cursorPosInCropperRect; }

signals:
    void croppedImageChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void drawRectOpacity();
    void drawEllipseOpacity();
    void drawSquareEdge(bool onlyFourCorners);
    void drawOpacity(const QPainterPath &path);

    bool isFreeShape() const;
    bool isFixedShape() const;
    void moveFrame(int dx, int dy);
    bool dragEdge(int position);
    bool dragCorner(int position);
    bool dragSquareCorner(int position);

    // Zooming scales from this one; setScaledImage does not change it.
    QPixmap originalImage;
    QPixmap tempImage;
    QPixmap shownImage;
    int zoomLevelValue = 0;
    bool isShowRectBorder = true;
    QPen borderPen;
    CropperShape cropperShapeValue = UNDEFINED;
    OutputShape outputShape = OUTPUT_RECT;
    // This and the frame below are in label coordinates, not image pixels.
    QRect imageRectValue;
    QRect cropperRectValue;
    // Only its size is used, in pixels of the working image.
    QRect fixedSize;
    // Label pixels per pixel of tempImage; 0.5 means shown at half size.
    double scaledRate = 1.0;
    bool isLButtonPressed = false;
    // True while a drag is under way, which keeps cursorPosInCropperRect from being looked up
    // again.
    bool isCursorPosCalculated = false;
    int cursorPosInCropperRect = FRAME_OUTSIDE;
    QPoint lastPos;
    QPoint currPos;
    QPoint lastPosBeforeMove;
    bool isShowDragSquare = true;
    // Side of a drawn handle; also sets how near the pointer must be to catch it.
    int dragSquareEdge = 8;
    QColor dragSquareColor = Qt::red;
    // Compared with the pointer's distance to the opposite edge, so a corner dragged to exactly 16
    // leaves 17 pixels, both ends counted.
    int cropperMinimumWidth = 16;
    int cropperMinimumHeight = 16;
    bool isShowOpacityEffect = false;
    double opacity = 0.6;
};
