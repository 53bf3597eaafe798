/*
 * Gtest fixture for the mail tests. SetUp pins the mail clock to FixedNow, registers xdg-open,
 * xdg-email and mailcli on the recording path, names the application, wipes its mail settings
 * sections and clears queued form answers and the shown-form log. TearDown undoes the clock and
 * any client table that table() installed. Stamp and Stamp24 are FixedNow in the 12-hour and
 * 24-hour log formats, and the golden texts and log() compare against them.
 */
#pragma once
// The dispatcher's and adapters' tests: a fixed clock, recording stand-ins for
// xdg-open, xdg-email and a command-line client on PATH, a recording application-
// services object and a client table of the test's own.

#include "tests/common/RecordingServices.h"
#include "tests/platform/mail/MailTools.h"

#include "foundation/mail/Email.h"
#include "foundation/mail/MailAdapter.h"
#include "platform/forms/Modal.h"
#include "platform/mail/Clients.h"
#include "platform/mail/LoopbackSink.h"
#include "platform/settings/Settings.h"

#include <gtest/gtest.h>

namespace mailtest {

inline const QDateTime FixedNow(QDate(2026, 3, 5), QTime(14, 7, 9));
inline const QString Stamp = QStringLiteral("05 Mar 26 02:07:09 pm");
inline const QString Stamp24 = QStringLiteral("05 Mar 26 14:07:09");

class EmailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grenlow::setMailClock([] { return FixedNow; });
        path.add("xdg-open", 0);
        path.add("xdg-email", 0);
        path.add("mailcli", 0);
        services.applicationName = QStringLiteral("Mail Test");
        // Deleting these sections first keeps an account, carrier or command saved by one test
        // from changing the next test's result.
        for (const char* section : {"Email", "Mail Accounts", "Mail Command", "SMTP Sink"})
            settings::deleteSetting(services.applicationName, QLatin1String(section));
        forms::clearAnswers();
        forms::clearShownLog();
    }
    void TearDown() override
    {
        grenlow::setMailClock({});
        mail::setClientTableForTests(std::nullopt);
    }

    void table(QList<mail::Client> clients, QString defaultName)
    {
        mail::ClientTable t;
        t.clients = std::move(clients);
        t.defaultName = std::move(defaultName);
        mail::setClientTableForTests(t);
    }
    // The session-log lines without their time stamps.
    QStringList log() const
    {
        QStringList out;
        for (const QString& l : services.linesOf(QStringLiteral("SessionLogAdd"))) {
            // Each session-log line must begin with Stamp and a tab; mid then drops Stamp.size()+1
            // characters, the stamp plus that tab.
            EXPECT_TRUE(l.startsWith(Stamp + u'\t')) << qPrintable(l);
            out << l.mid(Stamp.size() + 1);
        }
        return out;
    }
    QString setting(const char* key) const
    {
        return settings::getSetting(services.applicationName, QStringLiteral("Email"), QLatin1String(key),
                                    QStringLiteral("(unset)"));
    }
    bool send(grenlow::Email& e, const automation::TextList& to, const automation::TextList& attachments,
              const QString& subject = QStringLiteral("Photos"), const QString& body = QStringLiteral("Hello"))
    {
        e.SetApplicationContext(&services);
        // The first argument and the CC and BCC lists are always passed empty here, so only To,
        // subject, body and attachments vary.
        return e.Send(QString(), to, automation::TextList::text({}), automation::TextList::text({}), subject, body,
                      attachments);
    }

    RecordingPath path;
    testsupport::RecordingServices services;
};

} // namespace mailtest
