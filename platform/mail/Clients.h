#pragma once
// The mail programs of this machine and the per-user mail accounts.
//
// Per-user settings (application as given, usually the application's name):
//   section "Mail Accounts": "SMTP" = account names joined by ";", "Default SMTP" = the
//     account that stands for the default profile;
//   section "SMTP <name>": "Server", "Port" (default 587, 465 with "TLS"), "Security"
//     ("STARTTLS" (default), "TLS" or "None"; "None" only to a loopback address),
//     "User", "Password", "From", "CA File" (extra trusted certificates, PEM),
//     "Timeout" (seconds, default 120);
//   section "Mail Command": "Name" (default "Command-line mail program"), "Program",
//     "Argument1", "Argument2", ... ; the argument "%f" stands for the message file
//     (without one the file is the last argument).
//
// The table lists, in this order: the desktop's mail program (when xdg-email is
// installed), each SMTP account ("<name> (SMTP)"), the command-line client (when a
// program is configured). The default is the desktop's mail program, else the default
// SMTP account, else the first entry; empty when the table is empty.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace mail {

enum class Transport { Composer, Smtp, CommandLine };

struct Client {
    QString name;
    Transport transport = Transport::Composer;
    QString account; // the SMTP account's name
};

struct ClientTable {
    QList<Client> clients;
    QString defaultName;
    QStringList names() const;
    const Client* find(const QString& name) const;
};

ClientTable clientTable(const QString& app);
// Tests: a table of their own in place of this machine's; nullopt restores it.
void setClientTableForTests(std::optional<ClientTable> table);

// The name of the desktop's default mail program: the Name of the desktop entry that
// `xdg-settings get default-url-scheme-handler mailto` names; "System mail program"
// when there is none.
QString desktopMailProgramName();

// ---- SMTP accounts ----
enum class Security { StartTls, Tls, None };

struct SmtpAccount {
    QString name;
    QString server;
    int port = 587;
    Security security = Security::StartTls;
    QString user;
    QString password;
    QString from;
    QString caFile;
    int timeoutSeconds = 120;
};

QStringList smtpAccountNames(const QString& app);
QString defaultSmtpAccount(const QString& app);
// nullopt when no account of that name is configured.
std::optional<SmtpAccount> smtpAccount(const QString& app, const QString& name);
// The whole account in one change of the settings file; throws files::SaveError (the
// file unchanged) when it cannot be written whole.
void saveSmtpAccount(const QString& app, const SmtpAccount& account, bool makeDefault);

// ---- the command-line client ----
struct CommandClient {
    QString name;
    QString program;
    QStringList arguments; // "%f" stands for the message file
};
std::optional<CommandClient> commandClient(const QString& app);

} // namespace mail
