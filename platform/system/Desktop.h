#pragma once
// The desktop's side of the operating system: the user's special folders, opening a
// document or a web address with the program the desktop associates with it, and the
// display mode.
//
// Special folders are the XDG locations (QStandardPaths), asked for by the shell's
// special-folder ids that the components use.
//
// Opening goes through the desktop (QDesktopServices::openUrl) and is deliberately
// narrow: only http and https addresses, and local files that exist, are regular
// files and are no programs. A file with any execute bit, a file that starts like a
// program (ELF, "MZ", "#!") and a file whose type is a program, script, launcher or
// installer is refused, as is every other scheme (file:, javascript:, smb:, ...).
//
// Recording: while recording is on, nothing is handed to the desktop; each accepted
// request is recorded (launchRequests()) and reported as opened. Recording is on by
// default in test processes (LUMORI_TEST_ROOT set) and on the offscreen platform, so
// that no test and no headless run ever opens a browser; setLaunchRecording() turns
// it on or off explicitly.
//
// Display mode: Qt offers no way to switch the screen's resolution, so a change is
// refused unless the screen already shows the requested mode; the refusal is
// reported with its reason (displayModeFailure()).

#include "platform/automation/Export.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace os {

// ---- special folders ----

// Special-folder ids (the shell's numbering).
enum SpecialFolderId : qint32 {
    FolderDesktop = 0x00,          // the desktop
    FolderDocuments = 0x05,        // the user's documents
    FolderMusic = 0x0D,
    FolderVideos = 0x0E,
    FolderFonts = 0x14,            // the user's fonts
    FolderDesktopDirectory = 0x10, // the desktop's folder
    FolderAppData = 0x1A,          // per-user application data
    FolderLocalAppData = 0x1C,     // per-user application data, this machine only
    FolderInternetCache = 0x20,
    FolderWindows = 0x24,          // the "Windows folder" (windowsFolder())
    FolderPictures = 0x27,
    FolderProfile = 0x28,          // the user's home folder
};

// The folder's path, without a trailing "/"; empty for an id this system has no
// folder for. Only the "Windows folder" is created (windowsFolder()).
LUMORI_EXPORT QString specialFolderPath(qint32 id);

// ---- opening documents and addresses ----

// Results of a launch, numbered as the shell numbered them: above 32 means opened.
enum LaunchResult : qint32 {
    LaunchFileNotFound = 2,
    LaunchPathNotFound = 3,   // the file's folder does not exist
    LaunchAccessDenied = 5,   // refused: a program, a script, not a regular file, unreadable
    LaunchNoAssociation = 31, // an address of another scheme, or the desktop opened nothing
    LaunchOpened = 42,
};

// Opens an http/https address or an existing local document (a path; relative paths
// are taken from the current folder). Any other text is refused.
LUMORI_EXPORT qint32 launchDocument(const QString& fileOrAddress);
// Opens a local document, with an optional fragment ("#section") for HTML pages.
LUMORI_EXPORT qint32 launchLocalDocument(const QString& path, const QString& fragment = {});

// The rule for local files alone: LaunchOpened when path may be opened, else the
// refusal's result. Nothing is opened.
LUMORI_EXPORT qint32 checkLocalDocument(const QString& path);

// Recording (see above).
LUMORI_EXPORT void setLaunchRecording(bool on);
LUMORI_EXPORT bool launchRecording();
LUMORI_EXPORT QList<QUrl> launchRequests();
LUMORI_EXPORT void clearLaunchRequests();

// ---- display mode ----

struct DisplayMode {
    qint32 width = 0;
    qint32 height = 0;
    qint32 bitsPerPixel = 0;
    qint32 frequency = 0;        // Hz
    bool frequencyGiven = false; // whether the frequency is part of the request
};

// Results of a display-mode change.
enum DisplayChangeResult : qint32 {
    DisplayChanged = 0,
    DisplayChangeFailed = -1,   // the platform cannot change the display mode
    DisplayChangeBadMode = -2,  // a mode no screen could show (sizes or depth 0 or less)
    DisplayNoScreen = -3,       // no screen (no graphical application)
};

// Asks for the mode on the primary screen; DisplayChanged when the screen shows it.
LUMORI_EXPORT qint32 changeDisplayMode(const DisplayMode& mode);
// Why the last change was refused ("" after a success).
LUMORI_EXPORT QString displayModeFailure();
// Every mode asked for, in order (tests).
LUMORI_EXPORT QList<DisplayMode> displayModeRequests();
LUMORI_EXPORT void clearDisplayModeRequests();

} // namespace os
