#include "imaging/core/iebitmap.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "imaging/core/iefilebuffer.h"
#include "imaging/core/iemask.h"
#include "imaging/core/ieutils_values.h"
#include "platform/base/Exceptions.h"
#include "platform/gui/Graphics.h"
#include "tempfolder_fixture.h"

namespace {

using Bitmap = TempFolderTest;

// A bitmap with MinFileSize set before the allocation.
std::unique_ptr<TIEBitmap> Make(int32_t w, int32_t h, TIEPixelFormat f, TIELocation loc, int32_t minFileSize)
{
    auto b = std::make_unique<TIEBitmap>();
    b->MinFileSize = minFileSize;
    b->SetLocation(loc);
    b->Allocate(w, h, f);
    return b;
}

// Byte i of row y is (y * 31 + i) & 255 over the whole row.
void Pattern(TIEBitmap& b, int salt = 0)
{
    for (int32_t y = 0; y < b.GetHeight(); ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int32_t i = 0; i < b.GetRowLen(); ++i)
            row[i] = static_cast<uint8_t>(y * 31 + i + salt);
    }
    b.FreeAllMaps();
}

// The pattern over `bytes` bytes of each row.
bool HasPattern(TIEBitmap& b, int32_t bytes, int salt = 0)
{
    for (int32_t y = 0; y < b.GetHeight(); ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int32_t i = 0; i < bytes; ++i)
            if (row[i] != static_cast<uint8_t>(y * 31 + i + salt))
                return false;
    }
    b.FreeAllMaps();
    return true;
}

TEST_F(Bitmap, LocationChoiceBySize)
{
    struct Row {
        int32_t w, h;
        TIEPixelFormat f;
        TIELocation asked, got;
    };
    // MinFileSize 1000: larger images go to disk, smaller ones to memory,
    // exactly 1000 bytes keeps the request.
    const Row rows[] = {
        {100, 100, ie24RGB, ieMemory, ieFile}, {100, 100, ie24RGB, ieFile, ieFile},
        {10, 10, ie24RGB, ieFile, ieMemory},   {10, 10, ie24RGB, ieMemory, ieMemory},
        {100, 10, ie8g, ieFile, ieFile},       {100, 10, ie8g, ieMemory, ieMemory},
        {100, 10, ie24RGB, ieTBitmap, ieTBitmap},
    };
    for (const Row& r : rows) {
        auto b = Make(r.w, r.h, r.f, r.asked, 1000);
        EXPECT_EQ(b->GetLocation(), r.got) << r.w << "x" << r.h << " asked " << r.asked;
        EXPECT_EQ(b->FileBuffer()->IsAllocated(), r.got == ieFile);
        EXPECT_EQ(Files().size(), r.got == ieFile ? 1u : 0u);
    }
    // The default threshold: half the free memory, never 0 or negative.
    IEDefMinFileSize = -1;
    EXPECT_GT(TIEBitmap().MinFileSize, 0);
    IEDefMinFileSize = 1234;
    EXPECT_EQ(TIEBitmap().MinFileSize, 1234);
}

TEST_F(Bitmap, RowOrderPerLocation)
{
    // Memory: bottom-up, row 0 last, 32-byte aligned.
    auto m = Make(5, 4, ie24RGB, ieMemory, 1 << 20);
    auto* r0 = static_cast<uint8_t*>(m->GetScanLine(0));
    auto* r3 = static_cast<uint8_t*>(m->GetScanLine(3));
    EXPECT_EQ(m->GetRowLen(), 16);
    EXPECT_EQ(r0 - r3, 3 * 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r3) % 32, 0u);

    // File: top-down, row y at y * RowLen.
    auto f = Make(5, 4, ie24RGB, ieFile, 0);
    ASSERT_EQ(f->GetLocation(), ieFile);
    Pattern(*f);
    std::ifstream in(f->FileBuffer()->FileName(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 64u);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(static_cast<uint8_t>(bytes[static_cast<size_t>(y * 16)]), static_cast<uint8_t>(y * 31)) << y;

    // Framework bitmap: its own rows, top first.
    auto t = Make(5, 4, ie24RGB, ieTBitmap, 0);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(t->GetScanLine(y), t->GetVclBitmap()->ScanLine(y));
}

