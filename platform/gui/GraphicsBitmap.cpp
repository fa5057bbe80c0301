// The framework bitmap: storage, formats, colour table and pixel values.
#include "platform/gui/GraphicsInternal.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/base/CpuFeatures.h"
#include "platform/base/Exceptions.h"

namespace {

// Largest pixel buffer a framework bitmap may hold; beyond it the size is
// refused before anything is allocated.
constexpr int64_t MaxBitmapBytes = int64_t(1) << 40;

// Rows are padded to whole 32-bit words. For example, width 5 at 24 bits is 120 bits, and (120 +
// 31) / 32 = 4 words, so 16 bytes, one more than the 15 the pixels use.
int64_t RowBytes(int32_t Width, int32_t Bits)
{
    return ((int64_t(Width) * Bits + 31) / 32) * 4;
}

// Widens a 5-bit channel to 8 bits by repeating its top bits below it, so 0 stays 0 and 31 gives
// 248 | 7 = 255.
uint8_t Expand5(uint32_t v)
{
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}

// Same for a 6-bit channel: 63 gives 252 | 3 = 255.
uint8_t Expand6(uint32_t v)
{
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// Red goes in the low byte and blue in bits 16 to 23.
TColor MakeColor(uint32_t r, uint32_t g, uint32_t b)
{
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

}  // namespace

// pf15bit and pf16bit both take two bytes a pixel, and any format not listed counts as 32 bits.
int32_t PixelFormatBits(TPixelFormat Format)
{
    switch (Format) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf15bit:
    case pf16bit:
        return 16;
    case pf24bit:
        return 24;
    default:
        return 32;
    }
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

int32_t TBitmap::BitsPerPixel() const
{
    return PixelFormatBits(FPixelFormat);
}

// Table is cleared first, so formats above 8 bits end up with no table. Entries are pushed blue,
// green, red, giving 2, 16 or 256 entries for 1, 4 and 8 bits.
void TBitmap::DefaultColorTable(TPixelFormat Format, std::vector<TRGBQuad>& Table)
{
    // The sixteen colours every palette of the system begins with.
    static const uint8_t vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                       {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                       {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                       {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    Table.clear();
    auto add = [&](uint8_t r, uint8_t g, uint8_t b) { Table.push_back(TRGBQuad{b, g, r, 0}); };
    switch (Format) {
    case pf1bit:
        add(0, 0, 0);
        add(255, 255, 255);
        break;
    case pf4bit:
        for (auto& c : vga)
            add(c[0], c[1], c[2]);
        break;
    case pf8bit: {
        // Entry 255 - i is the inverse of entry i, so that inverting raster
        // operations on indices invert colours: twenty fixed colours and
        // greys at each end, a 6x6x6 colour cube between them.
        static const uint8_t low[20][3] = {{0, 0, 0},       {128, 0, 0},  {0, 128, 0},  {128, 128, 0}, {0, 0, 128},
                                           {128, 0, 128},   {0, 128, 128}, {192, 192, 192}, {128, 128, 128},
                                           {12, 12, 12},    {22, 22, 22},  {32, 32, 32},  {42, 42, 42},  {62, 62, 62},
                                           {72, 72, 72},    {82, 82, 82},  {92, 92, 92},  {112, 112, 112},
                                           {144, 144, 144}, {224, 224, 224}};
        for (auto& c : low)
            add(c[0], c[1], c[2]);
        // Channel steps of 51 run 0, 51, …, 255. Colour (r, g, b) lands at index 20 + 36r + 6g +
        // b, so the cube fills indices 20 to 235.
        for (int r = 0; r < 6; r++)
            for (int g = 0; g < 6; g++)
                for (int b = 0; b < 6; b++)
                    add(static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51), static_cast<uint8_t>(b * 51));
        // The fixed twenty are added again, inverted and in reverse order, so entry 255 - i
        // inverts entry i. For example, entry 0 is black and entry 255 is white.
        for (int i = 19; i >= 0; i--)
            add(static_cast<uint8_t>(255 - low[i][0]), static_cast<uint8_t>(255 - low[i][1]),
                static_cast<uint8_t>(255 - low[i][2]));
        break;
    }
    default:
        break;
    }
}

namespace {

#ifdef IE_X86
// Sixteen pixels (64 bytes) to 48 bytes a step: each load keeps its first
// three bytes of four, the three stores take them end to end.
__attribute__((target("ssse3"))) int32_t DropFourthBytesSSSE3(const uint8_t* src, uint8_t* dst, int32_t width)
{
    // Within each 16-byte load the mask keeps bytes 0-2, 4-6, 8-10 and 12-14 in order, and the -1
    // entries clear the top four bytes.
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int32_t x = 0;
    // Only whole groups of sixteen pixels are done; the return value tells the caller where the
    // leftover pixels begin.
    for (; x + 16 <= width; x += 16) {
        const auto* p = reinterpret_cast<const __m128i*>(src + 4 * int64_t(x));
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(p), pack);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(p + 1), pack);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(p + 2), pack);
        const __m128i e = _mm_shuffle_epi8(_mm_loadu_si128(p + 3), pack);
        auto* d = reinterpret_cast<__m128i*>(dst + 3 * int64_t(x));
        // The first store is a's 12 bytes plus b's first 4, the second is b's other 8 plus c's
        // first 8, and the third is c's last 4 plus e's 12, 48 bytes in all.
        _mm_storeu_si128(d, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(d + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(d + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
    }
    return x;
}

// Eight pixels a step, their 24 bytes gathered to the front of a 32-byte
// store whose last 8 bytes the next step overwrites. Stops where that store
// would pass the row's last pixel.
__attribute__((target("avx2"))) int32_t DropFourthBytesAVX2(const uint8_t* src, uint8_t* dst, int32_t width)
{
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                                          8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // After the per-lane shuffle each half holds 12 useful bytes in dwords 0-2 and 4-6. This
    // permute moves them to the front and puts the zeroed dwords 3 and 7 last.
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    auto eight = [&](const uint8_t* p) __attribute__((target("avx2"))) {
        const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), pack);
        return _mm256_permutevar8x32_epi32(v, join);
    };
    int32_t x = 0;
    // The fourth store ends at byte 3x + 104, which must not pass 3 * width, so width must be at
    // least x + 35. With width 35 it ends at byte 104 of the 105 pixel bytes.
    for (; x + 35 <= width; x += 32) {
        const uint8_t* p = src + 4 * int64_t(x);
        uint8_t* d = dst + 3 * int64_t(x);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), eight(p));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 24), eight(p + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 48), eight(p + 64));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 72), eight(p + 96));
    }
    // A single 32-byte store from 3x stays within the row only when x + 11 <= width.
    for (; x + 11 <= width; x += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 3 * int64_t(x)), eight(src + 4 * int64_t(x)));
    return x;
}
#endif

