#include "platform/mail/CommandLine.h"
#include "platform/mail/Process.h"

#include "platform/automation/FileNames.h"
#include "platform/automation/SaveFailure.h"
#include "platform/system/System.h"

#include <QRandomGenerator>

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

// The message files this process wrote, each with its identity as written.
struct WrittenMessage {
    QByteArray folder;
    QByteArray name;
    files::FileIdentity written;
};
QList<WrittenMessage>& writtenMessages()
{
    static QList<WrittenMessage> list;
    return list;
}

// Deletes the earlier message files this process wrote, each only while the file at its
// name is that very file: a file of another program, of another process of this system
// or of the user that bears such a name stays. A file that stays for a reason worth a
// line (it had to make room for another and bears a new name, or what the file system
// keeps of the message file cannot tell it from a new one) is told in notes.
void removeEarlierFiles(QStringList* notes)
{
    QList<WrittenMessage>& list = writtenMessages();
    for (qsizetype i = 0; i < list.size();) {
        const WrittenMessage& m = list[i];
        files::Removal r = files::Removal::Absent;
        QByteArray moved;
        const int fd = ::open(m.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            r = files::removeWritten(fd, m.name, m.written, nullptr, &moved);
            ::close(fd);
        }
        const QString file = fsname::decode(m.folder + '/' + m.name);
        if (notes && r == files::Removal::KeptBeside)
            *notes << QStringLiteral("The file '") + file
                          + QStringLiteral("' is not the message file written there earlier: it has not been "
                                           "deleted; another file took its name meanwhile, so it is now '")
                          + fsname::decode(m.folder + '/' + moved) + QStringLiteral("'.");
        if (notes && r == files::Removal::WeakIdentity)
            *notes << QStringLiteral("The file '") + file
                          + QStringLiteral("' cannot be told from a new file by what the file system keeps of the "
                                           "message file written there: it has not been deleted.");
        if (r == files::Removal::Failed)
            ++i; // tried again at the next sending
        else
            list.removeAt(i);
    }
}

} // namespace

QString writeMessageFile(const QString& text, QString* errorText, QStringList* notes)
{
    QString folder = os::tempFolder();
    if (folder.endsWith(u'/'))
        folder.chop(1);
    removeEarlierFiles(notes);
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
        writtenMessages().append({fsname::encode(folder), fsname::encode(fsname::nameOf(path)), saved.written});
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
