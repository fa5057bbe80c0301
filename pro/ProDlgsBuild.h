// The controls the Pro dialog forms are built from.
#pragma once

#include <QRect>
#include <QString>

#include "pro/ProConst.h"

class QFrame;
class QWidget;
class TImage;
class TProButton;
class TProLabel;

// A label that does not size itself and wraps its words.
TProLabel* MakeLabel(QWidget* Form, const char* Name, const QRect& Bounds, const QString& Caption = {});
// A button placed first, then given its kind.
TProButton* MakeButton(QWidget* Form, const char* Name, const QRect& Bounds, TProButtonKind Kind);
// The frame around a dialog's message.
QFrame* MakeBevel(QWidget* Form, const QRect& Bounds);
// A picture of the library's bitmaps.
TImage* MakeIcon(QWidget* Form, const QRect& Bounds, const char* Bitmap);
// The icon placed again after scaling: its left kept, 48 x 64, its top
// (bevel top + bevel height - 64) div 2.
void PlaceIcon(TImage* Icon, const QFrame* Bevel);
