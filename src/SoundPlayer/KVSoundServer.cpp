#include "KVSoundServer.h"

#include "KVBackendTurn.h"
#include "KVSoundEngine.h"
#include "KVSoundVoice.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace {

void writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // The starter is gone.
            _exit(0);
        }
        data += written;
        left -= written;
    }
}

} // namespace

void KVSoundServer::endForHang(const QByteArray &why)
{
    writeAll(STDERR_FILENO, why + " The sound program ends; a new one takes over.\n");
    _exit(kHungExitCode);
}

KVSoundServer::KVSoundServer(QObject *parent)
    : QObject(parent)
{
}

void KVSoundServer::start()
{
    KVBackendTurn::watch(kHungMs, [](qint64 heldMs) {
        endForHang("A sound output has been held up in the media backend for " + QByteArray::number(heldMs)
                   + " ms.");
    });
    std::thread([this] {
        QByteArray pending;
        char buffer[16384];
        bool skipping = false;
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR)
                continue;
            // The starter closed our input or is gone: nothing may wait.
            if (got <= 0)
                _exit(0);
            pending.append(buffer, got);
            for (;;) {
                const qsizetype end = pending.indexOf('\n');
                if (end < 0)
                    break;
                QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                if (skipping) {
                    skipping = false;
                    continue;
                }
                QMetaObject::invokeMethod(this, [this, line] { handleLine(line); }, Qt::QueuedConnection);
            }
            if (pending.size() > kMaxLine) {
                pending.clear();
                skipping = true;
            }
        }
    }).detach();
}

KVSoundVoice *KVSoundServer::voice(qint64 id)
{
    KVSoundVoice *&found = voices[id];
    if (!found)
        found = new KVSoundVoice(id, [this](const QJsonObject &message) { send(message); }, this);
    return found;
}

void KVSoundServer::send(const QJsonObject &message)
{
    writeAll(STDOUT_FILENO, QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

void KVSoundServer::handleLine(const QByteArray &line)
{
    if (line.size() > kMaxLine)
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject message = document.object();
    const QString op = message.value(QStringLiteral("op")).toString();
    const qint64 id = message.value(QStringLiteral("id")).toInteger(-1);
    if (op == QLatin1String("count")) {
        const qint64 hungMs = message.value(QStringLiteral("hung")).toInteger(kHungMs);
        send({{"op", "count"},
              {"ask", message.value(QStringLiteral("ask"))},
              {"live", KVSoundEngine::liveCount()},
              {"hung", KVSoundEngine::hungCount(hungMs)}});
        return;
    }
    if (id < 0)
        return;
    if (op == QLatin1String("drop")) {
        delete voices.take(id);
        return;
    }
    if (op == QLatin1String("probe")) {
        voice(id)->probe(QUrl(message.value(QStringLiteral("url")).toString()));
        return;
    }
    if (op == QLatin1String("play") && KVSoundEngine::hungCount(kHungMs) > kMaxHungEngines)
        endForHang(QByteArray::number(KVSoundEngine::hungCount(kHungMs)) + " sounds are held up in the media backend.");
    voice(id)->handle(message);
}
