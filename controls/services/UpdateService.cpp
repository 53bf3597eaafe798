/*
 * Decodes entity-escaped update replies, builds the update-check request URL, validates the
 * reply's version and size, and finds a web address under a caret; all of these are free functions
 * whose only state is their static tables and regular expressions.
 */
#include "controls/services/UpdateService.h"

#include "platform/mail/Smtp.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace tessaly {

// Decoding is a single left-to-right pass over the input, and decoded output is never rescanned.
// "&amp;lt;" becomes "&lt;", not "<". A bare '&' or an unknown entity is copied unchanged.
QString decodeReplyEntities(const QString& reply)
{
    static const struct {
        QLatin1String entity;
        QChar c;
    } table[] = {{QLatin1String("&lt;"), u'<'},
                 {QLatin1String("&gt;"), u'>'},
                 {QLatin1String("&amp;"), u'&'},
                 {QLatin1String("&quot;"), u'"'},
                 {QLatin1String("&#8226;"), QChar(0x2022)}};
    QString out;
    out.reserve(reply.size());
    const int n = reply.size();
    for (int i = 0; i < n;) {
        if (reply.at(i) == u'&') {
            bool matched = false;
            for (const auto& e : table)
                if (QStringView(reply).mid(i).startsWith(e.entity)) {
                    out.append(e.c);
                    i += e.entity.size();
                    matched = true;
                    break;
                }
            if (matched)
                continue;
        }
        out.append(reply.at(i++));
    }
    return out;
}