TEST_F(Bitmap, FileRowsAreValidUntilTheNextCall)
{
    auto f = Make(8, 6, ie8g, ieFile, 0);
    static_cast<uint8_t*>(f->GetScanLine(3))[0] = 33;
    static_cast<uint8_t*>(f->GetScanLine(4))[0] = 44;  // releases row 3, written back
    EXPECT_EQ(static_cast<uint8_t*>(f->GetScanLine(3))[0], 33);
    EXPECT_EQ(static_cast<uint8_t*>(f->GetScanLine(4))[0], 44);

    // Two held rows at once, released by index into the held list.
    auto* a = static_cast<uint8_t*>(f->GetRow(1));
    auto* b = static_cast<uint8_t*>(f->GetRow(2));
    a[1] = 11;
    b[1] = 22;
    EXPECT_EQ(f->HeldRowCount(), 2);
    f->FreeRow(0);
    EXPECT_EQ(f->HeldRowCount(), 1);
    f->FreeRow(0);
    EXPECT_EQ(f->HeldRowCount(), 0);
    f->FreeRow(0);  // nothing held: nothing happens
    EXPECT_EQ(f->GetPixels_ie8(1, 1), 11);
    EXPECT_EQ(f->GetPixels_ie8(1, 2), 22);

    // Read-only access never writes back.
    f->Access = iedRead;
    static_cast<uint8_t*>(f->GetScanLine(5))[0] = 99;
    f->FreeAllMaps();
    f->Access = iedRead | iedWrite;
    EXPECT_EQ(f->GetPixels_ie8(0, 5), 0);
}

TEST_F(Bitmap, FrameworkBitmapFormats)
{
    auto g = Make(3, 2, ie16g, ieTBitmap, 0);
    EXPECT_EQ(g->GetPixelFormat(), ie8g);
    EXPECT_EQ(g->GetBitCount(), 8);
    EXPECT_EQ(g->GetVclBitmap()->PixelFormat(), pf8bit);

    struct Row {
        TIEPixelFormat f;
        const char* message;
    };
    const Row rows[] = {
        {ie32f, "ie32f pixel format not allowed when Location=ieTBitmap"},
        {ieCMYK, "ieCMYK pixel format not allowed when Location=ieTBitmap"},
        {ie48RGB, "ieRGB48 pixel format not allowed when Location=ieTBitmap"},
        {ieCIELab, "ieCIELab pixel format not allowed when Location=ieTBitmap"},
    };
    for (const Row& r : rows) {
        TIEBitmap b;
        b.SetLocation(ieTBitmap);
        try {
            b.Allocate(4, 4, r.f);
            ADD_FAILURE() << "no exception for " << int(r.f);
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), r.message);
        }
        // A move there is refused before anything changes.
        auto m = Make(4, 4, r.f, ieMemory, 1 << 20);
        Pattern(*m);
        EXPECT_THROW(m->SetLocation(ieTBitmap), Exception);
        EXPECT_EQ(m->GetLocation(), ieMemory);
        EXPECT_EQ(m->GetPixelFormat(), r.f);
        EXPECT_TRUE(HasPattern(*m, m->GetRowLen()));
    }
}

TEST_F(Bitmap, SixteenBitGreyMovesToFrameworkAsHighBytes)
{
    auto b = Make(3, 2, ie16g, ieMemory, 1 << 20);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            b->SetPixels_ie16g(x, y, static_cast<uint16_t>((x * 80 + y * 10) << 8 | 0x7F));
    b->SetLocation(ieTBitmap);
    ASSERT_EQ(b->GetPixelFormat(), ie8g);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(b->GetPixels_ie8(x, y), x * 80 + y * 10);
}

