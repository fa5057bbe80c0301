// The library's hint window, a widget of the views (the rest of the unit's
// window helpers are in imaging/core/ieutils_ui.h).
#pragma once

#include <QWidget>

#include <string>

#include "platform/gui/Graphics.h"

// A popup hint: pale yellow, a raised edge, the text at (1, 1) inside a
// one-pixel border; the mouse passes through it.
class TIEHint : public QWidget {
public:
    explicit TIEHint(QWidget* Owner = nullptr);
    ~TIEHint() override;

    // Copies the font; nullptr is ignored.
    void SetFont(const TFont* Font);
    // Sizes the window to the text plus 4 pixels each way.
    void SetText(const std::string& Text);
    const std::string& Text() const { return FText; }
    const TFont& HintFont() const { return FFont; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    std::string FText;
    TFont FFont;
};