namespace {

// Percent-encodes every character except the unreserved ones, so '&', '=' and spaces in values
// cannot split the query.
QString enc(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

} // namespace

std::optional<QUrl> updateRequestUrl(const QString& host, const QString& applicationName, const QString& version,
                                     const QString& customParameters)
{
    QString h = host;
    QString scheme = QStringLiteral("https");
    if (h.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        scheme = QStringLiteral("http");
        h = h.mid(7);
    }
    if (h.isEmpty() || h.contains(u'?') || h.contains(u'#') || h.contains(u'@') || h.contains(u'\\') ||
        h.contains(QLatin1String("://")) || h.contains(u' '))
        return std::nullopt;
    // StrictMode rejects malformed input instead of correcting it, so a bad host fails the
    // validity check.
    QUrl url(scheme + QStringLiteral("://") + h + QStringLiteral("/ProgramUpdates.asp"), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    // Loopback by the parsed address ("127.example.net" is a name, not an address).
    if (scheme == QLatin1String("http") && !mail::isLoopbackHost(url.host()))
        return std::nullopt;

    // The first '&' piece of the custom parameters is appended to the version before encoding.
    // Version "2.1" with "b3&lang=en" gives version=2.1b3 and a separate lang=en item. Empty
    // parameters add nothing.
    QString versionValue = version;
    QStringList pieces = customParameters.split(u'&');
    versionValue += pieces.takeFirst();
    QUrlQuery q;
    // Values go in already encoded, so that QUrlQuery keeps them as they are.
    q.addQueryItem(QStringLiteral("prog"), enc(applicationName));
    q.addQueryItem(QStringLiteral("version"), enc(versionValue));
    for (const QString& p : pieces) {
        if (p.isEmpty())
            continue;
        // A piece without '=' becomes a key with an empty value; empty pieces, such as those from
        // "&&", are skipped.
        const int eq = p.indexOf(u'=');
        if (eq < 0)
            q.addQueryItem(enc(p), QString());
        else
            q.addQueryItem(enc(p.left(eq)), enc(p.mid(eq + 1)));
    }
    url.setQuery(q);
    return url;
}

bool isUpdateVersion(const QString& version)
{
    // Anchored at the very end: "$" alone would also match before a final line break.
    static const QRegularExpression re(QStringLiteral("\\A[0-9]{1,9}(\\.[0-9]{1,9}){0,3}\\z"));
    return re.match(version).hasMatch();
}

std::optional<qint32> updateSize(const QString& size)
{
    static const QRegularExpression re(QStringLiteral("\\A[0-9]{1,10}\\z"));
    // Ten digits pass the pattern, but the range check still rejects "0" and "9999999999", keeping
    // 1 to 2147483647.
    if (!re.match(size).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 v = size.toLongLong(&ok);
    if (!ok || v <= 0 || v > 2147483647)
        return std::nullopt;
    return qint32(v);
}

// Steps through the text in order: the outer tag runs from its first opening to its last closing
// tag. A VERSION section is optional, but once present it requires a valid SIZE. SCOPE is
// required. On failure, text holds the rest at the point reached.
UpdateReply parseUpdateReply(const QString& decoded)
{
    UpdateReply r;
    QString rest = decoded;
    int p = rest.indexOf(QLatin1String("<UPDATE>"));
    if (p < 0) {
        r.failed = true;
        r.text = rest;
        return r;
    }
    // The skip lengths 8, 9, 10, 6, 7 and 7 are the lengths of the tags just found.
    rest = rest.mid(p + 8);
    p = rest.lastIndexOf(QLatin1String("</UPDATE>"));
    if (p < 0) {
        r.failed = true;
        r.text = rest;
        return r;
    }
    rest = rest.left(p);

    p = rest.indexOf(QLatin1String("<VERSION>"));
    if (p >= 0) {
        r.update = true;
        rest = rest.mid(p + 9);
        p = rest.indexOf(QLatin1String("</VERSION>"));
        if (p < 0) {
            r.failed = true;
        } else {
            r.version = rest.left(p);
            rest = rest.mid(p + 10);
            if (!isUpdateVersion(r.version))
                r.failed = true;
        }
        if (!r.failed) {
            p = rest.indexOf(QLatin1String("<SIZE>"));
            if (p < 0) {
                r.failed = true;
            } else {
                rest = rest.mid(p + 6);
                p = rest.indexOf(QLatin1String("</SIZE>"));
                if (p < 0) {
                    r.failed = true;
                } else {
                    const auto size = updateSize(rest.left(p));
                    if (!size)
                        r.failed = true;
                    else
                        r.size = *size;
                    rest = rest.mid(p + 7);
                }
            }
        }
        if (r.failed) {
            r.text = rest;
            return r;
        }
    }
    p = rest.indexOf(QLatin1String("<SCOPE>"));
    if (p < 0) {
        r.failed = true;
        r.text = rest;
        return r;
    }
    rest = rest.mid(p + 7);
    // lastIndexOf lets the scope text itself contain "</SCOPE>".
    p = rest.lastIndexOf(QLatin1String("</SCOPE>"));
    if (p < 0) {
        r.failed = true;
        r.text = rest;
        return r;
    }
    r.text = rest.left(p);
    return r;
}

QString linkAtCaret(const QString& text, int caret)
{
    const int n = text.size();
    if (n == 0)
        return {};
    auto sep = [&](int i) {
        const QChar c = text.at(i);
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
    };
    int pos = qBound(0, caret, n - 1);
    if ((caret >= n || sep(pos)) && pos > 0) {
        // On a separator (or past the end): the word just before the caret.
        if (caret >= n)
            pos = n - 1;
        else if (!sep(pos - 1))
            pos = pos - 1;
    }
    if (sep(pos))
        return {};
    int start = pos;
    while (start > 0 && !sep(start - 1))
        --start;
    int end = pos;
    while (end + 1 < n && !sep(end + 1))
        ++end;
    QString word = text.mid(start, end - start + 1);
    static const QString trailing = QStringLiteral(".,;:!?'\")]}>");
    while (!word.isEmpty() && trailing.contains(word.back()))
        word.chop(1);
    if (word.size() <= 9)
        return {};
    QString address;
    if (word.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        word.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        address = word;
    else if (word.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        address = QStringLiteral("http://") + word;
    else
        return {};
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        !url.userInfo().isEmpty())
        return {};
    return address;
}

} // namespace tessaly
