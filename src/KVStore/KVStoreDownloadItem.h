#pragma once

#include <QString>

// One confirmed store download waiting for its file: what the page asked
// for, where the file goes, and the name finished downloads are matched by.
class KVStoreDownloadItem
{
public:
    QString storeModule;
    QString serverUrl;
    QString urlFileName;
    QString savePath;
    QString itemTitle;

    // urlFileName less its last extension: names the item's folder and its
    // store cache entry.
    QString itemName() const;

    // The file name of a URL's path; empty when the URL names no usable
    // file (no name, ".", "..", a separator, or nothing left once the last
    // extension is dropped).
    static QString fileNameOfUrl(const QString &url);
    // The same rule for a name already cut from a path.
    static bool isUsableFileName(const QString &fileName);
};
