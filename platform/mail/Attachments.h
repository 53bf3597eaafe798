#pragma once
// Attachment files as every transport takes them: paths from the user or the disk are
// bytes (fsname), so a name that is not valid UTF-8 is found, read and named.

#include <QByteArray>
#include <QString>

namespace mail {

// A regular file (a link followed to it) stands at path.
bool isAttachableFile(const QString& path);

// path made absolute against the current folder, "." and ".." levels removed; no link
// is resolved.
QString absoluteFilePath(const QString& path);

// The name a message gives the file: its last path component as a person reads it
// (fsname::display), so that the name is valid text in any header or list.
QString attachmentName(const QString& path);

// The file's type for its MIME part (its name and first bytes, as the MIME database
// judges them); "application/octet-stream" when unknown.
QByteArray attachmentType(const QString& path);

} // namespace mail
