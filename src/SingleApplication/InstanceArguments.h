#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The message in which a second start hands its command-line arguments to the
// running instance. Each argument travels as the URL a file-open event would
// carry: links as they are, file paths as absolute "file:" URLs. Options
// ("--...") are not handed over.
class InstanceArguments
{
public:
    // Empty when there is nothing to hand over. Arguments beyond the
    // longest message the primary takes are left out, with a warning.
    static QByteArray encode(const QStringList &arguments, const QString &workingDirectory);
    // The URLs of a message; empty for anything that is not such a message.
    static QList<QUrl> decode(const QByteArray &message);
};