// 32-bit pixels to 24-bit ones by dropping each fourth byte: as many leading
// pixels of the row as the vector kernels take; the caller does the rest.
int32_t DropFourthBytes(const uint8_t* src, uint8_t* dst, int32_t width)
{
#ifdef IE_X86
    // AVX2 is tried before SSSE3. Without either, or off x86, nothing is done here and the
    // caller's byte loop converts the whole row.
    if (IEHasAVX2())
        return DropFourthBytesAVX2(src, dst, width);
    if (IEHasSSSE3())
        return DropFourthBytesSSSE3(src, dst, width);
#endif
    (void)src;
    (void)dst;
    (void)width;
    return 0;
}

}  // namespace

// The size checks, the new buffer and the new table all come before any field changes. The old
// pixels are then moved aside, the buffer is whitened, and the old content is copied back.
void TBitmap::Reallocate(int32_t NewWidth, int32_t NewHeight, TPixelFormat NewFormat, bool KeepContent)
{
    if (NewWidth < 0 || NewHeight < 0)
        throw EInvalidGraphicOperation("Invalid bitmap size");
    int32_t bits = PixelFormatBits(NewFormat);
    // Computed in 64 bits so width times bits cannot overflow; it must still fit FRowLen, which is
    // 32-bit.
    int64_t rowLen = RowBytes(NewWidth, bits);
    if (rowLen > std::numeric_limits<int32_t>::max())
        OutOfMemoryError();
    // Both factors fit in 31 bits, so the product fits in int64 before it is checked.
    int64_t size = rowLen * NewHeight;
    if (size > MaxBitmapBytes || static_cast<uint64_t>(size) > std::vector<uint8_t>().max_size())
        OutOfMemoryError();

    std::vector<uint8_t, TPixelAllocator<uint8_t>> bits2;
    try {
        bits2.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        OutOfMemoryError();
    }

    std::vector<TRGBQuad> table;
    // The same format keeps its table as it is; a new format gets that format's default table.
    if (NewFormat == FPixelFormat) {
        table = FColorTable;
    } else {
        DefaultColorTable(NewFormat, table);
        // A larger table starts with the old entries, so indices keep their colours.
        if (!FColorTable.empty() && FColorTable.size() <= table.size())
            std::copy(FColorTable.begin(), FColorTable.end(), table.begin());
    }

    // old takes the previous buffer by swap, without copying pixels. It also copies the table,
    // because the swap below replaces FColorTable, and old.PixelColor needs the old colours.
    TBitmap old;
    old.FWidth = FWidth;
    old.FHeight = FHeight;
    old.FPixelFormat = FPixelFormat;
    old.FRowLen = FRowLen;
    old.FBits.swap(FBits);
    old.FColorTable = FColorTable;

    FWidth = NewWidth;
    FHeight = NewHeight;
    FPixelFormat = NewFormat;
    FRowLen = static_cast<int32_t>(rowLen);
    FBits.swap(bits2);
    FColorTable.swap(table);

    // New pixels are white, as after the framework's resize. The bytes that
    // the old content covers in full are written once, by the copy below.
    int32_t w = 0, h = 0;
    // w and h stay zero when content is dropped or there was none. The whole buffer then turns
    // white and the early return below is taken.
    if (KeepContent && !old.FBits.empty()) {
        w = std::min(FWidth, old.FWidth);
        h = std::min(FHeight, old.FHeight);
    }
    if (!FBits.empty()) {
        // One white row is made by writing the first row pixel by pixel, then copied to every row.
        // The memset zeroes padding and the bits that the 1- and 4-bit writes mask into. White
        // comes from ColorToPixel, so an indexed format gets the nearest entry.
        std::vector<uint8_t> whiteRow(static_cast<size_t>(FRowLen));
        uint32_t white = ColorToPixel(clWhite);
        uint8_t* first = FBits.data();
        std::memset(first, 0, static_cast<size_t>(FRowLen));
        for (int32_t x = 0; x < FWidth; x++)
            SetPixelValue(x, 0, white);
        std::memcpy(whiteRow.data(), first, whiteRow.size());
        // Only the whole bytes the old content fills are skipped. For example, w = 10 at 1 bit
        // skips one byte; the partly covered second byte is whitened and then fixed bit by bit
        // below.
        const size_t covered = static_cast<size_t>(int64_t(w) * bits / 8);
        for (int32_t y = 0; y < FHeight; y++) {
            // Rows below the kept area are whitened from their first byte.
            size_t from = y < h ? covered : 0;
            std::memcpy(FBits.data() + int64_t(y) * FRowLen + from, whiteRow.data() + from, whiteRow.size() - from);
        }
    }

    if (w == 0 || h == 0)
        return;
    // With an unchanged format, pixels copy as raw bytes, with no colour lookups.
    if (old.FPixelFormat == FPixelFormat) {
        int64_t bytes = RowBytes(w, bits);
        for (int32_t y = 0; y < h; y++) {
            // Whole bytes first, then the leftover bits of a partial last byte.
            int64_t full = int64_t(w) * bits / 8;
            std::memcpy(ScanLine(y), old.ScanLine(y), static_cast<size_t>(full));
            // This runs for 1- and 4-bit rows whose kept width ends inside a byte. For example, w
            // = 10 at 1 bit gives full = 1, and pixels 8 and 9 are set singly, leaving the byte's
            // other bits white.
            if (full < bytes && (int64_t(w) * bits) % 8)
                for (int32_t x = static_cast<int32_t>(full * 8 / bits); x < w; x++)
                    SetPixelValue(x, y, old.GetPixelValue(x, y));
        }
        return;
    }
    // Other conversions read each old pixel as a colour and pass it through cache, built on this
    // bitmap after its format and table changed, to SetPixelValue.
    TPixelValueCache cache(*this);
    for (int32_t y = 0; y < h; y++) {
        // Both layouts keep blue, green and red in bytes 0-2, so 32 to 24 bits is a plain byte
        // copy that skips the colour lookups.
        if (old.FPixelFormat == pf32bit && FPixelFormat == pf24bit) {
            auto* s = static_cast<const uint8_t*>(old.ScanLine(y));
            auto* d = static_cast<uint8_t*>(ScanLine(y));
            const int32_t done = DropFourthBytes(s, d, w);
            s += 4 * int64_t(done);
            d += 3 * int64_t(done);
            for (int32_t x = done; x < w; x++, s += 4, d += 3) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
            continue;
        }
        for (int32_t x = 0; x < w; x++) {
            SetPixelValue(x, y, cache.Map(old.PixelColor(x, y)));
        }
    }
}

