#pragma once
// "mailto:" links (RFC 6068): every part percent-encoded, opened with xdg-open.

#include "platform/mail/Process.h"

#include <QString>
#include <QStringList>

namespace mail {

// A part of a link, percent-encoded: everything but the unreserved characters of
// RFC 3986 (letters, digits, "-", ".", "_", "~") and, in addresses, "@". Line breaks
// become CR LF first.
QString encodeLinkPart(const QString& text);
QString encodeAddress(const QString& address);
// Addresses encoded one by one and joined by "," (the separator stays literal).
QString encodeAddressList(const QStringList& addresses);

// How long xdg-open may take before the link counts as handed over.
inline constexpr int LinkWaitMs = 15000;

// Hands the link to xdg-open; handedOver() only when it reported success.
RunResult openLink(const QString& link);

} // namespace mail
