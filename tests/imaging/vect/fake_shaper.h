// A text shaper with fixed metrics: a glyph is |Height| / 2 wide and |Height|
// high (10 x 20 at height 20), drawn as a solid box above its baseline, so
// that text positions can be checked by pixels on any machine.
#pragma once

#include <QPainter>

#include <cstdlib>

#include "platform/gui/GraphicsTextShaper.h"

class FakeShaper : public TTextShaper {
public:
    static int32_t H(const TFont& f) { return f.Height == 0 ? 20 : std::abs(f.Height); }
    static int32_t Count(const std::string& t)
    {
        int32_t n = 0;
        for (char c : t)
            n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
        return n;
    }
    int32_t Width(const TFont& f, const std::string& t) override { return Count(t) * (H(f) / 2); }
    TTextMetrics Metrics(const TFont& f) override { return TTextMetrics{H(f), H(f), 0}; }
    TSize GlyphBox(const TFont& f, const std::string&) override { return TSize{H(f) / 2, H(f)}; }
    void Draw(QPainter& p, const TFont& f, double x, double y, const std::string& t) override
    {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRectF(x, y - H(f), Width(f, t), H(f)), Qt::black);
    }
};

// Puts the fake shaper in place for the life of the guard.
struct FakeShaperGuard {
    FakeShaper shaper;
    TTextShaper* old;
    FakeShaperGuard() : old(SetTextShaper(&shaper)) {}
    ~FakeShaperGuard() { SetTextShaper(old); }
};
