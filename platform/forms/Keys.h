#pragma once
// Keys and mouse buttons as the controls test them.
//
// Linux mapping: the controls were written against the Windows virtual-key codes and
// the modifier and button masks of its forms package. Qt's keys and modifiers are
// mapped to them here, once, for every control:
// - key codes: letters 65..90, digits 48..57, F1..F24 112..135, Backspace 8, Tab 9,
//   Enter and Return 13, Escape 27, Space 32, Page Up 33, Page Down 34, End 35, Home
//   36, Left 37, Up 38, Right 39, Down 40, Insert 45, Delete 46, and Shift 16, Ctrl 17,
//   Alt 18 for a modifier key pressed alone (Qt delivers those as keys of their own);
//   0 for every other key;
// - the modifier mask: 1 Shift, 2 Ctrl, 4 Alt;
// - the button mask: 1 left, 2 right, 4 middle.

#include <Qt>
#include <QtGlobal>

namespace forms {

enum KeyCode : qint32 {
    KeyF1 = 112,
    KeyF2 = 113,
    KeySpace = 32,
    KeyPageUp = 33,
    KeyPageDown = 34,
    KeyEnd = 35,
    KeyHome = 36,
    KeyLeft = 37,
    KeyUp = 38,
    KeyRight = 39,
    KeyDown = 40,
    KeyA = 65,
    KeyF = 70,
};

enum ShiftMask : qint32 { ShiftBit = 1, CtrlBit = 2, AltBit = 4 };

inline qint32 virtualKeyCode(int k)
{
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return 112 + (k - Qt::Key_F1);
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return 65 + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return 48 + (k - Qt::Key_0);
    switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

inline qint32 shiftMask(Qt::KeyboardModifiers m)
{
    qint32 s = 0;
    if (m & Qt::ShiftModifier)
        s |= ShiftBit;
    if (m & Qt::ControlModifier)
        s |= CtrlBit;
    if (m & Qt::AltModifier)
        s |= AltBit;
    return s;
}

// The mask of one button (0 for others) and of the held buttons.
inline qint32 buttonMask(Qt::MouseButtons b)
{
    qint32 s = 0;
    if (b & Qt::LeftButton)
        s |= 1;
    if (b & Qt::RightButton)
        s |= 2;
    if (b & Qt::MiddleButton)
        s |= 4;
    return s;
}

} // namespace forms
