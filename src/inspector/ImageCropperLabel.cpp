/*
 * Fits a picture into the label, draws a cropping frame over it and cuts the framed part out.
 * setScaledImage computes where the picture lies and at which rate; the frame is kept in label
 * coordinates and converted back through both when a crop is taken. A mouse move first finds the
 * part of the frame under the pointer, then, while the button is down, hands the step to the
 * matching move or drag method, signals a change and repaints. Zooming rescales the original and
 * resizes the label to match, after which the rate is 1.
 */
#include "inspector/ImageCropperLabel.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QtGlobal>

#include <algorithm>
#include <cstdlib>

namespace {

QPoint roundedPosition(const QMouseEvent *event)
{
    return event->position().toPoint();
}

} // namespace

ImageCropperLabel::ImageCropperLabel(int width, int height, QWidget *parent)
    : QLabel(parent)
{
    setFixedSize(width, height);
    setAlignment(Qt::AlignCenter);
    // Move events are needed without a pressed button too, so that the cursor can follow the
    // frame's parts.
    setMouseTracking(true);
    borderPen.setWidth(1);
    borderPen.setColor(QColor(0, 174, 255));
}

bool ImageCropperLabel::isFreeShape() const
{
    return cropperShapeValue == RECT || cropperShapeValue == SQUARE || cropperShapeValue == ELLIPSE
        || cropperShapeValue == CIRCLE;
}

bool ImageCropperLabel::isFixedShape() const
{
    return cropperShapeValue == FIXED_RECT || cropperShapeValue == FIXED_ELLIPSE;
}

void ImageCropperLabel::setCropper(CropperShape shape, QSize cropperSize)
{
    cropperShapeValue = shape;
    fixedSize = QRect(QPoint(0, 0), cropperSize);
    resetCropperPos(true);
}

void ImageCropperLabel::setOriginalImage(const QPixmap &pixmap)
{
    originalImage = pixmap;
    setScaledImage(pixmap, true);
}

