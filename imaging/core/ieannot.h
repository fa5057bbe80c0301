// Imaging annotations of TIFF tag 32932: lines, freehand strokes, rectangles,
// text notes and pasted images drawn over a scanned page. TIEImagingAnnot
// holds them, parses the tag's data and builds it again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/iedefs.h"
#include "platform/base/Object.h"
#include "platform/gui/Graphics.h"

class TIEBitmap;
class TStream;

// The TIFF tag that carries the annotation block.
constexpr int32_t IEIMAGINGANNOTTAG = 32932;

// Annotation types (the first field of the attribute record).
enum : int32_t {
    ieiaImage = 1,
    ieiaImageRef = 2,
    ieiaStraightLine = 3,
    ieiaFreehandLine = 4,
    ieiaHollowRect = 5,
    ieiaFilledRect = 6,
    ieiaTypedText = 7,
    ieiaTextFromFile = 8,
    ieiaTextStamp = 9,
    ieiaAttachANote = 10,
    ieiaImageEmbedded = 12,
};

// One annotation.
class TIEImagingObject : public TObject {
public:
    static constexpr int32_t AttribSize = 164;

    TIEImagingObject();
    ~TIEImagingObject() override;
    TIEImagingObject(const TIEImagingObject&) = delete;
    TIEImagingObject& operator=(const TIEImagingObject&) = delete;

    // The attribute record exactly as in the file; the bytes the accessors
    // below do not name are kept as read (zero for new annotations).
    std::array<uint8_t, AttribSize> Attrib{};
    // Relative to the rectangle's left and top.
    std::vector<TPoint> Points;
    // Zero-terminated in the file; line breaks are CR LF. Empty when none.
    std::string Text;
    std::unique_ptr<TIEBitmap> Image;

    int32_t GetType() const;
    void SetType(int32_t Value);
    TRect GetRect() const;
    void SetRect(const TRect& Value);
    // Blue, green, red, 0 in the record.
    TRGB GetColor1() const;
    void SetColor1(TRGB Value);
    TRGB GetColor2() const;
    void SetColor2(TRGB Value);
    // Stored as -1 or 0.
    bool GetHighlighting() const;
    void SetHighlighting(bool Value);
    int32_t GetLineWidth() const;
    void SetLineWidth(int32_t Value);
    // The font record: height negative and in points.
    TLogFont GetLogFont() const;
    void SetLogFont(const TLogFont& Value);
    // Offsets 116 and 120 as annotations made from vector objects carry them.
    void MarkFromVectorObject();

    // A 32-bit field of the record; offsets beyond it raise EInvalidArgument.
    int32_t GetInt(int32_t Offset) const;
    void SetInt(int32_t Offset, int32_t Value);

private:
    TRGB GetColorAt(int32_t Offset) const;
    void SetColorAt(int32_t Offset, TRGB Value);
};

class TIEImagingAnnot : public TObject {
public:
    TIEImagingAnnot() = default;
    ~TIEImagingAnnot() override;
    TIEImagingAnnot(const TIEImagingAnnot&) = delete;
    TIEImagingAnnot& operator=(const TIEImagingAnnot&) = delete;

    void Clear();
    int32_t GetObjectsCount() const { return static_cast<int32_t>(FObjects.size()); }
    // Indices outside the list raise EListError.
    TIEImagingObject* GetObject(int32_t Index) const;
    // Takes ownership; answers the new index.
    int32_t AddObject(std::unique_ptr<TIEImagingObject> Object);
    // Clear, then a deep copy of every annotation; nothing for nullptr.
    void Assign(const TIEImagingAnnot* Source);

    // Annotations are not part of the parameters' stream form: both do nothing.
    void SaveToStream(TStream& Stream) const;
    void LoadFromStream(TStream& Stream);

    // The tag's data; an empty list gives an empty buffer.
    void SaveToStandardBuffer(std::vector<uint8_t>& Buffer) const;
    // Appends the annotations of the tag's data (the list is not cleared).
    // The parse stops at the first field that does not fit in Length or does
    // not agree with its block; the annotation it was in is dropped and the
    // ones before it are kept. Nothing is reported.
    void LoadFromStandardBuffer(const void* Buffer, int64_t Length);

private:
    std::vector<std::unique_ptr<TIEImagingObject>> FObjects;
};
