// The IEV object block: writing and reading the objects of a vector view,
// their pictures (the pool) and the single object record in every version
// the reader takes.
//
// Reading is done in two phases: the whole block is parsed into plain
// records and pictures first, and only a block read to its end replaces the
// view's objects, so damaged data leaves the view as it was.
#include "imaging/vect/ievect_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>

#include <zlib.h>

#include "imaging/codecs/iezlib.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/vect/ievect.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Streams.h"

namespace {

// Every read failure in this file ends here, so all of them reach callers as an EIEVError with one
// common prefix; LoadFromStreamIEV adds the same prefix when it wraps other library exceptions.
[[noreturn]] void Damaged(const char* What)
{
    throw EIEVError(std::string("Damaged vector object data: ") + What);
}

// ---------------------------------------------------------------- output

class IEVOut {
public:
    explicit IEVOut(std::string& Buf) : FBuf(Buf) {}
    void Bytes(const void* p, size_t n) { FBuf.append(static_cast<const char*>(p), n); }
    void U8(uint8_t v) { FBuf.push_back(static_cast<char>(v)); }
    void Bool(bool v) { U8(v ? 1 : 0); }
    void I32(int32_t v) { Bytes(&v, 4); }
    void F64(double v) { Bytes(&v, 8); }
    void Point(const TPoint& p)
    {
        I32(p.X);
        I32(p.Y);
    }
    void Str(const std::string& s)
    {
        I32(static_cast<int32_t>(s.size()));
        Bytes(s.data(), s.size());
    }
    // A flag byte, then the raw font structure only when there is one. An absent font therefore
    // costs one byte, and IEVIn::Font mirrors this layout exactly.
    void Font(const std::optional<TLogFont>& f)
    {
        Bool(f.has_value());
        if (f)
            Bytes(&*f, sizeof(TLogFont));
    }

private:
    std::string& FBuf;
};

// The record layout depends on these sizes. Fonts are copied as sizeof(TLogFont) bytes, and memo
// formats are read as items of sizeof(TIECharInfo) bytes. A change in either size would shift
// every later field.
static_assert(sizeof(TLogFont) == 60 && sizeof(TIECharInfo) == 280);

// The record of one object in the current version (never kind iekNONE).
void WriteRecord(IEVOut& o, const TIEVObject& r, int32_t Handle)
{
    const TIEVObjectKind k = r.Kind;
    o.I32(Handle);
    o.I32(r.x1);
    o.I32(r.y1);
    o.I32(r.x2);
    o.I32(r.y2);
    o.U8(k);
    o.Bool(r.SoftShadow.Enabled);
    o.F64(r.SoftShadow.Radius);
    o.I32(r.SoftShadow.OffsetX);
    o.I32(r.SoftShadow.OffsetY);
    o.Str(r.Name.value_or(""));
    o.I32(r.ID);
    o.I32(r.PenColor);
    o.U8(static_cast<uint8_t>(r.PenStyle));
    o.I32(r.PenWidth);
    o.I32(r.BrushColor);
    o.U8(static_cast<uint8_t>(r.BrushStyle));
    o.U8(r.Style);
    o.I32(r.Transparency);
    o.Bool(r.BoxHighLight);
    // User data is written only when UserDataLen is positive, and then with the vector's real
    // size. Otherwise a zero length and no bytes are written, which ReadRecord reads as no user
    // data.
    const int32_t ud = r.UserDataLen > 0 ? static_cast<int32_t>(r.UserDataBytes.size()) : 0;
    o.I32(ud);
    o.Bytes(r.UserDataBytes.data(), static_cast<size_t>(ud));
    if (k == iekLINELABEL) {
        o.I32(r.LabelBrushColor);
        o.U8(static_cast<uint8_t>(r.LabelBrushStyle));
        o.U8(r.LabelPos);
    }
    if (k == iekLINE || k == iekLINELABEL) {
        o.U8(r.BeginShape);
        o.U8(r.EndShape);
        o.I32(r.ShapeWidth);
        o.I32(r.ShapeHeight);
    }
    if (k == iekARC) {
        o.F64(r.ArcStartingAngle);
        o.F64(r.ArcEndingAngle);
    }
    if (k == iekBITMAP) {
        o.I32(r.BitmapIdx);
        o.Bool(r.BitmapBorder);
        o.Str(r.Text.value_or(""));
    }
    if (k == iekTEXT || k == iekLINELABEL) {
        o.U8(r.TextAlign);
        o.Bool(r.TextAutoSize);
        o.Str(r.Text.value_or(""));
        o.Font(r.LogFont);
        // The point count always precedes the points. CurveCharRot is written only after at least
        // one point, matching the reader, which reads it only when the count is above zero.
        o.I32(r.CurveCount());
        if (!r.Curve.empty()) {
            for (const TDPoint& p : r.Curve) {
                o.F64(p.X);
                o.F64(p.Y);
            }
            o.I32(r.CurveCharRot);
        }
    }
    if (k == iekMEMO) {
        const std::string text = r.Text.value_or("");
        o.Str(text);
        o.Font(r.LogFont);
        // When an index exists, exactly one int32 is written per byte of the text, because the
        // reader sizes the index from the text length. A shorter MemoCharInfo is padded with 0.
        // For example, text "abc" with two entries writes the two entries, then 0.
        const bool hasIndex = !r.MemoCharInfo.empty();
        o.Bool(hasIndex);
        if (hasIndex)
            for (size_t i = 0; i < text.size(); ++i)
                o.I32(i < r.MemoCharInfo.size() ? r.MemoCharInfo[i] : 0);
        o.I32(static_cast<int32_t>(r.MemoFormats.size()));
        for (const TIECharInfo& f : r.MemoFormats)
            o.Bytes(f.Bytes, sizeof f.Bytes);
        o.Bool(r.FontLocked);
        o.Bool(r.TextAutoSize);
        o.I32(r.MemoLineSpace);
        o.I32(r.MemoBorderColor);
        o.U8(static_cast<uint8_t>(r.MemoBorderStyle));
        o.U8(r.TextAlign);
        o.I32(r.MemoFixedHeight);
        o.Bool(r.MemoHasBitmap);
        // The picture index and its border flag are present only when the memo has a picture. The
        // reader checks the same flag before reading them.
        if (r.MemoHasBitmap) {
            o.I32(r.BitmapIdx);
            o.Bool(r.BitmapBorder);
        }
        o.F64(r.MemoMarginLeft);
        o.F64(r.MemoMarginTop);
        o.F64(r.MemoMarginRight);
        o.F64(r.MemoMarginBottom);
    }
    o.Bool(r.TextEditable);
    if (k == iekRULER) {
        o.U8(r.RulerUnit);
        o.U8(r.RulerType);
        o.Font(r.LogFont);
    }
    if (k == iekPOLYLINE) {
        o.I32(r.PolyPointsCount());
        for (const TPoint& p : r.PolyPoints)
            o.Point(p);
        o.I32(r.PolyBaseX1);
        o.I32(r.PolyBaseY1);
        o.I32(r.PolyBaseX2);
        o.I32(r.PolyBaseY2);
        o.Bool(r.PolylineClosed);
    }
    if (k == iekANGLE) {
        // AnglePoints is a fixed-size array, so no count is written; the reader fills the same
        // number of points.
        for (const TPoint& p : r.AnglePoints)
            o.Point(p);
        o.Font(r.LogFont);
    }
}

// ----------------------------------------------------------------- input

// Reads from a block of bytes; every read is checked against what is left.
class IEVIn {
public:
    IEVIn(const uint8_t* Data, size_t Size) : FPos(Data), FEnd(Data + Size) {}
    size_t Left() const { return static_cast<size_t>(FEnd - FPos); }
    const uint8_t* Pos() const { return FPos; }
    // Returns a pointer to the next n bytes and advances past them. It throws before moving when
    // fewer than n remain, so a failed read never leaves FPos past the end.
    const uint8_t* Take(size_t n, const char* What)
    {
        if (n > Left())
            Damaged(What);
        const uint8_t* p = FPos;
        FPos += n;
        return p;
    }
    void Bytes(void* Dest, size_t n, const char* What) { std::memcpy(Dest, Take(n, What), n); }
    uint8_t U8() { return *Take(1, "the record ends early"); }
    bool Bool() { return U8() != 0; }
    int32_t I32()
    {
        int32_t v;
        Bytes(&v, 4, "the record ends early");
        return v;
    }
    double F64()
    {
        double v;
        Bytes(&v, 8, "the record ends early");
        if (!std::isfinite(v))
            Damaged("a number is not finite");
        return v;
    }
    TPoint Point()
    {
        const int32_t x = I32();
        return TPoint{x, I32()};
    }
    // A count of items of ItemSize bytes each, all of which must follow.
    size_t Count(size_t ItemSize, const char* What)
    {
        const int32_t n = I32();
        if (n < 0 || static_cast<uint64_t>(n) * ItemSize > Left())
            Damaged(What);
        return static_cast<size_t>(n);
    }
    std::string Str()
    {
        const size_t n = Count(1, "a text is longer than the data");
        // Count has already proved that n bytes follow, so this Take cannot fail and needs no
        // message.
        return std::string(reinterpret_cast<const char*>(Take(n, "")), n);
    }
    // An enumeration stored as a byte, checked against its last value.
    template <class E>
    E Enum(int Last)
    {
        const uint8_t v = U8();
        if (v > Last)
            Damaged("a value is out of range");
        return static_cast<E>(v);
    }
    std::optional<TLogFont> Font()
    {
        if (!Bool())
            return std::nullopt;
        TLogFont f;
        Bytes(&f, sizeof f, "the record ends early");
        // The face name is cut at its last character, so the name is always terminated, whatever
        // the stored bytes hold.
        f.lfFaceName[sizeof f.lfFaceName - 1] = 0;
        return f;
    }

private:
    const uint8_t* FPos;
    const uint8_t* FEnd;
};

// The template font with another height and the face "Arial": the font of
// rulers and angles read without one.
TLogFont DefaultMeasureFont(const TIEVObject& Template, int32_t Height)
{
    TLogFont f = Template.LogFont.value_or(TLogFont{});
    f.lfHeight = Height;
    std::memset(f.lfFaceName, 0, sizeof f.lfFaceName);
    std::memcpy(f.lfFaceName, "Arial", 5);
    return f;
}

// One record of version V; its objects (none for an empty container, several
// for a container) are appended to Out. True for a container.
bool ReadRecord(IEVIn& in, char V, const TIEVObject& Template, int32_t Depth, std::vector<TIEVObject>& Out)
{
    // Bounds the recursion through nested containers, so deeply nested data is refused instead of
    // exhausting the stack.
    if (Depth > IEVMaxNesting)
        Damaged("containers are nested too deeply");
    // Built in place; a damaged record leaves a partial one that the caller
    // throws away with the rest.
    TIEVObject& r = Out.emplace_back();
    // These defaults matter for versions that do not store these fields. Newer versions overwrite
    // them below.
    r.FontLocked = true;
    r.BitmapBorder = r.BoxHighLight = r.MemoHasBitmap = false;
    r.BitmapIdx = -1;
    if (V >= '<')
        in.I32();  // the writer's handle
    r.x1 = in.I32();
    r.y1 = in.I32();
    r.x2 = in.I32();
    r.y2 = in.I32();
    const auto k = in.Enum<TIEVObjectKind>(iekLINELABEL);
    r.Kind = k;
    if (V >= '=') {
        r.SoftShadow.Enabled = in.Bool();
        r.SoftShadow.Radius = in.F64();
        r.SoftShadow.OffsetX = in.I32();
        r.SoftShadow.OffsetY = in.I32();
    } else {
        // Versions before '=' store no shadow, so these fixed values stand in for the missing
        // fields.
        r.SoftShadow = TIEVSoftShadow{false, 3.0, 2, 2};
    }
    r.Name = in.Str();
    r.ID = in.I32();
    r.PenColor = static_cast<TColor>(in.I32());
    r.PenStyle = in.Enum<TPenStyle>(psInsideFrame);
    r.PenWidth = in.I32();
    r.BrushColor = static_cast<TColor>(in.I32());
    r.BrushStyle = in.Enum<TBrushStyle>(bsDiagCross);
    // Only the bits in ievsAll are kept, so unknown style bits in the data are dropped.
    r.Style = in.U8() & ievsAll;
    r.Transparency = V >= '=' ? in.I32() : 255;
    if (V >= '@')
        r.BoxHighLight = in.Bool();
    if (V >= 'I') {
        const size_t n = in.Count(1, "the user data is longer than the data");
        if (n > 0) {
            const uint8_t* p = in.Take(n, "");
            r.UserDataBytes.assign(p, p + n);
            r.UserDataLen = static_cast<int32_t>(n);
        }
    }
    if (k == iekNONE) {
        // A container: its count, then (from 'J') its editable flag, then
        // complete records. Each record takes at least 22 bytes.
        Out.pop_back();
        // The minimum of 22 bytes per record lets an impossible count fail at once. For example,
        // 100 records with 1000 bytes left needs 2200, so the read is refused.
        const size_t n = in.Count(22, "a container holds more records than the data");
        if (V >= 'J')
            in.Bool();
        // Members go straight into Out at the next depth. A nested container adds its own members
        // in place, so the result is one flat list.
        for (size_t i = 0; i < n; ++i)
            ReadRecord(in, V, Template, Depth + 1, Out);
        return true;
    }
    if (k == iekLINELABEL) {
        r.LabelBrushColor = static_cast<TColor>(in.I32());
        r.LabelBrushStyle = in.Enum<TBrushStyle>(bsDiagCross);
        r.LabelPos = in.Enum<TIELabelPos>(ielEnd);
    }
    if (k == iekLINE || k == iekLINELABEL) {
        r.BeginShape = in.Enum<TIEShape>(iesOUTARROW);
        r.EndShape = in.Enum<TIEShape>(iesOUTARROW);
        r.ShapeWidth = in.I32();
        r.ShapeHeight = in.I32();
    }
    if (k == iekARC) {
        r.ArcStartingAngle = in.F64();
        r.ArcEndingAngle = in.F64();
    }
    if (k == iekBITMAP) {
        r.BitmapIdx = in.I32();
        if (V >= 'B')
            r.BitmapBorder = in.Bool();
        if (V >= 'F')
            in.Str();  // the writer's text of a bitmap object
    }
    if (k == iekTEXT || k == iekLINELABEL) {
        // Before version '4' the alignment defaults to left, and before '9' auto-size defaults to
        // off.
        r.TextAlign = V >= '4' ? in.Enum<TIEAlignment>(iejJustify) : iejLeft;
        r.TextAutoSize = V >= '9' ? in.Bool() : false;
        r.Text = in.Str();
        r.LogFont = in.Font();
        // -10 is the value kept whenever no curve points are stored.
        r.CurveCharRot = -10;
        if (V >= '?') {
            const int32_t c = in.I32();
            if (c > 0) {
                // Each point is two doubles, 16 bytes. Checking the whole curve first avoids
                // resizing to a count the data cannot hold.
                if (static_cast<uint64_t>(c) * 16 > in.Left())
                    Damaged("a text curve has more points than the data");
                r.Curve.resize(static_cast<size_t>(c));
                for (TDPoint& p : r.Curve) {
                    p.X = in.F64();
                    p.Y = in.F64();
                }
                r.CurveCharRot = in.I32();
            }
        }
    }
    if (k == iekMEMO) {
        r.Text = in.Str();
        const size_t len = r.Text->size();
        r.LogFont = in.Font();
        // Before version 'C' the index was always present. Its length always equals the text's
        // byte count.
        const bool hasIndex = V >= 'C' ? in.Bool() : true;
        if (hasIndex) {
            // Four bytes per entry must remain before the index is sized. For example, a 10-byte
            // text needs 40 bytes left.
            if (static_cast<uint64_t>(len) * 4 > in.Left())
                Damaged("the memo's formats index is longer than the data");
            r.MemoCharInfo.resize(len);
            for (int32_t& i : r.MemoCharInfo)
                i = in.I32();
        }
        const size_t f = in.Count(sizeof(TIECharInfo), "the memo has more formats than the data");
        r.MemoFormats.resize(f);
        for (TIECharInfo& ci : r.MemoFormats)
            in.Bytes(ci.Bytes, sizeof ci.Bytes, "");
        // Every character must name a format that exists.
        if (r.MemoFormats.empty())
            r.MemoCharInfo.clear();
        // Out-of-range entries are set to format 0 rather than refused. With 3 formats, an entry
        // of 5 or -1 becomes 0. With no formats, the whole index is dropped.
        for (int32_t& i : r.MemoCharInfo)
            if (i < 0 || static_cast<size_t>(i) >= f)
                i = 0;
        r.FontLocked = in.Bool();
        r.TextAutoSize = in.Bool();
        r.MemoLineSpace = in.I32();
        r.MemoBorderColor = static_cast<TColor>(in.I32());
        r.MemoBorderStyle = in.Enum<TPenStyle>(psInsideFrame);
        r.TextAlign = in.Enum<TIEAlignment>(iejJustify);
        r.MemoFixedHeight = in.I32();
        if (V >= 'I')
            r.MemoHasBitmap = in.Bool();
        // For versions before 'I' MemoHasBitmap keeps its false default, so no picture fields are
        // read.
        if (r.MemoHasBitmap) {
            r.BitmapIdx = in.I32();
            if (V >= 'B')
                r.BitmapBorder = in.Bool();
        }
        if (V >= 'H') {
            r.MemoMarginLeft = in.F64();
            r.MemoMarginTop = in.F64();
            r.MemoMarginRight = in.F64();
            r.MemoMarginBottom = in.F64();
        }
    }
    r.TextEditable = V >= 'J' ? in.Bool() : true;
    if (k == iekRULER) {
        if (V >= '5') {
            r.RulerUnit = in.Enum<TIEUnits>(ieuNANOMETERS);
            r.RulerType = in.Enum<TIEVRulerType>(iertQUOTEEND);
        } else {
            // Versions before '5' store no unit or type; the template's values are used.
            r.RulerUnit = Template.RulerUnit;
            r.RulerType = Template.RulerType;
        }
        if (V >= 'A')
            r.LogFont = in.Font();
        else
            r.LogFont = DefaultMeasureFont(Template, 12);
    }
    // Versions before '8' store nothing for a polyline, so its points stay empty.
    if (k == iekPOLYLINE && V >= '8') {
        const size_t p = in.Count(8, "a polyline has more points than the data");
        r.PolyPoints.resize(p);
        for (TPoint& pt : r.PolyPoints)
            pt = in.Point();
        r.PolyBaseX1 = in.I32();
        r.PolyBaseY1 = in.I32();
        r.PolyBaseX2 = in.I32();
        r.PolyBaseY2 = in.I32();
        if (V >= ';')
            r.PolylineClosed = in.Bool();
    }
    if (k == iekANGLE) {
        if (V >= ':')
            for (TPoint& p : r.AnglePoints)
                p = in.Point();
        else
            std::copy(std::begin(Template.AnglePoints), std::end(Template.AnglePoints), r.AnglePoints);
        if (V >= 'K')
            r.LogFont = in.Font();
        else
            r.LogFont = DefaultMeasureFont(Template, 10);
    }
    return false;
}

// Every byte from the stream's position to its end: memory streams are
// read in place, others through a copy kept in Copy.
std::span<const uint8_t> RestOf(TStream& s, std::string& Copy)
{
    const uint8_t* base = nullptr;
    int64_t total = 0;
    if (auto* mem = dynamic_cast<TCustomMemoryStream*>(&s)) {
        base = static_cast<const uint8_t*>(mem->Memory());
        total = mem->Size();
    } else if (auto* str = dynamic_cast<TStringStream*>(&s)) {
        base = reinterpret_cast<const uint8_t*>(str->DataString().data());
        total = str->Size();
    }
    if (base) {
        // The position is clamped to [0, total], so the span never starts outside the memory.
        const int64_t at = std::clamp<int64_t>(s.Position(), 0, total);
        return {base + at, size_t(total - at)};
    }
    const int64_t left = s.Size() - s.Position();
    Copy.resize(static_cast<size_t>(std::max<int64_t>(left, 0)));
    Copy.resize(static_cast<size_t>(s.Read(Copy.data(), static_cast<int64_t>(Copy.size()))));
    return {reinterpret_cast<const uint8_t*>(Copy.data()), Copy.size()};
}

// PNG chunk lengths are stored most significant byte first, unlike the native-order numbers of the
// records.
uint32_t BigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Reads Count bytes that must all be there.
void ReadExact(TStream& s, void* Dest, int64_t Count)
{
    // A count of zero or less reads nothing and succeeds.
    if (Count > 0 && s.Read(Dest, Count) != Count)
        Damaged("the block ends early");
}

// A whole PNG stream (signature to IEND) or BMP file from the stream; the
// position ends right after it.
std::string ReadPictureBytes(TStream& s, bool Bmp)
{
    // Every size found in a header is checked against this count of bytes left before anything is
    // reserved for it.
    const int64_t left = s.Size() - s.Position();
    std::string bytes;
    if (Bmp) {
        bytes.resize(14);
        ReadExact(s, bytes.data(), 14);
        uint32_t size;
        // The file size at offset 2 of the 14-byte header is copied in native order. It must cover
        // at least 54 bytes and fit in what is left. For example, size 54000 with 50000 bytes left
        // is refused.
        std::memcpy(&size, bytes.data() + 2, 4);
        if (bytes[0] != 'B' || bytes[1] != 'M' || size < 54 || size > left)
            Damaged("a picture is not a BMP");
        bytes.resize(size);
        ReadExact(s, bytes.data() + 14, size - 14);
        return bytes;
    }
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    bytes.resize(8);
    ReadExact(s, bytes.data(), 8);
    if (std::memcmp(bytes.data(), sig, 8) != 0)
        Damaged("a picture is not a PNG");
    for (;;) {
        uint8_t head[8];
        ReadExact(s, head, 8);
        const uint32_t len = BigEndian32(head);
        // Each chunk takes 8 bytes of length and type, len bytes of data and 4 bytes of CRC. A
        // 13-byte chunk therefore adds 25 bytes. The check counts the bytes collected so far plus
        // 12 plus len, and lengths above 0x7FFFFFFF are refused.
        if (len > 0x7FFFFFFF || bytes.size() + 12 + uint64_t(len) > uint64_t(left))
            Damaged("a picture's chunk is longer than the data");
        const size_t at = bytes.size();
        bytes.append(reinterpret_cast<const char*>(head), 8);
        bytes.resize(at + 8 + len + 4);
        ReadExact(s, bytes.data() + at + 8, int64_t(len) + 4);
        // Reading stops right after the chunk whose type is IEND, so the stream is left at the
        // byte after the picture.
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            return bytes;
    }
}

// Decoder exceptions and empty results are both turned into Damaged, so callers see one kind of
// error.
std::unique_ptr<TIEBitmap> DecodePicture(const std::string& Bytes, bool Bmp)
{
    auto b = std::make_unique<TIEBitmap>();
    TVivezUzIO io;
    io.SetAttachedIEBitmap(b.get());
    TStringStream src(Bytes);
    try {
        if (Bmp)
            io.LoadFromStreamBMP(src);
        else
            io.LoadFromStreamPNG(src);
    } catch (const Exception&) {
        Damaged("a picture cannot be decoded");
    }
    if (io.Aborting() || b->GetWidth() <= 0 || b->GetHeight() <= 0)
        Damaged("a picture cannot be decoded");
    return b;
}

// The alpha rows of versions '7' to '<': int32 L, then a zlib stream of the
// rows, the last row first.
void ReadAlphaRows(TStream& s, TIEBitmap& Picture)
{
    int32_t len;
    ReadExact(s, &len, 4);
    // The length is checked against the stream's remaining bytes before the buffer is allocated.
    if (len < 0 || len > s.Size() - s.Position())
        Damaged("the alpha rows are longer than the data");
    std::string packed(static_cast<size_t>(len), '\0');
    ReadExact(s, packed.data(), len);
    TIEBitmap* alpha = Picture.GetAlphaChannel();
    // The inflated data must hold rowLen*h bytes. Row y of the data goes to scanline h-1-y: with
    // h=4, data row 0 fills scanline 3 and data row 3 fills scanline 0.
    const int32_t rowLen = alpha->GetRowLen();
    const int32_t h = alpha->GetHeight();
    std::vector<uint8_t> rows;
    try {
        ZDecompress(packed.data(), len, rows, int64_t(rowLen) * h);
    } catch (const Exception&) {
        Damaged("the alpha rows cannot be inflated");
    }
    if (rows.size() < size_t(rowLen) * size_t(h))
        Damaged("the alpha rows are short");
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(alpha->GetScanLine(h - 1 - y), rows.data() + size_t(y) * size_t(rowLen), size_t(rowLen));
}

// The objects part: one zlib stream, inflated whole; it must end properly.
// Deflate expands at most about a thousandfold, so the output stays bounded
// by the input. The source is left right after the compressed data.
struct TInflated {
    std::unique_ptr<uint8_t[]> Data;
    size_t Size = 0;
};

TInflated InflateRest(TStream& s)
{
    // The starting position is needed to put the stream right after the bytes zlib consumed;
    // anything after them is left unread.
    const int64_t start = s.Position();
    std::string copy;
    const std::span<const uint8_t> packed = RestOf(s, copy);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        Damaged("the objects cannot be inflated");
    // Records deflate to about a fifth; the buffer doubles when short.
    TInflated out;
    // The first buffer is six times the compressed size, kept between 64 KiB and 64 MiB. For
    // example, 20000 compressed bytes gives 120000, while 5000 gives the 65536 floor.
    size_t capacity = std::clamp<size_t>(packed.size() * 6, 65536, size_t(64) << 20);
    out.Data = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    z.next_in = const_cast<Bytef*>(packed.data());
    // avail_in and avail_out are 32-bit in zlib, so both are capped at 0xFFFFFFFF.
    z.avail_in = static_cast<uInt>(std::min<size_t>(packed.size(), 0xFFFFFFFFu));
    int r = Z_OK;
    // The loop stops on Z_STREAM_END or on any error; Z_BUF_ERROR also ends it. The buffer doubles
    // only after a pass has filled it completely.
    while (r == Z_OK) {
        if (out.Size == capacity) {
            capacity *= 2;
            auto grown = std::make_unique_for_overwrite<uint8_t[]>(capacity);
            std::memcpy(grown.get(), out.Data.get(), out.Size);
            out.Data = std::move(grown);
        }
        z.next_out = out.Data.get() + out.Size;
        z.avail_out = static_cast<uInt>(std::min<size_t>(capacity - out.Size, 0xFFFFFFFFu));
        const uInt offered = z.avail_out;
        r = inflate(&z, Z_NO_FLUSH);
        out.Size += offered - z.avail_out;
    }
    const uLong used = z.total_in;
    inflateEnd(&z);
    // Anything short of a proper stream end is treated as damage, so truncated data cannot yield a
    // partial object list.
    if (r != Z_STREAM_END)
        Damaged("the objects' compressed data is damaged or ends early");
    s.SetPosition(start + int64_t(used));
    return out;
}

}  // namespace

