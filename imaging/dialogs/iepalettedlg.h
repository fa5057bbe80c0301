// TVivezUzPaletteDialog: a small modal window showing the colours of a palette
// as a grid of squares; the user picks one with the mouse.
#pragma once

#include <QDialog>

#include <cstdint>

#include "imaging/core/iedefs.h"
#include "platform/gui/Colors.h"

class QPushButton;

class TVivezUzPaletteDialog : public QDialog {
    Q_OBJECT

public:
    explicit TVivezUzPaletteDialog(QWidget* Owner = nullptr);

    // Keeps only the address: the caller keeps Palette alive while the
    // dialog runs. NumColors entries are shown.
    void SetPalette(const TRGB* Palette, int32_t NumColors);
    // Modal; true when a colour was clicked (then SelectedColor holds it).
    bool Execute();

    // Cells lie on a 16-pixel pitch, 32 to a row, the first at (1, 1).
    static constexpr int32_t CellPitch = 16;
    static constexpr int32_t CellsPerRow = 32;
    // The cell under client point (X, Y), columns past the 32nd running into
    // the next row; division truncates toward zero.
    static int32_t IndexAt(int32_t X, int32_t Y);

    int32_t HoverIndex = -1;
    const TRGB* Palette = nullptr;
    int32_t NumColors = 0;
    QPushButton* CancelButton = nullptr;
    TColor SelectedColor = 0;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
};
