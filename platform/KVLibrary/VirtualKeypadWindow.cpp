/*
 * Draws a virtual keypad's face in a fixed-size window and turns left mouse clicks on it into key
 * reports. A face, whether a grid or a list of controls, ends in applyFace(), which fits the
 * window around the controls and moves their rectangles into window coordinates. Painting, hit
 * testing and the centre lookups read that one list. The keypad is held by a guarded pointer,
 * because it can be deleted while the window is open; the status line then says so. A startup hook
 * can open the windows without any call from the program.
 */
#include "KVLibrary/VirtualKeypadWindow.h"

#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kMargin = 16;
constexpr int kSpacing = 12;
constexpr int kStatusHeight = 24;
constexpr int kMinimumWidth = 240;
} // namespace

VirtualKeypadWindow::VirtualKeypadWindow(VirtualKeypad *keypad, QWidget *parent)
    : QWidget(parent)
    , m_keypad(keypad)
{
    // Both ids are shown as four hexadecimal digits padded with zeros, so 255 appears as 00ff.
    setWindowTitle(QStringLiteral("Virtual keypad %1:%2 %3")
                       .arg(keypad->vid(), 4, 16, QLatin1Char('0'))
                       .arg(keypad->pid(), 4, 16, QLatin1Char('0'))
                       .arg(keypad->serialNumber()));
    // A press on the keypad is a key press only: the keyboard focus stays
    // with the window the user works in.
    setWindowFlags(windowFlags() | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // changed() comes from the device's worker thread; the queued connection moves the repaint to
    // the window's own thread, where widgets have to be used.
    connect(keypad, &VirtualKeypad::changed, this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    connect(keypad, &VirtualKeypad::layoutChanged, this, [this] {
        if (m_keypad)
            setFace(m_keypad->layout());
    });
    setFace(keypad->layout());
}

void VirtualKeypadWindow::setGrid(int columns, int rows, const QSize &keySize, const QList<int> &locations)
{
    m_columns = qMax(1, columns);
    m_rows = qMax(1, rows);
    // A key without width or height could be neither seen nor hit, so the default size replaces
    // both values.
    m_keySize = keySize.isValid() && !keySize.isEmpty() ? keySize : QSize(72, 72);
    // Cleared before applyFace(), which sizes the status area from it.
    m_refusal.clear();
    m_face = VirtualKeypadLayout();
    QList<VirtualKeypadControl> cells;
    int next = 0;
    for (int i = 0; i < m_columns * m_rows; ++i) {
        // A listed code replaces the running count and later cells go on from it: codes 5 and 9 on
        // a 2 by 2 grid give 5, 9, 10 and 11.
        next = i < locations.size() ? locations.at(i) : next;
        VirtualKeypadControl cell;
        const int column = i % m_columns;
        const int row = i / m_columns;
        // Cells start at (0, 0) without the margin, which applyFace() adds. With 72-pixel keys the
        // second column starts at 84.
        cell.rect = QRect(column * (m_keySize.width() + kSpacing), row * (m_keySize.height() + kSpacing),
                          m_keySize.width(), m_keySize.height());
        cell.code = next;
        cell.location = next;
        cell.coordinates = QPoint(column, row);
        cell.kind = QStringLiteral("Keypad");
        cells.append(cell);
        ++next;
    }
    applyFace(cells);
}

void VirtualKeypadWindow::setFace(const VirtualKeypadLayout &layout)
{
    if (!layout.isProgramFace()) {
        setGrid(layout.columns, layout.rows, layout.keySize, layout.codes);
        // setGrid() resets m_face, so the layout is stored after it; otherwise paintEvent() would
        // lose the turn and flips.
        m_face = layout;
        return;
    }
    // A program's controls need not form a grid. With no columns or rows, locationAt() and
    // keyCentre() reject every position.
    m_columns = 0;
    m_rows = 0;
    m_keySize = QSize();
    m_refusal = layout.refusal;
    m_face = layout;
    applyFace(layout.controls);
}

void VirtualKeypadWindow::applyFace(const QList<VirtualKeypadControl> &controls)
{
    QRect face;
    for (const VirtualKeypadControl &control : controls)
        face |= control.rect;
    // The default grid is 156 by 240 pixels. With both margins it is 188 wide, below the minimum,
    // so the window becomes 240 wide and the status text gets 208. The height is 16 + 256 + 24 +
    // 16 = 312.
    const int statusWidth = qMax(kMinimumWidth, face.width() + 2 * kMargin) - 2 * kMargin;
    m_statusHeight = kStatusHeight;
    if (!m_refusal.isEmpty()) {
        // Measured at the width the text is drawn in, so the wrapping agrees; the height of 10000
        // just leaves room for many lines.
        const QRect text = fontMetrics().boundingRect(QRect(0, 0, statusWidth, 10000),
                                                      Qt::AlignLeft | Qt::TextWordWrap, m_refusal);
        m_statusHeight = qMax(kStatusHeight, text.height() + 8);
    }
    const int faceHeight = face.isEmpty() ? 0 : face.height() + kMargin;
    setFixedSize(statusWidth + 2 * kMargin, kMargin + faceHeight + m_statusHeight + kMargin);
    // This reads width(), so the window must already have its new size. Subtracting the top-left
    // corner lets a face start at any coordinates.
    const QPoint offset = QPoint((width() - face.width()) / 2, kMargin) - face.topLeft();
    m_controls.clear();
    for (VirtualKeypadControl control : controls) {
        control.rect.translate(offset);
        m_controls.append(control);
    }
    // The index pointed into the old list. m_pressedCode stays, so the release of a key held
    // during the change is still reported.
    m_pressedIndex = -1;
    update();
}

int VirtualKeypadWindow::locationAt(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_columns || row >= m_rows)
        return -1;
    // Cells were appended row by row: in a 2-column grid, column 1 of row 2 is index 5.
    const int index = row * m_columns + column;
    return index < m_controls.size() ? m_controls.at(index).code : -1;
}

QPoint VirtualKeypadWindow::keyCentre(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_columns || row >= m_rows)
        return QPoint();
    return controlCentre(row * m_columns + column);
}

