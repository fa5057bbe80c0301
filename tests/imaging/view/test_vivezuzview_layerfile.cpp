// The layer file: a view's layers written and read back with every setting and
// pixel, files of the older layouts, and damaged files refused with the view
// left as it was.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/iezlib.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_streams.h"
#include "imaging/view/ielayer.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

namespace {

struct LayerView {
    QWidget parent;
    TVivezUzView* view;
    LayerView()
    {
        parent.resize(120, 90);
        view = new TVivezUzView(&parent);
        view->setGeometry(0, 0, 120, 90);
    }
};

// Smooth ramps (JPEG keeps them well) that differ from place to place, so
// that a shifted row shows. Sizes up to 40 x 30, seeds up to 50.
void Pattern(TIEBitmap* b, int w, int h, TIEPixelFormat format, int seed)
{
    b->Allocate(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (format == ie24RGB)
                b->SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 5 + seed), uint8_t(y * 8), uint8_t((x + y) * 3 + seed / 2)});
            else if (format == ie8g)
                b->SetPixels_ie8(x, y, uint8_t(x * 13 + y * 3 + seed));
            else
                b->SetPixels_ie1g(x, y, ((x + y + seed) % 3) == 0);
        }
}

// Three layers and a mask: a background, a layer with alpha and every
// setting away from its default, its mask, and a 1-bit layer.
void Populate(TVivezUzView* view, bool withOneBit)
{
    Pattern(view->GetIEBitmap(), 40, 30, ie24RGB, 1);
    view->GetLayer(0)->Name = "background";

    view->LayersAdd();
    TIELayer* l = view->GetCurrentLayer();
    Pattern(l->Bitmap, 20, 10, ie24RGB, 50);
    TIEBitmap* alpha = l->Bitmap->GetAlphaChannel();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            alpha->SetPixels_ie8(x, y, uint8_t(x * 12 + y));
    alpha->Full = false;
    l->Visible = false;
    l->VisibleBox = false;
    l->Transparency = 200;
    l->PosX = -5;
    l->PosY = 7;
    l->Cropped = true;
    l->Locked = true;
    l->Magnify = {true, 3.5, iemEllipse, iemBackgroundLayer};
    l->Operation = ielScreen;
    l->Width = 30;
    l->Height = 12;
    l->ResampleFilter = rfLanczos3;
    l->UseResampleFilter = true;
    l->Name = "upper \xc3\xbc";
    l->UserData = {1, 2, 3, 250};
    l->DrawOuter = true;

    view->LayersAdd();
    TIELayer* mask = view->GetCurrentLayer();
    Pattern(mask->Bitmap, 20, 10, ie8g, 3);
    mask->IsMask = true;
    mask->PosX = -5;
    mask->PosY = 7;
    mask->Selectable = false;

    if (withOneBit) {
        view->LayersAdd();
        Pattern(view->GetCurrentLayer()->Bitmap, 13, 9, ie1g, 0);
        view->GetCurrentLayer()->Name = "one bit";
    }
}

std::vector<uint8_t> Save(TVivezUzView* view, int32_t compression)
{
    TMemoryStream s;
    view->LayersSaveToStream(s, compression);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return std::vector<uint8_t>(p, p + s.Size());
}

bool Load(TVivezUzView* view, const std::vector<uint8_t>& bytes)
{
    TIEMemStream s(const_cast<uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()));
    return view->LayersLoadFromStream(s);
}