TEST_F(Bitmap, AlphaChannelLifeCycle)
{
    auto b = Make(4, 3, ie24RGB, ieMemory, 1 << 20);
    EXPECT_FALSE(b->GetHasAlphaChannel());
    EXPECT_EQ(b->GetAlpha(1, 1), 255);  // created on first use, full
    TIEBitmap* a = b->GetAlphaChannel();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsAlphaChannel);
    EXPECT_TRUE(a->Full);
    EXPECT_EQ(a->GetPixelFormat(), ie8g);
    EXPECT_EQ(a->GetAlphaChannel(), nullptr);  // an alpha channel has none
    EXPECT_TRUE(a->IsAllBlack() == false);

    b->Full = true;
    b->SetAlpha(2, 1, 254);
    EXPECT_FALSE(a->Full);
    EXPECT_FALSE(b->Full);
    b->SetAlpha(2, 1, 255);
    EXPECT_FALSE(a->Full);
    a->SyncFull();
    EXPECT_TRUE(a->Full);

    // Assign carries alpha and drops it from a source without one.
    TIEBitmap copy;
    copy.Assign(b.get());
    ASSERT_TRUE(copy.GetHasAlphaChannel());
    b->SetAlpha(0, 0, 7);
    copy.Assign(b.get());
    EXPECT_EQ(copy.GetAlpha(0, 0), 7);
    auto plain = Make(4, 3, ie24RGB, ieMemory, 1 << 20);
    copy.Assign(plain.get());
    EXPECT_FALSE(copy.GetHasAlphaChannel());

    b->Allocate(2, 2, ie8g);  // a new image has no alpha
    EXPECT_FALSE(b->GetHasAlphaChannel());
    b->GetAlphaChannel();
    b->RemoveAlphaChannel();
    EXPECT_FALSE(b->GetHasAlphaChannel());
}

