#include "foundation/context/ContextValues.h"

#include "foundation/context/ContextUtilities.h"
#include "platform/automation/Error.h"

#include <QDateTime>
#include <QLocale>

namespace grenlow::contextvalues {

namespace {

bool hasNoTextForm(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QStringList:
    case QMetaType::QByteArrayList:
        return true;
    default:
        return !v.canConvert<QString>();
    }
}

QString numberText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

} // namespace

QString plainText(const QVariant& v)
{
    if (!v.isValid())
        return {}; // Empty
    if (v.isNull())
        automation::raise(94); // Null
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(Qt::ISODate);
    if (hasNoTextForm(v))
        automation::raise(automation::ErrTypeMismatch);
    return numberText(v);
}

QString storedText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (hasNoTextForm(v))
        automation::raise(automation::ErrTypeMismatch);
    if (contextutil::IsBoolean(v))
        return contextutil::BooleanToEnglish(v);
    return plainText(v);
}

bool isNumeric(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    case QMetaType::QString: {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return false;
        bool ok = false;
        QLocale::c().toDouble(t, &ok);
        return ok;
    }
    default:
        return false;
    }
}

QString trimSpaces(const QString& s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && s.at(a) == u' ')
        ++a;
    while (b > a && s.at(b - 1) == u' ')
        --b;
    return s.mid(a, b - a);
}

} // namespace grenlow::contextvalues
