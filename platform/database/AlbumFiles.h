#pragma once
// The files of an album as the engine opens them: the album itself and its side files,
// "-journal" (the rollback journal, which the engine opens on the first read when it
// finds one: a journal left by a program that ended in a transaction is played back),
// "-wal" and "-shm" (a database in write-ahead mode). Not part of the layer's interface.
//
// Each is opened only where it is a regular file or absent. A FIFO at a side file's name
// would hold the engine's plain open until some program wrote to it (any program that
// can write in the album's folder could freeze every program that opens the album); a
// link to a device or a folder there is no journal either. So:
//   - before the album is opened, each side file's name is looked at (a link at it not
//     followed) and anything but a regular file is refused with a message naming it;
//   - every open the engine makes of the album or of one of its side files goes through
//     a guard, set in the engine's table of system calls: the file is opened without
//     waiting and without following a link at its name, and looked at through the open
//     descriptor, so that what is checked is what is opened. Anything but a regular
//     file is closed at once and refused (the engine then reports that it cannot open
//     it), and the refusal is kept for the layer to report by the file's name. The guard
//     acts only on the files of albums this layer opened; every other open of the engine
//     (its temporary files, the folder it syncs) goes on as the engine makes it.
//
// Paths are the kernel's bytes.

#include <QByteArray>
#include <QString>

namespace database::detail {

// The album's path as the engine names it (an absolute path, links in it followed), or
// the path as given where the engine cannot say.
QByteArray enginePath(const QByteArray& path);

// Puts the album at enginePath and its side files under the guard (once set, for the
// process's life).
void guardAlbumFiles(const QByteArray& albumPath);

// Why the album at enginePath cannot be opened for one of its side files ("The album's
// side file '/a/album.mdb-journal' is a FIFO, not a regular file."); empty when each is
// a regular file or absent.
QString sideFileRefusal(const QByteArray& albumPath);

// The last refusal of the guard on this thread, in the same words, and forgets it;
// empty when there was none since it was last taken.
QString takeGuardRefusal();

} // namespace database::detail
