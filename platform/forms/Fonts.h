#pragma once
// Faces of the forms. The forms and controls were designed in faces of another desktop:
// "MS Sans Serif" 8.25 for every caption unless a control names another, "Arial",
// "Times New Roman" and "Courier New" where a control or a drawn text names them. A
// Linux machine has none of these, and fontconfig's answer for a name it does not know
// is its default face (DejaVu Sans), much wider than the design faces: captions laid
// out for them would lose their letters. This is the one place that maps a design face
// to an installed face of the same metrics:
//
//   design face                         stand-in (first installed)
//   "MS Sans Serif", "Microsoft Sans    fontconfig's answer for "Arial" when it is a
//   Serif", "Arial", "Arial Rounded     metric-compatible face, else Liberation Sans,
//   MT Bold"                            Arimo
//   "Times New Roman"                   fontconfig's answer for "Times New Roman" when
//                                       metric-compatible, else Liberation Serif, Tinos
//   "Courier New"                       fontconfig's answer for "Courier New" when
//                                       metric-compatible, else Liberation Mono, Cousine
//
// (fonts-liberation2 provides the Liberation faces; fontconfig's metric aliases map the
// three standard names to them.) A face that is installed under its own name is used as
// it is; a design face without any stand-in falls back to fontconfig's answer; any other
// name passes unchanged. "MS Sans Serif" has no free twin: Arial's metrics are the
// nearest, and its 8.25 points draw at the same 11 pixels on a 96 dots-per-inch screen.
// Nor has "Arial Rounded MT Bold" (the slide show's headings and notices): Arial's
// metrics, slightly narrower, keep its texts inside the shapes drawn for them.
//
// Every form and control that names a face gets its font here (designFont, setFace,
// mappedFont); a form takes its caption face with useFormFont. Such a font keeps the
// design name as its family (what settings store and font lists select) and draws with
// the stand-in, which follows it in the font's family list. The design names are also
// registered as font substitutions of the application, so a text drawn in a design
// face named elsewhere still finds its stand-in. Font lists offer the design faces
// under their design names beside the installed families (faceList), so stored
// settings keep the design name and a list never lacks the default a form names.

#include "platform/automation/Export.h"

#include <QFont>
#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

namespace forms {

// The face every caption of a form is designed in, and its size in points.
inline const QString FormFace = QStringLiteral("MS Sans Serif");
inline constexpr double FormFacePoints = 8.25;

// The installed family that draws `face`: the face itself when installed, the
// metric-compatible stand-in of a design face, otherwise `face` unchanged.
LUMORI_EXPORT QString faceFor(const QString& face);

// True for the design faces of the table above.
LUMORI_EXPORT bool isDesignFace(const QString& face);

// Sets the font's face: family `face`, drawn with faceFor(face) where that differs.
LUMORI_EXPORT void setFace(QFont& font, const QString& face);

// A font of `face` (as setFace) at `points` (the default size when 0 or less).
LUMORI_EXPORT QFont designFont(const QString& face, double points = 0, bool bold = false, bool italic = false);

// `font` with its family set through setFace (size, weight and style kept).
LUMORI_EXPORT QFont mappedFont(QFont font);

// Registers every design face's stand-in as the application's font substitute for
// it (done once; the functions above call it).
LUMORI_EXPORT void installSubstitutes();

// Gives the form (and its children) the design caption face, FormFace at FormFacePoints.
LUMORI_EXPORT void useFormFont(QWidget* form);

// The families a font list offers: the installed families and, under their design
// names, "MS Sans Serif", "Arial", "Times New Roman" and "Courier New" when they have
// a stand-in here; sorted, without duplicates.
LUMORI_EXPORT QStringList faceList();

// In a font list: selects the entry `face`, else the entry of its stand-in. Returns
// false (selection unchanged) when neither is listed.
LUMORI_EXPORT bool selectFace(QComboBox* list, const QString& face);

} // namespace forms
