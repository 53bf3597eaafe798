#pragma once
// Another program that makes a file between a check and a rename: once armed, the
// next rename of anything onto the target path (rename, renameat, renameat2, from
// any code of the test process) first makes a file there holding the bytes given, then
// renames as asked. Also a file system without the flags of renameat2. Only test
// programs that link it get it.

#include <QByteArray>
#include <QString>

namespace testsupport {

void intrudeBeforeRename(const QString& target, const QByteArray& bytes);
// Whether the armed file was made (and the arming used up).
bool intruded();
// While on, renameat2 with flags fails with EINVAL, as on a file system without them;
// returns how many such calls were refused since it was switched on.
void withoutRenameFlags(bool on);
int renameFlagsRefused();

} // namespace testsupport
