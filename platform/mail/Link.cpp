#include "platform/mail/Link.h"

#include "platform/automation/FileNames.h"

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
    // A path in the text (the attachment note) whose name is not valid UTF-8 is told
    // in its readable form: the link is UTF-8 text for a person.
    return QString::fromLatin1(QUrl::toPercentEncoding(normaliseBreaks(fsname::display(text))));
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
