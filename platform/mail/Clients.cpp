/*
 * Builds the list of mail programs a user can choose from, and reads and writes the per-user SMTP
 * account and command-line client settings. clientTable lists the desktop composer, then each SMTP
 * account, then the configured command. It skips any entry whose name is already listed and then
 * picks a default. Account and command data are read afresh from the settings of the given app on
 * each call. A process-wide optional set by setClientTableForTests replaces the whole table while
 * it holds a value.
 */
#include "platform/mail/Clients.h"
#include "platform/mail/Composer.h"
#include "platform/mail/Process.h"

#include "platform/settings/Settings.h"
#include "platform/automation/FileNames.h"
#include "platform/files/ReadFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace mail {

namespace {

// A function-local static, one per process; it stays empty until setClientTableForTests fills it.
std::optional<ClientTable>& testTable()
{
    static std::optional<ClientTable> t;
    return t;
}

const QString AccountsSection = QStringLiteral("Mail Accounts");
const QString CommandSection = QStringLiteral("Mail Command");

// Each account keeps its fields in its own section; for example, account "work" uses section "SMTP
// work".
QString accountSection(const QString& name)
{
    return QStringLiteral("SMTP ") + name;
}

// The untranslated Name of a desktop entry, found along the XDG data folders.
QString desktopEntryName(const QString& id)
{
    // Only a bare file name ending in ".desktop" is looked up, so "mail" or "a/b.desktop" gives an
    // empty name and the caller falls back.
    if (id.isEmpty() || id.contains(u'/') || !id.endsWith(QLatin1String(".desktop")))
        return {};
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    if (path.isEmpty())
        return {};
    QByteArray bytes;
    if (!files::readFile(fsname::encode(path), bytes, files::SmallFileBound).ok())
        return {};
    bool inEntry = false;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // A group header switches inEntry on only for "[Desktop Entry]", so a Name= under
        // "[Desktop Action ...]" is skipped. Localized keys such as "Name[fr]=" do not start with
        // "Name=", so the first plain Name= in the entry wins.
        if (line.startsWith(u'['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Name="))) {
            const QString name = line.mid(5).trimmed();
            // A name holding a control character counts as no name at all.
            return hasControlCharacter(name) ? QString() : name;
        }
    }
    return {};
}

} // namespace

QStringList ClientTable::names() const
{
    QStringList n;
    for (const Client& c : clients)
        n << c.name;
    return n;
}

// Returns the first entry with that exact name; the pointer is valid only until clients is
// changed.
const Client* ClientTable::find(const QString& name) const
{
    for (const Client& c : clients)
        if (c.name == name)
            return &c;
    return nullptr;
}

void setClientTableForTests(std::optional<ClientTable> table)
{
    testTable() = std::move(table);
}

// Gives the fallback when xdg-settings is missing, runs too long, crashes or exits non-zero, or
// when its answer leads to no usable Name.
QString desktopMailProgramName()
{
    const QString fallback = QStringLiteral("System mail program");
    const QString settingsTool = findProgram(QStringLiteral("xdg-settings"));
    if (settingsTool.isEmpty())
        return fallback;
    QProcess p;
    p.start(settingsTool, {QStringLiteral("get"), QStringLiteral("default-url-scheme-handler"), QStringLiteral("mailto")});
    // Blocks for up to 5000 ms; after a timeout the process is killed and waited on for up to 1000
    // ms more so it is reaped.
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return fallback;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return fallback;
    const QString id = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    const QString name = desktopEntryName(id);
    return name.isEmpty() ? fallback : name;
}

ClientTable clientTable(const QString& app)
{
    // A test table is returned as it stands, whatever app is.
    if (testTable())
        return *testTable();
    ClientTable t;
    if (composerAvailable())
        t.clients << Client{desktopMailProgramName(), Transport::Composer, {}};
    const QString defaultAccount = defaultSmtpAccount(app);
    QString defaultSmtpEntry;
    for (const QString& account : smtpAccountNames(app)) {
        // Account "work" becomes "work (SMTP)"; if an earlier entry already bears that name, the
        // account is left out of the table.
        const QString entry = account + QStringLiteral(" (SMTP)");
        if (t.find(entry))
            continue;
        t.clients << Client{entry, Transport::Smtp, account};
        // Set only for an entry that was actually added, so a default account that was skipped
        // cannot become the default.
        if (account == defaultAccount)
            defaultSmtpEntry = entry;
    }
    if (const auto cmd = commandClient(app); cmd && !t.find(cmd->name))
        t.clients << Client{cmd->name, Transport::CommandLine, {}};
    // The composer, when present, is always first, so it wins; next the default SMTP entry; then
    // whatever entry is first.
    if (!t.clients.isEmpty() && t.clients.first().transport == Transport::Composer)
        t.defaultName = t.clients.first().name;
    else if (!defaultSmtpEntry.isEmpty())
        t.defaultName = defaultSmtpEntry;
    else if (!t.clients.isEmpty())
        t.defaultName = t.clients.first().name;
    return t;
}

