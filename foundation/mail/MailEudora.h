#pragma once
// The command-line client adapter: the message is written into a message file
// (platform/mail CommandLine.h) and the configured client of the per-user settings is
// started with its argument list, one argument standing for the file. Then the user
// is asked to confirm that the message arrived in the client, or, when the last
// recorded sending already went through the client, only told that it is there.
//
// The step log gives the message's length, never its text.

#include "foundation/mail/MailAdapter.h"
#include "foundation/services/AppServices.h"

namespace grenlow {

class LUMORI_EXPORT MailEudora : public MailAdapter {
public:
    MailEudora();
    void SetApplicationContext(IAppServices* services) { services_ = services; }
    bool Send(const QString& From, const automation::TextList& addrTO, const automation::TextList& addrCC,
              const automation::TextList& addrBCC, const QString& Subject, const QString& Body,
              const automation::TextList& ATTACHMENTS = {}, qint32 Importance = 1, bool HTMLFormat = false);

    // The list entries for the message file: blank entries skipped, an entry with a
    // control character refused (a step line), a value of another kind logged.
    QStringList StringArrayVar(const QString& prefix, const automation::TextList& list);
    // The path of the last message file.
    QString MessageFile() const { return file_; }

private:
    IAppServices* services_ = nullptr;
    QString file_;
};

} // namespace grenlow
