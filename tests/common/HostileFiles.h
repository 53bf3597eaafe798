#pragma once
// Files read by name as they come in the wild: a FIFO (or a link to one) that no program
// writes, a link to an endless device, a file larger than its kind allows, a folder.
// inChild runs a read in a child process that a read waiting for ever, or growing
// without bound, ends instead of the test program.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace testsupport {

enum class Hostile { Fifo, LinkToFifo, LinkToZero, Oversized, Folder, LinkToNull, Socket };

// The shapes a read by name meets (the link to the null device, which reads as empty,
// and the socket, which cannot be opened, are not among them).
QList<Hostile> hostileShapes();
const char* hostileName(Hostile shape);
// Makes the shape at path (its folder exists, nothing stands at path); an oversized file
// is a sparse regular file of `oversize` bytes. False when it cannot be made.
bool makeHostile(Hostile shape, const QString& path, qint64 oversize);

// What the checked read says of the shape; for an oversized file, with the bound's text.
QByteArray hostileReason(Hostile shape, const QByteArray& bound);

// Nodes a link at a user's file may lead to: the null device (a node of /dev/null's kind,
// never the machine's own), another character device, a FIFO, a socket.
struct SpecialNode {
    const char* name;
    unsigned type;      // S_IFCHR, S_IFIFO, S_IFSOCK
    unsigned long device;
    const char* kind;   // as a refusal names it; nullptr for the null device
};
QList<SpecialNode> specialNodes();
// Makes the node at path; false, with a line saying so, where this process may not.
bool makeSpecialNode(const SpecialNode& node, const QString& path);

// Runs fn in a child process whose memory may grow by at most 512 MiB and which ends
// itself after 300 s; returns what fn returned, or "ended by signal N" / "exit N". The
// test waits for the child's end.
QByteArray inChild(const std::function<QByteArray()>& fn);

} // namespace testsupport
