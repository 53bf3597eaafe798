/*
 * Converts an OLE colour to a QColor: a value with the top bit clear is read as red, green and
 * blue bytes, and one with it set names a system colour looked up in the application palette.
 */
#include "controls/fundamentals/OleColor.h"

#include <QApplication>
#include <QPalette>

namespace tessaly {

QColor toQColor(grenlow::OleColor c)
{
    // Red is the lowest byte, so 0x00FF0000 gives blue (0, 0, 255).
    if (!(c & 0x80000000u))
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    const QPalette pal = QApplication::palette();
    switch (c & 0xFF) {
    case 0x05: return pal.color(QPalette::Base);            // window background
    case 0x08: return pal.color(QPalette::Text);            // window text
    case 0x0F: return pal.color(QPalette::Button);          // button face
    case 0x10: return pal.color(QPalette::Dark);            // button shadow
    case 0x12: return pal.color(QPalette::ButtonText);      // button text
    case 0x14: return pal.color(QPalette::Light);           // button highlight
    case 0x0D: return pal.color(QPalette::Highlight);
    case 0x0E: return pal.color(QPalette::HighlightedText);
    // Any system index not listed falls back to the Window role.
    default: return pal.color(QPalette::Window);
    }
}

} // namespace tessaly
