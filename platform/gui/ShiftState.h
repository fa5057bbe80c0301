// The framework's mouse buttons and shift state, as mouse and key handlers
// receive them, and their conversion from Qt events.
#pragma once

#include <Qt>

#include <cstdint>

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
// A set of TShiftStateItem: bit n is item n.
using TShiftState = uint16_t;
constexpr TShiftState ShiftBit(TShiftStateItem i)
{
    return static_cast<TShiftState>(1u << i);
}
constexpr bool HasShift(TShiftState s, TShiftStateItem i)
{
    return (s & ShiftBit(i)) != 0;
}

// The modifier keys and the buttons held.
inline TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons = Qt::NoButton)
{
    TShiftState s = 0;
    if (Modifiers & Qt::ShiftModifier)
        s |= ShiftBit(ssShift);
    if (Modifiers & Qt::AltModifier)
        s |= ShiftBit(ssAlt);
    if (Modifiers & Qt::ControlModifier)
        s |= ShiftBit(ssCtrl);
    if (Buttons & Qt::LeftButton)
        s |= ShiftBit(ssLeft);
    if (Buttons & Qt::RightButton)
        s |= ShiftBit(ssRight);
    if (Buttons & Qt::MiddleButton)
        s |= ShiftBit(ssMiddle);
    return s;
}

// False for buttons the framework does not know.
inline bool MouseButtonOf(Qt::MouseButton Button, TMouseButton& Result)
{
    switch (Button) {
    case Qt::LeftButton: Result = mbLeft; return true;
    case Qt::RightButton: Result = mbRight; return true;
    case Qt::MiddleButton: Result = mbMiddle; return true;
    default: return false;
    }
}
