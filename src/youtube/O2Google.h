#pragma once

#include "youtube/O2.h"

// Sign-in with a Google account: the authorisation and token endpoints come
// from the settings "KeyvaneServices/GoogleAuthUrl" and
// "KeyvaneServices/GoogleTokenUrl".
class O2Google : public O2
{
    Q_OBJECT
public:
    explicit O2Google(QObject *parent = nullptr);
};