// SetWidth and SetHeight go through SetSize, which keeps the content and notifies the change.
void TBitmap::SetWidth(int32_t Value)
{
    SetSize(Value, FHeight);
}

void TBitmap::SetHeight(int32_t Value)
{
    SetSize(FWidth, Value);
}

void TBitmap::SetSize(int32_t NewWidth, int32_t NewHeight)
{
    // An unchanged size neither reallocates nor calls Changed.
    if (NewWidth == FWidth && NewHeight == FHeight)
        return;
    // The overlapping area keeps its pixels; added area is white.
    Reallocate(NewWidth, NewHeight, FPixelFormat, true);
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat Value)
{
    if (Value == FPixelFormat)
        return;
    // The pixels are converted by colour into the new format, keeping the size.
    Reallocate(FWidth, FHeight, Value, true);
    Changed();
}

void TBitmap::SetMonochrome(bool Value)
{
    if (Value == Monochrome())
        return;
    if (Value) {
        SetPixelFormat(pf1bit);
        // A monochrome bitmap is black and white whatever its table held.
        TRGBQuad bw[2] = {TRGBQuad{0, 0, 0, 0}, TRGBQuad{255, 255, 255, 0}};
        // The conversion has already chosen the indices; only the colours of entries 0 and 1 are
        // replaced. SetDIBColorTable calls Changed a second time.
        SetDIBColorTable(0, 2, bw);
    } else {
        SetPixelFormat(pfDevice);
    }
}

