/*
 * Sets both service addresses once, at construction, with the loopback address as default; later
 * changes to the settings do not reach an existing object.
 */
#include "youtube/O2Google.h"

#include "KVCommon/src/SettingsFile.h"

namespace {

const QString loopback = QStringLiteral("http://127.0.0.1");

} // namespace

O2Google::O2Google(QObject *parent)
    : O2(parent)
{
    setRequestUrl(QUrl(SettingsFile::value(QStringLiteral("KeyvaneServices/GoogleAuthUrl"), loopback).toString()));
    setTokenUrl(QUrl(SettingsFile::value(QStringLiteral("KeyvaneServices/GoogleTokenUrl"), loopback).toString()));
}
