// Metafile import and merge: both kinds load at the size rule's sizes and
// match LibreOffice's rendering of the same files, the key colour makes
// transparency, a merge stays inside its rectangle, and zero sizes and
// damaged files end clearly.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>

#include "imaging/core/iebitmap.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Exceptions.h"
#include "tests/imaging/codecs/metafile_fixtures.h"
#include "tests/platform/TestFiles.h"

namespace {

class MetafileImport : public ::testing::Test {
protected:
    std::string Path(const std::string& Name) const { return (std::filesystem::path(FDir.Path()) / Name).string(); }
    // A 7 x 7 image the failures must leave alone.
    void Mark(TVivezUzIO& io)
    {
        io.IEBitmap()->Allocate(7, 7, ie24RGB);
        io.IEBitmap()->Fill(0x123456);
    }
    static bool Marked(TVivezUzIO& io)
    {
        return io.IEBitmap()->GetWidth() == 7 && io.IEBitmap()->GetHeight() == 7 &&
               io.IEBitmap()->GetPixels(3, 3).r == 0x56;
    }
    TScratchDir FDir;
};

QImage ToQImage(TIEBitmap* b)
{
    QImage img(b->GetWidth(), b->GetHeight(), QImage::Format_RGB888);
    for (int32_t y = 0; y < b->GetHeight(); ++y)
        for (int32_t x = 0; x < b->GetWidth(); ++x) {
            const TRGB c = b->GetPixels(x, y);
            img.setPixelColor(x, y, QColor(c.r, c.g, c.b));
        }
    return img;
}

// The part of a page rendering covered by the fixture's backdrop (red 250,
// green 240, blue 200), scaled to Size.
QImage Backdrop(const QImage& page, QSize Size)
{
    int x0 = page.width(), y0 = page.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (std::abs(c.red() - 250) <= 4 && std::abs(c.green() - 240) <= 4 && std::abs(c.blue() - 200) <= 4) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    if (x1 < x0)
        return {};
    return page.copy(QRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1))
        .scaled(Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

// Mean difference per channel over the pixels of `ours` farther than 3
// pixels from any change of colour (anti-aliased edges and glyph outlines
// differ between renderers); Counted gets their share of the image.
double FlatMeanDifference(const QImage& ours, const QImage& theirs, double& Counted)
{
    const int w = ours.width(), h = ours.height(), r = 3;
    double sum = 0;
    int64_t n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QColor c = ours.pixelColor(x, y);
            bool flat = true;
            for (int dy = -r; dy <= r && flat; ++dy)
                for (int dx = -r; dx <= r && flat; ++dx) {
                    const int xx = std::clamp(x + dx, 0, w - 1), yy = std::clamp(y + dy, 0, h - 1);
                    const QColor d = ours.pixelColor(xx, yy);
                    flat = std::abs(d.red() - c.red()) <= 24 && std::abs(d.green() - c.green()) <= 24 &&
                           std::abs(d.blue() - c.blue()) <= 24;
                }
            if (!flat)
                continue;
            const QColor t = theirs.pixelColor(x, y);
            sum += std::abs(t.red() - c.red()) + std::abs(t.green() - c.green()) + std::abs(t.blue() - c.blue());
            ++n;
        }
    Counted = double(n) / (double(w) * h);
    return n ? sum / (3.0 * double(n)) : 255;
}

// LibreOffice's import of each file, a renderer independent of libwmf and
// libemf2svg, against ours: shapes, text and colours in place.
TEST_F(MetafileImport, MatchesLibreOfficeRendering)
{
    const TMetafileFixture fixture{.Backdrop = true};
    ASSERT_TRUE(WriteWmfFixture(Path("classic.wmf"), fixture));
    ASSERT_TRUE(WriteEmfFixture(Path("enhanced.emf"), fixture));
    const std::string cmd = "cd '" + FDir.Path() + "' && HOME='" + FDir.Path() +
                            "' timeout 300 soffice --headless --norestore -env:UserInstallation=file://" +
                            FDir.Path() + "/profile --convert-to png --outdir lo classic.wmf enhanced.emf >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "LibreOffice's converter failed or took over 300 s";
    for (const auto& [file, page] : {std::pair{"classic.wmf", "lo/classic.png"}, {"enhanced.emf", "lo/enhanced.png"}}) {
        TVivezUzIO io;
        io.LoadFromFile(Path(file));
        ASSERT_FALSE(io.Aborting()) << file;
        ASSERT_EQ(io.IEBitmap()->GetWidth(), 1000) << file;
        ASSERT_EQ(io.IEBitmap()->GetHeight(), 500) << file;
        const QImage theirs = Backdrop(QImage(QString::fromStdString(Path(page))), QSize(1000, 500));
        ASSERT_FALSE(theirs.isNull()) << page << ": no backdrop found";
        double counted = 0;
        const double mean = FlatMeanDifference(ToQImage(io.IEBitmap()), theirs, counted);
        EXPECT_LT(mean, 10.0) << file;
        EXPECT_GT(counted, 0.7) << file;
    }
}

// The own size, transparency where the background stays (also in the
// drawing's own key colour), the default resolution and the file type.
TEST_F(MetafileImport, LoadFromFileIsTransparentWhereNothingIsDrawn)
{
    const TMetafileFixture fixture{.KeySquare = true};
    ASSERT_TRUE(WriteWmfFixture(Path("k.wmf"), fixture));
    ASSERT_TRUE(WriteEmfFixture(Path("k.emf"), fixture));
    for (const auto& [file, type] : {std::pair{"k.wmf", ioWMF}, std::pair{"k.emf", ioEMF}}) {
        TVivezUzIO io;
        int finished = 0;
        io.OnFinishWork = [&](TObject*) { ++finished; };
        io.LoadFromFile(Path(file));
        EXPECT_EQ(finished, 1) << file;
        TIEBitmap* b = io.IEBitmap();
        ASSERT_EQ(b->GetWidth(), 1000) << file;
        ASSERT_EQ(b->GetHeight(), 500) << file;
        EXPECT_EQ(io.Params().FILETYPE, type) << file;
        EXPECT_EQ(io.Params().FILENAME, Path(file)) << file;
        EXPECT_EQ(io.Params().DPIX, gDefaultDPIX) << file;
        ASSERT_TRUE(b->GetHasAlphaChannel()) << file;
        TIEBitmap* a = b->GetAlphaChannel();
        EXPECT_EQ(a->GetPixels_ie8(10, 10), 0) << file << ": background";
        EXPECT_EQ(a->GetPixels_ie8(440, 420), 0) << file << ": the key colour drawn";
        EXPECT_EQ(a->GetPixels_ie8(200, 150), 255) << file << ": rectangle";
        EXPECT_EQ(a->GetPixels_ie8(600, 180), 255) << file << ": ellipse";
        EXPECT_FALSE(a->Full) << file;
        const TRGB c = b->GetPixels(200, 150);
        EXPECT_EQ((std::array{c.r, c.g, c.b}), (std::array<uint8_t, 3>{220, 30, 30})) << file;
    }
}

TEST_F(MetafileImport, SizesOfTheRule)
{
    ASSERT_TRUE(WriteWmfFixture(Path("s.wmf")));
    ASSERT_TRUE(WriteEmfFixture(Path("s.emf")));
    for (const char* file : {"s.wmf", "s.emf"}) {
        struct Case {
            int32_t W, H, ExpW, ExpH;
        } cases[] = {{400, -1, 400, 200}, {-1, 100, 200, 100}, {123, 45, 123, 45}};
        for (const Case& c : cases) {
            TVivezUzIO io;
            io.ImportMetafile(Path(file), c.W, c.H, false);
            EXPECT_FALSE(io.Aborting());
            EXPECT_EQ(io.IEBitmap()->GetWidth(), c.ExpW) << file << " " << c.W << "," << c.H;
            EXPECT_EQ(io.IEBitmap()->GetHeight(), c.ExpH) << file << " " << c.W << "," << c.H;
            EXPECT_EQ(io.Params().WIDTH, c.ExpW);
            EXPECT_FALSE(io.IEBitmap()->GetHasAlphaChannel());
        }
    }
}

// A side of 0, asked for or declared by the file, draws nothing; only the
// drawing's own size of 0 is a failure.
TEST_F(MetafileImport, ZeroSizeAbortsAndKeepsTheImage)
{
    ASSERT_TRUE(WriteWmfFixture(Path("z.wmf")));
    std::string zero = ReadWhole(Path("z.wmf"));
    zero[14] = zero[15] = 0;  // 0 units per inch: a drawing of size 0
    WriteWhole(Path("declared0.wmf"), zero);
    struct Case {
        const char* File;
        int32_t W, H;
        bool Aborts;
    } cases[] = {{"z.wmf", 0, -1, false},
                 {"z.wmf", 100, 0, false},
                 {"declared0.wmf", -1, -1, true},
                 {"declared0.wmf", 100, -1, true}};
    for (const Case& c : cases) {
        TVivezUzIO io;
        Mark(io);
        int finished = 0;
        io.OnFinishWork = [&](TObject*) { ++finished; };
        io.ImportMetafile(Path(c.File), c.W, c.H, true);
        EXPECT_EQ(io.Aborting(), c.Aborts) << c.File << " " << c.W << "," << c.H;
        EXPECT_TRUE(Marked(io)) << c.File << " " << c.W << "," << c.H;
        EXPECT_EQ(finished, 1);
    }
}

TEST_F(MetafileImport, DamagedFileRaisesAfterTheFinishEvent)
{
    ASSERT_TRUE(WriteEmfFixture(Path("e.emf")));
    const std::string emf = ReadWhole(Path("e.emf"));
    WriteWhole(Path("cut.emf"), emf.substr(0, emf.size() / 2));
    WriteWhole(Path("text.wmf"), "no metafile");
    for (const char* file : {"cut.emf", "text.wmf"}) {
        TVivezUzIO io;
        Mark(io);
        int finished = 0;
        io.OnFinishWork = [&](TObject*) { ++finished; };
        EXPECT_THROW(io.LoadFromFile(Path(file)), EInvalidGraphic) << file;
        EXPECT_EQ(finished, 1) << file;
        EXPECT_TRUE(io.Aborting()) << file;
        EXPECT_TRUE(Marked(io)) << file;
    }
}

// The drawing goes over the image inside (x, y) and one pixel short of the
// asked size; nothing else changes, Params included.
TEST_F(MetafileImport, MergeStaysInsideItsRectangle)
{
    ASSERT_TRUE(WriteWmfFixture(Path("m.wmf")));
    ASSERT_TRUE(WriteEmfFixture(Path("m.emf")));
    for (const char* file : {"m.wmf", "m.emf"}) {
        TVivezUzIO io;
        io.IEBitmap()->Allocate(200, 200, ie24RGB);
        io.IEBitmap()->Fill(0x808080);
        io.Params().FILETYPE = ioPNG;
        io.MergeMetafile(Path(file), 10, 10, 100, 100);
        EXPECT_FALSE(io.Aborting());
        EXPECT_EQ(io.Params().FILETYPE, ioPNG);
        int x0 = 200, y0 = 200, x1 = -1, y1 = -1;
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                const TRGB c = io.IEBitmap()->GetPixels(x, y);
                if (c.r != 0x80 || c.g != 0x80 || c.b != 0x80) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        EXPECT_GE(x0, 10) << file;
        EXPECT_GE(y0, 10) << file;
        EXPECT_LE(x1, 108) << file;
        EXPECT_LE(y1, 108) << file;
        // The rectangle of the design, at 100 x 100 from (10, 10).
        const TRGB c = io.IEBitmap()->GetPixels(10 + 20, 10 + 30);
        EXPECT_EQ((std::array{c.r, c.g, c.b}), (std::array<uint8_t, 3>{220, 30, 30})) << file;
        // The blue line reaches the clipped bottom-right area.
        EXPECT_GE(y1, 95) << file;
    }
}

} // namespace