// Largest channel difference between two bitmaps' pixels as 24-bit colours,
// and of their alphas (255 without a channel); -1 when the sizes differ.
int MaxDifference(TIEBitmap* a, TIEBitmap* b)
{
    if (a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight())
        return -1;
    TIEBitmap ca, cb;
    ca.Assign(a);
    cb.Assign(b);
    ca.ConvertToPixelFormat(ie24RGB);
    cb.ConvertToPixelFormat(ie24RGB);
    int worst = 0;
    for (int y = 0; y < a->GetHeight(); ++y)
        for (int x = 0; x < a->GetWidth(); ++x) {
            const TRGB p = ca.GetPixels_ie24RGB(x, y), q = cb.GetPixels_ie24RGB(x, y);
            worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            const int pa = a->GetHasAlphaChannel() ? a->GetAlphaChannel()->GetPixels_ie8(x, y) : 255;
            const int qa = b->GetHasAlphaChannel() ? b->GetAlphaChannel()->GetPixels_ie8(x, y) : 255;
            worst = std::max(worst, std::abs(pa - qa));
        }
    return worst;
}

void ExpectSameSettings(const TIELayer* a, const TIELayer* b, int i)
{
    SCOPED_TRACE("layer " + std::to_string(i));
    EXPECT_EQ(a->Visible, b->Visible);
    EXPECT_EQ(a->VisibleBox, b->VisibleBox);
    EXPECT_EQ(a->Transparency, b->Transparency);
    EXPECT_EQ(a->PosX, b->PosX);
    EXPECT_EQ(a->PosY, b->PosY);
    EXPECT_EQ(a->Cropped, b->Cropped);
    EXPECT_EQ(a->Locked, b->Locked);
    EXPECT_EQ(a->Magnify.Enabled, b->Magnify.Enabled);
    EXPECT_EQ(a->Magnify.Rate, b->Magnify.Rate);
    EXPECT_EQ(a->Magnify.Style, b->Magnify.Style);
    EXPECT_EQ(a->Magnify.Source, b->Magnify.Source);
    EXPECT_EQ(a->Operation, b->Operation);
    EXPECT_EQ(a->Width, b->Width);
    EXPECT_EQ(a->Height, b->Height);
    EXPECT_EQ(a->ResampleFilter, b->ResampleFilter);
    EXPECT_EQ(a->UseResampleFilter, b->UseResampleFilter);
    EXPECT_EQ(a->Name, b->Name);
    EXPECT_EQ(a->UserData, b->UserData);
    EXPECT_EQ(a->IsMask, b->IsMask);
    EXPECT_EQ(a->Selectable, b->Selectable);
    EXPECT_EQ(a->DrawOuter, b->DrawOuter);
}

}  // namespace

