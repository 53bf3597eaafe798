#include "platform/mail/Link.h"

#include <QUrl>

namespace mail {

namespace {

QString normaliseBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

} // namespace

QString encodeLinkPart(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(normaliseBreaks(text)));
}

QString encodeAddress(const QString& address)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(normaliseBreaks(address), QByteArrayLiteral("@")));
}

QString encodeAddressList(const QStringList& addresses)
{
    QStringList parts;
    for (const QString& a : addresses)
        parts << encodeAddress(a);
    return parts.join(u',');
}

RunResult openLink(const QString& link)
{
    return runProgram(QStringLiteral("xdg-open"), {link}, LinkWaitMs);
}

} // namespace mail
