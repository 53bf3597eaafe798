/*
 * Turns context values into text. plainText gives the ordinary text form; storedText differs by
 * turning Null into empty text and truth words into their English spelling through the shared
 * utilities, then falls back on plainText. Lists, maps and values with no string conversion raise
 * a type mismatch. isNumeric accepts number types and strings that parse under the C locale.
 */
#include "foundation/context/ContextValues.h"

#include "foundation/utilities/ValueRoutines.h"
#include "platform/automation/Error.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/ValueText.h"

#include <QDateTime>
#include <QLocale>

namespace grenlow::contextvalues {

namespace {

bool hasNoTextForm(const QVariant& v)
{
    // Containers are refused here whatever QVariant's own conversion would allow.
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
        // Fifteen significant digits, so 0.1 prints as "0.1".
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Float:
        return automation::singleText(v.toFloat());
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
        return automation::boolText(v.toBool());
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
    if (utilities::IsBoolean(v))
        return utilities::BooleanToEnglish(v);
    return plainText(v);
}

bool isNumeric(const QVariant& v)
{
    if (automation::isNumberType(v))
        return true;
    if (v.typeId() != QMetaType::QString)
        return false;
    bool ok = false;
    // The C locale reads "1.5" as a number under any user locale, and surrounding spaces are
    // trimmed.
    QLocale::c().toDouble(v.toString().trimmed(), &ok);
    return ok;
}

} // namespace grenlow::contextvalues