// Fits the picture into the label at one rate for both axes. A 1600x800 picture in an 800x600
// label gives rate 0.5 and the rectangle (0, 100, 800, 400), centred vertically.
void ImageCropperLabel::setScaledImage(const QPixmap &pixmap, bool resetCropper)
{
    tempImage = pixmap;
    const qint64 imageW = pixmap.width();
    const qint64 imageH = pixmap.height();
    const int labelW = width();
    const int labelH = height();
    double rate = 1.0;
    if (imageW > 0 && imageH > 0) {
        // Cross-multiplying compares the aspect ratios without division, in 64 bits so that large
        // sizes do not overflow. If the picture is relatively narrower than the label, the height
        // sets the rate.
        if (labelH * imageW < labelW * imageH) {
            rate = double(labelH) / double(imageH);
            const int shownW = int(imageW * rate);
            imageRectValue = QRect((labelW - shownW) / 2, 0, shownW, labelH);
        } else {
            rate = double(labelW) / double(imageW);
            const int shownH = int(imageH * rate);
            imageRectValue = QRect(0, (labelH - shownH) / 2, labelW, shownH);
        }
    } else {
        // A null pixmap leaves an empty rectangle, whose 0x0 size equals the pixmap's, so no
        // scaling is tried below.
        imageRectValue = QRect();
    }
    scaledRate = rate;
    if (imageRectValue.size() == pixmap.size())
        shownImage = pixmap;
    else
        shownImage = pixmap.scaled(imageRectValue.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    setPixmap(shownImage);

    if (cropperShapeValue >= FIXED_RECT) {
        cropperRectValue = QRect(cropperRectValue.topLeft(),
                                 QSize(int(fixedSize.width() * rate), int(fixedSize.height() * rate)));
    }
    resetCropperPos(resetCropper);
}

// Places the frame; UNDEFINED is left alone. A fixed shape is centred whatever `reset` says, so
// zooming puts it back in the middle.
void ImageCropperLabel::resetCropperPos(bool reset)
{
    const int labelW = width();
    const int labelH = height();
    if (isFreeShape()) {
        const int shownW = imageRectValue.width();
        const int shownH = imageRectValue.height();
        const int side = std::min(shownW, shownH) / 2;
        if (reset) {
            // The frame starts as a square of half the shorter shown side, centred in the label: a
            // picture shown at 800x400 in an 800x600 label gives a side of 200 at (300, 200).
            cropperRectValue = QRect((labelW - side) / 2, (labelH - side) / 2, side, side);
        } else {
            int left = cropperRectValue.left();
            int top = cropperRectValue.top();
            if (cropperRectValue.right() + 1 > shownW)
                left = shownW - cropperRectValue.width();
            if (cropperRectValue.bottom() + 1 > shownH)
                top = shownH - cropperRectValue.height();
            cropperRectValue = QRect(left, top, side, side);
        }
    } else if (isFixedShape()) {
        // A fixed 200x100 size at rate 0.5 becomes a 100x50 frame, so the crop comes out at
        // 200x100 again, give or take the truncation to int.
        const QSize size(int(fixedSize.width() * scaledRate), int(fixedSize.height() * scaledRate));
        cropperRectValue = QRect((labelW - size.width()) / 2, (labelH - size.height()) / 2, size.width(),
                                 size.height());
    }
}

QPixmap ImageCropperLabel::getCroppedImage()
{
    return getCroppedImage(outputShape);
}

// Maps the frame back to the working image by taking off the picture's offset and dividing by the
// rate. A frame of 200x200 at (300, 200), with the picture at (0, 100) and rate 0.5, cuts 400x400
// from (600, 200).
QPixmap ImageCropperLabel::getCroppedImage(OutputShape shape)
{
    if (tempImage.isNull() || scaledRate <= 0)
        return QPixmap();
    const QSize size(int(cropperRectValue.width() / scaledRate), int(cropperRectValue.height() / scaledRate));
    const QPoint position(int((cropperRectValue.left() - imageRectValue.left()) / scaledRate),
                          int((cropperRectValue.top() - imageRectValue.top()) / scaledRate));
    QPixmap result = tempImage.copy(QRect(position, size));
    if (shape == OUTPUT_ELLIPSE && !result.isNull()) {
        QBitmap mask(result.size());
        // In a mask, black pixels stay visible and white ones turn transparent.
        mask.fill(Qt::white);
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRect(QPoint(0, 0), result.size()), 99, 99, Qt::AbsoluteSize);
        painter.end();
        result.setMask(mask);
    }
    return result;
}

// Each level adds a twentieth of the original size, rounded down: 400 pixels at level 3 become 400
// + 20 * 3 = 460. Scaling starts from the original each time, so losses do not add up.
void ImageCropperLabel::enlargeTheImage()
{
    if (zoomLevelValue > 20)
        return;
    ++zoomLevelValue;
    const int w = originalImage.width() + (originalImage.width() / 20) * zoomLevelValue;
    const int h = originalImage.height() + (originalImage.height() / 20) * zoomLevelValue;
    if (w < 70 || h < 70) {
        --zoomLevelValue;
        return;
    }
    // The label is resized first because setScaledImage fits the picture to the label's size; with
    // both equal the rate is 1 and crops are in zoomed pixels.
    setFixedSize(w, h);
    setScaledImage(originalImage.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), false);
    emit croppedImageChanged();
}

// Uses the same formula with falling levels. The 70 pixel floor is what stops it: 400x400 reaches
// 80 at level -16, and the next step to 60 is undone.
void ImageCropperLabel::zoomOutTheImage()
{
    if (zoomLevelValue < -20)
        return;
    --zoomLevelValue;
    const int w = originalImage.width() + (originalImage.width() / 20) * zoomLevelValue;
    const int h = originalImage.height() + (originalImage.height() / 20) * zoomLevelValue;
    if (w < 70 || h < 70) {
        ++zoomLevelValue;
        return;
    }
    setFixedSize(w, h);
    setScaledImage(originalImage.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), false);
    emit croppedImageChanged();
}

