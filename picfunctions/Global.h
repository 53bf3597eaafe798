#pragma once
// Module Global of the picture-functions library: its own library-wide reference to
// the application-services object (the one the library's controls were given last by
// SetContext), the development-environment flag, this library's copy of the shared
// utilities' state (application title, help file), the message-box forwarder, and the
// text escaping of the slide-show XML file.
//
// The state here is this library's alone: Tessaly30 keeps its own reference and its own
// copy of the utilities' state, so setting one library's never changes the other's.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"

#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QWidget;

namespace utilities {
struct LibraryState;
}

namespace ombrell {

// The application-services object given last; null until one is given. Not owned.
LUMORI_EXPORT grenlow::IAppServices* LibraryFoundation();
LUMORI_EXPORT void setLibraryFoundation(grenlow::IAppServices* services);

// What a control's face does whenever it paints: the application-services object's
// gradient (FadeForm) on the face, at the face's size now, unless the system's colour
// scheme is used or there is no such object. Failures reach the caller.
LUMORI_EXPORT void fadeFace(QWidget* face);

// The library's controls that live (the picture-set export, the DVD export and the
// picture e-mailing alike): each counts itself in when it is made and out when it
// ends; the last one of any kind to end empties the library-wide reference (ending
// one control leaves the others their application-services object).
LUMORI_EXPORT void libraryControlStarted();
LUMORI_EXPORT void libraryControlEnded();
LUMORI_EXPORT int libraryControlsAlive();

// True only inside the development environment; procedures arm their traps while false.
LUMORI_EXPORT bool RunningInDevelopment();
LUMORI_EXPORT void setRunningInDevelopment(bool value);

// This library's copy of the shared utilities' state.
LUMORI_EXPORT utilities::LibraryState& libraryState();

// Calls Msgbox on LibraryFoundation with the five values and returns its answer.
// With no object given, error 91 reaches the caller.
LUMORI_EXPORT qint16 FoundationMsgbox(const QString& prompt, qint16 buttons, const QString& title,
                                      const QString& helpFile, qint32 helpContextId);

// The escaped copy of a free text of the slide-show XML file; text stays unchanged.
// In order, each on the result of the one before: CR LF -> "«br»", "&" -> "&amp;",
// "<" -> "&lt;", ">" -> "&gt;", "'" -> "&apos;", '"' -> "&quot;", "«" -> "\{",
// "»" -> "\}". A lone CR or LF passes unchanged (the file writer keeps it as a
// character reference). On an error: logged, cleared, 60001 to the caller.
LUMORI_EXPORT QString XMLFix(const QString& text);

// Makes sure the folder `path` exists: finds the deepest folder of it that exists and
// creates every missing level below it, from the top down. True when the folder exists
// on return (before or now), false when it could not be made to exist; no message and
// no log entry either way, every caller words its own. Folders made before a failed
// level stay. `path` itself is left unchanged.
//
// On Linux the components are separated by "/" and one closing "/" is allowed; the
// root "/" always exists, so a relative path or a bare name that is no existing folder
// gives false (no existing folder along it). A folder that appears between the walk and
// its creation, or a file in the way, gives false. Any other error is logged, cleared
// and raised as 60001 with the caught number (hexadecimal when not positive).
LUMORI_EXPORT bool CreateFolder(const QString& path);

// A check box counts as checked when its value is 1: its third ("greyed") state does
// not.
LUMORI_EXPORT bool BoxChecked(const QCheckBox* box);

// The path of a picture the host named, as every drive and volume check takes it: a
// relative path is resolved against the current folder (byte for byte, so a name that
// is not valid UTF-8 stays intact); an absolute path, a drive name ("C:" and what
// follows it) and an empty text come back unchanged.
LUMORI_EXPORT QString ResolvedPicturePath(const QString& path);

// The picture files of `ids` as the host `events` names them (ResolvedPicturePath), for
// the checks that keep a set's pictures from being deleted. Each picture is asked with
// answers of its own, so a run's current picture details are not touched; a picture
// without a file name is passed over. None without a host.
template <class Events>
QStringList PictureFilesOf(Events* events, const QList<qint32>& ids)
{
    QStringList files;
    if (!events)
        return files;
    for (const qint32 picture : ids) {
        qint32 id = picture, rotation = 0, sn = 0, top = 0, left = 0, height = 0, width = 0, position = 0;
        QString filename, volLab, note;
        events->GetFileDetails(id, filename, rotation, sn, volLab, top, left, height, width, note, position);
        if (!filename.isEmpty())
            files << ResolvedPicturePath(filename);
    }
    return files;
}

} // namespace ombrell

class QComboBox;

namespace ombrell {

// The font-family enumeration's step: adds the family's face name (cut before its first
// NUL) to the combo box in its sorted place and answers 1 so that the enumeration goes
// on. Every kind of font is taken. A failure is logged and passed on as 60001.
LUMORI_EXPORT qint32 EnumFontFamProc(const QString& faceName, QComboBox* combo);

} // namespace ombrell
