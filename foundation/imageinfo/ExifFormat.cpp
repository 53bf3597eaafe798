// EXIFhandler: turning a raw value into the value the system receives (GetExifValue),
// with its helpers sign and ZeroPad, and LogFieldValue.
#include "foundation/imageinfo/EXIFhandler.h"
#include "foundation/imageinfo/ExifByteForm.h"
#include "foundation/imageinfo/MetadataSupport.h"
#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/ValueRoutines.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/ValueText.h"
#include "platform/imaging/Metadata.h"

#include <QStringList>
#include <cfloat>
#include <cmath>
#include <functional>

namespace grenlow {

using metadata::isNull;
using metadata::Null;

namespace {

// Raises a standard runtime error with source "Grenlow"; the formatting helpers all fail through
// here so the catch in GetExifValue can sort the error by number.
[[noreturn]] void fail(qint32 number)
{
    automation::raise(number, QStringLiteral("Grenlow"), automation::standardDescription(number));
}

// The raw list kinds that elements accepts; it decides between the list and the scalar reading of
// a value.
bool isListKind(const QVariant& v)
{
    const QMetaType mt = v.metaType();
    return mt == QMetaType::fromType<QByteArray>() || mt == QMetaType::fromType<QList<qint16>>()
           || mt == QMetaType::fromType<QList<qint32>>() || mt == QMetaType::fromType<QVariantList>();
}

// The elements of a raw list as whole numbers (bytes unsigned); type mismatch otherwise.
QList<qint64> elements(const QVariant& v)
{
    QList<qint64> out;
    const QMetaType mt = v.metaType();
    if (mt == QMetaType::fromType<QByteArray>()) {
        const QByteArray b = v.toByteArray();
        out.reserve(b.size());
        for (char c : b)
            out.append(uchar(c));
    } else if (mt == QMetaType::fromType<QList<qint16>>()) {
        for (qint16 x : v.value<QList<qint16>>())
            out.append(x);
    } else if (mt == QMetaType::fromType<QList<qint32>>()) {
        for (qint32 x : v.value<QList<qint32>>())
            out.append(x);
    } else if (mt == QMetaType::fromType<QVariantList>()) {
        for (const QVariant& x : v.toList()) {
            bool ok = false;
            const qint64 n = x.toLongLong(&ok);
            if (!ok)
                fail(automation::ErrTypeMismatch);
            out.append(n);
        }
    } else {
        fail(automation::ErrTypeMismatch);
    }
    return out;
}

// A single raw number (byte, integers, floating values); type mismatch otherwise.
double scalar(const QVariant& v)
{
    if (!automation::isNumberType(v))
        fail(automation::ErrTypeMismatch);
    return v.toDouble();
}

// Rounds half to even, so 2.5 gives 2 and 3.5 gives 4.
qint64 wholeScalar(const QVariant& v)
{
    const double d = scalar(v);
    return qint64(automation::roundHalfEven(d));
}

// A result as a single-precision number; overflow when it does not fit.
float single(double x)
{
    if (!std::isfinite(x) || std::fabs(x) > double(FLT_MAX))
        fail(automation::ErrOverflow);
    return float(x);
}

// Applies f to each complete (n, d) pair: one pair gives one value, more a list.
QVariant perPair(const QVariant& raw, const std::function<QVariant(qint64, qint64)>& f)
{
    const QList<qint64> e = elements(raw);
    if (e.size() < 2)
        fail(automation::ErrSubscript);
    if (e.size() == 2)
        return f(e[0], e[1]);
    QVariantList out;
    for (qsizetype i = 0; i + 1 < e.size(); i += 2)
        out.append(f(e[i], e[i + 1]));
    return out;
}

QString valueText(const QVariant& v, const QString& text, qint64 n)
{
    (void)v;
    // A code without a name gives "Other: n", e.g. metering code 9 gives "Other: 9".
    return text.isEmpty() ? QStringLiteral("Other: ") + QString::number(n) : text;
}

QString meteringText(qint64 n)
{
    switch (n) {
    case 0: return QStringLiteral("Unidentified");
    case 1: return QStringLiteral("Average");
    case 2: return QStringLiteral("Center Weighted Average");
    case 3: return QStringLiteral("Spot");
    case 4: return QStringLiteral("MultiSpot");
    case 5: return QStringLiteral("Pattern");
    case 6: return QStringLiteral("Partial");
    default: return {};
    }
}

QString lightText(qint64 n)
{
    switch (n) {
    case 0: return QStringLiteral("Unidentified");
    case 1: return QStringLiteral("Daylight");
    case 2: return QStringLiteral("Florescence light");
    case 3: return QStringLiteral("Tungsten Lamp");
    case 10: return QStringLiteral("Flash");
    case 17: return QStringLiteral("Standard light source A");
    case 18: return QStringLiteral("Standard light source B");
    case 19: return QStringLiteral("Standard light source C");
    case 20: return QStringLiteral("D55");
    case 21: return QStringLiteral("D65");
    case 22: return QStringLiteral("D75");
    default: return {};
    }
}

QString programText(qint64 n)
{
    switch (n) {
    case 0: return QStringLiteral("Not defined");
    case 1: return QStringLiteral("Manual control");
    case 3: return QStringLiteral("Aperture priority");
    case 4: return QStringLiteral("Shutter priority");
    case 5: return QStringLiteral("Creative program (slow)");
    case 6: return QStringLiteral("Action program (high-speed)");
    case 7: return QStringLiteral("Portrait mode");
    case 8: return QStringLiteral("Landscape mode");
    default: return {};
    }
}

QString sensingText(qint64 n)
{
    switch (n) {
    case 1: return QStringLiteral("Not defined");
    case 2: return QStringLiteral("One-chip color area sensor");
    case 3: return QStringLiteral("Two-chip color area sensor");
    case 4: return QStringLiteral("Three-chip color area sensor");
    case 5: return QStringLiteral("Color sequential area sensor");
    case 7: return QStringLiteral("Trilinear sensor");
    case 8: return QStringLiteral("Color sequential sensor");
    default: return {};
    }
}

// The user comment: an eight-byte character-code header, then the text.
QVariant userComment(const QVariant& raw)
{
    const QList<qint64> e = elements(raw);
    if (e.size() < 9)
        return {};
    QString header;
    for (int i = 0; i < 8; ++i)
        if (e[i] != 0) {
            if (e[i] < 0 || e[i] > 255)
                fail(automation::ErrInvalidCall);
            header.append(QChar(char16_t(e[i])));
        }
    if (header == QLatin1String("UNICODE")) {
        // The pair's byte order: the one whose high bytes are mostly zero (little-endian on a tie).
        qsizetype zeroSecond = 0, zeroFirst = 0;
        // Counting stops at the first 0,0 pair, the end of the text. Example: 41 00 42 00 counts
        // two zero second bytes and no zero first bytes, so it is read little-endian as "AB".
        for (qsizetype i = 8; i + 1 < e.size(); i += 2) {
            if (e[i] == 0 && e[i + 1] == 0)
                break;
            if (e[i + 1] == 0)
                ++zeroSecond;
            if (e[i] == 0)
                ++zeroFirst;
        }
        const bool little = zeroSecond >= zeroFirst;
        QString s;
        for (qsizetype i = 8; i + 1 < e.size(); i += 2) {
            // Only the low byte of each element is used here, so an element outside 0..255 does
            // not raise an error in this branch.
            const quint16 a = quint16(e[i] & 0xFF), b = quint16(e[i + 1] & 0xFF);
            if (a == 0 && b == 0)
                break;
            s.append(QChar(char16_t(little ? (a | (b << 8)) : ((a << 8) | b))));
        }
        return s;
    }
    // For any other header, the bytes from offset 8 up to the first zero are checked to lie in
    // 0..255 and decoded by imaging::decodeMetadataText.
    QByteArray bytes;
    for (qsizetype i = 8; i < e.size() && e[i] != 0; ++i) {
        if (e[i] < 0 || e[i] > 255)
            fail(automation::ErrInvalidCall);
        bytes.append(char(e[i]));
    }
    return imaging::decodeMetadataText(bytes);
}

// A GPS position from three rationals: every fraction carried down, seconds rounded.
QVariant gpsPosition(const QVariant& raw)
{
    const QList<qint64> e = elements(raw);
    if (e.size() < 6)
        fail(automation::ErrSubscript);
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        const qint64 n = e[2 * i], d = e[2 * i + 1];
        if (d == 0) {
            if (n != 0)
                fail(automation::ErrDivisionByZero);
            parts[i] = 0;
        } else {
            parts[i] = double(n) / double(d);
        }
    }
    double total = parts[0] * 3600.0 + parts[1] * 60.0 + parts[2];
    const bool negative = total < 0;
    total = automation::roundHalfEven(std::fabs(total));
    const qint64 seconds = qint64(total);
    const qint64 degrees = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 secs = seconds % 60;
    auto pad = [](qint64 v, int width) {
        QString s = QString::number(v);
        return s.size() < width ? QString(width - s.size(), QLatin1Char('0')) + s : s;
    };
    return (negative ? QStringLiteral("-") : QString()) + pad(degrees, 3) + QStringLiteral("\u00B0 ") +
           pad(minutes, 2) + QStringLiteral("' ") + pad(secs, 2) + QLatin1Char('"');
}

// The time of day of three rationals, on the zero date (30 December 1899).
QVariant gpsTime(const QVariant& raw)
{
    const QList<qint64> e = elements(raw);
    if (e.size() < 6)
        fail(automation::ErrSubscript);
    qint64 v[3];
    for (int i = 0; i < 3; ++i) {
        if (e[2 * i + 1] == 0)
            fail(automation::ErrDivisionByZero);
        v[i] = qint64(automation::roundHalfEven(double(e[2 * i]) / double(e[2 * i + 1])));
    }
    const auto d = metadata::dateTimeSerial(1899, 12, 30, v[0], v[1], v[2]);
    if (!d)
        fail(automation::ErrOverflow);
    return *d;
}

// Scales by 10^places, rounds half to even and scales back.
double roundPlaces(double x, int places)
{
    const double f = std::pow(10.0, places);
    return automation::roundHalfEven(x * f) / f;
}

// Only float and double results are rounded; texts, integers, lists and a digit count below 1 pass
// through. The exponent is log10 rounded: 0.0123 has e = -2, so 3 digits round it to 4 places;
// 1234.6 has e = 3 and becomes 1.2346, rounded to 1.235, times 1000, so 1235.
QVariant significant(const QVariant& v, qint32 digits)
{
    const QMetaType mt = v.metaType();
    if (digits < 1 || (mt != QMetaType::fromType<float>() && mt != QMetaType::fromType<double>()))
        return v;
    double x = v.toDouble();
    if (x == 0 || !std::isfinite(x))
        return v;
    const double sgn = x < 0 ? -1.0 : 1.0;
    x = std::fabs(x);
    const int e = int(automation::roundHalfEven(std::log10(x)));
    double r;
    if (e < 0)
        r = roundPlaces(x, digits - e - 1);
    else if (e <= 1)
        r = roundPlaces(x, digits - e);
    else
        r = roundPlaces(x / std::pow(10.0, e), digits) * std::pow(10.0, e);
    return QVariant::fromValue(float(sgn * r));
}

} // namespace

