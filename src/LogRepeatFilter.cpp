/*
 * Decides for each log line whether it is written or only counted. Each followed line has an entry
 * with its counts and a place in the window queue; both are added and removed together, so a key
 * is queued once.
 */
#include "LogRepeatFilter.h"

namespace {

QString keyOf(QtMsgType type, const char *category, const QString &text)
{
    // The separator keeps the parts apart, so category, level and text cannot run together into
    // another line's key.
    return QLatin1String(category ? category : "") + QLatin1Char('\x1f') + QString::number(int(type))
           + QLatin1Char('\x1f') + text;
}

} // namespace

bool LogRepeatFilter::admit(QtMsgType type, const char *category, const QString &text, qint64 nowMs,
                            QList<LeftOut> *passed)
{
    // Done first, so a repeat arriving after its window opens a new one: first seen at 1000 ms, a
    // line counts as new again from 61000 ms.
    endPassedWindows(nowMs, passed);
    // The program ends after a fatal line: it is always written.
    if (type == QtFatalMsg)
        return true;

    const QString key = keyOf(type, category, text);
    const auto found = entries.find(key);
    if (found == entries.end()) {
        if (entries.size() >= followedLines)
            return true;
        entries.insert(key, Entry{text, 1, 0});
        windows.emplace_back(key, nowMs);
        return true;
    }
    // Ten equal lines within one window give three written and seven counted.
    if (found->written < linesPerWindow) {
        ++found->written;
        return true;
    }
    ++found->leftOut;
    return false;
}

void LogRepeatFilter::endPassedWindows(qint64 nowMs, QList<LeftOut> *passed)
{
    // The queue is in order of arrival, so the loop can stop at the first window still running.
    while (!windows.empty()) {
        const auto &[key, start] = windows.front();
        // A clock that went back (a test clock replaced) ends the window too.
        if (nowMs - start < windowMs && nowMs >= start)
            break;
        const auto found = entries.find(key);
        if (found != entries.end()) {
            if (found->leftOut > 0 && passed)
                passed->append(LeftOut{found->text, found->leftOut});
            entries.erase(found);
        }
        // Last, because key and start refer into this front element.
        windows.pop_front();
    }
}

QList<LogRepeatFilter::LeftOut> LogRepeatFilter::takeAll()
{
    QList<LeftOut> held;
    // Walks the queue rather than the hash, so the counts come out oldest window first.
    for (const auto &[key, start] : windows) {
        Q_UNUSED(start)
        const Entry &entry = entries.value(key);
        if (entry.leftOut > 0)
            held.append(LeftOut{entry.text, entry.leftOut});
    }
    entries.clear();
    windows.clear();
    return held;
}

QString LogRepeatFilter::reportText(const LeftOut &leftOut)
{
    return QStringLiteral("%1 identical lines left out: ").arg(leftOut.count) + leftOut.text;
}
