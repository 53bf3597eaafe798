#pragma once
// The module routines that both control libraries use: the library's own reference to
// the application-services object, the message-box forwarder that asks through it (also
// for the shared utilities built into the library), the development-environment flag
// and test, the library's copy of the shared utilities' state, AmpersandFix and
// SelectComboValue. One source set (a static library) linked into Tessaly30 and
// Ombrell30 with hidden visibility, so each library has its own copy and its own
// state: setting one library's never changes the other's. Each library's Global and
// Utilities modules answer through these; their exported names are the library's own
// entry points to its copy.

#include "foundation/services/AppServices.h"

#include <QString>
#include <QVariant>

class QComboBox;

namespace utilities {
struct LibraryState;
}

namespace routines {

// The application-services object given last to this library; null until one is given.
grenlow::IAppServices* Foundation();
void setFoundation(grenlow::IAppServices* services);

// True only inside the development environment; procedures arm their traps while
// false. False until a control of the library sets it (from InDevelopmentEnvironment).
bool RunningInDevelopment();
void setRunningInDevelopment(bool value);
// Built libraries always answer false.
bool InDevelopmentEnvironment();

// This library's copy of the shared utilities' state (application title, help file,
// volume-label limit, development flag).
utilities::LibraryState& libraryState();

// Calls Msgbox on this library's object with the five values and returns its answer.
// No trap of its own: with no object given, error 91 reaches the caller.
qint16 FoundationMsgbox(const QString& prompt, qint16 buttons, const QString& title, const QString& helpFile,
                        qint32 helpContextId);

// Makes FoundationMsgbox the message-box forwarder of this library's copy of the shared
// utilities, so that what they ask the user goes through this library's object. Each
// library calls it once, when it is loaded.
void forwardUtilitiesMessages();

// The text with every "&" doubled, so that a caption shows it.
QString AmpersandFix(const QString& text);

// Selects the first entry whose text equals value (exact). When none does, an
// editable combo box shows value as its text and a drop-down list stays as it was.
// A Null value (QVariant::fromValue(nullptr)) does nothing. A failure is raised again
// with its number and description, the source being the caught one, " -> " and
// "Utilities/SelectComboValue".
void SelectComboValue(const QVariant& value, QComboBox* combo);

} // namespace routines