QStringList smtpAccountNames(const QString& app)
{
    QStringList names;
    // Example: a setting of " a; b;;a" yields ["a", "b"], because each name is trimmed and empty
    // names, names with control characters and repeats are dropped.
    for (const QString& n : settings::getSetting(app, AccountsSection, QStringLiteral("SMTP")).split(u';')) {
        const QString name = n.trimmed();
        if (!name.isEmpty() && !hasControlCharacter(name) && !names.contains(name))
            names << name;
    }
    return names;
}

QString defaultSmtpAccount(const QString& app)
{
    const QStringList names = smtpAccountNames(app);
    // A missing Default SMTP setting, or one naming an unlisted account, falls back to the first
    // listed account; the result is empty when no account exists.
    const QString d = settings::getSetting(app, AccountsSection, QStringLiteral("Default SMTP")).trimmed();
    if (names.contains(d))
        return d;
    return names.isEmpty() ? QString() : names.first();
}

std::optional<SmtpAccount> smtpAccount(const QString& app, const QString& name)
{
    if (!smtpAccountNames(app).contains(name))
        return std::nullopt;
    const QString s = accountSection(name);
    auto get = [&](const char* key) { return settings::getSetting(app, s, QLatin1String(key)).trimmed(); };
    SmtpAccount a;
    a.name = name;
    a.server = get("Server");
    // Matching is case-insensitive through toUpper; any other value, including an empty one, means
    // STARTTLS.
    const QString sec = get("Security").toUpper();
    a.security = sec == QLatin1String("TLS") ? Security::Tls
                 : sec == QLatin1String("NONE") ? Security::None
                                                : Security::StartTls;
    bool ok = false;
    const int port = get("Port").toInt(&ok);
    // Example: a Port of "70000" or an empty one gives 465 under TLS and 587 otherwise; only 1 to
    // 65535 is kept.
    a.port = ok && port > 0 && port < 65536 ? port : (a.security == Security::Tls ? 465 : 587);
    a.user = get("User");
    a.password = settings::getSetting(app, s, QStringLiteral("Password")); // blanks may belong to it
    a.from = get("From");
    a.caFile = get("CA File");
    const int timeout = get("Timeout").toInt(&ok);
    // A Timeout that is not a number, or is zero or negative, gives 120 seconds.
    a.timeoutSeconds = ok && timeout > 0 ? timeout : 120;
    return a;
}

void saveSmtpAccount(const QString& app, const SmtpAccount& a, bool makeDefault)
{
    // A new name is appended, so existing accounts keep their order in the table.
    QStringList names = smtpAccountNames(app);
    if (!names.contains(a.name))
        names << a.name;
    // One change of the settings file: the whole account is written, or nothing.
    QList<settings::SettingValue> values;
    values.append({AccountsSection, QStringLiteral("SMTP"), names.join(u';')});
    if (makeDefault)
        values.append({AccountsSection, QStringLiteral("Default SMTP"), a.name});
    const QString s = accountSection(a.name);
    values.append({s, QStringLiteral("Server"), a.server});
    values.append({s, QStringLiteral("Port"), QString::number(a.port)});
    // Written as "TLS", "None" or "STARTTLS"; smtpAccount reads these back case-insensitively.
    values.append({s, QStringLiteral("Security"),
                   a.security == Security::Tls    ? QStringLiteral("TLS")
                   : a.security == Security::None ? QStringLiteral("None")
                                                  : QStringLiteral("STARTTLS")});
    values.append({s, QStringLiteral("User"), a.user});
    values.append({s, QStringLiteral("Password"), a.password});
    values.append({s, QStringLiteral("From"), a.from});
    values.append({s, QStringLiteral("CA File"), a.caFile});
    values.append({s, QStringLiteral("Timeout"), QString::number(a.timeoutSeconds)});
    settings::saveSettings(app, values);
}

std::optional<CommandClient> commandClient(const QString& app)
{
    CommandClient c;
    c.program = settings::getSetting(app, CommandSection, QStringLiteral("Program")).trimmed();
    // Without a Program there is no command-line client, whatever else the section holds.
    if (c.program.isEmpty())
        return std::nullopt;
    c.name = settings::getSetting(app, CommandSection, QStringLiteral("Name")).trimmed();
    if (c.name.isEmpty() || hasControlCharacter(c.name))
        c.name = QStringLiteral("Command-line mail program");
    // Reads Argument1, Argument2 and so on until the first key whose lookup yields the marker
    // passed as its fallback. For example, with Argument1 to Argument3 set and Argument4 absent,
    // there are three arguments. An empty value is not the marker, so it is kept as an empty
    // argument.
    for (int i = 1;; ++i) {
        const QString key = QStringLiteral("Argument") + QString::number(i);
        const QString v = settings::getSetting(app, CommandSection, key, QStringLiteral("\x01"));
        if (v == QLatin1String("\x01"))
            break;
        c.arguments << v;
    }
    return c;
}

} // namespace mail
