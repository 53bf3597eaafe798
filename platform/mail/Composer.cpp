/*
 * Turns a Message into an xdg-email argument list and runs xdg-email with a ComposerWaitMs wait.
 * composerAvailable checks that the program can be found on the search path. Each Cc and Bcc
 * address gets its own flag pair.
 */
#include "platform/mail/Composer.h"
#include "platform/mail/Attachments.h"
#include "platform/mail/Link.h"

namespace mail {

QStringList composerArguments(const Message& m)
{
    QStringList args{QStringLiteral("--utf8")};
    for (const QString& a : m.cc)
        args << QStringLiteral("--cc") << a;
    for (const QString& a : m.bcc)
        args << QStringLiteral("--bcc") << a;
    if (!m.subject.isEmpty())
        args << QStringLiteral("--subject") << m.subject;
    if (!m.body.isEmpty()) {
        // Line breaks as LF alone: the mail program makes CR LF of each LF itself.
        QString body = m.body;
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        args << QStringLiteral("--body") << body;
    }
    for (const QString& f : m.attachments)
        args << QStringLiteral("--attach") << absoluteFilePath(f);
    // Example: To ["a@x", "b c@y"] becomes "mailto:a@x,b%20c@y"; with no To addresses, no mailto
    // argument is passed.
    if (!m.to.isEmpty())
        args << QStringLiteral("mailto:") + encodeAddressList(m.to);
    return args;
}

bool composerAvailable()
{
    return !findProgram(QStringLiteral("xdg-email")).isEmpty();
}

RunResult runComposer(const Message& m)
{
    return runProgram(QStringLiteral("xdg-email"), composerArguments(m), ComposerWaitMs);
}

} // namespace mail
