#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <deque>
#include <utility>

// Holds back repeats of one log line. Of the lines with the same category,
// level and text within a window of the program's clock, the first
// linesPerWindow are written and the rest counted; once the window has
// passed, or when the run ends, one line says how many were left out. Every
// distinct line is written. Not thread-safe: the log handler serialises it.
class LogRepeatFilter
{
public:
    static constexpr int linesPerWindow = 3;
    static constexpr qint64 windowMs = 60000;
    // Lines followed at once; beyond them new lines are written unfollowed.
    static constexpr int followedLines = 1024;

    struct LeftOut
    {
        QString text;
        qint64 count = 0;
    };

    // Whether the line is to be written at nowMs. The counts of windows that
    // have passed by then are appended to passed, to be written first.
    bool admit(QtMsgType type, const char *category, const QString &text, qint64 nowMs, QList<LeftOut> *passed);
    // The counts still held; the filter starts afresh.
    QList<LeftOut> takeAll();

    // "<count> identical lines left out: <text>".
    static QString reportText(const LeftOut &leftOut);

private:
    struct Entry
    {
        QString text;
        int written = 0;
        qint64 leftOut = 0;
    };

    void endPassedWindows(qint64 nowMs, QList<LeftOut> *passed);

    QHash<QString, Entry> entries;
    // Keys by the start of their window, oldest first.
    std::deque<std::pair<QString, qint64>> windows;
};
