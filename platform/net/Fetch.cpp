/*
 * Fetches one http or https URL's body as text with Qt Network, waiting in a nested QEventLoop
 * until the reply finishes, a single-shot timer fires, the body grows past the size limit, or
 * cancel() is called. Impl holds the manager, the running reply and the loop. Its end() records
 * the first reason the wait stopped, aborts the reply and quits the loop. After the loop returns,
 * fetchText reads what is left, maps the recorded reason or the reply's error onto a FetchResult,
 * and decodes the body with decodeText.
 */
#include "platform/net/Fetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

namespace net {

namespace {

// A function-local static shared by every TextFetch; each one copies it when it is constructed.
int& timeLimitSetting()
{
    static int ms = 30000;
    return ms;
}

// Windows-1252's characters for 0x80..0x9F; the other bytes are Latin-1.
constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

int defaultTimeLimitMs() { return timeLimitSetting(); }
// A value of zero or less resets the limit to 30000 ms instead of storing it.
void setDefaultTimeLimitMs(int ms) { timeLimitSetting() = ms > 0 ? ms : 30000; }

QString decodeText(const QByteArray& bytes)
{
    // The decoder is stateless, so hasError covers this one buffer. A single invalid sequence
    // anywhere sends the whole body through the Windows-1252 path.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes 0x80..0x9F index the table at b - 0x80 (0x93 gives entry 19). Every other byte
        // becomes the code point of the same value.
        text.append(b >= 0x80 && b < 0xA0 ? QChar(Cp1252High[b - 0x80]) : QChar(b));
    }
    return text;
}

struct TextFetch::Impl {
    QNetworkAccessManager manager;
    QPointer<QNetworkReply> reply;
    QEventLoop* loop = nullptr;
    FetchResult::Outcome ending = FetchResult::Reply;
    bool ended = false;

    // Only the first call counts. The abort() it makes leads to finished, whose handler then sees
    // ended and keeps the reason recorded here.
    void end(FetchResult::Outcome o)
    {
        if (ended)
            return;
        ended = true;
        ending = o;
        if (reply)
            reply->abort();
        if (loop)
            loop->quit();
    }
};

// The time limit is copied from the process default now, so a later setDefaultTimeLimitMs leaves
// this object unchanged.
TextFetch::TextFetch(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()), timeLimitMs_(defaultTimeLimitMs())
{
    d->manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

TextFetch::~TextFetch() { cancel(); }

void TextFetch::cancel()
{
    if (running_)
        d->end(FetchResult::Cancelled);
}

FetchResult TextFetch::fetchText(const QUrl& url)
{
    FetchResult r;
    const QString scheme = url.scheme().toLower();
    // This is checked before the running check, so a malformed URL reports ErrMalformedUrl even
    // while a fetch runs.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        r.outcome = FetchResult::Failed;
        r.errorNumber = ErrMalformedUrl;
        r.errorText = QStringLiteral("URL is malformed");
        return r;
    }
    // A call made from an event handler during the nested loop is refused, because Impl holds only
    // one reply and one loop.
    if (running_) {
        r.outcome = FetchResult::Failed;
        r.errorNumber = ErrRequestFailed;
        r.errorText = QStringLiteral("Still executing last request");
        return r;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Lumori update check"));
    QEventLoop loop;
    QByteArray body;
    // Reset before get(): end() ignores every call once ended is set, and ended is still set from
    // the previous request.
    d->ended = false;
    d->ending = FetchResult::Reply;
    d->loop = &loop;
    running_ = true;
    QNetworkReply* reply = d->manager.get(request);
    d->reply = reply;

    // The loop is the context object, so this lambda, which refers to locals, is disconnected when
    // the loop is destroyed at return.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        // The accumulated size is compared after each chunk. With the 1 MiB default, a body of
        // 1048577 bytes ends as TooLarge.
        if (body.size() > sizeLimit_)
            d->end(FetchResult::TooLarge);
    });
    // A reply aborted by end() also emits finished. The ended check keeps the reason already
    // recorded instead of overwriting it with Reply.
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
        if (!d->ended) {
            d->ended = true;
            d->ending = FetchResult::Reply;
        }
        loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { d->end(FetchResult::TimedOut); });
    limit.start(timeLimitMs_);

    if (!reply->isFinished())
        loop.exec();
    limit.stop();
    d->loop = nullptr;
    running_ = false;

    // Data still buffered when finished arrived is read here, and the size limit is checked again.
    if (d->ending == FetchResult::Reply && reply->bytesAvailable() > 0) {
        body += reply->readAll();
        if (body.size() > sizeLimit_)
            d->ending = FetchResult::TooLarge;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    r.httpStatus = status.isValid() ? status.toInt() : 0;
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->disconnect();
    reply->deleteLater();
    d->reply = nullptr;

    // A recorded reason outranks the reply's own error, so an aborted reply is reported as
    // Cancelled, TimedOut or TooLarge. TooLarge leaves errorNumber at 0.
    switch (d->ending) {
    case FetchResult::Cancelled:
        r.outcome = FetchResult::Cancelled;
        r.errorNumber = ErrCancelled;
        r.errorText = QStringLiteral("The request was cancelled");
        return r;
    case FetchResult::TimedOut:
        r.outcome = FetchResult::TimedOut;
        r.errorNumber = ErrTimedOut;
        r.errorText = QStringLiteral("Request timed out");
        return r;
    case FetchResult::TooLarge:
        r.outcome = FetchResult::TooLarge;
        r.errorText = QStringLiteral("The reply is larger than %1 bytes").arg(sizeLimit_);
        return r;
    default:
        break;
    }
    // An HTTP answer (also an error status) is a reply; anything else is a failure.
    if (error == QNetworkReply::NoError || r.httpStatus > 0) {
        r.outcome = FetchResult::Reply;
        r.body = decodeText(body);
        return r;
    }
    // Only reached without an HTTP status and with a network error, such as a refused connection.
    // The transport's own text is passed on.
    r.outcome = FetchResult::Failed;
    r.errorNumber = ErrRequestFailed;
    r.errorText = errorText;
    return r;
}

} // namespace net
