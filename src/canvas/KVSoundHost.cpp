/*
 * Runs the sound program as a child process and exchanges JSON objects with it, one per line, over
 * its standard input and output. Commands go out through send, which starts the process when
 * needed; reports come back through readReports to handle, which picks the handler by id or passes
 * counts on as a signal. The process pointer is null while there is no current child. An end of
 * the child's own goes through ended, which counts and announces it, whereas shutdown detaches the
 * process first and so does neither.
 */
#include "canvas/KVSoundHost.h"

#include "KVCommon/src/KVTimer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QProcess>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(soundLog, "keyvane.sound")

// Longest report line read; the program writes far shorter ones.
const qint64 kMaxLine = 1024 * 1024;

QString &programPath()
{
    static QString path;
    return path;
}

KVSoundHost *&theHost()
{
    static KVSoundHost *host = nullptr;
    return host;
}

void shutdownAtExit()
{
    if (KVSoundHost *host = theHost())
        host->shutdown();
}

} // namespace

KVSoundHost *KVSoundHost::instance()
{
    KVSoundHost *&host = theHost();
    if (!host) {
        host = new KVSoundHost;
        // Runs while the application object is being destroyed, so the child is ended with Qt
        // still usable. It is registered once, together with the creation of the host.
        qAddPostRoutine(shutdownAtExit);
    }
    return host;
}

KVSoundHost::KVSoundHost(QObject *parent)
    : QObject(parent)
{
}

KVSoundHost::~KVSoundHost()
{
    shutdown(0);
}

void KVSoundHost::setProgram(const QString &path)
{
    // Read at each start, so a program already running is not affected.
    programPath() = path;
}

QString KVSoundHost::program()
{
    if (!programPath().isEmpty())
        return programPath();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/SoundPlayer");
}

qint64 KVSoundHost::newId()
{
    // Ids start at 1, so they never equal the -1 that handle uses for a report without an id.
    return ++lastId;
}

void KVSoundHost::attach(qint64 id, QObject *receiver, std::function<void(const QJsonObject &)> handler)
{
    // Attaching an id again replaces its earlier handler.
    handlers.insert(id, Handler{receiver, std::move(handler)});
}

void KVSoundHost::detach(qint64 id)
{
    handlers.remove(id);
}

bool KVSoundHost::isRunning() const
{
    // A process still starting counts as running, which keeps a second command from starting
    // another one.
    return process && process->state() != QProcess::NotRunning;
}

void KVSoundHost::start()
{
    if (process) {
        process->disconnect(this);
        process->deleteLater();
    }
    process = new QProcess(this);
    // Taken before the fork, so that the child can compare it with its actual parent.
    const pid_t parent = getpid();
    // Ends with this program, even when this one is killed.
    process->setChildProcessModifier([parent] {
        // Linux ties this signal to the thread that started the child, so that thread has to live
        // as long as the sound program should. If the parent died before this call, no signal
        // would come; the changed parent id reveals that, and the child leaves at once.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
    });
    // Lets the handlers below ignore a late signal from a process that has since been replaced.
    QProcess *started = process;
    connect(process, &QProcess::readyReadStandardOutput, this, &KVSoundHost::readReports);
    connect(process, &QProcess::readyReadStandardError, this, &KVSoundHost::readErrors);
    connect(process, &QProcess::finished, this, [this, started](int exitCode, QProcess::ExitStatus status) {
        if (started == process)
            ended(exitCode, status == QProcess::CrashExit);
    });
    // QProcess emits no finished signal for a program that failed to start, so that case is ended
    // here. Crashes do emit it and are left out, or they would be counted twice.
    connect(process, &QProcess::errorOccurred, this, [this, started](QProcess::ProcessError error) {
        if (started != process || error != QProcess::FailedToStart)
            return;
        if (!failedToStartLogged)
            qCWarning(soundLog).noquote() << "The sound program could not start:" << started->program();
        failedToStartLogged = true;
        // The code -1 makes a failed start count among the crashes as well as the losses.
        ended(-1, false);
    });
    process->start(program(), QStringList());
}

void KVSoundHost::prepare()
{
    if (!isRunning())
        start();
}

void KVSoundHost::send(const QJsonObject &message)
{
    if (!isRunning())
        start();
    // A start that failed at once has ended already.
    if (!process)
        return;
    // Compact JSON holds no raw line break, so the newline marks the end of one command. The write
    // is buffered and does not wait for the program.
    process->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    ++sent;
}

