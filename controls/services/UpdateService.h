#pragma once
// The update service's request and reply, and the link words of the update dialog:
// pure functions, so that they can be checked on their own.
//
// Request: "https://" + host + "/ProgramUpdates.asp" with the query "prog", "version"
// and the host's custom parameters, every name and value percent-encoded (QUrlQuery).
// The host is the configured host text: a host name, optionally with port or folder.
// Plain http is used only when the text names it ("http://") and the host is a
// loopback address by its parsed form, as the mail layer decides it ("localhost",
// 127.0.0.0/8, ::1; not a name such as "127.example.net"; tests, the demonstration); any other text with a scheme, user
// information, a query or a fragment is refused.
// Custom parameters keep their meaning: the text up to its first "&" continues the
// version value, each later "&"-separated piece is a "name=value" parameter; names and
// values are encoded, so nothing in them can change the query's structure further.
//
// Reply: entities decoded in one pass ("&lt;", "&gt;", "&amp;", "&quot;", "&#8226;" as
// the bullet U+2022), then "<UPDATE>" (first) … "</UPDATE>" (last), optionally
// "<VERSION>v</VERSION><SIZE>n</SIZE>", then "<SCOPE>" (first) … "</SCOPE>" (last).
// The version must be 1 to 4 dot-separated numbers and the size a positive 32-bit
// number, with nothing before or after them (not even a line break); any reply that
// cannot be read so is a failed check.

#include "platform/automation/Export.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace tessaly {

LUMORI_EXPORT QString decodeReplyEntities(const QString& reply);

// The request URL; nullopt when the host text cannot be used.
LUMORI_EXPORT std::optional<QUrl> updateRequestUrl(const QString& host, const QString& applicationName,
                                                   const QString& version, const QString& customParameters);

LUMORI_EXPORT bool isUpdateVersion(const QString& version);
// The size as a positive 32-bit number; nullopt otherwise.
LUMORI_EXPORT std::optional<qint32> updateSize(const QString& size);

struct UpdateReply {
    bool failed = false;
    bool update = false;
    QString version;
    qint32 size = 0;
    // The scope text; after a failure the text left when reading stopped (the whole
    // decoded reply when "<UPDATE>" is missing).
    QString text;
};
// Parses an already decoded reply.
LUMORI_EXPORT UpdateReply parseUpdateReply(const QString& decoded);

// The web address of the word at the caret of text (CR LF line breaks), or an empty
// text: the word under the caret (or just before it, when the caret stands on a
// separator), separated by spaces, tabs, CR and LF, without trailing punctuation,
// longer than 9 characters, beginning with "http://", "https://" or "www." (any
// letter case; "www." words become "http://" + word), and a valid http(s) address.
LUMORI_EXPORT QString linkAtCaret(const QString& text, int caret);

} // namespace tessaly
