#include "KVLibrary/KVController.h"

#include "KVLibrary/PlatformSimulation.h"

#include <QDebug>
#include <QEventLoop>
#include <QMutex>

#include <qt6keychain/keychain.h>

const QString KVController::serviceName = QStringLiteral("keychain.keyvane.project.app");

namespace {
QMutex instanceMutex;
KVController *theInstance = nullptr;

// Runs one keychain job to its end. Jobs finish through the event loop.
bool runJob(QKeychain::Job *job, const QString &what)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    const bool ok = job->error() == QKeychain::NoError;
    if (!ok && job->error() != QKeychain::EntryNotFound)
        qWarning().noquote() << "Keychain" << what << "failed:" << job->errorString();
    return ok;
}
} // namespace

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
        PlatformSimulation::instance()->record(QStringLiteral("KVController::writeKey ") + key);
        PlatformSimulation::instance()->keychainWrite(serviceName, key, value);
        return true;
    }
    QKeychain::WritePasswordJob job(serviceName);
    job.setKey(key);
    job.setTextData(value);
    return runJob(&job, QStringLiteral("write of ") + key);
}

bool KVController::deleteKey(const QString &key)
{
    if (key.isEmpty())
        return false;
    if (PlatformSimulation::isSimulated()) {
        PlatformSimulation::instance()->record(QStringLiteral("KVController::deleteKey ") + key);
        return PlatformSimulation::instance()->keychainDelete(serviceName, key);
    }
    QKeychain::DeletePasswordJob job(serviceName);
    job.setKey(key);
    return runJob(&job, QStringLiteral("removal of ") + key);
}

QString KVController::readKey(const QString &key, bool *found)
{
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
    QKeychain::ReadPasswordJob job(serviceName);
    job.setKey(key);
    if (!runJob(&job, QStringLiteral("read of ") + key))
        return QString();
    if (found)
        *found = true;
    return job.textData();
}