// The eight handles are tested before the inside, since their zones reach into the frame; where
// zones overlap on a small frame, the earlier test wins.
int ImageCropperLabel::getPosInCropperRect(const QPoint &point) const
{
    const int left = cropperRectValue.left();
    const int top = cropperRectValue.top();
    const int right = cropperRectValue.right();
    const int bottom = cropperRectValue.bottom();
    const int midX = (left + right) / 2;
    const int midY = (top + bottom) / 2;
    // Doubling avoids halving an odd edge: with edge 8, a distance of 4 counts as near and 5 does
    // not.
    const auto near = [this](int a, int b) { return 2 * std::abs(a - b) <= dragSquareEdge; };
    const int x = point.x();
    const int y = point.y();

    if (near(x, right) && near(y, midY))
        return FRAME_RIGHT;
    if (near(x, right) && near(y, bottom))
        return FRAME_BOTTOM_RIGHT;
    if (near(x, midX) && near(y, bottom))
        return FRAME_BOTTOM;
    if (near(x, left) && near(y, bottom))
        return FRAME_BOTTOM_LEFT;
    if (near(x, left) && near(y, midY))
        return FRAME_LEFT;
    if (near(x, left) && near(y, top))
        return FRAME_TOP_LEFT;
    if (near(x, midX) && near(y, top))
        return FRAME_TOP;
    if (near(x, right) && near(y, top))
        return FRAME_TOP_RIGHT;
    // The comparisons are strict, so a border point away from the handles counts as outside.
    if (x > left && x < right && y > top && y < bottom)
        return FRAME_INSIDE;
    return FRAME_OUTSIDE;
}

void ImageCropperLabel::changeCursor()
{
    const bool resizable = isFreeShape();
    const bool edges = cropperShapeValue == RECT || cropperShapeValue == ELLIPSE;
    switch (cursorPosInCropperRect) {
    case FRAME_OUTSIDE:
        setCursor(Qt::ArrowCursor);
        break;
    case FRAME_INSIDE:
        setCursor(Qt::SizeAllCursor);
        break;
    case FRAME_TOP_LEFT:
    case FRAME_BOTTOM_RIGHT:
        if (resizable)
            setCursor(Qt::SizeFDiagCursor);
        break;
    case FRAME_TOP_RIGHT:
    case FRAME_BOTTOM_LEFT:
        if (resizable)
            setCursor(Qt::SizeBDiagCursor);
        break;
    case FRAME_TOP:
    case FRAME_BOTTOM:
        if (edges)
            setCursor(Qt::SizeVerCursor);
        break;
    case FRAME_LEFT:
    case FRAME_RIGHT:
        if (edges)
            setCursor(Qt::SizeHorCursor);
        break;
    default:
        break;
    }
}

void ImageCropperLabel::mousePressEvent(QMouseEvent *event)
{
    currPos = lastPos = roundedPosition(event);
    isLButtonPressed = true;
}

void ImageCropperLabel::mouseReleaseEvent(QMouseEvent *event)
{
    isLButtonPressed = false;
    isCursorPosCalculated = false;
    setCursor(Qt::ArrowCursor);
    QLabel::mouseReleaseEvent(event);
}

// The axes are checked apart, so a frame blocked on one can still slide along the other. A step
// that would cross the edge is dropped whole: with the frame's right at 795, the image's at 799
// and dx 10, it does not move sideways.
void ImageCropperLabel::moveFrame(int dx, int dy)
{
    QRect frame = cropperRectValue;
    if ((dx > 0 && frame.right() + dx <= imageRectValue.right())
        || (dx < 0 && frame.left() + dx >= imageRectValue.left()))
        frame.translate(dx, 0);
    if ((dy > 0 && frame.bottom() + dy <= imageRectValue.bottom())
        || (dy < 0 && frame.top() + dy >= imageRectValue.top()))
        frame.translate(0, dy);
    cropperRectValue = frame;
}

