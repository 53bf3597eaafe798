#pragma once
// The rules of picture e-mailing that need no form: the size estimate, the reduction
// of a picture to the chosen maximum, the JPEG factor, the copies' names, the time
// left, the choice of mail program and the work-area checks. The control
// (EmailImages.h) reads its inputs from its face and hands them here.
//
// How the work-area checks map onto Linux:
// - a drive is a mounted volume: a work area that is a mount root ("/", "/media/u/CARD")
//   is "a drive" and refused as one; drive existence, readiness and free space come
//   from the volume table (platform/scripting/Drives.h);
// - the "Windows folder" is the system layer's per-user data folder; a work area is
//   inside it when it is that folder or lies below it, compared by whole path
//   components (the picture-set export's IsWithinRoot), so a sibling whose name merely
//   starts with the same characters passes. The "my documents" and "profiles"
//   exception of the original platform has no counterpart here.

#include "platform/automation/Export.h"
#include "platform/scripting/OutputFolders.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <utility>

namespace ombrell {

class OutputNames;

// Size estimate in megabytes, as the label shows it: PNG 1.787 bytes per pixel, JPEG
// twice the factor of its quality entry; products in single precision in the order
// height x (width x bytes) x n / 1048576. Negative when the quality is not in the list.
LUMORI_EXPORT float estimateMegabytes(const QString& resolution, bool png, const QString& quality, qint32 pictures);
// The label text of an estimate ("Size of the output images will be of the order of
// 0.52 Mb.").
LUMORI_EXPORT QString estimateText(float megabytes);

// Width and height of a resolution entry ("640 x 480"); invalid when it is not one.
LUMORI_EXPORT QSize resolutionOf(const QString& entry);

// The requested size of a reduced picture of w x h within maxW x maxH: the height
// follows from the width unless the picture is relatively taller than the box. The
// picture's own size when it fits (nothing is enlarged) or when reduce is off.
struct ReducedSize {
    float width = 0;
    float height = 0;
    bool reduced = false;
};
LUMORI_EXPORT ReducedSize reducedSize(qint32 w, qint32 h, qint32 maxW, qint32 maxH, bool reduce);
// Whole pixels of a requested size (rounded, at least 1).
LUMORI_EXPORT QSize wholePixels(const ReducedSize& s);

// The imaging kit's JPEG quality factor of a quality entry: Int(257 - q x 2.55).
LUMORI_EXPORT qint32 jpegQualityFactor(qint32 quality);

// The copy's file name (one path component) for a picture file in the work area:
// base name (ExportBaseName; "Picture" when nothing is left), then " (n)" when the
// name is taken in the folder, compared as Windows compares names (OutputNames of
// ExportPaths.h: letter case ignored, device names such as "CON" taken). The first
// form gives out names of one run; the second looks at the folder as it stands.
LUMORI_EXPORT QString copyName(OutputNames& names, const QString& pictureFile, const QString& extension);
LUMORI_EXPORT QString copyName(const QString& workArea, const QString& pictureFile, const QString& extension);

// Seconds elapsed since startSeconds (seconds since midnight), across midnight.
LUMORI_EXPORT double elapsedSeconds(double startSeconds, double nowSeconds);
// "m:ss" of a time left in seconds.
LUMORI_EXPORT QString timeLeftText(double secondsLeft);
// The status line after picture i (0-based) of n.
LUMORI_EXPORT QString statusText(qint32 i, qint32 n, double elapsed);

// The mail program a run uses: the stored "User"/"EmailClient" when it is not empty,
// else the control's MailClient.
LUMORI_EXPORT QString chosenClient(const QString& mailClient, const QString& storedClient);

// The work-area checks of Send, in order; empty when the path passes them, else the
// message to show. folderWithSlash receives the path with one closing "/".
enum class WorkAreaFault { None, Empty, Drive, SystemFolder, NoDrive, NotReady, NoSpace };
LUMORI_EXPORT WorkAreaFault checkWorkArea(const QString& path, QString& driveName);
LUMORI_EXPORT QString workAreaMessage(WorkAreaFault fault, const QString& driveName);
// True when path is the system folder or lies below it (whole components).
LUMORI_EXPORT bool inSystemFolder(const QString& path);
// True when path is the root of a mounted volume.
LUMORI_EXPORT bool isDriveRoot(const QString& path);

// The per-user record of the copies a control wrote into a work area (application's
// section "Email Images": "Work Area"; "Copies", the names joined by "/"; "Copy
// Identities", each copy's identity as written (scripting::WrittenFile); and "Work Area
// Identity", the identity of the folder they were written to, taken when recorded). A
// record of an earlier version has names without identities.
using WrittenCopy = scripting::WrittenFile;
LUMORI_EXPORT QList<WrittenCopy> writtenCopies(const QString& app, const QString& workArea);
// The names of writtenCopies.
LUMORI_EXPORT QStringList recordedCopies(const QString& app, const QString& workArea);
LUMORI_EXPORT void recordCopies(const QString& app, const QString& workArea, const QList<WrittenCopy>& copies);
// Deletes the recorded copies of that work area: plain names directly in it, through the
// work area opened once without following a link at its name, only when it is the
// folder the copies were written to (scripting::ClearedFolder), and each only while the
// file standing at its name is that very copy as written (its recorded identity). A file
// of a recorded name that is not that copy (another file, a changed copy, a link, a
// folder) stays and is named in *notTheCopy, or, where another file took its name while
// it was checked, in *keptBeside with the name it now bears; one whose record has no
// identity stays and is named in *withoutIdentity, and one whose recorded identity is
// too weak to tell it from a new file (files::FileIdentity::weak) in *weakIdentity.
// Returns the name of a copy that could not be deleted, or empty; what was deleted before
// it stays deleted. When the work area is another folder and holds a file of a recorded
// name, nothing is deleted and *otherFolder is set.
LUMORI_EXPORT QString deleteRecordedCopies(const QString& app, const QString& workArea, bool* otherFolder = nullptr,
                                           QStringList* notTheCopy = nullptr, QStringList* withoutIdentity = nullptr,
                                           QList<std::pair<QString, QString>>* keptBeside = nullptr,
                                           QStringList* weakIdentity = nullptr);

// Typed text drawn as text: the markup's angle quotes written as its escapes.
LUMORI_EXPORT QString plainForMarkup(const QString& text);

} // namespace ombrell
