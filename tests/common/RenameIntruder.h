#pragma once
// Another program that makes a file between a check and a rename: once armed, the
// next rename or hard link of anything onto the target path (rename, renameat,
// renameat2, linkat, from any code of the test process; the target as the call names
// it, relative to the folder it names) first makes a file there holding the bytes
// given, then renames as asked. Another program that acts just before a rename: once
// armed, the next rename of the source path (as the call names it) first runs the step
// given. Also a file system without the flags of renameat2, and one that makes no hard
// links. Only test programs that link it get it.

#include <QByteArray>
#include <QString>

#include <functional>

namespace testsupport {

void intrudeBeforeRename(const QString& target, const QByteArray& bytes);
void actBeforeRenameOf(const QByteArray& source, std::function<void()> step);
// Whether the armed file was made (and the arming used up).
bool intruded();
// While on, renameat2 with flags fails with EINVAL, as on a file system without them;
// returns how many such calls were refused since it was switched on.
void withoutRenameFlags(bool on);
int renameFlagsRefused();
// While on, linkat fails with EPERM, as on a file system that makes no hard links.
void withoutHardLinks(bool on);
// Until called again with another path (empty: none), linkat of the file now at `path`
// fails with EPERM, whatever name it then bears, as the kernel's rules on hard links
// refuse one of a file of someone else's.
void withoutHardLinksOf(const QString& path);

} // namespace testsupport
