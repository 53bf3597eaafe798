/*
 * Converts between OLE colours and QColor: plain colours unpack byte by byte, and system colours
 * map to roles of a palette.
 */
#include "platform/forms/OleColor.h"

#include <QApplication>

namespace forms {

QColor toQColor(OleColor c, const QPalette& palette)
{
    // 0x00336699 gives red 0x99, green 0x66 and blue 0x33; bits 24 to 30 are ignored.
    if (!isSystemColor(c))
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    // Only the top bit and low byte count, so 0x8000FF05 still matches SysWindow.
    switch (0x80000000u | (c & 0xFFu)) { // the index is the low byte
    case SysWindow: return palette.color(QPalette::Base);
    case SysWindowText: return palette.color(QPalette::Text);
    case SysHighlight: return palette.color(QPalette::Highlight);
    case SysHighlightText: return palette.color(QPalette::HighlightedText);
    case SysButtonFace: return palette.color(QPalette::Button);
    case SysButtonShadow: return palette.color(QPalette::Dark);
    case SysButtonText: return palette.color(QPalette::ButtonText);
    case SysButtonHighlight: return palette.color(QPalette::Light);
    default: return palette.color(QPalette::Window);
    }
}

QColor toQColor(OleColor c) { return toQColor(c, QApplication::palette()); }

OleColor fromQColor(const QColor& c)
{
    // Red 0x99, green 0x66 and blue 0x33 give 0x00336699.
    return OleColor(c.red()) | (OleColor(c.green()) << 8) | (OleColor(c.blue()) << 16);
}

} // namespace forms
