#pragma once
// The part both file copies of this layer share (CopyFile and CopyNewFile, FileSystem.h):
// once each has opened its two ends its own way, the bytes, the dates and the clean-up
// are the same. Internal to the scripting layer.

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace scripting {

// Copies everything from in to out, gives out the source's (src) access and
// last-modified dates and closes both descriptors. On a failure the new file (its
// bytes for the kernel in toNative) is removed and the failure raised for `to`.
void copyOpenedFile(int in, const struct stat& src, int out, const QByteArray& toNative, const QString& to);

} // namespace scripting
