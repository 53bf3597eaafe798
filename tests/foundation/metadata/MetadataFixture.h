/*
 * Header-only helpers for the metadata tests. picturePath builds paths inside one folder made once
 * per process, and tagIdOf finds a field's tag id in a handler's table so tests can write records
 * by field name. sameValue compares a handler's QVariant output with an expected value under
 * type-aware rules, and F, R and B build the compact raw and expected values the cases use.
 */
#pragma once
// Shared by the metadata tests: handlers set up on a recording services object, pictures
// written with Exiv2 into the test's folder, and value comparison.

#include "foundation/imageinfo/EXIFhandler.h"
#include "foundation/imageinfo/ExifByteForm.h"
#include "foundation/imageinfo/IPTChandler.h"
#include "foundation/imageinfo/MetadataSupport.h"
#include "host/ExifSample.h"
#include "platform/imaging/ImageControl.h"
#include "tests/common/RecordingServices.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>
#include <cmath>

namespace metadatatest {

// The function-local static makes the folder on the first call only, and every later name shares
// it.
inline QString picturePath(const QString& name)
{
    static const QString folder = testsupport::makeFolder(QStringLiteral("pics"));
    return folder + QLatin1Char('/') + name;
}

// Linear search by exact, case-sensitive FieldName; gives -1 when no row matches.
inline qint32 tagIdOf(const grenlow::EXIFhandler& h, const QString& key)
{
    for (const auto& e : h.ExifTable())
        if (e.FieldName == key)
            return e.TagId;
    return -1;
}

// Compares typed values: floats within a relative 1e-5, lists element by element.
inline ::testing::AssertionResult sameValue(const QVariant& actual, const QVariant& expected)
{
    using grenlow::metadata::isNull;
    auto text = [](const QVariant& v) {
        if (!v.isValid())
            return QStringLiteral("Empty");
        if (isNull(v))
            return QStringLiteral("Null");
        if (v.metaType() == QMetaType::fromType<QVariantList>()) {
            QStringList parts;
            for (const QVariant& x : v.toList())
                parts << x.toString();
            return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
        }
        return QString::fromLatin1(v.metaType().name()) + QLatin1Char(' ') + v.toString();
    };
    auto fail = [&] {
        return ::testing::AssertionFailure() << "got " << text(actual).toStdString() << ", expected "
                                             << text(expected).toStdString();
    };
    // An invalid expected value demands an invalid actual one, and Null must match Null. A float
    // or double expected value demands an actual float, so a double result fails.
    if (!expected.isValid())
        return actual.isValid() ? fail() : ::testing::AssertionSuccess();
    if (isNull(expected))
        return isNull(actual) ? ::testing::AssertionSuccess() : fail();
    if (expected.metaType() == QMetaType::fromType<float>() || expected.metaType() == QMetaType::fromType<double>()) {
        if (actual.metaType() != QMetaType::fromType<float>())
            return fail();
        const double a = actual.toDouble(), e = expected.toDouble();
        // Relative tolerance with a floor of 1: for an expected 145 the bound is 0.00145, and for
        // an expected 0.004 it is 1e-5.
        return std::fabs(a - e) <= 1e-5 * std::max(1.0, std::fabs(e)) ? ::testing::AssertionSuccess() : fail();
    }
    if (expected.metaType() == QMetaType::fromType<QVariantList>()) {
        if (actual.metaType() != QMetaType::fromType<QVariantList>())
            return fail();
        const QVariantList a = actual.toList(), e = expected.toList();
        if (a.size() != e.size())
            return fail();
        // Elements compare recursively, so floats inside lists get the same tolerance.
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], e[i]))
                return fail();
        return ::testing::AssertionSuccess();
    }
    if (expected.metaType() == QMetaType::fromType<QString>())
        return actual.metaType() == expected.metaType() && actual.toString() == expected.toString()
                   ? ::testing::AssertionSuccess()
                   : fail();
    // Any other type falls back to QVariant equality.
    return actual == expected ? ::testing::AssertionSuccess() : fail();
}

// F stores a float, the type sameValue requires for number results. R gives a qint32 list, and B
// gives a byte array holding the low byte of each int.
inline QVariant F(double x) { return QVariant::fromValue(float(x)); }
inline QVariant R(std::initializer_list<qint32> l) { return QVariant::fromValue(QList<qint32>(l)); }
inline QVariant B(std::initializer_list<int> l)
{
    QByteArray b;
    for (int x : l)
        b.append(char(x));
    return b;
}

} // namespace metadatatest
