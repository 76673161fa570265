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
    setWindowTitle(QStringLiteral("Virtual keypad %1:%2 %3")
                       .arg(keypad->vid(), 4, 16, QLatin1Char('0'))
                       .arg(keypad->pid(), 4, 16, QLatin1Char('0'))
                       .arg(keypad->serialNumber()));
    connect(keypad, &VirtualKeypad::changed, this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    const VirtualKeypadLayout layout = VirtualDeviceRegistry::instance()->layout(keypad->vid(), keypad->pid());
    setGrid(layout.columns, layout.rows, layout.keySize, layout.codes);
}

void VirtualKeypadWindow::setGrid(int columns, int rows, const QSize &keySize, const QList<int> &locations)
{
    m_columns = qMax(1, columns);
    m_rows = qMax(1, rows);
    m_keySize = keySize.isValid() && !keySize.isEmpty() ? keySize : QSize(72, 72);
    m_locations.clear();
    int next = 0;
    for (int i = 0; i < m_columns * m_rows; ++i) {
        next = i < locations.size() ? locations.at(i) : next;
        m_locations.append(next);
        ++next;
    }
    const int gridWidth = m_columns * m_keySize.width() + (m_columns - 1) * kSpacing;
    setFixedSize(qMax(kMinimumWidth, 2 * kMargin + gridWidth),
                 2 * kMargin + m_rows * m_keySize.height() + (m_rows - 1) * kSpacing + kStatusHeight);
    m_left = (width() - gridWidth) / 2;
    update();
}

int VirtualKeypadWindow::locationAt(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_columns || row >= m_rows)
        return -1;
    return m_locations.value(row * m_columns + column, -1);
}

QRect VirtualKeypadWindow::keyRect(int column, int row) const
{
    return QRect(m_left + column * (m_keySize.width() + kSpacing), kMargin + row * (m_keySize.height() + kSpacing),
                 m_keySize.width(), m_keySize.height());
}

QPoint VirtualKeypadWindow::keyCentre(int column, int row) const
{
    return keyRect(column, row).center();
}

int VirtualKeypadWindow::cellAt(const QPoint &point) const
{
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            if (keyRect(column, row).contains(point))
                return row * m_columns + column;
        }
    }
    return -1;
}

void VirtualKeypadWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), QColor(45, 45, 45));
    const bool screenOn = m_keypad && m_keypad->isScreenOn();
    const int brightness = m_keypad ? m_keypad->brightness() : 0;
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            const QRect key = keyRect(column, row);
            const int cell = row * m_columns + column;
            painter.fillRect(key, Qt::black);
            const QImage picture = m_keypad && screenOn ? m_keypad->picture(m_locations.value(cell)) : QImage();
            if (!picture.isNull()) {
                painter.drawImage(key, picture);
                // The keypad's brightness dims its screens.
                painter.fillRect(key, QColor(0, 0, 0, 255 * (100 - brightness) / 100 * 3 / 4));
            }
            painter.setPen(QPen(cell == m_pressedCell ? QColor(90, 160, 255) : QColor(110, 110, 110), 2));
            painter.drawRoundedRect(key.adjusted(-1, -1, 1, 1), 6, 6);
        }
    }
    painter.setPen(QColor(200, 200, 200));
    QString status;
    if (!m_keypad)
        status = QStringLiteral("unplugged");
    else if (!m_keypad->isOpen())
        status = QStringLiteral("not open");
    else
        status = QStringLiteral("open · brightness %1 · screen %2")
                     .arg(brightness)
                     .arg(screenOn ? QStringLiteral("on") : QStringLiteral("off"));
    painter.drawText(QRect(kMargin, height() - kMargin - kStatusHeight + 4, width() - 2 * kMargin, kStatusHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, status);
}

void VirtualKeypadWindow::report(int cell, int keyEvent)
{
    const int location = m_locations.value(cell, -1);
    if (location < 0 || !m_keypad)
        return;
    const bool delivered = m_keypad->injectKeyReport(location, keyEvent);
    qInfo().noquote() << QStringLiteral("Virtual keypad %1: key report location %2 event %3%4")
                             .arg(m_keypad->serialNumber())
                             .arg(location)
                             .arg(keyEvent)
                             .arg(delivered ? QString() : QStringLiteral(" (keypad not open, dropped)"));
}

void VirtualKeypadWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int cell = cellAt(event->position().toPoint());
    if (cell < 0)
        return;
    m_pressedCell = cell;
    report(cell, 1);
    update();
}

void VirtualKeypadWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressedCell < 0)
        return QWidget::mouseReleaseEvent(event);
    // The release belongs to the key that was pressed, wherever the mouse is now.
    report(m_pressedCell, 0);
    m_pressedCell = -1;
    update();
}

void VirtualKeypadWindow::showForAllKeypads()
{
    int offset = 0;
    for (VirtualKeypad *keypad : VirtualDeviceRegistry::instance()->keypads()) {
        auto *window = new VirtualKeypadWindow(keypad);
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
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            VirtualKeypadWindow::showForAllKeypads();
    });
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(openVirtualKeypadWindows)
