#pragma once
// The slide-show XML file of an exported picture set: what the disc's slide-show player
// reads from the disc root. The export run gathers the document while it converts and
// lists the pictures, then writes it whole at the end (a cancelled or failed run leaves
// no partial file, and an older file of the same name is replaced only then).
//
// The layout is fixed for the player: the declaration and document type lines byte for
// byte (including where they do not match the document: "mMaxMagnification" and
// "mShowDescription" declared, "CopyrightFilename" and "TargetResolution" undeclared),
// the root element's attributes on one line in a fixed order, one line per picture, the
// checksum line and the end line; every line ends with CR LF.
//
// The declaration names no encoding, as every disc so far carries it, so an XML reader
// takes the file for UTF-8 while the player reads it in the Windows code page: the file
// holds ASCII alone, and every character above 0x7F is written as a character
// reference ("caf&#233;.jpg"), which both read the same.
//
// Values never reach the file raw: the five free texts (title, picture path, subtitle,
// pop-up note, description) pass through XMLFix, every other value is entity-escaped.
// Inside any value a CR, LF or tab is written as a character reference (the picture's
// line stays one line and the value reads back unchanged); control characters that XML
// cannot carry at all are left out.

#include "platform/automation/Export.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <map>

namespace ombrell {

// The slide-show settings (tag "SS" of the settings context) the root element carries,
// in their order; the player reads them under these names.
inline constexpr std::array<const char*, 20> kShowSettingIds = {
    "TitleFontName", "TitleFontSize", "TitleTextColor", "TitleTextHiliteColor",
    "SubtFontName",  "SubtFontSize",  "SubtTextColor",  "SubtTextHiliteColor",
    "PopupFontName", "PopupFontSize", "PopupTextColor", "PopupTextHiliteColor",
    "SlideFontName", "SlideFontSize", "SlideTextColor", "SlideTextHiliteColor",
    "PanPanoramas",  "PanAspectRatio", "PanGranularity", "PanDelay"};

// One exported picture, in show order.
struct SlideShowImage {
    QString relativePath; // from the disc root, "\"-separated: "Images\Harbour.jpg"
    QString subtitle;     // written only when not empty
    QString popupNote;    // written only when not empty
    qint32 popupPosition = 0;
    QString description;
};

enum class ShowSequence { AsListed, Manual, Random };

struct SlideShowDocument {
    QString title;
    ShowSequence sequence = ShowSequence::AsListed;
    QString secondsDisplayTime;     // the field's text
    QString percentTimeDescription; // the field's text
    qint32 maxMagnification = 1000;
    bool showDescription = false;
    bool exportDescription = false;
    bool suppressTransitions = false;
    bool manualAdvance = false;
    bool autoStart = false;
    // The application-services object's WindowsScheme: when false the two colours are
    // declared and written.
    bool windowsScheme = true;
    qint32 contrastColor = 0;
    qint32 edgeColor = 0;
    // The newest "SS" value by id; an id missing here is written with an empty value.
    std::map<QString, QString> showSettings;
    // Written only with copyright protection: the clause-mask file's name in the disc
    // root ("Reference" and a number) and the target size text ("1024 x 768").
    bool protectedCopyright = false;
    QString copyrightFilename;
    QString targetResolution;
    QList<SlideShowImage> images;
    // Every disc so far carries "0", and the player accepts it.
    quint32 checksum = 0;
};

// The document's text, lines ended by CR LF, before encoding.
LUMORI_EXPORT QString slideShowXmlText(const SlideShowDocument& doc);

// The file's bytes for text: ASCII as it stands, every other character as "&#N;"
// (decimal, one reference for a pair of surrogates, U+FFFD for a lone one).
LUMORI_EXPORT QByteArray encodeAsciiReferences(const QString& text);

// Writes the file whole; the old file at path stays until the new one is complete.
// Raises 75 (path/file access error) naming the path when it cannot be written.
LUMORI_EXPORT void writeSlideShowXml(const QString& path, const SlideShowDocument& doc);

} // namespace ombrell