// ------------------------------------------------------------ the view

void TVivezUzVect::SaveObj(TStream& Stream, int hobj)
{
    std::string buf;
    IEVOut out(buf);
    if (hobj == -3 || hobj == -4) {
        for (int h : FZOrder)
            if (FObjArray[size_t(h)].Kind != iekNONE)
                WriteRecord(out, FObjArray[size_t(h)], h);
    } else if (hobj >= 0) {
        if (const TIEVObject* o = GetObj(hobj); o && o->Kind != iekNONE)
            WriteRecord(out, *o, hobj);
    }
    Stream.WriteBuffer(buf.data(), int64_t(buf.size()));
}

void TVivezUzVect::SaveToStreamIEV(TStream& Stream)
{
    // A text being edited in place writes its edits back first.
    if (IsEditMode())
        CancelInteracts();
    // PackBMP runs before the pool count is written, so the count and the entries written below
    // both come from the pool as it stands after packing.
    PackBMP();
    const int64_t start = Stream.Position();
    std::string head;
    IEVOut out(head);
    out.Bytes("IEV", 3);
    out.U8(static_cast<uint8_t>(IEVVersion));
    // A placeholder for the block's total length, four bytes after the start. It is patched once
    // the block has been written.
    out.I32(0);
    out.F64(FScale);
    out.I32(BitmapPoolCount());
    Stream.WriteBuffer(head.data(), int64_t(head.size()));
    for (int32_t i = 0; i < BitmapPoolCount(); ++i) {
        TIEVBitmap& e = FBitmapPool[size_t(i)];
        // The template's own use of a picture is not counted. A picture used only by the template
        // is written with count 0 and no picture data, and the reader skips entries whose count is
        // not positive.
        const int32_t r = e.RefCount - (i == FTemplate.BitmapIdx ? 1 : 0);
        Stream.WriteBuffer(&r, 4);
        if (r > 0)
            IEVWritePicture(Stream, e.Bitmap.get());
    }
    // Most records take about a hundred bytes: room for them at once.
    std::string records;
    records.reserve(4 + FZOrder.size() * 128);
    IEVOut rec(records);
    int32_t count = 0;
    // A placeholder for the record count. Containers are skipped, so the count is only known after
    // the loop, when it is copied over these four bytes.
    rec.I32(0);
    for (int h : FZOrder)
        if (FObjArray[size_t(h)].Kind != iekNONE) {
            WriteRecord(rec, FObjArray[size_t(h)], h);
            ++count;
        }
    std::memcpy(records.data(), &count, 4);
    std::vector<uint8_t> packed;
    ZCompress(records.data(), int64_t(records.size()), packed);
    Stream.WriteBuffer(packed.data(), int64_t(packed.size()));
    const int64_t end = Stream.Position();
    // The length covers everything from the "IEV" tag to the end of the compressed records. The
    // stream must be seekable, since the method returns to start+4 and then back to end.
    const int32_t length = static_cast<int32_t>(end - start);
    Stream.SetPosition(start + 4);
    Stream.WriteBuffer(&length, 4);
    Stream.SetPosition(end);
}

