/*
 * Popup records the point, runs OnPopup, shifts the menu for its alignment and then runs it
 * modally.
 */
#include "platform/gui/Menus.h"

TPopupMenu::TPopupMenu(QWidget* Parent) : QMenu(Parent) {}

void TPopupMenu::Popup(int X, int Y)
{
    FPopupPoint = QPoint(X, Y);
    if (OnPopup)
        OnPopup(this);
    // The width is measured after OnPopup has run, so any items it changed are counted.
    const int width = sizeHint().width();
    int x = X;
    if (FAlignment == paRight)
        x = X - width;
    else if (FAlignment == paCenter)
        x = X - width / 2;
    exec(QPoint(x, Y));
}
