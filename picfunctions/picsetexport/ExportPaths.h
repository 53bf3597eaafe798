#pragma once
// Path rules of the picture-set export. The disc is read on Windows, its layout is
// written here: the image folder is a single path component under the disc root (so it
// is also the folder name the slide-show XML file gives), every file the export writes
// stays under the root, and output file names carry no character Windows refuses.

#include "platform/automation/Export.h"

#include <QString>

namespace ombrell {

// True when `name` is one path component that Windows and Linux both take as a folder
// name: not empty, not "." or "..", and no "/", "\", ":" or control character.
LUMORI_EXPORT bool IsOneComponent(const QString& name);

// True when `path` lies inside the folder `root` (not the root itself), compared after
// making both absolute and removing "." and ".." levels, and, where they exist, after
// resolving links, so that neither a ".." level nor a link leads out of the root.
LUMORI_EXPORT bool IsWithinRoot(const QString& root, const QString& path);

// `text` with every character Windows refuses in a file name (\ / : * ? " < > | and
// the control characters) replaced by "_".
LUMORI_EXPORT QString WindowsSafeName(const QString& text);

// The output base name of the picture file `fileName`: its last path element without
// its extension, refused characters replaced by "_"; when longer than 55 characters,
// the first (length - 55) blanks are removed from the left, and what is still longer
// is cut to its first 55 characters.
LUMORI_EXPORT QString ExportBaseName(const QString& fileName);

// The relative output path under `root` for `relativeBase` (image folder "/" base
// name) and `extension` (".png", ".jpg"): the name itself when no file of it exists,
// else with " (n)" before the extension, n the smallest number from 1 up that is free.
LUMORI_EXPORT QString UniqueOutputName(const QString& root, const QString& relativeBase, const QString& extension);

} // namespace ombrell
