/*
 * A modal palette picker. SetPalette stores a pointer and a count, and paintEvent draws one square
 * per entry on the grid that IndexAt inverts. Mouse movement tracks the cell under the pointer in
 * HoverIndex and repaints. A left-button release turns that entry into SelectedColor and accepts.
 * Cancel or Escape rejects, so Execute returns false and SelectedColor keeps its earlier value.
 */
#include "imaging/dialogs/iepalettedlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "imaging/core/vivezuzproc_helpers_colors.h"

TVivezUzPaletteDialog::TVivezUzPaletteDialog(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle("Palette");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(520, 199);
    // Tracking is needed so that mouseMoveEvent arrives with no button held; otherwise HoverIndex
    // would only move while dragging.
    setMouseTracking(true);
    CancelButton = new QPushButton("&Cancel", this);
    CancelButton->move(4, 136);
    CancelButton->setAutoDefault(false);
    // Escape reaches QDialog::reject as the cancel button would.
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TVivezUzPaletteDialog::SetPalette(const TRGB* APalette, int32_t ANumColors)
{
    Palette = APalette;
    // A null palette forces the count to 0, so paintEvent draws nothing and no index passes the
    // hit tests.
    NumColors = APalette ? ANumColors : 0;
}

bool TVivezUzPaletteDialog::Execute()
{
    return exec() == QDialog::Accepted;
}

int32_t TVivezUzPaletteDialog::IndexAt(int32_t X, int32_t Y)
{
    // Column plus row times 32. For example, X = 20 and Y = 40 give 19 / 16 = 1 and 39 / 16 = 2,
    // so the cell is 1 + 2 × 32 = 65.
    return (X - 1) / CellPitch + ((Y - 1) / CellPitch) * CellsPerRow;
}

void TVivezUzPaletteDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (int32_t i = 0; i < NumColors; ++i) {
        const int32_t row = i / CellsPerRow, col = i % CellsPerRow;
        const TRGB& c = Palette[i];
        // A framework rectangle from (l, t) to (l + 15, t + 15), right and
        // bottom edges excluded: a one-pixel outline around a 13 x 13 fill.
        const QRect cell(col * CellPitch + 1, row * CellPitch + 1, CellPitch - 1, CellPitch - 1);
        p.fillRect(cell, QColor(c.r, c.g, c.b));
        p.setPen(i == HoverIndex ? Qt::black : Qt::white);
        p.setBrush(Qt::NoBrush);
        p.drawRect(cell.adjusted(0, 0, -1, -1));
    }
}

void TVivezUzPaletteDialog::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint pt = Event->position().toPoint();
    const int32_t index = IndexAt(pt.x(), pt.y());
    // The cell repaints only when the pointer enters a different valid cell. Outside the palette,
    // HoverIndex keeps the last cell it held.
    if (index >= 0 && index < NumColors && index != HoverIndex) {
        HoverIndex = index;
        repaint();
    }
}

void TVivezUzPaletteDialog::mouseReleaseEvent(QMouseEvent* Event)
{
    // The release picks the last hovered cell, which may be the cell the pointer left. Other
    // buttons, and a release before any hover, do nothing.
    if (Event->button() != Qt::LeftButton || HoverIndex < 0 || HoverIndex >= NumColors)
        return;
    SelectedColor = TRGB2TColor(Palette[HoverIndex]);
    accept();
}
