#include "picfunctions/picsetexport/ExportPaths.h"

#include <QDir>
#include <QFileInfo>

namespace ombrell {

bool IsOneComponent(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20
            || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

namespace {
// The absolute, clean form of `path` with the links of its deepest existing level
// resolved; the levels below it are appended as they stand (already clean).
QString resolved(const QString& path)
{
    QString clean = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(path));
    QString head = clean;
    QString tail;
    while (!head.isEmpty() && !QFileInfo::exists(head)) {
        const qsizetype cut = head.lastIndexOf(QLatin1Char('/'));
        if (cut < 0)
            return clean;
        tail = head.mid(cut) + tail;
        head.truncate(cut);
    }
    const QString canon = QFileInfo(head.isEmpty() ? QStringLiteral("/") : head).canonicalFilePath();
    if (canon.isEmpty())
        return clean;
    return canon == QLatin1String("/") ? (tail.isEmpty() ? canon : tail) : canon + tail;
}
} // namespace

bool IsWithinRoot(const QString& root, const QString& path)
{
    if (root.isEmpty() || path.isEmpty())
        return false;
    QString r = resolved(root);
    const QString p = resolved(path);
    if (!r.endsWith(QLatin1Char('/')))
        r += QLatin1Char('/');
    return p.size() > r.size() && p.startsWith(r);
}

QString WindowsSafeName(const QString& text)
{
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 0x20 || refused.contains(c))
            c = QLatin1Char('_');
    }
    return out;
}

QString ExportBaseName(const QString& fileName)
{
    constexpr qsizetype limit = 55;
    QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    name = WindowsSafeName(name);
    if (name.size() > limit) {
        qsizetype toRemove = name.size() - limit;
        QString shorter;
        shorter.reserve(name.size());
        for (const QChar c : name) {
            if (c == QLatin1Char(' ') && toRemove > 0) {
                --toRemove;
                continue;
            }
            shorter += c;
        }
        name = shorter.left(limit);
    }
    return name;
}

QString UniqueOutputName(const QString& root, const QString& relativeBase, const QString& extension)
{
    const QDir dir(root);
    auto taken = [&](const QString& rel) {
        QFileInfo fi(dir.filePath(rel));
        return fi.exists() || fi.isSymLink();
    };
    if (!taken(relativeBase + extension))
        return relativeBase + extension;
    for (qint64 n = 1;; ++n) {
        const QString rel = relativeBase + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension;
        if (!taken(rel))
            return rel;
    }
}

} // namespace ombrell
