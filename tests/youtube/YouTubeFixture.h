#pragma once

#include "LoopbackHttpPeer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

class YouTube;

// The sign-in and API services of the YouTube tests on one loopback peer,
// the settings that point the client at it, and the browser played by hand.
class YouTubeFixture : public QObject
{
    Q_OBJECT
public:
    static const QString accessToken;
    static const QString renewedToken;
    static const QString refreshToken;
    static const QString email;

    YouTubeFixture();

    // Listens, writes the settings and records the desktop's opened URLs.
    [[nodiscard]] bool start();
    // Standing answers: tokens, user information and no broadcast.
    void reset();

    KVTest::LoopbackHttpPeer peer;
    int replyPort = 0;

    // The authorisation address the browser was sent to last.
    QUrl lastBrowserUrl() const;
    int browserOpens() const;
    // Plays the browser: a GET to the redirect address with the query.
    // Returns whether the reply server answered.
    bool redirect(const QUrl &authorisation, const QUrlQuery &query);
    // Full sign-in of the client through the browser; true when linked and
    // the e-mail address arrived.
    [[nodiscard]] bool signIn(YouTube &client);

    // Every message logged since start().
    static QStringList log();
    static QString keychainEntry(bool *found = nullptr);
};
