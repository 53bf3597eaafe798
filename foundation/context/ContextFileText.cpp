/*
 * Converts settings-context text between its in-memory and on-file forms. Values are escaped for
 * element text and attribute values and unescaped on reading. Tags and Ids are checked to see
 * whether the writer can emit them so the reader gets them back unchanged. The file's raw bytes
 * are decoded to text. For log lines, secret values are masked and CR LF pairs are folded to "~".
 */
#include "foundation/context/ContextFileText.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace grenlow::contextfile {

QString EncodeSpecialChrs(const QString& text)
{
    QString s = text;
    // "&" goes first so later entities are not escaped again: "a<b" gives "a&lt;b", not
    // "a&amp;lt;b".
    s.replace(u'&', QStringLiteral("&amp;"));
    s.replace(u'<', QStringLiteral("&lt;"));
    s.replace(u'>', QStringLiteral("&gt;"));
    s.replace(u'\'', QStringLiteral("&apos;"));
    s.replace(u'"', QStringLiteral("&quot;"));
    s.replace(u'\r', QStringLiteral("&#13;"));
    s.replace(u'\n', QStringLiteral("&#10;"));
    return s;
}

QString DecodeSpecialChrs(const QString& text)
{
    // Text without "&" can hold no entity, so it is returned untouched.
    if (!text.contains(u'&'))
        return text;
    QString s = text;
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&#13;"), QStringLiteral("\r"));
    s.replace(QStringLiteral("&#10;"), QStringLiteral("\n"));
    // "&amp;" goes last, so "&amp;lt;" becomes the literal "&lt;" and not "<".
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return s;
}

bool isElementName(const QString& tag)
{
    for (QChar c : tag) {
        if (c == u' ' || c == u'>' || c == u'\r' || c == u'\n')
            return false;
    }
    // For example, "a b" fails at the blank, and "x</context" fails on its ending.
    return !tag.endsWith(QLatin1String("</context"));
}

bool isWritableTag(const QString& tag)
{
    return isElementName(tag) && tag.toLower() != QLatin1String("context");
}

bool isWritableId(const QString& id) { return !id.startsWith(u' '); }

// Unlike EncodeSpecialChrs, an apostrophe is left as it stands.
QString EncodeAttributeValue(const QString& text)
{
    QString s = text;
    s.replace(u'&', QStringLiteral("&amp;"));
    s.replace(u'<', QStringLiteral("&lt;"));
    s.replace(u'>', QStringLiteral("&gt;"));
    s.replace(u'"', QStringLiteral("&quot;"));
    s.replace(u'\r', QStringLiteral("&#13;"));
    s.replace(u'\n', QStringLiteral("&#10;"));
    return s;
}

bool isSecretId(const QString& id)
{
    return id.contains(QLatin1String("password"), Qt::CaseInsensitive);
}

QString maskSecrets(const QString& text)
{
    if (!text.contains(QLatin1String("password"), Qt::CaseInsensitive))
        return text;
    // An element start whose id attribute names a secret, then the element's text. The
    // element's name may hold "<" and "/" (the writer writes Tags as they stand); an end
    // tag never matches, since no blank follows its name.
    static const QRegularExpression re(
        QStringLiteral(R"((<[^\s>]+\s[^<>]*?\bid\s*=\s*(?:"[^"<>]*password[^"<>]*"|[^\s"<>]*password[^\s"<>]*)[^<>]*>)([^<]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // This copies everything from the previous match's end through the start tag (capture 1).
        out += QStringView(text).mid(last, m.capturedEnd(1) - last);
        // Only non-empty element text is masked: `<a id="password">x</a>` gives `<a
        // id="password">********</a>`, while an empty element stays as it is.
        if (m.capturedLength(2) > 0)
            out += maskedValue();
        // Skipping past capture 2 drops the original secret text from the output.
        last = m.capturedEnd(2);
    }
    out += QStringView(text).mid(last);
    return out;
}

QString decodeFileBytes(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // A stateless decoder keeps no carry-over between calls, so hasError reflects this buffer
    // alone.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    // In the fallback each byte becomes exactly one QChar, so the output is as long as the input.
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Only bytes 0x80 through 0x9F go through the table, so byte 0x80 becomes high[0]; every
        // other byte keeps its own code point, so 0x41 stays "A".
        out[i] = (b >= 0x80 && b <= 0x9F) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}

QString crlfToTilde(QString text)
{
    // A lone CR or LF is left unchanged.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("~"));
    return text;
}

} // namespace grenlow::contextfile
