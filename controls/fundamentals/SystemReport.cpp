// The system report written at the end of every error entry and by SetError: the
// application and its version, the operating system and language, the state of the
// last e-mail sending, the application's open windows, memory and processor, the
// environment, the host's database connection and the verbose trace.
//
// Secrets stay out of the log (which is mailed to the maker): connection-string
// passwords and the values of environment variables whose names suggest a secret are
// masked.
#include "controls/fundamentals/Fundamentals.h"

#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/SecretMask.h"
#include "controls/fundamentals/SystemQueries.h"
#include "platform/settings/Settings.h"
#include "platform/system/System.h"

#include <QRegularExpression>

namespace tessaly {

namespace {

const QString Mask = QStringLiteral("********");
const QString Dashes = QStringLiteral("--------------------- ");

// The free-resource meter of the 95 family does not exist on this platform.
qint32 freeResources(int which)
{
    Q_UNUSED(which);
    throw automation::Error(automation::ErrFileNotFound, QStringLiteral("File not found: RSRC32"));
}

QString settingText(const QString& app, const QString& key)
{
    if (app.isEmpty())
        return {};
    return settings::getSetting(app, QStringLiteral("Email"), key, QString());
}

} // namespace

// "NAME=value" with the value masked when the name suggests a secret.
QString maskEnvironmentEntry(const QString& entry)
{
    const qsizetype eq = entry.indexOf(u'=');
    if (eq <= 0)
        return entry;
    const QString name = entry.left(eq).toUpper();
    for (const char* word : {"PASS", "SECRET", "TOKEN", "KEY", "CREDENTIAL"})
        if (name.contains(QLatin1String(word)))
            return entry.left(eq + 1) + Mask;
    return entry;
}

// A connection string with the values of its password fields (Password=, Pwd=,
// Jet OLEDB:Database Password=, ...) masked.
QString maskConnectionString(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral(R"((^|;)(\s*[^;=]*(?:password|pwd)\s*=\s*)("[^"]*"|'[^']*'|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart(3) - last);
        out += m.captured(3).isEmpty() ? QString() : Mask;
        last = m.capturedEnd(3);
    }
    out += text.mid(last);
    return out;
}

void Fundamentals::DumpSystemInfo()
{
    QString section;
    bool opened = false;
    auto W = [this](const QString& text) { SessionLogWrite(text); };
    try {
        // A report inside an error entry writes into the entry's open sequence; on its
        // own it opens (and closes) one. While no log exists the held lines are shown
        // once, by whoever opened the sequence.
        if (!inSequence_) {
            opened = true;
            SessionLogOpen();
        }

        section = QStringLiteral("Lumori Ver");
        W(QStringLiteral("Lumori APPLICATION:"));
        W(QStringLiteral("------------------:"));
        W(QString(12, u' ') + applicationName_ + QStringLiteral(" Version: ") + major_ + u'.' + minor_ + u'.' +
          revision_);
        W(QStringLiteral(" "));

        section = QStringLiteral("Win Ver");
        WindowsVersionInfo info;
        GetWindowsVersionInfo(info);
        W(QStringLiteral("Operating System"));
        W(Dashes);
        W(info.PlatformName + QStringLiteral(" Version: ") + info.VersionNumber + QStringLiteral(" Build: ") +
          info.BuildNumber + QStringLiteral(" SP: ") + info.ServicePack);
        QString language;
        try {
            language = QStringLiteral("Language: ") + GetUserLanguage();
        } catch (...) {
            const automation::Error e = automation::currentException();
            language = QStringLiteral("Language Retrieval Error: ") + QString::number(e.number) + u' ' + e.description;
        }
        W(language);
        W(QStringLiteral(" "));

        section = QStringLiteral("Email Stat");
        W(QStringLiteral("EMail Status"));
        W(Dashes);
        W(QStringLiteral("Confirmed Transport: ") + settingText(applicationName_, QStringLiteral("Carrier")));
        W(QStringLiteral("Confirmed Attachments: ") + settingText(applicationName_, QStringLiteral("Attachments")));
        W(QStringLiteral(" "));

        section = QStringLiteral("Open Lumori Windows");
        CollectWindowTitles();
        W(QStringLiteral("Open Lumori Windows"));
        W(QStringLiteral("-------------------"));
        W(AppWindowTitles());

        section = QStringLiteral("Memory");
        qint64 installed = 0, available = 0, load = 0;
        GetMemoryStatus(installed, available, load);
        W(QStringLiteral("Memory and Processor"));
        W(Dashes);
        try {
            W(QStringLiteral("Installed memory: ") + QString::number(installed) + QStringLiteral(" mb"));
            W(QStringLiteral("% memory in use: ") + QString::number(load) + u'%');
            if (info.PlatformName.contains(QLatin1String("Windows 9"))) {
                W(QStringLiteral("Free System Resources: ") + QString::number(freeResources(0)) + u'%');
                W(QStringLiteral("Free GDI Resources: ") + QString::number(freeResources(1)) + u'%');
                W(QStringLiteral("Free User Resources: ") + QString::number(freeResources(2)) + u'%');
            }
        } catch (...) {
            const automation::Error e = automation::currentException();
            W(QStringLiteral("MEMORY GOT Error No: ") + QString::number(e.number) + QStringLiteral(" Description: ") +
              e.description);
        }
        W(QStringLiteral("Approximate Processor Mhz: ") + QString::number(cpuMhz_));
        W(QStringLiteral(" "));

        section = QStringLiteral("Environment");
        W(QStringLiteral("Environment Variables"));
        W(Dashes);
        for (int i = 1; i <= 200; ++i) {
            const QString entry = os::environmentEntry(i);
            if (entry.isEmpty())
                break;
            W(QStringLiteral("    ") + maskEnvironmentEntry(entry));
        }
        W(QStringLiteral(" "));

        section = QStringLiteral("ADODB");
        try {
            if (!connection_) {
                W(QStringLiteral("No open ADO connection"));
                W(QStringLiteral("----------------------"));
            } else {
                W(QStringLiteral("ADO Errors on: ") + maskConnectionString(connection_->ConnectionString()));
                W(QStringLiteral("----------"));
                const QList<ConnectionError> errors = connection_->Errors();
                if (errors.isEmpty()) {
                    W(QStringLiteral(" No ADO Errors"));
                } else {
                    for (qsizetype i = errors.size() - 1; i >= 0; --i) {
                        const ConnectionError& d = errors[i];
                        W(QStringLiteral("Db Error #") + QString::number(d.Number) + QStringLiteral(": ") +
                          d.Description + QStringLiteral(".  ") + QStringLiteral("Source: ") + d.Source +
                          QStringLiteral(".  F1 for Help: ") + QString::number(d.HelpContext) +
                          QStringLiteral(" in file ") + d.HelpFile + u'.');
                    }
                    connection_->ClearErrors();
                }
                W(QStringLiteral("----------"));
                const std::pair<const char*, const char*> props[] = {
                    {"DBMS Name: ", "DBMS Name"},
                    {"DBMS Version: ", "DBMS Version"},
                    {"Provider Name: ", "Provider Name"},
                    {"OLE DB Version: ", "OLE DB Version"},
                    {"Provider Version: ", "Provider Version"},
                };
                for (const auto& [label, name] : props)
                    W(QLatin1String(label) + connection_->Property(QLatin1String(name)).toString());
                W(QStringLiteral("----------"));
                W(QStringLiteral(" "));
                // No user roster follows: the database layer has no rowset of the
                // database's active users to list.
            }
        } catch (...) {
        }

        if (!verboseBuffer_.isEmpty()) {
            W(QStringLiteral(" "));
            W(QStringLiteral("Verbose Log Content"));
            W(Dashes);
            W(verboseBuffer_);
            verboseBuffer_.clear();
        }

        if (opened)
            SessionLogClose();
    } catch (...) {
        const automation::Error e = automation::currentException();
        // The stream this report opened is closed on every path.
        if (opened)
            closeStream();
        unmanagedError(QStringLiteral("/DumpSystemInfo. Section: ") + section, e);
    }
}

} // namespace tessaly
