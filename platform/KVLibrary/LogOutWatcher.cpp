/*
 * Passes the session manager's request to commit data on as logOutRequested, but only once start()
 * has run.
 */
#include "KVLibrary/LogOutWatcher.h"

#include <QGuiApplication>

namespace {
LogOutWatcher *theInstance = nullptr;
}

LogOutWatcher *LogOutWatcher::instance()
{
    if (!theInstance)
        theInstance = new LogOutWatcher;
    return theInstance;
}

void LogOutWatcher::release()
{
    delete theInstance;
    theInstance = nullptr;
}

void LogOutWatcher::start()
{
    if (m_started)
        return;
    m_started = true;
    // Without a QGuiApplication the watcher still counts as started, and direct calls of
    // reportLogOut() emit the signal.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &LogOutWatcher::reportLogOut);
}

void LogOutWatcher::reportLogOut()
{
    if (m_started)
        emit logOutRequested();
}
