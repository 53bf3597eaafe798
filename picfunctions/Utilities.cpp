/*
 * Returns the default when text is empty or only spaces (no other blank counts), else text
 * untrimmed.
 */
#include "picfunctions/Utilities.h"

namespace ombrell {

QString ValueOrDefault(const QString& text, const QString& defaultText)
{
    qsizetype a = 0, b = text.size();
    while (a < b && text.at(a) == QLatin1Char(' '))
        ++a;
    while (b > a && text.at(b - 1) == QLatin1Char(' '))
        --b;
    return a == b ? defaultText : text;
}

} // namespace ombrell
