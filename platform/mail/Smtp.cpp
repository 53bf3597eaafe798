/*
 * Builds and sends one message over SMTP with libcurl. sendSmtp checks the account and addresses,
 * takes the envelope from To, Cc and Bcc, and sets the connection and TLS options. It writes the
 * top-level headers with the helpers here (foldHeader, textHeader, addressHeader) and builds a
 * MIME body: a quoted-printable text part plus one base64 part per attachment, named by
 * attachmentDisposition. The transfer runs on a multi handle so the Qt message loop keeps turning,
 * and every error text passes through masked.
 */
#include "platform/mail/Smtp.h"
#include "platform/automation/FileNames.h"
#include "platform/files/ReadFile.h"
#include "platform/mail/Attachments.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QLocale>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace mail {

namespace {

// call_once runs curl_global_init a single time per process, however many sends follow.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An attachment as libcurl reads it: from the descriptor opened and looked at before the
// transfer (files::openRegularFile), never by its name again, and no further than the
// size it had then; so what is sent is the regular file that was checked, and a file
// that grows meanwhile cannot make the message endless.
struct AttachmentData {
    int fd = -1;
    curl_off_t size = 0;
    curl_off_t done = 0;
};

// Hands libcurl at most what is left of the size recorded at open time, using pread at offset done
// so the file position never matters. E.g. size 10, done 8 and a 16-byte buffer give want 2; the
// next call returns 0, which ends the part.
size_t readAttachment(char* buffer, size_t size, size_t items, void* arg)
{
    auto* a = static_cast<AttachmentData*>(arg);
    const curl_off_t want = std::min<curl_off_t>(curl_off_t(size * items), a->size - a->done);
    if (want <= 0)
        return 0;
    for (;;) {
        const ssize_t n = ::pread(a->fd, buffer, size_t(want), off_t(a->done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return CURL_READFUNC_ABORT; // unreadable, or cut short meanwhile: no message with part of it
        a->done += n;
        return size_t(n);
    }
}

// Only SEEK_SET offsets from 0 up to the recorded size are accepted; a seek just changes where the
// next pread starts.
int seekAttachment(void* arg, curl_off_t offset, int origin)
{
    auto* a = static_cast<AttachmentData*>(arg);
    if (origin != SEEK_SET || offset < 0 || offset > a->size)
        return CURL_SEEKFUNC_FAIL;
    a->done = offset;
    return CURL_SEEKFUNC_OK;
}

// Owns both the descriptor and the struct. libcurl calls it when the part is freed, and sendSmtp
// calls it directly when the part could not take the data.
void freeAttachment(void* arg)
{
    auto* a = static_cast<AttachmentData*>(arg);
    ::close(a->fd);
    delete a;
}

bool plainAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// Text that may stand in a header as it is: printable ASCII that no reader takes for an
// encoded word.
bool plainHeaderText(const QString& text)
{
    return plainAscii(text) && !text.contains(QLatin1String("=?"));
}

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_slist_append returns the list's head, so ownership moves to what it returned.
void append(Slist& list, const QByteArray& line)
{
    curl_slist* l = curl_slist_append(list.get(), line.constData());
    if (l) {
        list.release();
        list.reset(l);
    }
}

QString masked(QString text, const QString& password)
{
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("********"));
    return text;
}

// The encoded words of a text, each at most 68 characters (42 bytes of UTF-8 give 56 of
// base64), so that a header name and one word fit a line of 78. A word never splits a
// character.
QList<QByteArray> encodedWords(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QList<QByteArray> words;
    qsizetype i = 0;
    while (i < utf8.size()) {
        qsizetype end = std::min<qsizetype>(i + 42, utf8.size());
        // Backs the cut off any UTF-8 continuation byte (10xxxxxx). E.g. for "a" followed by é's,
        // byte 42 is the second byte of an é, so the word ends after 41 bytes and that é starts
        // the next word.
        while (end < utf8.size() && end > i && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
        // A full 42 bytes make 56 base64 characters with no padding, and the 12 of "=?UTF-8?B?"
        // and "?=" bring that to 68.
        words << QByteArrayLiteral("=?UTF-8?B?") + utf8.mid(i, end - i).toBase64() + QByteArrayLiteral("?=");
        i = end;
    }
    return words;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Characters that make a display name a quoted string (RFC 5322 specials).
bool needsQuoting(const QString& name)
{
    for (const QChar c : name)
        if (QStringLiteral("()<>[]:;@\\,.\"").contains(c))
            return true;
    return false;
}

// One entry of an address list as the header holds it: a display name that is not plain
// ASCII as encoded words, one with specials as a quoted string, the address as it is.
QByteArray formatAddress(const QString& entry)
{
    const qsizetype lt = entry.lastIndexOf(u'<');
    const qsizetype gt = entry.lastIndexOf(u'>');
    if (lt < 0 || gt < lt)
        return entry.trimmed().toUtf8();
    const QString name = entry.left(lt).trimmed();
    const QByteArray address = '<' + entry.mid(lt + 1, gt - lt - 1).trimmed().toUtf8() + '>';
    if (name.isEmpty())
        return address;
    // A plain name already in quotes is kept as written. A non-plain one loses its quotes and
    // backslash escapes first, since encoded words carry the raw text.
    const bool quoted = name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"');
    QByteArray phrase;
    if (!plainHeaderText(name)) {
        QString plain = name;
        if (quoted) { // the name inside its quotes
            plain = name.mid(1, name.size() - 2);
            plain.replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        }
        phrase = encodedWords(plain).join(' ');
    } else if (quoted) {
        phrase = name.toLatin1(); // already a quoted string
    } else if (needsQuoting(name)) {
        QString q = name;
        q.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        phrase = '"' + q.toLatin1() + '"';
    } else {
        phrase = name.toLatin1();
    }
    return phrase + ' ' + address;
}

// The percent-encoded UTF-8 of a text as an RFC 2231 value, one piece per character.
QList<QByteArray> extendedValuePieces(const QString& text)
{
    static const QByteArray attrChars = "!#$&+-.^_`|~";
    QList<QByteArray> pieces;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype n = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            n = 2;
        QByteArray piece;
        for (const char b : text.mid(i, n).toUtf8()) {
            const auto u = static_cast<unsigned char>(b);
            // Letters, digits and the listed marks stand as they are, and every other byte becomes
            // upper-case %XX. E.g. a space gives "%20", and "é" gives one piece "%C3%A9".
            if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || attrChars.contains(b))
                piece += b;
            else
                piece += '%' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
        }
        pieces << piece;
        i += n - 1;
    }
    return pieces;
}

} // namespace

QByteArray foldHeader(const QByteArray& line)
{
    // A fold goes in front of a blank that has text before it on its line, so that
    // unfolding gives the line back and no line is blank.
    constexpr qsizetype Width = 78;
    QByteArray out;
    qsizetype start = 0;
    auto foldable = [&](qsizetype q) {
        if (line.at(q) != ' ')
            return false;
        for (qsizetype k = start; k < q; ++k)
            if (!isBlank(line.at(k)))
                return true;
        return false;
    };
    while (line.size() - start > Width) {
        qsizetype p = -1;
        // The fold goes at the rightmost foldable space within 78 characters of the line's start.
        // Failing that, it goes at the first one beyond, so a long word gives an over-long line
        // rather than a broken word.
        for (qsizetype q = start + Width; q > start && p < 0; --q)
            if (foldable(q))
                p = q;
        for (qsizetype q = start + Width + 1; q < line.size() && p < 0; ++q)
            if (foldable(q))
                p = q;
        if (p < 0)
            break;
        out += line.mid(start, p - start) + "\r\n";
        // The space starts the next line, so removing the CR LF gives the original bytes back.
        start = p;
    }
    out += line.mid(start);
    return out;
}

QByteArray textHeader(const QByteArray& name, const QString& text)
{
    // Plain text stays readable only when every folded line, CR not counted, is within
    // MaxHeaderLine. A word too long for that sends the whole text as encoded words instead, which
    // can always fold.
    if (plainHeaderText(text)) {
        const QByteArray folded = foldHeader(name + ": " + text.toLatin1());
        bool fits = true;
        for (const QByteArray& l : folded.split('\n'))
            fits = fits && (l.endsWith('\r') ? l.size() - 1 : l.size()) <= MaxHeaderLine;
        if (fits)
            return folded;
    }
    return foldHeader(name + ": " + encodedWords(text).join(' '));
}

QByteArray addressHeader(const QByteArray& name, const QStringList& entries)
{
    QList<QByteArray> formatted;
    for (const QString& e : entries)
        formatted << formatAddress(e);
    // Entries are joined with ", " so folds can fall after a comma.
    return foldHeader(name + ": " + formatted.join(", "));
}

QByteArray attachmentDisposition(const QString& fileName)
{
    const QByteArray head = "Content-Disposition: attachment;";
    // A plain name without quote or backslash whose line fits 78 stays simple; e.g. "report.pdf"
    // gives Content-Disposition: attachment; filename="report.pdf".
    if (plainHeaderText(fileName) && !fileName.contains(u'"') && !fileName.contains(u'\\')) {
        const QByteArray line = head + " filename=\"" + fileName.toLatin1() + '"';
        if (line.size() <= 78)
            return line;
    }
    // The name for readers without RFC 2231: accents dropped, every other character that
    // cannot stand in a quoted ASCII name an underscore.
    QString fallback;
    // NFKD splits an accented letter into base letter and combining mark, and the mark is dropped.
    // E.g. "café.txt" gives the fallback "cafe.txt", and a character with no ASCII form becomes
    // '_'.
    for (const QChar c : fileName.normalized(QString::NormalizationForm_KD)) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        const char16_t u = c.unicode();
        fallback += (u < 0x20 || u > 0x7E || u == u'"' || u == u'\\') ? u'_' : c;
    }
    // The exact name first: a reader that knows both forms takes the first.
    const QByteArray fallbackParameter = ";\r\n filename=\"" + fallback.toLatin1() + '"';
    const QList<QByteArray> pieces = extendedValuePieces(fileName);
    const QByteArray whole = pieces.join(QByteArray());
    // For "café.txt" the pieces join to "caf%C3%A9.txt" (13 bytes). With the 19 bytes of the
    // parameter text that fits, giving filename*=UTF-8''caf%C3%A9.txt; followed by
    // filename="cafe.txt".
    if (QByteArray(" filename*=UTF-8'';").size() + whole.size() <= 78)
        return head + "\r\n filename*=UTF-8''" + whole + fallbackParameter;
    // Continuations of at most one line each, never splitting a character.
    QByteArray out = head;
    QByteArray chunk;
    int n = 0;
    auto prefix = [&] {
        return " filename*" + QByteArray::number(n) + "*=" + (n == 0 ? QByteArray("UTF-8''") : QByteArray());
    };
    for (const QByteArray& piece : pieces) {
        // A line is closed before a piece would push prefix, chunk, piece and ';' past 78. Only
        // filename*0* carries UTF-8''. A chunk is never closed empty, so one long piece still gets
        // a line.
        if (!chunk.isEmpty() && prefix().size() + chunk.size() + piece.size() + 1 > 78) {
            out += "\r\n" + prefix() + chunk + ';';
            chunk.clear();
            ++n;
        }
        chunk += piece;
    }
    return out + "\r\n" + prefix() + chunk + fallbackParameter;
}