TEST_F(Bitmap, OverLargeAllocationLeavesBitmapAndDisk)
{
    auto b = Make(10, 10, ie24RGB, ieMemory, 1 << 20);
    Pattern(*b);
    b->GetAlphaChannel()->SetPixels_ie8(1, 1, 9);
    DefTEMPPATH = Folder + "/no-such-folder/";  // temporary files not allowed
    b->MinFileSize = 0;
    EXPECT_THROW(b->Allocate(100000, 100000, ie48RGB), EOutOfMemory);
    // Rows whose length itself would not fit in 31 bits.
    EXPECT_THROW(b->Allocate(1000000000, 1, ie48RGB), EOutOfMemory);
    EXPECT_EQ(b->GetWidth(), 10);
    EXPECT_EQ(b->GetPixelFormat(), ie24RGB);
    EXPECT_EQ(b->GetLocation(), ieMemory);
    EXPECT_TRUE(HasPattern(*b, b->GetRowLen()));
    EXPECT_EQ(b->GetAlpha(1, 1), 9);
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(Bitmap, BlockFreedByItsOwnAllocator)
{
    // The allocator setting may change while a block lives (ASan checks the pair).
    TIEBitmap b;
    b.MemoryAllocator = iemaSystem;
    b.SetLocation(ieMemory);
    b.MinFileSize = 1 << 20;
    b.Allocate(64, 64, ie24RGB);
    Pattern(b);
    b.MemoryAllocator = iemaVCL;
    b.FreeImage(true);
    b.Allocate(8, 8, ie8g);
    b.MemoryAllocator = iemaSystem;
}

TEST_F(Bitmap, AssignBetweenLocations)
{
    const TIELocation locations[] = {ieMemory, ieFile, ieTBitmap};
    for (TIELocation from : locations)
        for (TIELocation to : locations) {
            auto src = Make(7, 5, ie8p, from, from == ieFile ? 0 : 1 << 20);
            ASSERT_EQ(src->GetLocation(), from);
            Pattern(*src, 3);
            src->SetPalette(5, TRGB{1, 2, 3});
            src->GetAlphaChannel()->SetPixels_ie8(6, 4, 17);
            TIEBitmap dst;
            dst.MinFileSize = to == ieFile ? 0 : 1 << 20;
            dst.SetLocation(to);
            dst.Assign(src.get());
            SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
            EXPECT_EQ(dst.GetLocation(), to);
            EXPECT_EQ(dst.GetWidth(), 7);
            EXPECT_EQ(dst.GetPixelFormat(), ie8p);
            EXPECT_TRUE(HasPattern(dst, 7, 3));
            EXPECT_EQ(dst.GetPalette(5), (TRGB{1, 2, 3}));
            EXPECT_EQ(dst.GetAlpha(6, 4), 17);
            EXPECT_EQ(dst.HeldRowCount(), 0);
            EXPECT_EQ(dst.FileBuffer()->MapCount(), 0);
        }
}

TEST_F(Bitmap, AssignEdgeCases)
{
    auto b = Make(4, 4, ie24RGB, ieMemory, 1 << 20);
    Pattern(*b);
    b->Assign(b.get());  // itself: nothing
    EXPECT_TRUE(HasPattern(*b, 12));

    TIEBitmap empty;
    auto t = Make(4, 4, ie24RGB, ieTBitmap, 0);
    t->Assign(&empty);  // framework target: unchanged
    EXPECT_EQ(t->GetWidth(), 4);
    b->Assign(&empty);  // memory target: emptied
    EXPECT_TRUE(b->IsEmpty());

    // AssignImage keeps the target's own alpha channel.
    auto src = Make(4, 4, ie8g, ieMemory, 1 << 20);
    Pattern(*src);
    auto dst = Make(4, 4, ie8g, ieMemory, 1 << 20);
    dst->SetAlpha(0, 0, 50);
    dst->AssignImage(src.get());
    EXPECT_TRUE(HasPattern(*dst, 4));
    EXPECT_EQ(dst->GetAlpha(0, 0), 50);
}

TEST_F(Bitmap, StorageChangesKeepContent)
{
    // SetLocation(ieMemory) of an image above the threshold stays on disk.
    auto f = Make(20, 20, ie24RGB, ieFile, 100);
    f->SetLocation(ieMemory);
    EXPECT_EQ(f->GetLocation(), ieFile);
    f->SetBitAlignment(8);  // only for memory images
    EXPECT_EQ(f->GetBitAlignment(), 32);

    auto m = Make(5, 3, ie24RGB, ieMemory, 1 << 20);
    Pattern(*m);
    m->SetBitAlignment(8);
    EXPECT_EQ(m->GetRowLen(), 15);
    EXPECT_TRUE(HasPattern(*m, 15));
    EXPECT_THROW(m->SetBitAlignment(3), EInvalidArgument);

    // A wider image keeps its columns and its alpha; a lower one its top rows.
    auto w = Make(5, 3, ie8g, ieFile, 0);
    Pattern(*w);
    w->SetAlpha(4, 2, 77);
    w->SetWidth(9);
    EXPECT_EQ(w->GetWidth(), 9);
    EXPECT_EQ(w->GetAlphaChannel()->GetWidth(), 9);
    EXPECT_TRUE(HasPattern(*w, 5));
    EXPECT_EQ(w->GetAlpha(4, 2), 77);
    w->SetHeight(2);
    EXPECT_EQ(w->GetAlphaChannel()->GetHeight(), 2);
    EXPECT_TRUE(HasPattern(*w, 5));

    // Numbers only while there are no pixels.
    TIEBitmap n;
    n.SetWidth(100);
    n.SetHeight(50);
    EXPECT_EQ(n.GetWidth(), 100);
    EXPECT_TRUE(n.IsEmpty());

    // A canvas moves a file image into a framework bitmap; rows follow it.
    auto c = Make(6, 4, ie24RGB, ieFile, 0);
    Pattern(*c);
    TCanvas* canvas = c->GetCanvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(c->GetLocation(), ieTBitmap);
    EXPECT_EQ(c->GetVclBitmap()->PixelFormat(), pf24bit);
    EXPECT_TRUE(HasPattern(*c, 18));
    canvas->Pixels(0, 0);
    canvas->SetPixels(1, 0, clRed);
    EXPECT_EQ(c->GetPixels_ie24RGB(1, 0), (TRGB{0, 0, 255}));
}

TEST_F(Bitmap, PaletteBounds)
{
    auto p = Make(2, 2, ie8p, ieMemory, 1 << 20);
    EXPECT_EQ(p->GetPaletteLen(), 256);
    EXPECT_EQ(p->GetPalette(200), (TRGB{0, 0, 0}));  // a new palette is zeroed
    p->SetPalette(256, TRGB{9, 9, 9});
    EXPECT_EQ(p->GetPalette(256), (TRGB{0, 0, 0}));
    EXPECT_EQ(p->GetPalette(-1), (TRGB{0, 0, 0}));
    auto g = Make(2, 2, ie8g, ieMemory, 1 << 20);
    EXPECT_EQ(g->GetPaletteLen(), 0);
}

TEST_F(Bitmap, FullFlagAndFill)
{
    auto a = Make(5, 3, ie8g, ieFile, 0);
    a->Fill(255);
    EXPECT_TRUE(a->Full);
    a->SetPixels_ie8(2, 1, 254);
    EXPECT_FALSE(a->Full);
    a->SetPixels_ie8(2, 1, 255);
    a->SyncFull();
    EXPECT_TRUE(a->Full);
    a->FillRect(3, -5, 99, 1, 0);  // clipped, Full untouched
    EXPECT_TRUE(a->Full);
    EXPECT_EQ(a->GetPixels_ie8(3, 0), 0);
    EXPECT_EQ(a->GetPixels_ie8(2, 0), 255);
    EXPECT_EQ(a->GetPixels_ie8(4, 2), 255);
    a->FillRect(4, 0, 3, 2, 0);  // empty after clipping: nothing
    EXPECT_EQ(a->GetPixels_ie8(4, 2), 255);

    auto f = Make(3, 2, ie32f, ieMemory, 1 << 20);
    f->Fill(0.5);
    EXPECT_EQ(f->GetPixels_ie32f(2, 1), 0.5f);
    f->FillRect(0, 0, 0, 0, 0.5);  // truncated for every format
    EXPECT_EQ(f->GetPixels_ie32f(0, 0), 0.0f);
    f->Fill(1.0);
    EXPECT_TRUE(f->Full);
    EXPECT_EQ(f->GetPixels_ie32f(1, 1), 1.0f);
}

TEST_F(Bitmap, PixelColoursPerFormat)
{
    struct Row {
        TIEPixelFormat f;
        TColor fill;
        TRGB expect;
    };
    // Fill with a framework colour (red in the low byte), read back as TRGB.
    const Row rows[] = {
        {ie1g, 1, {255, 255, 255}},          {ie8g, 200, {200, 200, 200}},
        {ie16g, 0x1234, {0x12, 0x12, 0x12}}, {ie24RGB, 0x30201A, {0x30, 0x20, 0x1A}},
        {ieCMYK, 0x30201A, {0x30, 0x20, 0x19}},  // CMYK keeps whole multiples of k only
        {ie48RGB, 0x30201A, {0x30, 0x20, 0x1A}},
        {ieCIELab, clWhite, {255, 255, 255}},
    };
    for (const Row& r : rows) {
        auto b = Make(3, 2, r.f, ieMemory, 1 << 20);
        b->Fill(r.fill);
        EXPECT_EQ(b->GetPixels(2, 1), r.expect) << int(r.f);
    }
    auto f = Make(2, 1, ie32f, ieMemory, 1 << 20);
    f->SetPixels_ie32f(0, 0, 2.0f);  // values outside 0..1 show clamped
    f->SetPixels_ie32f(1, 0, -1.0f);
    EXPECT_EQ(f->GetPixels(0, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(f->GetPixels(1, 0), (TRGB{0, 0, 0}));
    auto w = Make(2, 1, ie48RGB, ieMemory, 1 << 20);
    w->SetPixels_ie48RGB(0, 0, TRGB48{0x1100, 0x2200, 0x3300});
    EXPECT_EQ(w->GetPixels(0, 0), (TRGB{0x33, 0x22, 0x11}));
}

TEST_F(Bitmap, AnalysisAndChannelOffsets)
{
    auto g = Make(3, 2, ie16g, ieMemory, 1 << 20);
    g->Fill(0);
    EXPECT_TRUE(g->IsAllBlack());
    g->SetPixels_ie16g(1, 1, 500);
    g->SetPixels_ie16g(0, 0, 40);
    EXPECT_FALSE(g->IsAllBlack());
    EXPECT_TRUE(g->IsGrayScale());
    g->AutoCalcBWValues();
    EXPECT_EQ(g->BlackValue, 0);
    EXPECT_EQ(g->WhiteValue, 500);

    auto c = Make(2, 2, ie24RGB, ieFile, 0);
    c->Fill(clGray);
    EXPECT_TRUE(c->IsGrayScale());
    c->SetPixels_ie24RGB(1, 1, TRGB{1, 2, 3});
    EXPECT_FALSE(c->IsGrayScale());

    TIEBitmap o;
    o.SetChannelOffset(2, 5);
    EXPECT_TRUE(o.GetEnableChannelOffset());
    o.SetChannelOffset(7, 1);
    EXPECT_EQ(o.GetChannelOffset(7), 0);
    o.SetChannelOffset(2, 0);
    EXPECT_FALSE(o.GetEnableChannelOffset());
}

TEST_F(Bitmap, CopiesThroughAMask)
{
    auto img = Make(8, 6, ie24RGB, ieFile, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            img->SetPixels_ie24RGB(x, y, TRGB{uint8_t(x), uint8_t(y), 200});
    img->SetAlpha(3, 2, 90);
    TIEMask mask;
    mask.AllocateBits(8, 6, 8);
    for (int y = 2; y <= 3; ++y)
        for (int x = 3; x <= 5; ++x)
            mask.SetPixel(x, y, 255);
    mask.SetPixel(4, 3, 128);

    // Out: the box-sized bitmap holds the selected pixels over the background.
    TIEBitmap cut;
    img->CopyWithMask1(&cut, &mask, clBlack);
    ASSERT_EQ(cut.GetWidth(), 3);
    ASSERT_EQ(cut.GetHeight(), 2);
    EXPECT_EQ(cut.GetPixels_ie24RGB(0, 0).r, 199);  // m = 255 lands within one level
    EXPECT_EQ(cut.GetPixels_ie24RGB(1, 1).r, 100);  // m = 128 over black: half
    EXPECT_EQ(cut.GetAlpha(0, 0), 90);
    EXPECT_EQ(cut.GetAlpha(1, 1), 128);

    // Back: into a grey image through the same mask.
    auto back = Make(8, 6, ie24RGB, ieMemory, 1 << 20);
    back->Fill(0x323232);
    cut.CopyWithMask2(back.get(), &mask);
    EXPECT_EQ(back->GetPixels_ie24RGB(0, 0), (TRGB{50, 50, 50}));
    EXPECT_EQ(back->GetPixels_ie24RGB(5, 2).r, 198);
    EXPECT_EQ(back->GetAlpha(3, 2), 90);
    EXPECT_EQ(back->GetAlpha(0, 0), 255);  // outside the mask: untouched

    // Masks of ie1g and ie8g bitmaps and back.
    auto bw = Make(10, 3, ie1g, ieMemory, 1 << 20);
    bw->Fill(0);
    bw->SetPixels_ie1g(9, 2, true);
    TIEMask m1;
    bw->CopyToTIEMask(&m1);
    EXPECT_EQ(m1.BitsPerPixel, 1);
    EXPECT_TRUE(m1.IsPointInside(9, 2));
    TIEBitmap round;
    round.CopyFromTIEMask(&m1);
    EXPECT_EQ(round.GetPixelFormat(), ie1g);
    EXPECT_TRUE(round.GetPixels_ie1g(9, 2));
    EXPECT_FALSE(round.GetPixels_ie1g(8, 2));
}

}  // namespace

namespace {

TEST_F(Bitmap, WrappedStorageStaysTheCallers)
{
    // A caller's block: rows bottom-up from the block itself, never freed.
    std::vector<uint8_t> block(4 * 3, 0);
    {
        TIEBitmap b;
        b.EncapsulateMemory(block.data(), 4, 3, ie8g, true);
        EXPECT_EQ(b.GetLocation(), ieMemory);
        EXPECT_EQ(b.GetScanLine(2), block.data());
        b.SetPixels_ie8(1, 0, 66);
        EXPECT_EQ(block[8 + 1], 66);
    }

    // A caller's framework bitmap: format and size re-read from it.
    TBitmap fw;
    fw.SetPixelFormat(pf8bit);
    fw.SetSize(5, 2);
    TPaletteEntry red{255, 0, 0, 0};
    fw.SetPaletteEntries(3, 1, &red);
    {
        TIEBitmap b;
        b.EncapsulateTBitmap(&fw, true);
        EXPECT_EQ(b.GetLocation(), ieTBitmap);
        EXPECT_EQ(b.GetPixelFormat(), ie8p);  // a coloured table
        EXPECT_EQ(b.GetPalette(3), (TRGB{0, 0, 255}));
        b.GetAlphaChannel();
        fw.SetSize(7, 3);
        EXPECT_EQ(b.GetWidth(), 7);
        EXPECT_EQ(b.GetAlphaChannel()->GetWidth(), 7);
        EXPECT_EQ(b.GetScanLine(2), fw.ScanLine(2));
        IESetGrayPalette(&fw);
        EXPECT_EQ(b.GetPixelFormat(), ie8g);
        // Allocate reformats the caller's bitmap in place; refused formats
        // change nothing.
        EXPECT_THROW(b.Allocate(2, 2, ie48RGB), Exception);
        EXPECT_EQ(b.GetWidth(), 7);
        b.Allocate(9, 4, ie1g);
        EXPECT_EQ(fw.PixelFormat(), pf1bit);
        EXPECT_EQ(fw.Width(), 9);
        // Rows of other depths would be read as 24-bit rows: the framework
        // bitmap is given that depth.
        fw.SetPixelFormat(pf32bit);
        EXPECT_EQ(b.GetPixelFormat(), ie24RGB);
        EXPECT_EQ(fw.PixelFormat(), pf24bit);
    }
    EXPECT_EQ(fw.Width(), 9);  // still the caller's
}

}  // namespace

namespace {

TEST_F(Bitmap, ResizeTable)
{
    struct Row {
        const char* name;
        int32_t nw, nh;
        TIEHAlign h;
        TIEVAlign v;
        // Where old pixel (0, 0) lands, and one pixel that must be background.
        int32_t ox, oy, bx, by;
    };
    // Old image 4 x 4, pixel (x, y) = 10 y + x + 1; background 0, alpha fill 7.
    const Row rows[] = {
        {"wider, centred", 8, 4, iehCenter, ievTop, 2, 0, 7, 0},
        {"wider, right", 8, 4, iehRight, ievTop, 4, 0, 0, 3},
        {"taller, bottom", 4, 7, iehLeft, ievBottom, 0, 3, 3, 2},
        {"narrower, right", 2, 4, iehRight, ievTop, -2, 0, -1, -1},
        {"lower, bottom", 4, 2, iehLeft, ievBottom, 0, -2, -1, -1},
        {"smaller, centred", 2, 2, iehCenter, ievCenter, -1, -1, -1, -1},
    };
    for (const Row& r : rows) {
        for (TIELocation loc : {ieMemory, ieFile}) {
            SCOPED_TRACE(std::string(r.name) + (loc == ieFile ? " in a file" : " in memory"));
            auto b = Make(4, 4, ie8g, loc, loc == ieFile ? 0 : 1 << 20);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    b->SetPixels_ie8(x, y, static_cast<uint8_t>(10 * y + x + 1));
                    b->SetAlpha(x, y, static_cast<uint8_t>(100 + 10 * y + x));
                }
            b->Resize(r.nw, r.nh, 0, 7, r.h, r.v);
            ASSERT_EQ(b->GetWidth(), r.nw);
            ASSERT_EQ(b->GetHeight(), r.nh);
            ASSERT_EQ(b->GetAlphaChannel()->GetWidth(), r.nw);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const int tx = r.ox + x, ty = r.oy + y;
                    if (tx < 0 || ty < 0 || tx >= r.nw || ty >= r.nh)
                        continue;
                    EXPECT_EQ(b->GetPixels_ie8(tx, ty), 10 * y + x + 1) << tx << "," << ty;
                    EXPECT_EQ(b->GetAlpha(tx, ty), 100 + 10 * y + x) << tx << "," << ty;
                }
            if (r.bx >= 0) {
                EXPECT_EQ(b->GetPixels_ie8(r.bx, r.by), 0);
                EXPECT_EQ(b->GetAlpha(r.bx, r.by), 7);
            }
        }
    }
}

TEST_F(Bitmap, AssignTakesTheSourceFormat)
{
    for (int f = ie1g; f < IEPixelFormatCount; ++f) {
        const auto format = static_cast<TIEPixelFormat>(f);
        auto src = Make(9, 4, format, ieFile, 0);
        Pattern(*src);
        auto dst = Make(3, 3, ie24RGB, ieMemory, 1 << 20);
        dst->Assign(src.get());
        EXPECT_EQ(dst->GetPixelFormat(), format);
        EXPECT_EQ(dst->GetLocation(), ieMemory);
        EXPECT_TRUE(HasPattern(*dst, src->GetRowLen())) << f;
    }
    // A 24-bit file image becomes grey in place, keeping its alpha channel.
    auto c = Make(6, 4, ie24RGB, ieFile, 0);
    c->Fill(0x808080);
    c->SetAlpha(5, 3, 40);
    c->SetPixelFormat(ie8g);
    EXPECT_EQ(c->GetPixelFormat(), ie8g);
    EXPECT_EQ(c->GetPixels_ie8(2, 2), 128);
    EXPECT_EQ(c->GetAlpha(5, 3), 40);
}

}  // namespace