TEST(LayerFile, RoundTripsEveryLayerRawPngAndJpeg)
{
    struct Case {
        int32_t compression;
        bool oneBit;     // a 1-bit layer (a JPEG or PNG image of it comes back 24-bit)
        int tolerance;   // largest channel difference allowed
        bool alphaKept;  // JPEG has no alpha
    };
    const Case cases[] = {{-1, true, 0, true}, {8, false, 0, true}, {3, false, 40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("compression " + std::to_string(c.compression));
        LayerView from, to;
        Populate(from.view, c.oneBit);
        from.view->SetLayersCurrent(1);
        // Something to be replaced: a layer of its own and stale user data.
        to.view->LayersAdd();
        to.view->GetLayer(0)->UserData = {9, 9};
        to.view->GetLayer(1)->UserData = {7};

        const std::vector<uint8_t> bytes = Save(from.view, c.compression);
        EXPECT_EQ(from.view->LayersCurrent(), 1);  // saving leaves the current layer
        ASSERT_TRUE(Load(to.view, bytes));
        ASSERT_EQ(to.view->GetLayersCount(), from.view->GetLayersCount());
        EXPECT_EQ(to.view->LayersCurrent(), to.view->GetLayersCount() - 1 - (c.oneBit ? 0 : 1))
            << "the last layer read is current (a mask layer is not selectable)";
        EXPECT_EQ(to.view->GetIEBitmap(), to.view->GetCurrentLayer()->Bitmap);
        for (int i = 0; i < from.view->GetLayersCount(); ++i) {
            TIELayer* a = from.view->GetLayer(i);
            TIELayer* b = to.view->GetLayer(i);
            ExpectSameSettings(a, b, i);
            EXPECT_EQ(b->ClientAreaBox.Right, 0);
            if (c.compression == -1 || (a->IsMask && c.compression == 8)) {
                EXPECT_EQ(b->Bitmap->GetPixelFormat(), a->Bitmap->GetPixelFormat()) << "layer " << i;
            }
            if (!c.alphaKept) {
                b->Bitmap->RemoveAlphaChannel();
                a->Bitmap->RemoveAlphaChannel();
            }
            const int diff = MaxDifference(a->Bitmap, b->Bitmap);
            EXPECT_GE(diff, 0) << "layer " << i << " changed size";
            EXPECT_LE(diff, c.tolerance) << "layer " << i;
        }
        // Saved again, the file is the same (raw and lossless formats).
        if (c.compression != 3) {
            EXPECT_EQ(Save(to.view, c.compression), bytes);
        }
    }
}

TEST(LayerFile, ByteLayoutReadByPythonZlibAndPillow)
{
    // One layer with no name and no user data: 25 header bytes, a 57-byte
    // record whose last 8 bytes hold 82 (where the image's length starts),
    // then the length and a deflate stream of a raw block.
    LayerView v;
    Pattern(v.view->GetIEBitmap(), 9, 5, ie24RGB, 4);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string raw = dir.filePath("raw.lyr").toStdString();
    const std::string png = dir.filePath("png.lyr").toStdString();
    v.view->LayersSaveToFile(raw, -1);
    v.view->LayersSaveToFile(png, 1);  // TIFF is written as PNG
    const char* script = R"PY(
import io, struct, sys, zlib
from PIL import Image
def check(path, compression):
    d = open(path, 'rb').read()
    assert d[:13] == b'VIVEZUZLAYERS', d[:13]
    version, comp, count = struct.unpack('<iii', d[13:25])
    assert (version, comp, count) == (6, compression, 1), (version, comp, count)
    lo, hi = struct.unpack('<II', d[25 + 49:25 + 57])
    pos = lo | hi << 32
    assert pos == 82, pos
    if compression == -1:
        (n,) = struct.unpack('<i', d[pos:pos + 4])
        assert pos + 4 + n == len(d), (n, len(d))
        block = zlib.decompress(d[pos + 4:pos + 4 + n])
        assert block[:12] == b'TIEBITMAPRAW', block[:12]
        assert struct.unpack('<ii', block[20:28]) == (9, 5)
    else:
        im = Image.open(io.BytesIO(d[pos:]))
        assert im.format == 'PNG' and im.size == (9, 5), (im.format, im.size)
check(sys.argv[1], -1)
check(sys.argv[2], 8)
print('ok')
)PY";
    QProcess py;
    py.start("/usr/bin/python3", {"-c", script, QString::fromStdString(raw), QString::fromStdString(png)});
    ASSERT_TRUE(py.waitForFinished(30000)) << "python3 did not finish";
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(py.readAllStandardOutput().trimmed().toStdString(), "ok");

    LayerView back;
    ASSERT_TRUE(back.view->LayersLoadFromFile(png));
    EXPECT_EQ(MaxDifference(back.view->GetIEBitmap(), v.view->GetIEBitmap()), 0);
}