QByteArray encodeHeaderValue(const QString& text)
{
    if (plainAscii(text))
        return text.toLatin1();
    return encodedWords(text).join(QByteArrayLiteral("\r\n "));
}

QString addressOf(const QString& entry)
{
    const qsizetype lt = entry.lastIndexOf(u'<');
    const qsizetype gt = entry.lastIndexOf(u'>');
    if (lt >= 0 && gt > lt)
        return entry.mid(lt + 1, gt - lt - 1).trimmed();
    return entry.trimmed();
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QString h = host;
    if (h.startsWith(u'[') && h.endsWith(u']'))
        h = h.mid(1, h.size() - 2);
    const QHostAddress a(h);
    return !a.isNull() && a.isLoopback();
}

SmtpResult sendSmtp(const SmtpAccount& account, const Message& m, const QString& fromAddress)
{
    globalInit();
    SmtpResult r;
    const QString password = account.password;
    // Every early return goes through fail, so each error text carries a libcurl code and is
    // masked for the password.
    auto fail = [&](int code, const QString& text) {
        r.curlCode = code;
        r.errorText = masked(text, password);
        return r;
    };

    // The server becomes the host part of the URL, so a '/', an '@' or a control character is
    // refused before anything is built.
    if (account.server.isEmpty() || hasControlCharacter(account.server) || account.server.contains(u'/') ||
        account.server.contains(u'@'))
        return fail(CURLE_URL_MALFORMAT, QStringLiteral("No valid SMTP server is configured for the account ") +
                                             account.name);
    const bool loopback = isLoopbackHost(account.server);
    if (account.security == Security::None && !loopback)
        return fail(CURLE_USE_SSL_FAILED, QStringLiteral("Plain SMTP is allowed only to this machine: ") + account.server);
    // Bcc addresses go only into the envelope. No Bcc header is written, so those recipients get
    // the message without being named in it.
    QStringList envelopeTo;
    for (const QStringList* list : {&m.to, &m.cc, &m.bcc})
        for (const QString& e : *list)
            envelopeTo << addressOf(e);
    if (envelopeTo.isEmpty())
        return fail(CURLE_SEND_ERROR, QStringLiteral("The message has no recipient"));
    // The sender is the given address, else the account's from, else its user, each reduced to the
    // bare address.
    const QString from = addressOf(fromAddress.isEmpty() ? (account.from.isEmpty() ? account.user : account.from)
                                                         : fromAddress);
    if (hasControlCharacter(fromAddress))
        return fail(CURLE_SEND_ERROR, QStringLiteral("The sender holds characters that SMTP cannot carry"));
    // These go inside angle brackets for MAIL FROM and RCPT TO, so '<', '>' or a control character
    // is refused.
    for (const QString& a : envelopeTo + QStringList{from})
        if (hasControlCharacter(a) || a.contains(u'<') || a.contains(u'>'))
            return fail(CURLE_SEND_ERROR, QStringLiteral("An address holds characters that SMTP cannot carry"));

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy)
        return fail(CURLE_FAILED_INIT, QStringLiteral("The SMTP transfer could not be prepared"));
    CURL* c = easy.get();
    char errbuf[CURL_ERROR_SIZE] = {};

    QString host = account.server;
    // An IPv6 literal needs brackets in a URL; e.g. "::1" becomes "[::1]".
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']';
    const QByteArray url = (account.security == Security::Tls ? QByteArrayLiteral("smtps://") : QByteArrayLiteral("smtp://")) +
                           host.toUtf8() + ':' + QByteArray::number(account.port) + '/' +
                           QUrl::toPercentEncoding(QSysInfo::machineHostName().isEmpty() ? QStringLiteral("localhost")
                                                                                         : QSysInfo::machineHostName());
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L); // no trace: it would show the login
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_USE_SSL, account.security == Security::None ? static_cast<long>(CURLUSESSL_NONE)
                                                                            : static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // The account's certificates are read here, the checked way (a FIFO or a device
    // named there would hold or feed the TLS library for ever), and handed over as bytes.
    if (!account.caFile.isEmpty() && account.security != Security::None) {
        QByteArray certificates;
        const files::SaveStatus read =
            files::readFile(fsname::encode(account.caFile), certificates, files::SmallFileBound);
        if (!read.ok())
            return fail(CURLE_SSL_CACERT_BADFILE, QStringLiteral("The CA file cannot be read: ")
                                                      + fsname::display(account.caFile) + QStringLiteral(": ")
                                                      + read.reasonText());
        // CURL_BLOB_COPY makes libcurl keep its own copy, so certificates may go out of scope.
        curl_blob blob{certificates.data(), size_t(certificates.size()), CURL_BLOB_COPY};
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(account.timeoutSeconds));
    const QByteArray user = account.user.toUtf8();
    const QByteArray pass = password.toUtf8();
    if (!account.user.isEmpty()) {
        if (account.security == Security::None && !loopback)
            return fail(CURLE_LOGIN_DENIED, QStringLiteral("A login needs TLS"));
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    }
    const QByteArray fromBytes = '<' + from.toUtf8() + '>';
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, fromBytes.constData());
    Slist rcpt;
    for (const QString& a : envelopeTo)
        append(rcpt, '<' + a.toUtf8() + '>');
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());

    Slist headers;
    {
        const QDateTime now = QDateTime::currentDateTime();
        // offsetFromUtc is in seconds. E.g. 19800 gives 330 minutes and "+0530", and -10800 gives
        // "-0300". The C locale keeps day and month names in English.
        const int offset = now.offsetFromUtc() / 60;
        const int a = std::abs(offset);
        append(headers, "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1() +
                            (offset < 0 ? '-' : '+') +
                            QStringLiteral("%1%2").arg(a / 60, 2, 10, QLatin1Char('0')).arg(a % 60, 2, 10, QLatin1Char('0')).toLatin1());
    }
    // The header keeps the address as given, display name included; the envelope has only the bare
    // address.
    append(headers, addressHeader("From", {fromAddress.isEmpty() ? from : fromAddress}));
    if (!m.to.isEmpty())
        append(headers, addressHeader("To", m.to));
    if (!m.cc.isEmpty())
        append(headers, addressHeader("Cc", m.cc));
    append(headers, textHeader("Subject", m.subject));
    append(headers, "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@lumori.invalid>");
    if (m.importance == 2) {
        append(headers, "Importance: high");
        append(headers, "X-Priority: 1");
    } else if (m.importance == 3) {
        append(headers, "Importance: low");
        append(headers, "X-Priority: 5");
    }
    // For SMTP, libcurl sends these as the top-level headers of the MIME message.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(curl_mime_init(c), &curl_mime_free);
    curl_mimepart* text = curl_mime_addpart(mime.get());
    QString body = m.body;
    // Every line end becomes CR LF. CR LF is first reduced to LF so it is not doubled, then lone
    // CRs become LF, then every LF is widened. E.g. "a\r\nb\rc\nd" ends up with CR LF between each
    // letter.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n').replace(u'\n', QStringLiteral("\r\n"));
    const QByteArray bodyBytes = body.toUtf8();
    curl_mime_data(text, bodyBytes.constData(), static_cast<size_t>(bodyBytes.size()));
    curl_mime_type(text, "text/plain; charset=utf-8");
    curl_mime_encoder(text, "quoted-printable");
    std::vector<QByteArray> keep;
    for (const QString& f : m.attachments) {
        struct stat st {};
        files::SaveStatus opened;
        // Each path is made absolute and opened once; from then on the part reads the descriptor,
        // not the name.
        const int fd = files::openRegularFile(fsname::encode(absoluteFilePath(f)), st, opened);
        if (fd < 0)
            return fail(CURLE_READ_ERROR, QStringLiteral("Attachment is not a readable file: ") + fsname::display(f)
                                              + QStringLiteral(": ") + opened.reasonText());
        curl_mimepart* part = curl_mime_addpart(mime.get());
        // The size comes from the same stat, so readAttachment never sends more than the file held
        // when opened.
        auto* data = new AttachmentData{fd, curl_off_t(st.st_size), 0};
        if (!part
            || curl_mime_data_cb(part, data->size, readAttachment, seekAttachment, freeAttachment, data) != CURLE_OK) {
            // curl_mime_data_cb did not take the data, so it is freed here. After a success,
            // libcurl calls freeAttachment itself.
            freeAttachment(data);
            return fail(CURLE_READ_ERROR, QStringLiteral("Attachment cannot be read: ") + fsname::display(f));
        }
        // The part's name is given by a header of its own: libcurl would put the name into a
        // quoted file name as it stands, which is no form for a name that is not ASCII.
        Slist partHeaders;
        append(partHeaders, attachmentDisposition(attachmentName(f)));
        // With the last argument 1 the part takes the list, so it is released here. Otherwise
        // Slist frees it at the end of the loop body.
        if (curl_mime_headers(part, partHeaders.get(), 1) == CURLE_OK)
            partHeaders.release();
        // keep holds each type string until the call returns, so the pointer given to
        // curl_mime_type stays valid.
        keep.push_back(attachmentType(f));
        curl_mime_type(part, keep.back().constData());
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    // The transfer, giving the message loop a turn.
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), &curl_multi_cleanup);
    curl_multi_add_handle(multi.get(), c);
    int running = 1;
    CURLcode result = CURLE_GOT_NOTHING; // until libcurl reports the transfer done
    // This deadline is libcurl's own timeout plus 5 seconds and bounds the loop itself.
    const QDeadlineTimer deadline((account.timeoutSeconds + 5) * 1000);
    while (running) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            break;
        if (!running)
            break;
        // Waits up to 20 ms for socket activity, then gives the Qt message loop a turn.
        curl_multi_poll(multi.get(), nullptr, 0, 20, nullptr);
        QCoreApplication::processEvents();
        if (deadline.hasExpired()) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == c)
            result = msg->data.result;
    curl_multi_remove_handle(multi.get(), c);
    if (result != CURLE_OK) {
        // libcurl's detailed error buffer is preferred; when it is empty, the generic text for the
        // code is used.
        QString why = QString::fromUtf8(errbuf);
        if (why.isEmpty())
            why = QString::fromUtf8(curl_easy_strerror(result));
        return fail(result, QStringLiteral("SMTP to ") + account.server + QStringLiteral(" failed: ") + why);
    }
    r.sent = true;
    return r;
}

} // namespace mail
