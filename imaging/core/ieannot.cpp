/*
 * Gives annotations their attribute record, a fixed block of AttribSize bytes that accessors read
 * and write as little-endian 32-bit fields or raw bytes at fixed offsets, and gives
 * TIEImagingAnnot an owning list of them. Every typed getter and setter funnels through GetInt and
 * SetInt, which range-check the offset, except the colour and font accessors, which touch the
 * bytes directly. Assign rebuilds the list as deep copies, and the stream methods are deliberately
 * empty.
 */
#include "imaging/core/ieannot.h"

#include <bit>
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemeta_io.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Numbers.h"

// GetLE32 and PutLE32 fix the byte order of the integer fields, but the font record is copied with
// memcpy in native layout, so it only matches the file on little-endian hosts.
static_assert(std::endian::native == std::endian::little, "the attribute record is copied as little-endian");

namespace {

// Offsets in the attribute record.
constexpr int32_t OfsType = 0;
// The rectangle takes four consecutive fields (left, top, right, bottom) at 4, 8, 12 and 16,
// ending just before Color1 at 20.
constexpr int32_t OfsRect = 4;
constexpr int32_t OfsColor1 = 20;
constexpr int32_t OfsColor2 = 24;
constexpr int32_t OfsHighlighting = 28;
constexpr int32_t OfsLineWidth = 36;
constexpr int32_t OfsLogFont = 48;
constexpr int32_t OfsVectMark1 = 116;
constexpr int32_t OfsVectMark2 = 120;
// The font record starts at 48 and must end within the record: 48 + sizeof(TLogFont) may be at
// most 164.
static_assert(OfsLogFont + sizeof(TLogFont) <= TIEImagingObject::AttribSize);

}  // namespace

TIEImagingObject::TIEImagingObject() = default;

TIEImagingObject::~TIEImagingObject() = default;

static void CheckAttribOffset(int32_t Offset)
{
    // A field needs four bytes, so the highest valid offset is AttribSize - 4 = 160; 161 or any
    // negative offset throws.
    if (Offset < 0 || Offset > TIEImagingObject::AttribSize - 4)
        throw EInvalidArgument("Attribute offset out of range (" + std::to_string(Offset) + ")");
}

int32_t TIEImagingObject::GetInt(int32_t Offset) const
{
    CheckAttribOffset(Offset);
    return static_cast<int32_t>(iemeta::GetLE32(Attrib.data() + Offset));
}

void TIEImagingObject::SetInt(int32_t Offset, int32_t Value)
{
    CheckAttribOffset(Offset);
    iemeta::PutLE32(Attrib.data() + Offset, static_cast<uint32_t>(Value));
}

int32_t TIEImagingObject::GetType() const
{
    return GetInt(OfsType);
}

void TIEImagingObject::SetType(int32_t Value)
{
    SetInt(OfsType, Value);
}

TRect TIEImagingObject::GetRect() const
{
    TRect r;
    r.Left = GetInt(OfsRect);
    r.Top = GetInt(OfsRect + 4);
    r.Right = GetInt(OfsRect + 8);
    r.Bottom = GetInt(OfsRect + 12);
    return r;
}

void TIEImagingObject::SetRect(const TRect& Value)
{
    SetInt(OfsRect, Value.Left);
    SetInt(OfsRect + 4, Value.Top);
    SetInt(OfsRect + 8, Value.Right);
    SetInt(OfsRect + 12, Value.Bottom);
}

TRGB TIEImagingObject::GetColorAt(int32_t Offset) const
{
    // Unchecked indexing: callers pass only OfsColor1 or OfsColor2, whose three bytes lie well
    // inside the record.
    return {Attrib[Offset], Attrib[Offset + 1], Attrib[Offset + 2]};
}

void TIEImagingObject::SetColorAt(int32_t Offset, TRGB Value)
{
    Attrib[Offset] = Value.b;
    Attrib[Offset + 1] = Value.g;
    Attrib[Offset + 2] = Value.r;
    // The fourth byte of a colour field is always reset to zero, whatever it held before.
    Attrib[Offset + 3] = 0;
}

TRGB TIEImagingObject::GetColor1() const
{
    return GetColorAt(OfsColor1);
}

void TIEImagingObject::SetColor1(TRGB Value)
{
    SetColorAt(OfsColor1, Value);
}

TRGB TIEImagingObject::GetColor2() const
{
    return GetColorAt(OfsColor2);
}

void TIEImagingObject::SetColor2(TRGB Value)
{
    SetColorAt(OfsColor2, Value);
}

bool TIEImagingObject::GetHighlighting() const
{
    return GetInt(OfsHighlighting) != 0;
}

void TIEImagingObject::SetHighlighting(bool Value)
{
    // True is written as -1, all bits set; the getter treats any nonzero value as true.
    SetInt(OfsHighlighting, Value ? -1 : 0);
}

int32_t TIEImagingObject::GetLineWidth() const
{
    return GetInt(OfsLineWidth);
}

void TIEImagingObject::SetLineWidth(int32_t Value)
{
    SetInt(OfsLineWidth, Value);
}

TLogFont TIEImagingObject::GetLogFont() const
{
    TLogFont font;
    // Raw byte copy of the whole font record, including any bytes the accessors never interpret.
    std::memcpy(&font, Attrib.data() + OfsLogFont, sizeof font);
    return font;
}

void TIEImagingObject::SetLogFont(const TLogFont& Value)
{
    std::memcpy(Attrib.data() + OfsLogFont, &Value, sizeof Value);
}

void TIEImagingObject::MarkFromVectorObject()
{
    SetInt(OfsVectMark1, -1);
    SetInt(OfsVectMark2, 0xFF83F);
}

TIEImagingAnnot::~TIEImagingAnnot() = default;

void TIEImagingAnnot::Clear()
{
    FObjects.clear();
}

TIEImagingObject* TIEImagingAnnot::GetObject(int32_t Index) const
{
    // Checked against the signed count, so both negative indices and indices at or past the end
    // throw.
    if (Index < 0 || Index >= GetObjectsCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FObjects[static_cast<size_t>(Index)].get();
}

int32_t TIEImagingAnnot::AddObject(std::unique_ptr<TIEImagingObject> Object)
{
    FObjects.push_back(std::move(Object));
    // The new element is last, so its index is count - 1; the first object added answers 0.
    return GetObjectsCount() - 1;
}

void TIEImagingAnnot::Assign(const TIEImagingAnnot* Source)
{
    // Self-assignment must stop here, because Clear below would destroy the very objects about to
    // be copied.
    if (Source == nullptr || Source == this)
        return;
    Clear();
    for (const auto& src : Source->FObjects) {
        auto obj = std::make_unique<TIEImagingObject>();
        // The whole record is copied, so bytes no accessor names survive the copy.
        obj->Attrib = src->Attrib;
        obj->Points = src->Points;
        obj->Text = src->Text;
        // A source without an image leaves the copy's Image null; otherwise a fresh bitmap takes
        // the content, so the two lists never share a bitmap.
        if (src->Image) {
            obj->Image = std::make_unique<TIEBitmap>();
            obj->Image->Assign(src->Image.get());
        }
        FObjects.push_back(std::move(obj));
    }
}

// Both bodies are empty, so annotations never reach or come back from this stream form.
void TIEImagingAnnot::SaveToStream(TStream&) const {}

void TIEImagingAnnot::LoadFromStream(TStream&) {}
