/*
 * Maps cursor identifiers to Qt cursors and keeps the screen cursor. Cursors looks an identifier
 * up in a process-wide table that SetCursors fills, and falls back to a stock Qt shape.
 * SetScreenCursor pushes the chosen cursor as the application's override cursor, restoring its own
 * previous override first, so at most one override of its own sits on Qt's stack.
 * LoadCursorResource builds a cursor from a PNG resource, ready to install with SetCursors.
 */
#include "platform/gui/Cursors.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <map>

namespace {

std::map<TCursor, QCursor>& Installed()
{
    // A function-local static is built on first use, so the table exists whenever any caller first
    // reaches it.
    static std::map<TCursor, QCursor> table;
    return table;
}

TCursor GScreenCursor = crDefault;

Qt::CursorShape StockShape(TCursor Id)
{
    switch (Id) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crDrag: return Qt::DragCopyCursor;
    case crNoDrop: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crMultiDrag: return Qt::DragCopyCursor;
    case crSQLWait: return Qt::BusyCursor;
    case crNo: return Qt::ForbiddenCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    // Identifiers not listed give the arrow: crArrow, crDefault, and any positive number without
    // an installed cursor.
    default: return Qt::ArrowCursor;
    }
}

}  // namespace

QCursor Cursors(TCursor Id)
{
    auto it = Installed().find(Id);
    if (it != Installed().end())
        return it->second;
    return QCursor(StockShape(Id));
}

void SetCursors(TCursor Id, const QCursor& Cursor)
{
    Installed()[Id] = Cursor;
}

TCursor ScreenCursor()
{
    return GScreenCursor;
}

void SetScreenCursor(TCursor Value)
{
    if (Value == GScreenCursor)
        return;
    // One override level of our own, so that leaving crDefault always
    // removes exactly what we put there.
    if (GScreenCursor != crDefault)
        QGuiApplication::restoreOverrideCursor();
    GScreenCursor = Value;
    // The cursor is looked up at the moment it is set. Installing a different cursor under Value
    // afterwards does not change the override already shown.
    if (Value != crDefault)
        QGuiApplication::setOverrideCursor(Cursors(Value));
}

bool LoadCursorResource(const std::string& Name, QCursor& Cursor)
{
    QImage image(QStringLiteral(":/cursors/%1.png").arg(QString::fromStdString(Name)));
    if (image.isNull())
        return false;
    bool okX = false, okY = false;
    int x = image.text(QStringLiteral("HotSpotX")).toInt(&okX);
    int y = image.text(QStringLiteral("HotSpotY")).toInt(&okY);
    // Example: a 32x32 picture with HotSpotX 40 falls back to (16, 16). Both coordinates move to
    // the centre even when only one of them is bad.
    if (!okX || !okY || x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
        x = image.width() / 2;
        y = image.height() / 2;
    }
    Cursor = QCursor(QPixmap::fromImage(image), x, y);
    return true;
}
