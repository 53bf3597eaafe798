#pragma once
// The web layer: one URL's body fetched as text (the update check's request).
//
// fetchText() runs one GET through Qt Network and waits in a nested event loop, so
// the thread's messages keep being handled (a dialog's Cancel button stays live);
// cancel() from such a handler ends the wait. Every request has a time limit (30 s
// unless set otherwise); a request past it fails with ErrTimedOut, the number the
// original transfer control used for a time-out.
//
// What counts as a reply: any HTTP answer with a body, whatever its status (an error
// page is a reply like any other). Only transport failures are errors: no
// connection, a refused or failed TLS handshake (certificate errors are never
// ignored), a reset, the time limit. The body is read up to the size limit (1 MiB by
// default); a larger body ends the request as TooLarge. The body is decoded as UTF-8,
// or as Windows-1252 when it is not valid UTF-8.
//
// Redirects are followed only to the same scheme or from http to https.

#include "platform/automation/Export.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

namespace net {

inline constexpr qint32 ErrMalformedUrl = 35752;
inline constexpr qint32 ErrRequestFailed = 35754;
inline constexpr qint32 ErrTimedOut = 35761;
inline constexpr qint32 ErrCancelled = 35764;

struct FetchResult {
    enum Outcome { Reply, Cancelled, TimedOut, TooLarge, Failed };
    Outcome outcome = Failed;
    QString body;          // the decoded body (Reply only)
    int httpStatus = 0;    // 0 when no HTTP answer came
    qint32 errorNumber = 0; // 0 for a reply; ErrTimedOut, ErrCancelled, ErrRequestFailed, ...
    QString errorText;     // the transport's description
};

// The process-wide default time limit in milliseconds (30000 unless changed; tests
// shorten it).
LUMORI_EXPORT int defaultTimeLimitMs();
LUMORI_EXPORT void setDefaultTimeLimitMs(int ms);

class LUMORI_EXPORT TextFetch : public QObject {
    Q_OBJECT
public:
    explicit TextFetch(QObject* parent = nullptr);
    ~TextFetch() override;

    void setTimeLimitMs(int ms) { timeLimitMs_ = ms; }
    void setSizeLimit(qint64 bytes) { sizeLimit_ = bytes; }

    // Runs the request and returns when it ended (reply, failure, time limit, cancel).
    // Only http and https URLs are fetched.
    FetchResult fetchText(const QUrl& url);
    // Ends a running request (from an event handler during fetchText); nothing when
    // none runs.
    void cancel();
    bool running() const { return running_; }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int timeLimitMs_;
    qint64 sizeLimit_ = qint64(1) << 20;
    bool running_ = false;
};

// Bytes as text: UTF-8 when valid, otherwise Windows-1252.
LUMORI_EXPORT QString decodeText(const QByteArray& bytes);

} // namespace net
