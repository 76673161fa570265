/*
 * Writes, reads and deletes text entries under one keychain service, turning the library's
 * asynchronous jobs into calls that wait. Each operation refuses an empty key, then goes to the
 * simulated keychain if simulation is on, and otherwise hands a new job to runJob(). That function
 * waits in a local event loop, so other events of the thread are handled before the call returns
 * and callers must allow for re-entry.
 */
#include "KVLibrary/KVController.h"

#include "KVLibrary/PlatformSimulation.h"

#include <QDebug>
#include <QEventLoop>
#include <QMutex>
#include <QTimer>

#include <qt6keychain/keychain.h>

const QString KVController::serviceName = QStringLiteral("keychain.keyvane.project.app");

namespace {
QMutex instanceMutex;
KVController *theInstance = nullptr;

// Runs one keychain job, waiting at most keychainWaitMs for it. Jobs finish
// through the event loop. The job is taken over: a finished one is deleted
// here, one that is still running deletes itself when it ends. A read job's
// text is handed out through text.
constexpr int keychainWaitMs = 5000;

bool runJob(QKeychain::Job *job, const QString &what, QString *text = nullptr)
{
    // The job must outlive its finished signal, because the error and text are read after the loop
    // ends.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    bool finished = false;
    QEventLoop loop;
    // Connected before start(), so that a job finishing at once is not missed.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(keychainWaitMs, &loop, &QEventLoop::quit);
    job->start();
    // A quit() before exec() has no effect, so entering the loop for a job already finished would
    // wait for the full timeout.
    if (!finished)
        loop.exec();
    if (!finished) {
        // The slot refers to local variables, so it must be gone before this function returns
        // while the job runs on.
        QObject::disconnect(job, &QKeychain::Job::finished, &loop, nullptr);
        job->setAutoDelete(true);
        qWarning().noquote() << "Keychain" << what << "gave no answer within" << keychainWaitMs << "ms";
        return false;
    }
    const bool ok = job->error() == QKeychain::NoError;
    // A missing entry is an ordinary outcome: it returns false without a warning.
    if (!ok && job->error() != QKeychain::EntryNotFound)
        qWarning().noquote() << "Keychain" << what << "failed:" << job->errorString();
    if (ok && text) {
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            *text = read->textData();
    }
    delete job;
    return ok;
}
} // namespace

// The first argument is ignored, and the parent matters only when the instance is created.
KVController *KVController::instance(LanguageUtilities *, QObject *parent)
{
    QMutexLocker lock(&instanceMutex);
    if (!theInstance)
        theInstance = new KVController(parent);
    return theInstance;
}

void KVController::release()
{
    QMutexLocker lock(&instanceMutex);
    delete theInstance;
    theInstance = nullptr;
}

KVController::KVController(QObject *parent)
    : QObject(parent)
{
}

bool KVController::writeKey(const QString &key, const QString &value)
{
    if (key.isEmpty())
        return false;
    if (PlatformSimulation::isSimulated()) {
        // Only the key is recorded, not the value.
        PlatformSimulation::instance()->record(QStringLiteral("KVController::writeKey ") + key);
        PlatformSimulation::instance()->keychainWrite(serviceName, key, value);
        return true;
    }
    auto *job = new QKeychain::WritePasswordJob(serviceName);
    job->setKey(key);
    job->setTextData(value);
    return runJob(job, QStringLiteral("write of ") + key);
}

bool KVController::deleteKey(const QString &key)
{
    if (key.isEmpty())
        return false;
    if (PlatformSimulation::isSimulated()) {
        PlatformSimulation::instance()->record(QStringLiteral("KVController::deleteKey ") + key);
        return PlatformSimulation::instance()->keychainDelete(serviceName, key);
    }
    auto *job = new QKeychain::DeletePasswordJob(serviceName);
    job->setKey(key);
    return runJob(job, QStringLiteral("removal of ") + key);
}

QString KVController::readKey(const QString &key, bool *found)
{
    // Cleared first, so that each failing path below leaves it false. A stored empty text returns
    // an empty string with found set to true.
    if (found)
        *found = false;
    if (key.isEmpty())
        return QString();
    if (PlatformSimulation::isSimulated()) {
        QString value;
        const bool ok = PlatformSimulation::instance()->keychainRead(serviceName, key, &value);
        if (found)
            *found = ok;
        return value;
    }
    auto *job = new QKeychain::ReadPasswordJob(serviceName);
    job->setKey(key);
    QString value;
    if (!runJob(job, QStringLiteral("read of ") + key, &value))
        return QString();
    if (found)
        *found = true;
    return value;
}