// Moves one edge unless the pointer is closer than the minimum to the opposite edge. Returns
// whether the frame changed, which decides if the signal is sent.
bool ImageCropperLabel::dragEdge(int position)
{
    const QRect before = cropperRectValue;
    const int x = currPos.x();
    const int y = currPos.y();
    // lastPos already equals currPos here, so the step is taken from lastPosBeforeMove.
    const int dx = currPos.x() - lastPosBeforeMove.x();
    const int dy = currPos.y() - lastPosBeforeMove.y();
    switch (position) {
    case FRAME_TOP:
        if (cropperRectValue.bottom() - y >= cropperMinimumHeight)
            cropperRectValue.setTop(cropperRectValue.top() + dy);
        break;
    case FRAME_BOTTOM:
        if (y - cropperRectValue.top() >= cropperMinimumHeight)
            cropperRectValue.setBottom(cropperRectValue.bottom() + dy);
        break;
    case FRAME_LEFT:
        if (cropperRectValue.right() - x >= cropperMinimumWidth)
            cropperRectValue.setLeft(cropperRectValue.left() + dx);
        break;
    case FRAME_RIGHT:
        if (x - cropperRectValue.left() >= cropperMinimumWidth)
            cropperRectValue.setRight(x);
        break;
    default:
        break;
    }
    return before != cropperRectValue;
}

// Width and height are handled separately, so one can follow the pointer while the other stays
// because of its minimum.
bool ImageCropperLabel::dragCorner(int position)
{
    const QRect before = cropperRectValue;
    const int x = currPos.x();
    const int y = currPos.y();
    const bool leftSide = position == FRAME_TOP_LEFT || position == FRAME_BOTTOM_LEFT;
    const bool topSide = position == FRAME_TOP_LEFT || position == FRAME_TOP_RIGHT;
    if (leftSide) {
        if (cropperRectValue.right() - x >= cropperMinimumWidth)
            cropperRectValue.setLeft(x);
    } else if (x - cropperRectValue.left() >= cropperMinimumWidth) {
        cropperRectValue.setRight(x);
    }
    if (topSide) {
        if (cropperRectValue.bottom() - y >= cropperMinimumHeight)
            cropperRectValue.setTop(y);
    } else if (y - cropperRectValue.top() >= cropperMinimumHeight) {
        cropperRectValue.setBottom(y);
    }
    return before != cropperRectValue;
}

// Keeps the frame square by using the larger of the pointer's two distances from the opposite
// corner. With that corner at (100, 100) and the pointer at (240, 220), u is 140, v is 120, and
// the dragged corner lands on (240, 240).
bool ImageCropperLabel::dragSquareCorner(int position)
{
    const int x = currPos.x();
    const int y = currPos.y();
    const int left = cropperRectValue.left();
    const int top = cropperRectValue.top();
    const int right = cropperRectValue.right();
    const int bottom = cropperRectValue.bottom();
    const bool leftSide = position == FRAME_TOP_LEFT || position == FRAME_BOTTOM_LEFT;
    const bool topSide = position == FRAME_TOP_LEFT || position == FRAME_TOP_RIGHT;
    const int u = leftSide ? right - x : x - left;
    const int v = topSide ? bottom - y : y - top;
    if (u < cropperMinimumWidth || v < cropperMinimumHeight)
        return false;
    const int side = std::max(u, v);
    QRect frame = cropperRectValue;
    // The opposite corner stays; the sides are `side` apart on both axes.
    if (leftSide)
        frame.setLeft(right - side);
    else
        frame.setRight(left + side);
    if (topSide)
        frame.setTop(bottom - side);
    else
        frame.setBottom(top + side);
    // Taking the larger distance can push the corner past the image although the pointer is
    // inside, so such a frame is refused whole.
    if (!imageRectValue.contains(frame.topLeft()) || !imageRectValue.contains(frame.bottomRight()))
        return false;
    const bool changed = frame != cropperRectValue;
    cropperRectValue = frame;
    return changed;
}