namespace {

// A layer file in the layout of an older version: the record fields that
// version has, raw images.
std::vector<uint8_t> OldLayerFile(int32_t version, TIEBitmap* image)
{
    TMemoryStream s;
    auto i32 = [&](int32_t v) { s.WriteBuffer(&v, 4); };
    auto u8 = [&](uint8_t v) { s.WriteBuffer(&v, 1); };
    s.WriteBuffer("VIVEZUZLAYERS", 13);
    i32(version);
    i32(-1);
    i32(1);
    u8(1), u8(0);          // Visible, VisibleBox
    i32(99), i32(3), i32(4);  // Transparency, PosX, PosY
    u8(1), u8(0), u8(1);   // Cropped, Locked, Magnify.Enabled
    const double rate = 4.0;
    s.WriteBuffer(&rate, 8);
    u8(1);  // Magnify.Style
    if (version > 2)
        u8(0);  // Magnify.Source
    u8(ielMul);
    i32(0), i32(0);  // Width, Height
    if (version > 2) {
        u8(rfBilinear), u8(1);
        i32(4);
        s.WriteBuffer("name", 4);
        i32(0);  // no user data
        u8(0);   // IsMask
    }
    if (version > 3)
        u8(1);  // Selectable
    if (version > 5)
        u8(1);  // DrawOuter
    const int64_t slot = s.Position();
    const int64_t pos = slot + 8;
    i32(int32_t(pos)), i32(0);
    std::vector<uint8_t> raw(static_cast<size_t>(image->CalcRAWSize()));
    image->SaveRAWToBufferOrStream(raw.data(), nullptr);
    std::vector<uint8_t> deflated;
    ZCompress(raw.data(), int64_t(raw.size()), deflated);
    i32(int32_t(deflated.size()));
    s.WriteBuffer(deflated.data(), int64_t(deflated.size()));
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return std::vector<uint8_t>(p, p + s.Size());
}

}  // namespace

TEST(LayerFile, OlderVersionsLoadWithTheirNewerFieldsAtDefaults)
{
    TIEBitmap image;
    Pattern(&image, 6, 4, ie24RGB, 8);
    for (int32_t version = 1; version <= 6; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        LayerView v;
        v.view->GetLayer(0)->Name = "old";
        v.view->GetLayer(0)->DrawOuter = true;
        v.view->GetLayer(0)->Selectable = false;
        ASSERT_TRUE(Load(v.view, OldLayerFile(version, &image)));
        ASSERT_EQ(v.view->GetLayersCount(), 1);
        TIELayer* l = v.view->GetLayer(0);
        EXPECT_EQ(l->Transparency, 99);
        EXPECT_EQ(l->PosX, 3);
        EXPECT_EQ(l->Magnify.Rate, 4.0);
        EXPECT_EQ(l->Magnify.Style, iemEllipse);
        EXPECT_EQ(l->Operation, ielMul);
        EXPECT_EQ(MaxDifference(l->Bitmap, &image), 0);
        const TIELayer defaults(nullptr, nullptr, false);
        EXPECT_EQ(l->Name, version > 2 ? "name" : defaults.Name);
        EXPECT_EQ(l->ResampleFilter, version > 2 ? rfBilinear : defaults.ResampleFilter);
        EXPECT_EQ(l->UseResampleFilter, version > 2 ? true : defaults.UseResampleFilter);
        EXPECT_EQ(l->Magnify.Source, version > 2 ? iemBackgroundLayer : defaults.Magnify.Source);
        EXPECT_EQ(l->Selectable, true);
        EXPECT_EQ(l->DrawOuter, version > 5);
    }
}