bool TVivezUzVect::LoadFromStreamIEV(TStream& Stream)
{
    char magic[4];
    // An unknown tag or version returns false without touching the view, although up to four bytes
    // have already been read from the stream.
    if (Stream.Read(magic, 4) != 4 || std::memcmp(magic, "IEV", 3) != 0 || magic[3] < IEVOldestVersion ||
        magic[3] > IEVVersion)
        return false;
    const char v = magic[3];

    // Phase one: everything into plain records and pictures.
    double scale;
    std::vector<std::unique_ptr<TIEBitmap>> pool;
    std::vector<TIEVObject> records;
    try {
        uint8_t head[12];
        // Version '1' stores an int32 scale, giving an 8-byte head; later versions store a double,
        // giving 12. In both, the first four bytes hold the length written by the saver, which is
        // skipped.
        const int32_t headLen = v == '1' ? 8 : 12;
        ReadExact(Stream, head, headLen);
        if (v == '1') {
            int32_t s;
            std::memcpy(&s, head + 4, 4);
            scale = s;
        } else {
            std::memcpy(&scale, head + 4, 8);
        }
        int32_t n;
        ReadExact(Stream, &n, 4);
        // Every entry takes at least its four-byte count.
        if (n < 0 || int64_t(n) * 4 > Stream.Size() - Stream.Position())
            Damaged("the picture pool is larger than the data");
        pool.resize(size_t(n));
        for (auto& entry : pool) {
            int32_t r;
            ReadExact(Stream, &r, 4);
            if (r <= 0)
                continue;
            // Versions up to '2' store BMP pictures and later versions PNG. Only versions '7'
            // through '<' follow each picture with separate alpha rows.
            const bool bmp = v <= '2';
            entry = DecodePicture(ReadPictureBytes(Stream, bmp), bmp);
            if (v >= '7' && v <= '<')
                ReadAlphaRows(Stream, *entry);
        }
        const TInflated data = InflateRest(Stream);
        IEVIn in(data.Data.get(), data.Size);
        const size_t m = in.Count(22, "there are more objects than the data holds");
        records.reserve(m);
        for (size_t i = 0; i < m; ++i)
            ReadRecord(in, v, FTemplate, 0, records);
    } catch (const EIEVError&) {
        throw;
    } catch (const Exception& e) {
        throw EIEVError("Damaged vector object data: " + e.Message());
    }

    // Phase two: nothing below can fail on the data.
    if (IsEditMode())
        CancelInteracts();
    std::unique_ptr<TIEBitmap> templatePicture;
    // The template's picture is copied before its pool entry is freed, because the pool is
    // replaced below; it is set again after the objects are in place.
    if (TIEBitmap* t = GetBitmap(FTemplate.BitmapIdx)) {
        templatePicture = std::make_unique<TIEBitmap>();
        templatePicture->Assign(t);
    }
    FreeBitmap(FTemplate.BitmapIdx);
    FTemplate.BitmapIdx = -1;
    const bool autoUndo = ObjAutoUndo;
    // ObjAutoUndo is held false while RemoveAllObjects runs and then put back to its earlier
    // value.
    ObjAutoUndo = false;
    RemoveAllObjects();
    ObjAutoUndo = autoUndo;
    SetScale(scale);
    // Room for every object at once: the capacity that adding them one by
    // one ends with.
    if (!records.empty()) {
        // The reserve is rounded to the capacity that adding objects one by one would reach. One
        // record gives 522; 600 records give 599/512*512+522 = 1034.
        const size_t room = (records.size() - 1) / 512 * 512 + 522;
        FObjArray.reserve(room);
        FObjLive.reserve(room);
        FZOrder.reserve(room);
    }

    const bool share = ShareBitmaps;
    // ShareBitmaps is held true while objects are added with pool indexes taken from the file,
    // then restored after the unused pictures are freed.
    ShareBitmaps = true;
    FBitmapPool.clear();
    FBitmapPool.resize(pool.size());
    for (size_t i = 0; i < pool.size(); ++i)
        FBitmapPool[i].Bitmap = std::move(pool[i]);
    for (TIEVObject& r : records) {
        // The user data is taken out before the record is moved and set on the stored object
        // directly, so it ends up on that object whatever AddVObject does with the record.
        std::vector<uint8_t> user = std::move(r.UserDataBytes);
        const int32_t userLen = r.UserDataLen;
        const int h = AddVObject(std::move(r));
        TIEVObject& o = FObjArray[size_t(h)];
        o.UserDataBytes = std::move(user);
        o.UserDataLen = userLen;
    }
    // Pictures no object refers to are not kept.
    for (TIEVBitmap& e : FBitmapPool)
        if (e.RefCount == 0)
            e.Bitmap.reset();
    ShareBitmaps = share;
    if (templatePicture)
        SetObjBitmapNU(-1, templatePicture.get());
    DoVectorialChanged();
    Update();
    return true;
}

