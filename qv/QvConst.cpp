#include "qv/QvConst.h"

#include <QImage>
#include <QPixmap>

#include <initializer_list>
#include <utility>

namespace qv {

namespace {

struct TBox {
    int X1, Y1, X2, Y2;  // inclusive
};

// A 32 x 32 two-colour cursor: the boxes are filled white and every pixel
// around them (diagonals too) becomes the black outline; the rest is clear.
QCursor OutlinedCursor(std::initializer_list<TBox> Boxes, int HotX, int HotY)
{
    constexpr int Size = 32;
    bool inside[Size][Size] = {};
    for (const TBox& b : Boxes)
        for (int y = b.Y1; y <= b.Y2; y++)
            for (int x = b.X1; x <= b.X2; x++)
                inside[y][x] = true;
    QImage image(Size, Size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < Size; y++)
        for (int x = 0; x < Size; x++) {
            if (inside[y][x]) {
                image.setPixel(x, y, 0xFFFFFFFFu);
                continue;
            }
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; dy++)
                for (int dx = -1; dx <= 1 && !edge; dx++) {
                    int u = x + dx, v = y + dy;
                    edge = u >= 0 && v >= 0 && u < Size && v < Size && inside[v][u];
                }
            if (edge)
                image.setPixel(x, y, 0xFF000000u);
        }
    return QCursor(QPixmap::fromImage(image), HotX, HotY);
}

// A pointing hand, index finger up: the hot spot is the fingertip's outline.
QCursor HandCursor()
{
    return OutlinedCursor({{5, 17, 7, 25},    // index finger
                           {9, 21, 11, 25},   // middle finger
                           {13, 22, 15, 25},  // ring finger
                           {17, 23, 19, 25},  // little finger
                           {2, 23, 4, 27},    // thumb
                           {5, 26, 19, 30}},  // palm
                          6, 16);
}

// A closed, grabbing hand: the hot spot is between the middle knuckles.
QCursor DragCursor()
{
    return OutlinedCursor({{8, 14, 10, 17},
                           {12, 14, 14, 17},
                           {16, 14, 18, 17},
                           {20, 15, 22, 17},
                           {4, 19, 6, 23},     // thumb
                           {7, 18, 23, 26},    // fist
                           {10, 27, 20, 29}},  // wrist
                          15, 16);
}

}  // namespace

bool LoadQvCursor(const std::string& Name, QCursor& Cursor)
{
    if (Name == "QV_HANDCUR")
        Cursor = HandCursor();
    else if (Name == "QV_DRAGCUR")
        Cursor = DragCursor();
    else
        return false;
    return true;
}

void QvConstInitialize()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // A resource that cannot be had leaves a null cursor: the default shows.
    for (auto [id, name] : {std::pair{crQvHand, "QV_HANDCUR"}, std::pair{crQvDragHand, "QV_DRAGCUR"}}) {
        QCursor cursor;
        if (!LoadQvCursor(name, cursor))
            cursor = QCursor();
        SetCursors(id, cursor);
    }
}

}  // namespace qv
