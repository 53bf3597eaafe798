#pragma once
// The shared picture loader: every picture file goes into an imaging control through
// GetImageFromFile, by one of three routes: an image-format add-in registered for the
// file's extension in the host's dictionary, a load from memory (".psd" files), or the
// control's own load from the file.
//
// Result: 0 the picture is in the control; -1 the add-in call failed (a message was
// shown) or a load reported success without a picture; -2 an unexpected error (the
// trapped-error message was shown, errText holds the description); 1024 the add-in
// delivered nothing; any other value is the add-in's own result or the control's load
// code, of which callers treat 20010 as an unavailable file and the rest as unreadable.
//
// Only regular files are loaded: the control's load and the memory route open the file
// without blocking and check its kind, and a path that names a folder, FIFO, socket or
// device is never handed to an add-in (the result is 20010, as for an unavailable file;
// on the memory route such a file fails as a missing one does). The memory route reads
// a file whole only up to 1 GiB; a larger one is unreadable (20007) and is not read.
//
// The add-in failure message goes through the library's message-box forwarder
// (LibraryState::messageBoxForwarder) when one is set, else the plain system box.

#include "foundation/services/AppServices.h"
#include "platform/imaging/ImageControl.h"

#include <QString>

namespace automation {
class Trap;
}
namespace scripting {
class Dictionary;
}

namespace utilities {

// How a routine reports a failure: Interactive shows the message the procedure
// specifies; Quiet (background work such as read-ahead) only logs it and clears the
// error record, so no modal message appears per picture.
enum class Reporting { Interactive, Quiet };

// The end of a trapping routine, inside its catch after t.capture(): records the error
// and logs it with a message (Interactive), or without one and clearing the record
// (Quiet). A non-null extraLine goes to the session log between the two.
void reportTrapped(grenlow::IAppServices* services, const automation::Trap& t, Reporting reporting,
                   const QString& extraLine = {});

inline constexpr qint32 LoadAddinFailed = -1;
inline constexpr qint32 LoadUnexpectedError = -2;
inline constexpr qint32 LoadAddinDeliveredNothing = 1024;

// addins: the host's ImageFormatAddins dictionary (key: extension without the point,
// item: ProgID "," options). cancel is read after the load (a progress handler of the
// caller's may set it meanwhile).
qint32 GetImageFromFile(grenlow::IAppServices* services, imaging::ImageControl& leadCtrl, const QString& path,
                        const scripting::Dictionary* addins, const bool& cancel, QString& errText,
                        Reporting reporting = Reporting::Interactive);

// The path of a picture the host named, as every drive and volume check takes it: a
// relative path is resolved against the current folder (byte for byte, so a name that
// is not valid UTF-8 stays intact); an absolute path, a drive name ("C:" and what
// follows it) and an empty text come back unchanged.
QString ResolvedPicturePath(const QString& path);

} // namespace utilities
