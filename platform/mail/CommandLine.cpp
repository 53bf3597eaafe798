#include "platform/mail/CommandLine.h"
#include "platform/mail/Process.h"

#include "platform/automation/FileNames.h"
#include "platform/automation/SaveFailure.h"
#include "platform/system/System.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mail {

QString headerSafe(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    return out;
}

QString messageFileText(const QStringList& to, const QString& subject, const QStringList& cc,
                        const QStringList& bcc, const QStringList& attachments, const QString& body)
{
    auto join = [](const QStringList& l) { return headerSafe(l.join(QStringLiteral("; "))); };
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("To: ") + join(to) + crlf + QStringLiteral("From: ") + crlf + QStringLiteral("Subject: ") +
           headerSafe(subject) + crlf + QStringLiteral("Cc: ") + join(cc) + crlf + QStringLiteral("Bcc: ") + join(bcc) +
           crlf + QStringLiteral("X-Attachments: ") + join(attachments) + crlf + crlf + body.trimmed();
}

namespace {

void removeEarlierFiles(const QString& folder)
{
    static const QRegularExpression pattern(QStringLiteral("^Lum[0-9A-F]{1,8}\\.msg$"));
    fsname::walkFolder(folder, [&](const fsname::FolderEntry& e) {
        if (!pattern.match(QString::fromLatin1(e.name)).hasMatch())
            return true;
        struct stat st {};
        if (e.status(st, false) && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
            ::unlinkat(e.folder, e.name, 0);
        return true;
    });
}

} // namespace

QString writeMessageFile(const QString& text, QString* errorText)
{
    QString folder = os::tempFolder();
    if (folder.endsWith(u'/'))
        folder.chop(1);
    removeEarlierFiles(folder);
    // UTF-8, with a path whose name is not valid UTF-8 (an attachment) as its own bytes,
    // so that the client finds the file.
    const QByteArray bytes = fsname::encode(text);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const quint32 n = QRandomGenerator::global()->bounded(1u, 0xFFFFFFFFu);
        const QString path = folder + QStringLiteral("/Lum") + QString::number(n, 16).toUpper() + QStringLiteral(".msg");
        // Written whole under a free name (a file or link of that name is passed over).
        const files::SaveStatus saved = automation::saveWholeNew(path, bytes, 0600);
        if (saved.error == EEXIST)
            continue;
        if (!saved.ok()) {
            if (errorText)
                *errorText = automation::saveFailure(saved).description;
            return {};
        }
        return path;
    }
    if (errorText)
        *errorText = QStringLiteral("No free message file name in ") + folder;
    return {};
}

QStringList commandArguments(const CommandClient& client, const QString& file)
{
    QStringList args;
    bool placed = false;
    for (const QString& a : client.arguments) {
        if (a == QLatin1String("%f")) {
            args << file;
            placed = true;
        } else {
            args << a;
        }
    }
    if (!placed)
        args << file;
    return args;
}

bool startCommandClient(const CommandClient& client, const QString& file, QString* errorText)
{
    return startProgram(client.program, commandArguments(client, file), errorText);
}

} // namespace mail
