#pragma once

#include <QString>

// Secrets as log lines show them: enough of the start to tell two apart,
// never enough to use one.
class KVLogMask
{
public:
    // The first four characters followed by "****"; empty stays empty.
    static QString secret(const QString &text);
};
