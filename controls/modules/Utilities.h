#pragma once
// Module Utilities of the control library (its routines beyond the shared utilities):
// name conflicts before a copy or move, colour shading for the display controls, the
// library's loaded forms, the screen mode of the slide show, captions, combo boxes and
// lining controls up.
//
// The loaded forms are the application's top-level windows (pop-up menus, tool tips
// and splash screens aside), by objectName (the form's Name) and windowTitle (its
// Caption). When several match, which one is found first is not defined.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QComboBox;
class QObject;
class QWidget;

namespace tessaly {

// For every path (one trailing "/" ignored) that names an existing file or folder,
// looks at destination/<its name>: an existing file there adds TAB, the name,
// " [FILE]" and CR LF to conflicts, else an existing folder TAB, the name,
// " [FOLDER]" and CR LF. Conflicts starts empty; the answer is whether it holds any.
// A failure is raised again with its number and description and the source
// "Utilities/FindNameConflicts".
LUMORI_EXPORT bool FindNameConflicts(const QStringList& paths, const QString& destination, QString& conflicts);

// What FindNameConflicts saw of one path, so that its caller need not look again:
// the kind of the item and of what bears its name in the destination (each 0 none,
// 1 a folder, 2 a file, links followed), and the item's own st_mode, not through a
// link (0 when it is missing). The destination is looked at only for an item that
// exists (destinationSeen).
struct NameCheck {
    qint16 kind = 0;
    qint16 atDestination = 0;
    bool destinationSeen = false;
    quint32 mode = 0;
};
// The same, with one NameCheck per path in list order (found is replaced). Each path
// and each name in the destination is looked up once.
LUMORI_EXPORT bool FindNameConflicts(const QStringList& paths, const QString& destination, QString& conflicts,
                                     QList<NameCheck>& found);

// A colour made darker (factor below 1) or lighter (above 1): each channel multiplied
// and rounded half to even, kept within 0..255. System colours and black give the
// button shadow (for the button face) or the dark shadow (any other).
LUMORI_EXPORT grenlow::OleColor ShadeColor(grenlow::OleColor colour, float factor);

// Whether a loaded form bears the name (exact) and the caption ("" for any caption).
LUMORI_EXPORT bool IsFormLoaded(const QString& formName, const QString& caption);
// Shows the first such form and activates it (by its caption's window), or gives it
// the focus when the caption is "". Nothing happens when none matches.
LUMORI_EXPORT void ActivateForm(const QString& formName, const QString& caption);
// Whether a loaded form bears the name, letter case ignored.
LUMORI_EXPORT bool IsFormNameLoaded(const QString& formName);

// Switches the screen to a mode written "1024x768 [32 bit] 75 Hz" (the frequency is
// read but left to the platform). True when the text is blank or the mode was set.
// A text that lacks a separator raises 5, a field that is no number 13, a field out
// of range 6; the source is "Utilities/SetDisplayMode" and the screen is untouched.
LUMORI_EXPORT bool SetDisplayMode(const QString& mode);

// The text with every "&" doubled, so that a caption shows it.
LUMORI_EXPORT QString AmpersandFix(const QString& text);

// Selects the first entry whose text equals value (exact). When none does, an
// editable combo box shows value as its text and a drop-down list stays as it was.
// A Null value (QVariant::fromValue(nullptr)) does nothing. A failure is raised again
// with its number and description, the source being the caught one, " -> " and
// "Utilities/SelectComboValue".
LUMORI_EXPORT void SelectComboValue(const QVariant& value, QComboBox* combo);

// Puts the vertical centre of every control on y: Top = y - Height / 2. Objects with
// the properties "Top" and "Height" are set through them (in their own units); other
// widgets in twips through their geometry. A null element raises 91, an object with
// neither 438.
LUMORI_EXPORT void CentreOnLine(qint32 y, const QList<QObject*>& controls);

// A design-time check of What's-this help ids; does nothing in a built library.
LUMORI_EXPORT void CheckForWhatsThisHelp(QWidget* container);

} // namespace tessaly
