#pragma once
// Small helpers shared by the tests.

#include <QString>

namespace testsupport {

// The per-process test root (configuration, data and temporary folders live below it).
QString testRoot();
// A fresh folder below the test root.
QString makeFolder(const QString& name);
// Writes bytes to a file, creating folders; returns the path.
QString writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

} // namespace testsupport
