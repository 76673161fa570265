#pragma once

#include <QtGlobal>

// Lets one kind of log line through at most once per interval of the
// program's clock and counts the lines held back in between.
class KVLogThrottle
{
public:
    explicit KVLogThrottle(qint64 intervalMs = 1000);

    // True when a line may be written now; heldBack (when given) receives
    // the number of lines held back since the last one written.
    bool allow(int *heldBack = nullptr);

private:
    qint64 intervalMs;
    qint64 lastMs = 0;
    bool hasWritten = false;
    int held = 0;
};