void ImageCropperLabel::mouseMoveEvent(QMouseEvent *event)
{
    currPos = roundedPosition(event);
    // The part is looked up only between drags, so a fast pointer that leaves a handle keeps
    // dragging it.
    if (!isCursorPosCalculated) {
        cursorPosInCropperRect = getPosInCropperRect(currPos);
        changeCursor();
    }
    // Moves outside the picture are skipped without touching lastPos, so the first one back inside
    // makes up for the gap.
    if (!isLButtonPressed || !imageRectValue.contains(currPos))
        return;

    isCursorPosCalculated = true;
    lastPosBeforeMove = lastPos;
    const int dx = currPos.x() - lastPos.x();
    const int dy = currPos.y() - lastPos.y();
    lastPos = currPos;

    bool changed = false;
    const bool edges = cropperShapeValue == RECT || cropperShapeValue == ELLIPSE;
    const bool squares = cropperShapeValue == SQUARE || cropperShapeValue == CIRCLE;
    switch (cursorPosInCropperRect) {
    case FRAME_INSIDE:
        // Any move inside the frame counts as a change, even one held at the image edge.
        moveFrame(dx, dy);
        changed = true;
        break;
    case FRAME_TOP:
    case FRAME_BOTTOM:
    case FRAME_LEFT:
    case FRAME_RIGHT:
        if (edges)
            changed = dragEdge(cursorPosInCropperRect);
        break;
    case FRAME_TOP_LEFT:
    case FRAME_TOP_RIGHT:
    case FRAME_BOTTOM_LEFT:
    case FRAME_BOTTOM_RIGHT:
        if (edges)
            changed = dragCorner(cursorPosInCropperRect);
        else if (squares)
            changed = dragSquareCorner(cursorPosInCropperRect);
        if (cursorPosInCropperRect == FRAME_BOTTOM_RIGHT && isFreeShape())
            setCursor(Qt::SizeFDiagCursor);
        break;
    default:
        break;
    }
    if (changed)
        emit croppedImageChanged();
    update();
}

// The picture is drawn first, then the shade, the handles and the border, so each covers the one
// before. Fixed shapes get no handles.
void ImageCropperLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    switch (cropperShapeValue) {
    case UNDEFINED:
        break;
    case RECT:
    case SQUARE:
    case FIXED_RECT:
        if (isShowOpacityEffect)
            drawRectOpacity();
        break;
    case ELLIPSE:
    case CIRCLE:
    case FIXED_ELLIPSE:
        if (isShowOpacityEffect)
            drawEllipseOpacity();
        break;
    }
    if (isShowDragSquare) {
        if (cropperShapeValue == RECT || cropperShapeValue == ELLIPSE)
            drawSquareEdge(false);
        else if (cropperShapeValue == SQUARE || cropperShapeValue == CIRCLE)
            drawSquareEdge(true);
    }
    if (isShowRectBorder && cropperShapeValue != UNDEFINED) {
        QPainter painter(this);
        painter.setPen(borderPen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cropperRectValue);
    }
}

void ImageCropperLabel::drawRectOpacity()
{
    QPainterPath frame;
    frame.addRect(cropperRectValue);
    QPainterPath image;
    image.addRect(imageRectValue);
    // Subtracting the frame from the image leaves only the part outside the crop to be darkened.
    drawOpacity(image.subtracted(frame));
}

void ImageCropperLabel::drawEllipseOpacity()
{
    QPainterPath frame;
    frame.addEllipse(cropperRectValue);
    QPainterPath image;
    image.addRect(imageRectValue);
    drawOpacity(image.subtracted(frame));
}

void ImageCropperLabel::drawOpacity(const QPainterPath &path)
{
    QPainter painter(this);
    painter.setOpacity(opacity);
    painter.fillPath(path, QBrush(Qt::black));
}

// Squares and circles get the four corners alone, as their edge middles cannot be dragged.
void ImageCropperLabel::drawSquareEdge(bool onlyFourCorners)
{
    const int left = cropperRectValue.left();
    const int top = cropperRectValue.top();
    const int right = cropperRectValue.right();
    const int bottom = cropperRectValue.bottom();
    QList<QPoint> points{{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    if (!onlyFourCorners) {
        const int midX = left + (right - left + 1) / 2;
        const int midY = top + (bottom - top + 1) / 2;
        points << QPoint(left, midY) << QPoint(midX, top) << QPoint(right, midY) << QPoint(midX, bottom);
    }
    QPainter painter(this);
    for (const QPoint &point : points)
        painter.fillRect(QRect(point.x() - dragSquareEdge / 2, point.y() - dragSquareEdge / 2, dragSquareEdge,
                               dragSquareEdge),
                         dragSquareColor);
}