QPoint VirtualKeypadWindow::controlCentre(int index) const
{
    return index >= 0 && index < m_controls.size() ? m_controls.at(index).rect.center() : QPoint();
}

int VirtualKeypadWindow::controlAt(const QPoint &point) const
{
    // Where rectangles overlap, the first control in the list wins.
    for (int index = 0; index < m_controls.size(); ++index) {
        if (m_controls.at(index).rect.contains(point))
            return index;
    }
    return -1;
}

QString VirtualKeypadWindow::statusText() const
{
    // This test comes first because the later ones call the keypad.
    if (!m_keypad)
        return QStringLiteral("unplugged");
    if (!m_refusal.isEmpty())
        return m_refusal;
    if (!m_keypad->isOpen())
        return QStringLiteral("not open");
    return QStringLiteral("open · brightness %1 · screen %2")
        .arg(m_keypad->brightness())
        .arg(m_keypad->isScreenOn() ? QStringLiteral("on") : QStringLiteral("off"));
}

void VirtualKeypadWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(45, 45, 45));
    const bool screenOn = m_keypad && m_keypad->isScreenOn();
    const int brightness = m_keypad ? m_keypad->brightness() : 0;
    for (int index = 0; index < m_controls.size(); ++index) {
        const VirtualKeypadControl &control = m_controls.at(index);
        const QRect key = control.rect;
        const bool knob = control.kind == QLatin1String("Knob");
        // Half the shorter side turns the outline of a square knob into a circle.
        const qreal radius = knob ? qMin(key.width(), key.height()) / 2.0 : 6.0;
        // The black remains visible when the screen is off or there is no picture.
        painter.fillRect(key, Qt::black);
        const QImage picture =
            m_keypad && screenOn ? VirtualKeypad::upright(m_keypad->picture(control.code), m_face) : QImage();
        if (!picture.isNull()) {
            // The picture is stretched to the key. The black laid over it next has an alpha of 38
            // at brightness 80 and 191 of 255 at brightness 0, so even then the picture shines
            // through.
            painter.drawImage(key, picture);
            // The keypad's brightness dims its screens.
            painter.fillRect(key, QColor(0, 0, 0, 255 * (100 - brightness) / 100 * 3 / 4));
        }
        painter.setPen(QPen(index == m_pressedIndex ? QColor(90, 160, 255) : QColor(110, 110, 110), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(key.adjusted(-1, -1, 1, 1), radius, radius);
    }
    painter.setPen(QColor(200, 200, 200));
    painter.drawText(QRect(kMargin, height() - kMargin - m_statusHeight, width() - 2 * kMargin, m_statusHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, statusText());
}

void VirtualKeypadWindow::report(int code, int keyEvent)
{
    if (code < 0 || !m_keypad)
        return;
    const bool delivered = m_keypad->injectKeyReport(code, keyEvent);
    qInfo().noquote() << QStringLiteral("Virtual keypad %1: key report location %2 event %3%4")
                             .arg(m_keypad->serialNumber())
                             .arg(code)
                             .arg(keyEvent)
                             .arg(delivered ? QString() : QStringLiteral(" (keypad not open, dropped)"));
}

void VirtualKeypadWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int index = controlAt(event->position().toPoint());
    if (index < 0)
        return;
    m_pressedIndex = index;
    m_pressedCode = m_controls.at(index).code;
    report(m_pressedCode, 1);
    update();
}

void VirtualKeypadWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // No code is held when the press missed the controls, so its release makes no report.
    if (event->button() != Qt::LeftButton || m_pressedCode < 0)
        return QWidget::mouseReleaseEvent(event);
    // The release belongs to the key that was pressed, wherever the mouse is now.
    report(m_pressedCode, 0);
    m_pressedCode = -1;
    m_pressedIndex = -1;
    update();
}

void VirtualKeypadWindow::showForAllKeypads()
{
    int offset = 0;
    for (VirtualKeypad *keypad : VirtualDeviceRegistry::instance()->keypads()) {
        auto *window = new VirtualKeypadWindow(keypad);
        // Nothing else keeps a pointer to the window, so closing it has to free it.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->move(40 + offset, 40 + offset);
        window->show();
        offset += 40;
    }
}

namespace {
// With KEYVANE_VIRTUAL_KEYPAD_WINDOW=1 a widget application shows the
// attached virtual keypads once its event loop runs.
void openVirtualKeypadWindows()
{
    if (qEnvironmentVariable("KEYVANE_VIRTUAL_KEYPAD_WINDOW") != QLatin1String("1"))
        return;
    // The startup function runs while the application object is still being constructed. The timer
    // delays the type check and the windows until the event loop runs; an application without
    // widgets then opens none.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            VirtualKeypadWindow::showForAllKeypads();
    });
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(openVirtualKeypadWindows)
