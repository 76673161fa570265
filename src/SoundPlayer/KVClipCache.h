#pragma once

#include "KVAudioDecoder.h"

#include <QDateTime>
#include <QString>

#include <list>
#include <memory>

class KVSoundClip;

// Clips decoded once and kept, by file (path, size and time of change) and
// format, within a bound on their bytes; the clips used least lately go
// first, never one a voice still plays. Used on one thread.
class KVClipCache
{
public:
    static const qint64 kDefaultBudgetBytes = 16 * 1024 * 1024;

    struct Key
    {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        KVAudioDecoder::Format format;
        bool operator==(const Key &other) const
        {
            return path == other.path && size == other.size && modified == other.modified && format == other.format;
        }
    };
    // The key of the file as it is now; path empty when it cannot be read.
    static Key keyOf(const QString &path, KVAudioDecoder::Format format);

    explicit KVClipCache(qint64 budgetBytes = kDefaultBudgetBytes);

    std::shared_ptr<KVSoundClip> find(const Key &key);
    void insert(const Key &key, std::shared_ptr<KVSoundClip> clip);
    // Lets go of clips past the budget (a clip grows while it decodes).
    void trim();

    qint64 sizeBytes() const;

private:
    struct Entry
    {
        Key key;
        std::shared_ptr<KVSoundClip> clip;
    };
    const qint64 m_budget;
    // Most lately used first.
    std::list<Entry> m_entries;
};