void* TBitmap::ScanLine(int32_t Row)
{
    // Throws outside 0 to FHeight - 1. Rows are stored top row first, FRowLen bytes apart.
    if (Row < 0 || Row >= FHeight)
        throw EInvalidGraphicOperation("Scan line index out of range");
    return FBits.data() + int64_t(Row) * FRowLen;
}

const void* TBitmap::ScanLine(int32_t Row) const
{
    // Reuses the checked version; the cast only lets it share that code and writes nothing.
    return const_cast<TBitmap*>(this)->ScanLine(Row);
}

namespace {

// How many of Count entries from Start lie in a table of Size entries.
int32_t TableRange(int32_t Start, int32_t Count, int32_t Size, const void* Entries)
{
    // Gives zero for a null pointer, a non-positive count or a start outside the table; otherwise
    // the count is clipped at the table's end. For example, Size 16, Start 14, Count 5 gives 2.
    if (Start < 0 || Count <= 0 || Start >= Size || !Entries)
        return 0;
    return std::min(Count, Size - Start);
}

}  // namespace

int32_t TBitmap::GetDIBColorTable(int32_t Start, int32_t Count, TRGBQuad* Colors) const
{
    int32_t n = TableRange(Start, Count, ColorTableSize(), Colors);
    if (n)
        std::copy_n(FColorTable.begin() + Start, n, Colors);
    return n;
}

int32_t TBitmap::SetDIBColorTable(int32_t Start, int32_t Count, const TRGBQuad* Colors)
{
    int32_t n = TableRange(Start, Count, ColorTableSize(), Colors);
    for (int32_t i = 0; i < n; i++) {
        FColorTable[Start + i] = Colors[i];
        // The reserved byte is always stored as zero, whatever the caller passed.
        FColorTable[Start + i].rgbReserved = 0;
    }
    // Changed fires only when at least one entry was written.
    if (n)
        Changed();
    return n;
}

