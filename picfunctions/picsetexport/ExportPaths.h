#pragma once
// Path rules of the picture-set export. The disc is read on Windows, its layout is
// written here: the image folder is a single path component under the disc root (so it
// is also the folder name the slide-show XML file gives), every file the export writes
// stays under the root, and output file names carry no character Windows refuses.

#include "platform/automation/Export.h"

#include <QSet>
#include <QString>

namespace ombrell {

// True when `name` is one path component that Windows and Linux both take as a folder
// name: not empty, not "." or "..", and no "/", "\", ":" or control character.
LUMORI_EXPORT bool IsOneComponent(const QString& name);

// True when `path` is the folder `folder` or lies below it, by whole path components
// ("/data/Windows Backup" is not below "/data/Windows"), letter case compared by `cs`.
// Both are taken as written after removing "." and ".." levels and doubled or closing
// "/": no link is resolved and a relative path is below no absolute folder (callers
// that follow links hand in ResolvedPath forms). An empty text lies nowhere.
LUMORI_EXPORT bool IsAtOrUnder(const QString& path, const QString& folder, Qt::CaseSensitivity cs);

// The absolute, clean form of `path` (against the current folder) with the links of
// its deepest existing level resolved; the levels below it, which do not exist yet,
// are appended as they stand.
LUMORI_EXPORT QString ResolvedPath(const QString& path);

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

// A name for a file the system writes for another program to find by name (the
// exported pictures that the slide-show file lists, the DVD slides): the name on the
// disc and the name an XML reader reads from the slide-show file are one text, and
// Windows takes it. Bytes of a name that is not valid UTF-8 become the characters
// fsname::display shows for them (the disc's name is valid UTF-8, which the file can
// name); every character Windows refuses (WindowsSafeName), "«" and "»" (the file's
// escaping turns them into markup) and U+FFFE, U+FFFF (no XML character) become "_";
// a run of blanks becomes one blank and no blank stays at either end (the file
// declares the name an ID, and an XML reader normalises such a value so). Applied
// twice it changes nothing.
LUMORI_EXPORT QString PortableName(const QString& text);

// The picture-set export's output base name of the picture file `fileName`: the last
// path element without its extension as PortableName makes it, then shortened as
// ExportBaseName does (55 characters).
LUMORI_EXPORT QString DiscBaseName(const QString& fileName);

// True when Windows takes the file name for a device: its part before the first "."
// (trailing blanks dropped) is CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9 (the
// digits also as superscript 1 to 3), in any letter case, with or without an
// extension. "CON.jpg" and "con.tar.jpg" are; "CON (1).jpg" and "CONSOLE.jpg" are not.
LUMORI_EXPORT bool IsReservedDeviceName(const QString& fileName);

// The output names of one folder, unique as Windows compares names (the disc and the
// mailed copies are read there): a name is taken when an entry of the folder (any
// kind: file, folder, link, as listed when this was made) or a name given out since
// equals it without regard to letter case, when an entry of exactly that name has
// appeared since, or when Windows takes it for a device.
class LUMORI_EXPORT OutputNames {
public:
    explicit OutputNames(const QString& folder);
    // base + extension when it is free, else with " (n)" before the extension, n the
    // smallest number from 1 up that gives a free name; the name given out is taken
    // from then on. When the part of base before its first "." is a device name, the
    // " (n)" follows that part ("con.tar" gives "con (1).tar.jpg"), since no number
    // at the end frees such a name.
    QString claim(const QString& base, const QString& extension);

private:
    bool taken(const QString& name) const;
    QString folder_;
    QSet<QString> names_; // case-folded
};

// The relative output path under `root` for `relativeBase` (image folder "/" base
// name) and `extension` (".png", ".jpg"), by the rule of OutputNames for the folder as
// it stands now.
LUMORI_EXPORT QString UniqueOutputName(const QString& root, const QString& relativeBase, const QString& extension);

} // namespace ombrell
