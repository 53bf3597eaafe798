#pragma once
// Captions that fit their controls. The forms keep their designed places and sizes
// (twips), which were laid out for the design faces (Fonts.h). Where a caption still
// needs more room in the faces of this machine (a wider stand-in, a wider check box
// indicator or button frame of the style), fitCaptions gives the control the room its
// text needs instead of cutting letters:
//
//   1. A label, button, check box, option or frame whose caption is wider or higher
//      than the room its style leaves for text grows by the shortfall, into free
//      space of its container: to the right (to the left for right-aligned text,
//      both ways for centred text; a check box or option only away from its box),
//      down for height. Free means inside the container's inner area and clear of
//      every visible sibling it did not already overlap (growing across, also no
//      closer to one than it was or four pixels, and no closer to the container's left
//      or right side than it was or four pixels; a caption growing down no closer to
//      the container's top or bottom than it was or four pixels; growing up, a frame's
//      child stays out of the band of the frame's title). Two controls that share an
//      edge a pixel or two deep (stacked by the design's rounding) stand beside each
//      other: one may grow along that edge, and the other moves with the rows beyond.
//   2. Where there is no such space, the container makes it: the siblings that stand
//      wholly right of (below) the control move over by the shortfall and the
//      container grows by as much (a row moved down keeps the margin it had below it,
//      up to four pixels). Across, only the rows the growth reaches move:
//      the siblings right of the control that share its row or the row of one that
//      moves, and those in a column with one that moves (left edges in line, one
//      above the other); a row further away keeps its places. The container's
//      growth in turn is room its own container must find
//      by the same rules, up to the window, which grows (a form inside another
//      control or window makes its holder grow as a control does).
//      Captions the design staggered stay on their lines (labels, check boxes and
//      options, whose letters stand free): one beside a caption that starts below the
//      caption's middle stands a line lower and moves down with the rows below when
//      the caption grows down (never into free room alone, which would bring its line
//      down onto the lower one), and beside one that ends above its middle, a line
//      higher, the caption grows down only. Two captions on different lines never come
//      to share one.
//   3. A control that a fit grew and that now covers a visible sibling which it would
//      leave clear at its size before the growth (a form's own pass placed the grown
//      control by the rules of its design size: right-aligned, it now reaches left
//      over its neighbour) takes its growth back on that side and grows again by
//      rules 1 and 2: into free room, away from the neighbour first, else the
//      siblings right of (below) it move over and the container grows, up to the
//      form, whose own pass then places its controls with the room it has gained.
//      The containers grow for this once per control: where the pass places it over
//      the neighbour again at the larger size, the growth goes only where there is
//      room, and the form's pass is what must keep the two apart.
//   4. A frame's children stand clear of its title: where a child's letters (or its
//      box) reach into the title or onto the line under it, it and the rows below it
//      move down by as much, and the frame grows. A child whose caption still lacks
//      room is judged once it has grown: its text then fills it from where it stands,
//      and the frame shows no blank band above it.
//   5. A caption that fits its control but whose letters are cut off by the edge of
//      a container the control sticks out of (up to the window) moves in by the cut
//      (top and left edges) or makes the container grow by it (right and bottom
//      edges). A caption whose letters a sibling drawn above it covers, where the two
//      overlap by design, has the sibling and what stands beyond it moved off them. A canvas
//      larger than its container (the rows of a list scrolled inside a frame) is no
//      cut: what lies outside is scrolled out of view.
//
// A fit is a fixed point. A control's size before the first growth is kept once, and
// its growth is its size beyond that, never a sum of growths: a pass that sets it back
// to its design size and a fit after it give it the same size again, and a fit run twice
// changes nothing the second time. A fit asked for while one runs (the form grew, and
// its own pass asks for one) does nothing: the running fit sees what the pass placed.
// A form or container that a Qt layout places asks it for the room (its least size).
//
// Besides captions, text boxes, drop-down lists and spin boxes are fitted to the
// height of a line of their face; a drop-down list that is not editable also to the
// width of its entry (drawn a pixel in from each side of its field), a spin box and a
// text box that shows a value whole (WholeValueProperty) to the width of their value.
//
// Only what is shown is fitted: a hidden control has not had its pending resize and
// its form's layout pass yet.
// Controls placed by a Qt layout are left to it (a layout sizes them from their text).
// A form whose pass lays its children out again from their twips (the property
// TwipsRectProperty, a QRectF) finds the grown sizes and places there, so a later pass
// keeps them. Where everything fits, nothing moves.

#include "platform/automation/Export.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace forms {

// The property in which a form keeps a child's designed place in twips (QRectF).
inline constexpr const char* TwipsRectProperty = "twipsRect";

// Set (true) on a label whose text is data that its control clips by rules of its own
// (a grid cell's description in the number of lines the grid gives it): such a label
// is no caption, and fitCaptions leaves it as it is.
inline constexpr const char* ClippedContentProperty = "clippedContent";

// Set (QString) on a text box whose value must show whole, as a spin box shows its
// value (a number box with arrows beside it): the widest value it takes. fitCaptions
// gives the box the room of that value and of its text. Other text boxes scroll their
// text and are fitted to the height of a line only.
inline constexpr const char* WholeValueProperty = "wholeValue";

// Set (true) on a form that its host has given less room than its own layout pass needs
// (a small print manager's frames stand over each other by its own rules): fitCaptions
// leaves the form and everything in it as it is, where it would take the form's own
// arrangement for captions to free and grow and move what the pass places. The form
// clears it once it has its room, and its captions are fitted then.
inline constexpr const char* FitDeferredProperty = "captionFitDeferred";

// Set (true) on a panel that its owner shows over its siblings by design and places
// itself (a print run's progress panel over the settings it locks): for the fit it is
// no sibling. It covers no caption, so nothing moves out from under it; a control under
// it grows into the room it covers as into free room; it moves with no row; and no
// growth of its own moves the siblings it lies over. Its own captions are fitted inside
// it.
inline constexpr const char* OverlayProperty = "captionOverlay";

// How much room a control's caption lacks (0 by 0 when it fits or has no caption):
// the measured text against the part of the control its style draws text into.
LUMORI_EXPORT QSize captionShortfall(const QWidget* control);
// The size a control needs for its caption to show whole: its size with what its
// caption lacks, or less what it leaves spare (its own size where it has no caption).
// A layout that sizes a caption for its text takes this, as the fit measures it.
LUMORI_EXPORT QSize captionNeed(const QWidget* control);

// One control whose geometry fitCaptions changed.
struct Grown {
    QString name;   // object name, else class name
    QRect before;   // geometry in its container, pixels
    QRect after;
};

// Gives every visible caption control of `form` (the form included) the room its
// caption needs, by the rules above; and a control an earlier fit grew that now covers
// a neighbour (a form's pass placed it by its design size) gets its growth again by
// the same rules. Returns what it changed (empty when all fitted).
LUMORI_EXPORT QList<Grown> fitCaptions(QWidget* form);

// fitCaptions now and whenever the form may show a caption that no longer fits: a
// caption or font changed, a control was shown, moved or resized (the form's own
// layout pass), the form was shown. The fit runs before the window paints again, so
// no cut caption is ever drawn. And a text box of the form without the focus shows the
// program's text from its start, as a caption reads (its cursor at the start), where the
// box is narrower than the text; a box with the focus, a text the user changed and a
// selection show where the cursor is. Stays in force for the form's life.
LUMORI_EXPORT void keepCaptionsWhole(QWidget* form);

} // namespace forms
