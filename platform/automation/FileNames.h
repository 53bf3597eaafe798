#pragma once
// File names between the file system (bytes) and the text the system works with (QString).
// Every layer that turns a path into bytes for the kernel, or a directory entry into text,
// goes through these two, so that a name that is not valid UTF-8 survives the round trip.
#include <QByteArray>
#include <QString>

namespace fsname {

// The bytes to hand to the kernel for `name`.
QByteArray encode(const QString& name);
// The text for the bytes of a directory entry or path.
QString decode(const QByteArray& bytes);

} // namespace fsname
