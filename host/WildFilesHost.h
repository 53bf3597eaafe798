#pragma once
// Files as users have them beside the sample pictures: a picture whose name is not
// valid UTF-8 (Latin-1 bytes, as old archives and cameras write them), a folder of such
// a name holding a picture, and files named like pictures that are none: a FIFO, an
// empty file and a truncated JPEG. The browser shows every readable picture among them
// as a thumbnail and the others as unreadable, and nothing blocks it.

#include <QString>

namespace lumorihost {

// Writes the odd files into folder (made when missing); returns how many it made.
int makeWildFiles(const QString& folder);

} // namespace lumorihost
