#pragma once

#include <QNetworkReply>
#include <QObject>

class KVTimer;

// Ends a reply that has made no progress for a while: aborts it and marks
// it as timed out, so its error reads as a time-out instead of a cancel.
// Lives as the reply's child; the timer comes from the program's clock.
class KVReplyTimeout : public QObject
{
    Q_OBJECT

public:
    // The limit of every request of the network clients.
    static const int defaultTimeoutMs = 30000;
    // The redirects a request may follow.
    static const int maximumRedirects = 10;

    // Watches the reply; `ms` of silence aborts it.
    static KVReplyTimeout *watch(QNetworkReply *reply, int ms = defaultTimeoutMs);
    static bool timedOut(const QNetworkReply *reply);

    // The reply's error code and text, a time-out reported as such.
    static QNetworkReply::NetworkError error(const QNetworkReply *reply);
    static QString errorString(const QNetworkReply *reply);

private:
    KVReplyTimeout(QNetworkReply *reply, int ms);

    KVTimer *m_timer;
    bool m_timedOut = false;
};
