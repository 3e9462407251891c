#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>

namespace qm {

// HTTP is the program's: the core (the crash-report uploader) describes a
// request and the program, which links Qt's network module, carries it out.
// Until the program installs its client (and in headless runs and tests that
// install none) every request fails without touching the network.

struct THttpFormField {
    QString Name;
    QString Value;
};

struct THttpRequest {
    enum TMethod { hmGet, hmPost };
    TMethod Method = hmGet;
    QUrl Url;
    QString UserAgent;
    // Sent as multipart/form-data, each value as UTF-8 text; POST only.
    QList<THttpFormField> Form;
    // A connection that makes no progress for StallMs, or a request that takes
    // longer than TotalMs, fails: a dead server never holds up the caller.
    uint32_t StallMs = 15000;
    uint32_t TotalMs = 60000;
};

struct THttpResult {
    // True for a reply with a 2xx status; Body is then the reply's body.
    bool Ok = false;
    QByteArray Body;
    QString Error;
};

// Blocks the calling thread (never the main thread) until the request ends.
using THttpRequestProc = std::function<THttpResult(const THttpRequest& aRequest)>;

// Runs the request through the installed client. Any thread.
THttpResult HttpRequest(const THttpRequest& aRequest);
// Installs the program's client; an empty function removes it again.
void SetHttpRequestProc(THttpRequestProc aProc);

}  // namespace qm
