/*
 * Copies text to the system clipboard and clears it, or only records both on PlatformSimulation
 * when the platform is simulated. Real access goes through onGuiThread, which returns after the
 * work is done, whichever thread calls.
 */
#include "KVLibrary/WinClipboard.h"

#include "KVLibrary/PlatformSimulation.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QThread>

namespace {
// The Qt clipboard belongs to the GUI thread.
void onGuiThread(const std::function<void()> &work)
{
    // The cast gives null for a console application as well as for none.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app) {
        qInfo() << "No clipboard without a GUI application; ignored";
        return;
    }
    // Run directly here, since a blocking queued call to the calling thread itself would wait for
    // ever.
    if (QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}
} // namespace

WinClipboard::WinClipboard(QObject *parent)
    : QObject(parent)
{
}

void WinClipboard::copy(const QString &text)
{
    if (PlatformSimulation::isSimulated()) {
        PlatformSimulation::instance()->record(QStringLiteral("WinClipboard::copy"));
        PlatformSimulation::instance()->setClipboardText(text);
        return;
    }
    onGuiThread([text] { QGuiApplication::clipboard()->setText(text); });
}

QList<QString> WinClipboard::getPasteCommand() const
{
    return {QStringLiteral("Control"), QStringLiteral("V")};
}

void WinClipboard::clearClipboard()
{
    if (PlatformSimulation::isSimulated()) {
        PlatformSimulation::instance()->record(QStringLiteral("WinClipboard::clearClipboard"));
        PlatformSimulation::instance()->setClipboardText(QString());
        return;
    }
    onGuiThread([] { QGuiApplication::clipboard()->clear(); });
}
