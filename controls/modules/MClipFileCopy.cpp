/*
 * Thin clipboard wrappers. Copying hands the paths and effect to the forms layer. Pasting replaces
 * the caller's list only when the clipboard holds files, cutting each name at its first NUL.
 */
#include "controls/modules/MClipFileCopy.h"

#include "foundation/utilities/ValueRoutines.h"
#include "platform/forms/Clipboard.h"

namespace tessaly {

bool CopyFilesToClipboard(const QStringList& paths, qint32 effect)
{
    return forms::putFilesOnClipboard(paths, static_cast<quint32>(effect));
}

qint32 PasteFilesFromClipboard(QStringList& paths)
{
    const auto files = forms::filesOnClipboard();
    if (!files)
        return 0;
    paths.clear();
    for (const QString& p : files->paths)
        paths.append(TrimAtNull(p));
    // A file list that has no drop effect gives 0.
    return files->dropEffect ? static_cast<qint32>(*files->dropEffect) : 0;
}

QString TrimAtNull(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        return text.left(nul);
    return utilities::TrimBlanks(text);
}

} // namespace tessaly