int32_t TBitmap::GetPaletteEntries(int32_t Start, int32_t Count, TPaletteEntry* Entries) const
{
    int32_t n = TableRange(Start, Count, ColorTableSize(), Entries);
    for (int32_t i = 0; i < n; i++) {
        const TRGBQuad& q = FColorTable[Start + i];
        // The quad's blue-green-red order becomes red, green, blue, with the flags cleared.
        Entries[i] = TPaletteEntry{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    }
    return n;
}

int32_t TBitmap::SetPaletteEntries(int32_t Start, int32_t Count, const TPaletteEntry* Entries)
{
    int32_t n = TableRange(Start, Count, ColorTableSize(), Entries);
    std::vector<TRGBQuad> q(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i++)
        q[i] = TRGBQuad{Entries[i].peBlue, Entries[i].peGreen, Entries[i].peRed, 0};
    // n is already clipped, and SetDIBColorTable checks the range again. When n is 0 it writes
    // nothing and returns 0.
    return SetDIBColorTable(Start, n, q.data());
}

void TBitmap::Assign(const TBitmap* Source)
{
    // Self-assignment is a no-op, and a null source empties the bitmap but keeps its pixel format.
    if (Source == this)
        return;
    if (!Source) {
        Reallocate(0, 0, FPixelFormat, false);
        Changed();
        return;
    }
    // The pixel copy is made into a local first, so a failed allocation reaches OutOfMemoryError
    // before any field has changed. FCanvas and OnChange are not touched.
    std::vector<uint8_t, TPixelAllocator<uint8_t>> bits;
    try {
        bits = Source->FBits;
    } catch (const std::bad_alloc&) {
        OutOfMemoryError();
    }
    FWidth = Source->FWidth;
    FHeight = Source->FHeight;
    FPixelFormat = Source->FPixelFormat;
    FHandleType = Source->FHandleType;
    FRowLen = Source->FRowLen;
    FBits.swap(bits);
    FColorTable = Source->FColorTable;
    Changed();
}

TCanvas* TBitmap::Canvas()
{
    // The canvas is made on first use, is owned by the bitmap, and the same pointer is returned
    // afterwards.
    if (!FCanvas)
        FCanvas = std::make_unique<TCanvas>(this);
    return FCanvas.get();
}

void TBitmap::Changed()
{
    // The flag is set before OnChange runs, so a handler sees the bitmap as modified.
    FModified = true;
    if (OnChange)
        OnChange(this);
}

void TBitmap::SetModified(bool Value)
{
    // Setting goes through Changed and so fires OnChange; clearing only resets the flag, with no
    // notification.
    if (Value)
        Changed();
    else
        FModified = false;
}

// There is no bounds check, so X and Y must lie inside the bitmap.
uint32_t TBitmap::GetPixelValue(int32_t X, int32_t Y) const
{
    const uint8_t* row = FBits.data() + int64_t(Y) * FRowLen;
    switch (FPixelFormat) {
    case pf1bit:
        // The leftmost pixel is the most significant bit. For example, X = 10 reads byte 1 shifted
        // right by 7 - 2 = 5.
        return (row[X >> 3] >> (7 - (X & 7))) & 1;
    case pf4bit:
        // Even X is the high nibble and odd X the low one.
        return (X & 1) ? (row[X >> 1] & 0x0F) : (row[X >> 1] >> 4);
    case pf8bit:
        return row[X];
    case pf15bit:
    case pf16bit:
        // 16-bit values are stored low byte first.
        return uint32_t(row[2 * X]) | (uint32_t(row[2 * X + 1]) << 8);
    case pf24bit: {
        const uint8_t* p = row + 3 * int64_t(X);
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    default: {
        const uint8_t* p = row + 4 * int64_t(X);
        // The fourth byte is ignored.
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    }
}

void TBitmap::SetPixelValue(int32_t X, int32_t Y, uint32_t Value)
{
    uint8_t* row = FBits.data() + int64_t(Y) * FRowLen;
    switch (FPixelFormat) {
    case pf1bit: {
        uint8_t m = static_cast<uint8_t>(0x80 >> (X & 7));
        // Only bit 0 of Value is used, as only the low nibble is for 4 bits; the other bits of the
        // byte keep their pixels.
        if (Value & 1)
            row[X >> 3] |= m;
        else
            row[X >> 3] &= static_cast<uint8_t>(~m);
        break;
    }
    case pf4bit: {
        uint8_t& b = row[X >> 1];
        if (X & 1)
            b = static_cast<uint8_t>((b & 0xF0) | (Value & 0x0F));
        else
            b = static_cast<uint8_t>((b & 0x0F) | ((Value & 0x0F) << 4));
        break;
    }
    case pf8bit:
        row[X] = static_cast<uint8_t>(Value);
        break;
    case pf15bit:
    case pf16bit:
        row[2 * X] = static_cast<uint8_t>(Value);
        row[2 * X + 1] = static_cast<uint8_t>(Value >> 8);
        break;
    case pf24bit: {
        uint8_t* p = row + 3 * int64_t(X);
        p[0] = static_cast<uint8_t>(Value);
        p[1] = static_cast<uint8_t>(Value >> 8);
        p[2] = static_cast<uint8_t>(Value >> 16);
        break;
    }
    default: {
        uint8_t* p = row + 4 * int64_t(X);
        p[0] = static_cast<uint8_t>(Value);
        p[1] = static_cast<uint8_t>(Value >> 8);
        p[2] = static_cast<uint8_t>(Value >> 16);
        // The fourth byte is always cleared.
        p[3] = 0;
        break;
    }
    }
}

TColor TBitmap::PixelValueToColor(uint32_t Value) const
{
    switch (FPixelFormat) {
    case pf1bit:
    case pf4bit:
    case pf8bit: {
        // An index past the table gives black rather than reading beyond it.
        if (Value >= FColorTable.size())
            return clBlack;
        const TRGBQuad& q = FColorTable[Value];
        return MakeColor(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    case pf15bit:
        // The layout is 5-5-5 with red on top; for example, 0x7FFF gives 255 in each channel.
        return MakeColor(Expand5((Value >> 10) & 31), Expand5((Value >> 5) & 31), Expand5(Value & 31));
    case pf16bit:
        // The layout is 5-6-5, with green's six bits at 5 to 10.
        return MakeColor(Expand5((Value >> 11) & 31), Expand6((Value >> 5) & 63), Expand5(Value & 31));
    default:
        // The pixel value holds blue in its low byte, while the TColor built here holds red there.
        return MakeColor((Value >> 16) & 255, (Value >> 8) & 255, Value & 255);
    }
}

TColor TBitmap::PixelColor(int32_t X, int32_t Y) const
{
    return PixelValueToColor(GetPixelValue(X, Y));
}

uint32_t TBitmap::ColorToPixel(TColor Color) const
{
    // Only the low 24 bits are kept, with red in the low byte.
    uint32_t c = static_cast<uint32_t>(::ColorToRGB(Color)) & 0xFFFFFF;
    uint32_t r = c & 255, g = (c >> 8) & 255, b = (c >> 16) & 255;
    switch (FPixelFormat) {
    case pf1bit:
    case pf4bit:
    case pf8bit: {
        // The nearest entry; the first one wins a tie.
        uint32_t best = 0;
        int64_t bestDist = std::numeric_limits<int64_t>::max();
        for (size_t i = 0; i < FColorTable.size(); i++) {
            const TRGBQuad& q = FColorTable[i];
            int64_t dr = int64_t(q.rgbRed) - r, dg = int64_t(q.rgbGreen) - g, db = int64_t(q.rgbBlue) - b;
            int64_t d = dr * dr + dg * dg + db * db;
            if (d < bestDist) {
                bestDist = d;
                best = static_cast<uint32_t>(i);
                if (d == 0)
                    break;
            }
        }
        return best;
    }
    case pf15bit:
        // Low bits are dropped; white gives (31 << 10) | (31 << 5) | 31 = 0x7FFF.
        return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case pf16bit:
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    default:
        return b | (g << 8) | (r << 16);
    }
}