void KVSoundHost::shutdown(int ms)
{
    if (!process)
        return;
    // Cleared and disconnected before the wait, so this end does not reach ended and programLost
    // is not emitted.
    QProcess *ending = process;
    process = nullptr;
    ending->disconnect(this);
    if (ending->state() != QProcess::NotRunning) {
        // Its input closed, the program ends at once.
        ending->closeWriteChannel();
        // With 0, as from the destructor, the program is killed without any wait for a normal end.
        if (ms <= 0 || !ending->waitForFinished(ms)) {
            ending->kill();
            ending->waitForFinished(1000);
        }
    }
    delete ending;
}

void KVSoundHost::readReports()
{
    if (!process)
        return;
    // An incomplete line stays in the buffer until the rest of it arrives.
    while (process->canReadLine())
        handle(process->readLine(kMaxLine));
    // A line past the limit is not ours to parse.
    if (process->bytesAvailable() > kMaxLine)
        process->readAll();
}

void KVSoundHost::readErrors()
{
    if (!process)
        return;
    const QByteArray text = process->readAllStandardError().trimmed();
    if (!text.isEmpty())
        qCWarning(soundLog).noquote() << "Sound program:" << QString::fromUtf8(text.left(4096));
}

void KVSoundHost::handle(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject message = document.object();
    // Answers to a count carry the number of the question instead of a player id, so they bypass
    // the handlers.
    if (message.value(QStringLiteral("op")).toString() == QLatin1String("count")) {
        emit countsReported(message.value(QStringLiteral("ask")).toInteger(), message);
        return;
    }
    const auto found = handlers.constFind(message.value(QStringLiteral("id")).toInteger(-1));
    // A report for a deleted receiver is dropped; its entry stays until detach.
    if (found == handlers.constEnd() || !found->receiver)
        return;
    // The handler may detach itself.
    const std::function<void(const QJsonObject &)> handler = found->handle;
    handler(message);
}

void KVSoundHost::ended(int exitCode, bool crashed)
{
    if (process) {
        // What it still wrote comes first.
        readReports();
        readErrors();
    }
    if (crashed || exitCode != 0)
        ++crashes;
    if (crashed) {
        qCWarning(soundLog).noquote() << "The sound program crashed; the next sound starts it again.";
    } else if (exitCode != 0) {
        qCWarning(soundLog).noquote() << "The sound program ended with code" << exitCode
                                      << "; the next sound starts it again.";
    }
    ++lost;
    // This can run inside a signal of the process itself, so the object is deleted later rather
    // than here.
    if (process) {
        process->disconnect(this);
        process->deleteLater();
        process = nullptr;
    }
    // Emitted after the pointer is cleared, so a slot that sends a command starts a new program
    // instead of writing to the ended one.
    emit programLost();
}

// Sends a numbered question and waits for the matching answer, the loss of the program or the time
// limit, whichever comes first. Without an answer the counts keep their -1.
KVSoundHost::ProgramCounts KVSoundHost::programCounts(int waitMs)
{
    ProgramCounts counts;
    if (!isRunning())
        return counts;
    const qint64 ask = ++lastAsk;
    QEventLoop loop;
    KVTimer limit;
    limit.setSingleShot(true);
    limit.setInterval(waitMs);
    connect(&limit, &KVTimer::timeout, &loop, &QEventLoop::quit);
    // An answer to an earlier question that ran out of time is skipped: while 5 is asked, a late 4
    // does not count. The loop is the connection's context, so the connection ends with the locals
    // the lambda refers to.
    connect(this, &KVSoundHost::countsReported, &loop, [&](qint64 answered, const QJsonObject &message) {
        if (answered != ask)
            return;
        counts.threads = message.value(QStringLiteral("threads")).toInt(-1);
        counts.voices = message.value(QStringLiteral("voices")).toInt(-1);
        counts.outputs = message.value(QStringLiteral("outputs")).toInt(-1);
        counts.underruns = message.value(QStringLiteral("underruns")).toInteger(-1);
        counts.residentKb = message.value(QStringLiteral("rss")).toInteger(-1);
        loop.quit();
    });
    connect(this, &KVSoundHost::programLost, &loop, &QEventLoop::quit);
    send({{"op", "count"}, {"ask", ask}});
    limit.start();
    // Other events are handled meanwhile, so handlers and further calls into this object can run
    // before it returns.
    loop.exec();
    return counts;
}