// Zero counts as positive; a non-number is reported and gives 0.
qint32 EXIFhandler::sign(const QVariant& value)
{
    automation::Trap t(QStringLiteral("Grenlow/EXIFhandler/sign"));
    try {
        return scalar(value) >= 0 ? 1 : -1;
    } catch (...) {
        t.capture();
        reportError(services_, t);
        return 0;
    }
}

// Pads on the left with at most 20 zeros, e.g. 7 at width 3 gives "007".
QString EXIFhandler::ZeroPad(const QVariant& value, qint32 Width)
{
    QString s = value.toString();
    if (s.size() < Width)
        s = QString(std::min<qint32>(Width - qint32(s.size()), 20), QLatin1Char('0')) + s;
    return s;
}

// Any list of two or more elements becomes "(x, y)" from the first two, e.g. 1024, 768 gives
// "(1024, 768)"; scalars and shorter lists pass through.
QVariant EXIFhandler::albumValue(const QString& name, const QVariant& value)
{
    if (name == QLatin1String("EXIF_SubjectLocation") && isListKind(value)) {
        const QList<qint64> e = elements(value);
        if (e.size() >= 2)
            return QStringLiteral("(%1, %2)").arg(e[0]).arg(e[1]);
    }
    return value;
}

// The raw value comes from FileValues when UseFileValues is set, otherwise from the byte form when
// ByteFormValid is set and the key has a row; in any other case it stays Null. A key without a
// row, and any format-0 row, is returned raw. Every failure ends in Null: overflow, division by
// zero and subscript errors become session log lines, and other errors go through the application
// error log.
QVariant EXIFhandler::GetExifValue(const QVariant& Key)
{
    const QString key = Key.toString();
    const ExifTagEntry* r = row(key);
    const qint32 fmt = r ? r->FormatCode : 0;
    const qint32 digits = r ? r->SignificantDigits : 0;
    automation::Trap t(QStringLiteral("Grenlow/EXIFhandler/GetExifValue"));
    // The section label, made only where a log line or a report needs it.
    const auto label = [&] {
        return QStringLiteral("GetValue ") + key + QLatin1Char(' ') + QString::number(fmt) + QLatin1Char(' ') +
               QString::number(digits);
    };
    QVariant raw = Null();
    try {
        // t.at marks the stage reached, so the line in a report shows where in the method the
        // error arose.
        t.at(10);
        if (useFileValues_) {
            const auto it = fileValues_.constFind(key);
            raw = it == fileValues_.constEnd() ? Null() : it.value();
        } else if (byteFormValid_ && r) {
            QVariant found;
            switch (exifbytes::findRecord(byteForm_, r->TagId, found)) {
            case exifbytes::Found::No: raw = Null(); break;
            case exifbytes::Found::Yes: raw = found; break;
            // A record too short for its integer type is handled as a subscript error, so the
            // value becomes Null with a session line.
            case exifbytes::Found::TooShort: fail(automation::ErrSubscript);
            }
        }
        t.at(20);
        if (isNull(raw) || !r)
            return raw;
        if (fmt == 0)
            return raw;
        t.at(30);
        QVariant result;
        switch (fmt) {
        case 1:
            // Format 1 needs text; any other kind gives Null at once without an error.
            if (raw.metaType() != QMetaType::fromType<QString>())
                return Null();
            result = metadata::exifDateFromText(raw.toString());
            break;
        case 2:
        case 3:
            result = perPair(raw, [&](qint64 n, qint64 d) -> QVariant {
                // A zero denominator gives the numerator as the value, e.g. 5/0 gives 5.0, and
                // adds a session line; 0/0 gives 0.
                if (d == 0) {
                    if (services_)
                        services_->SessionLogAdd(QStringLiteral("Grenlow/EXIFhandler/GetExifValue ") + label() +
                                                 QStringLiteral(" Division by zero ignored, numerator returned."));
                    return QVariant::fromValue(float(n));
                }
                return QVariant::fromValue(single(double(n) / double(d)));
            });
            break;
        case 4:
            result = perPair(raw, [](qint64 n, qint64 d) -> QVariant {
                // Format 4: both parts are converted to 32-bit integers, passed through
                // utilities::ReduceFraction and written as "a/b".
                qint32 a = automation::toInt32(double(n)), b = automation::toInt32(double(d));
                utilities::ReduceFraction(a, b);
                return QString::number(a) + QLatin1Char('/') + QString::number(b);
            });
            break;
        case 5:
            // Format 5 keeps the first element of a list as qint32, e.g. 200, 0 gives 200; a
            // scalar passes unchanged.
            if (isListKind(raw)) {
                const QList<qint64> e = elements(raw);
                if (e.isEmpty())
                    fail(automation::ErrSubscript);
                result = QVariant::fromValue(qint32(e[0]));
            } else {
                result = raw;
            }
            break;
        case 6:
            result = perPair(raw, [](qint64 n, qint64 d) -> QVariant {
                if (d == 0)
                    fail(automation::ErrDivisionByZero);
                // Format 6 is 1 / 2^(n/d): n = 8, d = 1 gives 1/256 = 0.00390625; an infinite or
                // zero power raises overflow and so gives Null.
                const double p = std::pow(2.0, double(n) / double(d));
                if (!std::isfinite(p) || p == 0)
                    fail(automation::ErrOverflow);
                return QVariant::fromValue(single(1.0 / p));
            });
            break;
        case 7: {
            const QList<qint64> e = elements(raw);
            QString s;
            // Format 7 makes each element one character and puts a dot after the second, e.g. 48,
            // 50, 50, 48 gives "02.20".
            for (qsizetype i = 0; i < e.size(); ++i) {
                if (e[i] < 0 || e[i] > 255)
                    fail(automation::ErrInvalidCall);
                s.append(QChar(char16_t(e[i])));
                if (i == 1)
                    s.append(QLatin1Char('.'));
            }
            result = s;
            break;
        }
        case 8: {
            const qint64 n = wholeScalar(raw);
            result = valueText(raw, meteringText(n), n);
            break;
        }
        case 9:
            // Only the low bit decides: odd values give "Fired" and even values "None".
            result = (wholeScalar(raw) % 2 == 0) ? QStringLiteral("None") : QStringLiteral("Fired");
            break;
        case 10: {
            const qint64 n = wholeScalar(raw);
            result = valueText(raw, lightText(n), n);
            break;
        }
        case 11: {
            const qint64 n = wholeScalar(raw);
            result = valueText(raw, programText(n), n);
            break;
        }
        case 12: {
            const qint64 n = wholeScalar(raw);
            result = valueText(raw, sensingText(n), n);
            break;
        }
        case 13:
            result = userComment(raw);
            break;
        case 14: {
            qint64 n;
            if (isListKind(raw)) {
                const QList<qint64> e = elements(raw);
                if (e.isEmpty())
                    fail(automation::ErrSubscript);
                n = e[0];
            } else {
                n = wholeScalar(raw);
            }
            // Format 14 takes the first element of a list, or a scalar rounded half-even; only 3
            // has a name.
            result = n == 3 ? QStringLiteral("Digital Still Camera") : QStringLiteral("Other: ") + QString::number(n);
            break;
        }
        case 15: {
            const QList<qint64> e = elements(raw);
            if (e.isEmpty())
                fail(automation::ErrSubscript);
            result = e[0] == 1 ? QStringLiteral("directly photographed image")
                               : QStringLiteral("Other: ") + QString::number(e[0]);
            break;
        }
        case 16: {
            // Format 16 reads the raw text as the digits after a decimal point, e.g. 25 gives
            // 0.25; a list is refused even when its text parses.
            const QString text = QStringLiteral("0.") + raw.toString();
            bool ok = false;
            const double x = text.toDouble(&ok);
            if (!ok || isListKind(raw))
                fail(automation::ErrTypeMismatch);
            result = QVariant::fromValue(float(x));
            break;
        }
        case 17:
            result = perPair(raw, [](qint64 n, qint64 d) -> QVariant {
                if (d == 0)
                    fail(automation::ErrDivisionByZero);
                // Format 17 is 1.4142^(n/d): n = 4, d = 1 gives about 3.9998 before the
                // significant digits are applied.
                return QVariant::fromValue(single(std::pow(1.4142, double(n) / double(d))));
            });
            break;
        case 18:
            result = gpsPosition(raw);
            break;
        case 19:
            result = gpsTime(raw);
            break;
        case 20: {
            QStringList parts;
            for (qint64 x : elements(raw))
                parts.append(QString::number(x));
            result = parts.join(QLatin1Char('.'));
            break;
        }
        case 21:
            // Format 21 gives an empty string whatever the raw value; an unknown format code gives
            // Empty.
            result = QString();
            break;
        default:
            result = QVariant();
            break;
        }
        t.at(40);
        // Every formatted result passes through significant, which changes only floating results.
        return significant(result, digits);
    } catch (...) {
        const automation::Error e = t.capture();
        // The label (key, format code and digit count) becomes the section named in the log lines
        // and in the preserved error.
        t.section(label());
        switch (e.number) {
        case automation::ErrOverflow:
        case automation::ErrDivisionByZero:
        case automation::ErrSubscript:
            if (services_) {
                services_->SessionLogAdd(QStringLiteral("Grenlow/EXIFhandler/GetExifValue ") + t.section() +
                                         QStringLiteral(" Line: ") + QString::number(t.line()) +
                                         QStringLiteral(" Problem: ") + e.description);
                services_->SetError();
                LogFieldValue(raw);
            }
            // The error is cleared on both paths, so the caller never sees it; the value logged is
            // the raw value read before the failure.
            automation::Err().clear();
            return Null();
        default:
            if (services_) {
                services_->AppErrorPreserve(t.source(), t.section());
                LogFieldValue(raw);
                services_->AppErrorLog(false, true, true);
            }
            automation::Err().clear();
            return Null();
        }
    }
}

// Lists are written as "Array(last index)" followed by up to 64 elements, then "..." when the list
// is longer; any other value is written as its text, cut at 256 characters. Any error while
// logging is swallowed.
void EXIFhandler::LogFieldValue(const QVariant& value)
{
    if (!services_)
        return;
    try {
        constexpr qsizetype MaxElements = 64;
        constexpr qsizetype MaxChars = 256;
        QString text;
        if (isNull(value)) {
            services_->SessionLogAdd(QStringLiteral("Field Value: Null"));
        } else if (isListKind(value)) {
            const QList<qint64> e = elements(value);
            text = QStringLiteral("Array(") + QString::number(e.size() - 1) + QLatin1Char(')');
            for (qsizetype i = 0; i < e.size() && i < MaxElements; ++i)
                text += QStringLiteral(", ") + QString::number(e[i]);
            if (e.size() > MaxElements)
                text += QStringLiteral(", ...");
        } else {
            text = automation::valueText(value);
            if (text.size() > MaxChars)
                text = text.left(MaxChars) + QStringLiteral("...");
        }
        services_->SessionLogAdd(QStringLiteral("Field Value: ") + text);
    } catch (...) {
    }
}

} // namespace grenlow