TEST(LayerFile, DamagedFilesAreRefusedWithTheViewUnchanged)
{
    LayerView source;
    Populate(source.view, true);
    const std::vector<uint8_t> good = Save(source.view, -1);
    const std::vector<uint8_t> goodPng = Save(source.view, 8);

    LayerView v;
    Pattern(v.view->GetIEBitmap(), 7, 3, ie24RGB, 2);
    v.view->LayersAdd();
    auto unchanged = [&] {
        EXPECT_EQ(v.view->GetLayersCount(), 2);
        EXPECT_EQ(v.view->GetLayer(0)->Bitmap->GetWidth(), 7);
        EXPECT_EQ(v.view->GetLayer(0)->Name, "");
    };

    // Not a layer file at all: false.
    std::vector<uint8_t> notOurs = good;
    notOurs[0] = 'X';
    EXPECT_FALSE(Load(v.view, notOurs));
    for (int32_t version : {0, -3, 7}) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + 13, &version, 4);
        EXPECT_FALSE(Load(v.view, b)) << "version " << version;
    }
    EXPECT_FALSE(Load(v.view, {}));
    unchanged();

    // Every truncation: a clear error.
    for (size_t n = 0; n < good.size(); n += (n < 400 ? 1 : 97)) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + ptrdiff_t(n));
        if (n < 25) {
            EXPECT_FALSE(Load(v.view, cut)) << n;
            continue;
        }
        EXPECT_THROW(Load(v.view, cut), EReadError) << "cut at " << n;
    }
    unchanged();

    // Fields that lie: each patched into a good file.
    const int32_t record0 = 25;
    struct Patch {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Patch> patches = {
        {"layer count", 21, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"no layers", 21, {0, 0, 0, 0}},
        {"negative count", 21, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"unknown compression", 17, {77, 0, 0, 0}},
        {"magnifier style", record0 + 25, {9}},
        {"blend mode", record0 + 27, {200}},
        {"negative width", record0 + 28, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"name length", record0 + 38, {0xF0, 0xFF, 0xFF, 0x7F}},
        {"negative name length", record0 + 38, {0xFE, 0xFF, 0xFF, 0xFF}},
    };
    for (const Patch& p : patches) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + p.offset, p.bytes.data(), p.bytes.size());
        EXPECT_THROW(Load(v.view, b), EReadError) << p.what;
    }
    unchanged();

    // The image slot and the image length, found through the first record.
    const int32_t nameLen = int32_t(source.view->GetLayer(0)->Name.size());
    const size_t slot = size_t(record0 + 49 + nameLen);
    int64_t imagePos = 0;
    std::memcpy(&imagePos, good.data() + slot, 8);
    {
        std::vector<uint8_t> b = good;
        const int64_t far = int64_t(1) << 40;
        std::memcpy(b.data() + slot, &far, 8);
        EXPECT_THROW(Load(v.view, b), EReadError) << "image position";
    }
    for (int32_t length : {-1, 0x7FFFFFF0, 3}) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + imagePos, &length, 4);
        EXPECT_THROW(Load(v.view, b), EReadError) << "image length " << length;
    }
    {
        std::vector<uint8_t> b = good;
        b[size_t(imagePos) + 4 + 5] ^= 0x55;  // inside the deflate stream
        EXPECT_THROW(Load(v.view, b), EReadError) << "deflate data";
    }
    unchanged();

    // A PNG image cut short may still decode (its last chunk is optional to
    // the reader); any other cut is an error, never a crash.
    for (size_t n = 25; n < goodPng.size(); n += 7) {
        std::vector<uint8_t> cut(goodPng.begin(), goodPng.begin() + ptrdiff_t(n));
        try {
            Load(v.view, cut);
        } catch (const EReadError&) {
        }
    }
}

TEST(LayerFile, PixelsAViewCannotHoldComeInAsColour)
{
    // A raw block may hold any pixel format; a view that keeps its layers in
    // framework bitmaps takes a 48-bit image as 24-bit.
    TIEBitmap deep;
    deep.SetLocation(ieMemory);
    deep.Allocate(4, 2, ie48RGB);
    deep.SetPixels_ie48RGB(1, 1, TRGB48{0x1000, 0x8000, 0xFF00});
    LayerView v;
    ASSERT_TRUE(Load(v.view, OldLayerFile(6, &deep)));
    TIEBitmap* b = v.view->GetLayer(0)->Bitmap;
    ASSERT_EQ(b->GetWidth(), 4);
    ASSERT_EQ(b->GetLocation(), ieTBitmap) << "the case needs a view of framework bitmaps";
    EXPECT_EQ(b->GetPixelFormat(), ie24RGB);
    TIEBitmap colour;
    colour.Assign(b);
    colour.ConvertToPixelFormat(ie24RGB);
    const TRGB c = colour.GetPixels_ie24RGB(1, 1);
    EXPECT_EQ(c.r + c.g + c.b, 0x10 + 0x80 + 0xFF);
}
