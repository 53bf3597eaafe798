#pragma once
// Bytes of a name or message as a person reads them: valid UTF-8 as it stands, any other
// byte as its Windows-1252 (Latin-1) character, never U+FFFD for a byte that has one.
// Header only, so that the lowest layers and Vantrel (which links no library of the
// system) show such names as the file-name layer does.

#include <QByteArray>
#include <QString>

namespace files {

// The length of the valid UTF-8 sequence at p (at most n bytes), 0 when it is not one.
inline int utf8SequenceLength(const unsigned char* p, qsizetype n)
{
    auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return n >= 2 && continuation(p[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF)
        return n >= 3 && continuation(p[1]) && continuation(p[2]) && !(c == 0xE0 && p[1] < 0xA0) &&
                       !(c == 0xED && p[1] > 0x9F)
                   ? 3
                   : 0;
    if (c >= 0xF0 && c <= 0xF4)
        return n >= 4 && continuation(p[1]) && continuation(p[2]) && continuation(p[3]) &&
                       !(c == 0xF0 && p[1] < 0x90) && !(c == 0xF4 && p[1] > 0x8F)
                   ? 4
                   : 0;
    return 0;
}

// The character of a byte in Windows-1252; U+FFFD for the five bytes it leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D).
inline QChar windows1252(unsigned char b)
{
    static constexpr char16_t High[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    if (b < 0x80 || b >= 0xA0)
        return QChar(char16_t(b));
    return QChar(High[b - 0x80] ? High[b - 0x80] : char16_t(0xFFFD));
}

inline QString readableText(const char* bytes, qsizetype n)
{
    QString out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    qsizetype run = 0; // start of the valid UTF-8 not yet appended
    for (qsizetype i = 0; i < n;) {
        if (const int len = utf8SequenceLength(p + i, n - i)) {
            i += len;
            continue;
        }
        out += QString::fromUtf8(bytes + run, i - run);
        out += windows1252(p[i]);
        run = ++i;
    }
    return out + QString::fromUtf8(bytes + run, n - run);
}

inline QString readableText(const QByteArray& bytes) { return readableText(bytes.constData(), bytes.size()); }

} // namespace files
