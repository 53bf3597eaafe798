#pragma once
// Another program that replaces a file between a look at its name and its opening: once
// armed, the next open of the path (open, open64, openat of a path from any code of the
// test process) first runs the swap it was given, then opens as asked. Only test
// programs that link it get it.

#include <QString>

#include <functional>

namespace testsupport {

void swapBeforeOpen(const QString& path, std::function<void()> swap);
// Whether the armed swap ran (and the arming was used up).
bool swappedBeforeOpen();

} // namespace testsupport
