// The memo clipboard block: any bytes are pasted or refused without a stray
// access; what is pasted lays out, and copies back to the same characters.
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/vect/ietextc.h"
#include "platform/gui/GraphicsTextShaper.h"

namespace {

// Metrics from the font height alone, so that no font machinery runs; any
// height a record holds is taken.
class HeightShaper : public TTextShaper {
public:
    static int32_t H(const TFont& f)
    {
        return static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t(f.Height)), 4096));
    }
    int32_t Width(const TFont& f, const std::string& t) override { return static_cast<int32_t>(t.size()) * (H(f) / 2); }
    TTextMetrics Metrics(const TFont& f) override { return TTextMetrics{H(f), H(f), H(f) / 8}; }
    TSize GlyphBox(const TFont& f, const std::string&) override { return TSize{H(f) / 2, H(f)}; }
    void Draw(QPainter&, const TFont&, double, double, const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static HeightShaper shaper;
    SetTextShaper(&shaper);
    TIETextMemo memo;
    memo.BaseFont.Height = -12;
    memo.Init();
    const std::vector<uint8_t> block(data, data + size);
    if (!memo.PasteMemoBlock(block))
        return 0;
    const int32_t n = memo.TextLen();
    memo.MarginTop = size ? data[0] % 120 : 0;
    memo.FixedHeight = size > 1 ? data[1] * 3 : 0;
    TBitmap b;
    b.SetSize(32, 32);
    memo.PaintTo(b.Canvas(), 0, 0, 31, 31);
    memo.SelStart = 0;
    memo.SelEnd = n;
    const std::vector<uint8_t> again = memo.MemoBlock();
    if (n > 0 && (again.size() != size_t(n) * 281 + 1 || !std::equal(again.begin(), again.begin() + n, data)))
        std::abort();
    memo.RemoveUnreferenced();
    for (int32_t f : memo.CharFormat)
        if (f < 0 || f >= static_cast<int32_t>(memo.Formats.size()))
            std::abort();
    return 0;
}