// Reads one record at the stream's position and leaves the stream just after it. A container adds
// all its members and returns -4. Otherwise the new object's handle is returned. Unlike
// LoadFromStreamIEV, nothing is read ahead, and failures propagate as they are thrown.
int TVivezUzVect::ReadObj(TStream& Stream, char Version, bool KeepIndex)
{
    if (Version < IEVOldestVersion || Version > IEVVersion)
        throw EIEVError("Unknown vector object version");
    const int64_t start = Stream.Position();
    std::string copy;
    const std::span<const uint8_t> rest = RestOf(Stream, copy);
    IEVIn in(rest.data(), rest.size());
    std::vector<TIEVObject> records;
    const bool container = ReadRecord(in, Version, FTemplate, 0, records);
    // The stream is advanced by exactly the bytes the record used, whether they were viewed in
    // place or copied.
    Stream.SetPosition(start + int64_t(in.Pos() - rest.data()));
    int h = -4;
    for (TIEVObject& r : records) {
        if (!KeepIndex)
            r.BitmapIdx = -1;
        h = AddVObject(r);
        TIEVObject& o = FObjArray[size_t(h)];
        o.UserDataBytes = std::move(r.UserDataBytes);
        o.UserDataLen = r.UserDataLen;
    }
    return container ? -4 : h;
}

void TVivezUzVect::SaveToFileIEV(const std::string& FileName)
{
    // Built in memory and put in place whole: a failed save keeps the old file.
    TStringStream s;
    SaveToStreamIEV(s);
    ReplaceFileContents(FileName, s.DataString());
}

bool TVivezUzVect::LoadFromFileIEV(const std::string& FileName)
{
    // fmShareDenyWrite keeps other writers out while the block is parsed.
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return LoadFromStreamIEV(f);
}

// Pictures read here are always treated as PNG.
std::unique_ptr<TIEBitmap> IEVReadPicture(TStream& Stream)
{
    return DecodePicture(ReadPictureBytes(Stream, false), false);
}

// The picture is written as a PNG, the form ReadPictureBytes expects for versions after '2'.
void IEVWritePicture(TStream& Stream, TIEBitmap* Picture)
{
    TVivezUzIO io;
    io.SetAttachedIEBitmap(Picture);
    io.SaveToStreamPNG(Stream);
}
