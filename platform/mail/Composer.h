#pragma once
// The desktop's mail composer: xdg-email with an argument list. The user's mail
// program opens a new message; the user checks and sends it there.
//
// Arguments: "--utf8"; "--cc" and "--bcc" with one address each; "--subject" and
// "--body" with their values (left out when empty, as xdg-email refuses empty
// values; the body's line breaks, CR LF or CR, as LF); "--attach" with each file's absolute path; last the To addresses inside
// one percent-encoded "mailto:" argument. An HTML body goes as plain text.

#include "platform/mail/Message.h"
#include "platform/mail/Process.h"

namespace mail {

// How long the composer may take before the message counts as handed over.
inline constexpr int ComposerWaitMs = 15000;

QStringList composerArguments(const Message& m);
// Whether xdg-email is installed.
bool composerAvailable();
RunResult runComposer(const Message& m);

} // namespace mail
