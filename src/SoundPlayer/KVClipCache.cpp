/*
 * Keeps decoded clips in a list ordered by use: find() moves a hit to the front, and trim() drops
 * from the back until the total fits the budget. The key holds the file's size and time of change,
 * so a file that was altered no longer matches its old clip.
 */
#include "KVClipCache.h"

#include "KVSoundClip.h"

#include <QFileInfo>

KVClipCache::Key KVClipCache::keyOf(const QString &path, KVAudioDecoder::Format format)
{
    Key key;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return key;
    key.path = info.absoluteFilePath();
    key.size = info.size();
    key.modified = info.lastModified();
    key.format = format;
    return key;
}

KVClipCache::KVClipCache(qint64 budgetBytes)
    : m_budget(budgetBytes)
{
}

std::shared_ptr<KVSoundClip> KVClipCache::find(const Key &key)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key == key) {
            // A clip that failed is tried anew.
            if (it->clip->hasFailed()) {
                m_entries.erase(it);
                return nullptr;
            }
            m_entries.splice(m_entries.begin(), m_entries, it);
            return m_entries.front().clip;
        }
    }
    return nullptr;
}

void KVClipCache::insert(const Key &key, std::shared_ptr<KVSoundClip> clip)
{
    // keyOf() leaves the path empty for an unreadable file, and such a key must never match later.
    if (key.path.isEmpty() || !clip)
        return;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // An older version of the same file is of no more use.
        if (it->key.path == key.path && it->key.format == key.format)
            it = m_entries.erase(it);
        else
            ++it;
    }
    m_entries.push_front(Entry{key, std::move(clip)});
    trim();
}

qint64 KVClipCache::sizeBytes() const
{
    qint64 total = 0;
    for (const Entry &entry : m_entries)
        total += entry.clip->sizeBytes();
    return total;
}

void KVClipCache::trim()
{
    // Summed anew on each call, because clips still being decoded have grown since the last one.
    qint64 total = sizeBytes();
    for (auto it = m_entries.end(); it != m_entries.begin() && total > m_budget;) {
        --it;
        // A count above one means someone outside the list holds the clip. It is passed over but
        // still counted, so the cache can stay above its budget: with 20 MB held, 16 allowed and
        // the oldest 3 MB in use, a free 5 MB clip goes next and leaves 15.
        if (it->clip.use_count() > 1)
            continue;
        total -= it->clip->sizeBytes();
        it = m_entries.erase(it);
    }
}
