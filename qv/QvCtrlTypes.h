// The enumerations of the QV controls' published properties, registered with
// Qt's meta-object system so that stored forms name their values.
#pragma once

#include <QObject>

#include <cstdint>

namespace QvCtrlTypes {
Q_NAMESPACE

// The framework's types, in its order.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
Q_ENUM_NS(TAlignment)
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
Q_ENUM_NS(TButtonLayout)
enum TButtonStyle { bsAutoDetect, bsWin31, bsNew };
Q_ENUM_NS(TButtonStyle)
enum TTextLayout { tlTop, tlCenter, tlBottom };
Q_ENUM_NS(TTextLayout)
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
Q_ENUM_NS(TBevelCut)

// The state a QV button is drawn in, and the index of its image in a strip.
enum TQvButtonState : uint8_t { rbsUp, rbsDisabled, rbsDown, rbsExclusive, rbsInactive };
Q_ENUM_NS(TQvButtonState)
enum TQvDropDownMenuPos { dmpBottom, dmpRight };
Q_ENUM_NS(TQvDropDownMenuPos)
enum TShadowPosition { spLeftTop, spLeftBottom, spRightBottom, spRightTop };
Q_ENUM_NS(TShadowPosition)
enum TGlyphLayout { glGlyphLeft, glGlyphRight, glGlyphTop, glGlyphBottom };
Q_ENUM_NS(TGlyphLayout)
enum TScrollDirection { sdVertical, sdHorizontal };
Q_ENUM_NS(TScrollDirection)

}  // namespace QvCtrlTypes
