// The annotation block of an image file (the standard buffer) read into and
// written from the annotation objects: embedded images travel as DIBs, text
// sizes through the screen's resolution, so this part sits above the pixel
// kernels while the objects themselves stay in the core.
#include <bit>
#include <cstring>

#include "imaging/core/ieannot.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemeta_io.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Numbers.h"

namespace {

// Block types of the annotation data.
constexpr int32_t BlockDefaultNamed = 2;
constexpr int32_t BlockAttributes = 5;
constexpr int32_t BlockNamed = 6;

constexpr int32_t ImageDataSize = 56;  // the "OiAnoDat" block of image annotations

bool IsImageType(int32_t Type)
{
    return Type == ieiaImage || Type == ieiaImageRef || Type == ieiaImageEmbedded;
}

bool IsLineType(int32_t Type)
{
    return Type == ieiaStraightLine || Type == ieiaFreehandLine;
}

bool IsTextType(int32_t Type)
{
    return Type >= ieiaTypedText && Type <= ieiaAttachANote;
}

struct TNamedBlock {
    std::string Name;
    const uint8_t* Data;
    uint32_t Size;
};

const TNamedBlock* FindBlock(const std::vector<TNamedBlock>& Own, const std::vector<TNamedBlock>& Defaults,
                             const char* Name)
{
    for (const std::vector<TNamedBlock>* set : {&Own, &Defaults})
        for (const TNamedBlock& block : *set)
            if (block.Name == Name)
                return &block;
    return nullptr;
}

// Builds the annotation whose attribute record and named blocks were read.
// Answers false when a block's contents do not agree with its size.
bool FinishAnnotation(const std::array<uint8_t, TIEImagingObject::AttribSize>& Attrib,
                      const std::vector<TNamedBlock>& Own, const std::vector<TNamedBlock>& Defaults,
                      std::unique_ptr<TIEImagingObject>& Result)
{
    auto obj = std::make_unique<TIEImagingObject>();
    obj->Attrib = Attrib;
    const int32_t type = obj->GetType();
    if (type < 1)
        return true;  // the zero record before the first annotation, or junk: dropped
    if (type == ieiaImage) {
        if (const TNamedBlock* dib = FindBlock(Own, Defaults, "OiDIB")) {
            obj->Image = std::make_unique<TIEBitmap>();
            if (_CopyDIB2BitmapEx(dib->Data, dib->Size, obj->Image.get()) == 0)
                obj->Image.reset();
        }
    } else if (IsLineType(type)) {
        if (const TNamedBlock* dat = FindBlock(Own, Defaults, "OiAnoDat")) {
            if (dat->Size < 8)
                return false;
            const uint32_t count = iemeta::GetLE32(dat->Data + 4);
            if (count > (dat->Size - 8) / 8)
                return false;
            obj->Points.resize(count);
            for (uint32_t i = 0; i < count; ++i) {
                obj->Points[i].X = static_cast<int32_t>(iemeta::GetLE32(dat->Data + 8 + 8 * i));
                obj->Points[i].Y = static_cast<int32_t>(iemeta::GetLE32(dat->Data + 12 + 8 * i));
            }
        }
    } else if (IsTextType(type)) {
        if (const TNamedBlock* text = FindBlock(Own, Defaults, "OiAnText")) {
            if (text->Size < 16)
                return false;
            const int32_t scale = static_cast<int32_t>(iemeta::GetLE32(text->Data + 8));
            const uint32_t length = iemeta::GetLE32(text->Data + 12);
            if (length > text->Size - 16)
                return false;
            const char* chars = reinterpret_cast<const char*>(text->Data + 16);
            obj->Text.assign(chars, strnlen(chars, length));
            // Heights were stored at the creator's screen scale; a scale of
            // zero or less says nothing, so the height stays as it is.
            if (scale > 0 && gSystemDPIY > 0) {
                TLogFont font = obj->GetLogFont();
                font.lfHeight = Round32(72000.0 / scale * font.lfHeight / gSystemDPIY);
                obj->SetLogFont(font);
            }
        }
    }
    Result = std::move(obj);
    return true;
}

class TBlockWriter {
public:
    explicit TBlockWriter(std::vector<uint8_t>& Out) : FOut(Out) {}

    void Int(int32_t Value)
    {
        const size_t at = FOut.size();
        FOut.resize(at + 4);
        iemeta::PutLE32(FOut.data() + at, static_cast<uint32_t>(Value));
    }

    void Bytes(const void* Data, size_t Size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(Data);
        FOut.insert(FOut.end(), p, p + Size);
    }

    // A named block of the given block type; Fill writes its data, whose size
    // is patched in afterwards.
    template <typename F>
    void Named(int32_t BlockType, const char* Name, F&& Fill)
    {
        Int(BlockType);
        Int(12);
        char name[8] = {};
        std::strncpy(name, Name, sizeof name);
        Bytes(name, sizeof name);
        const size_t sizeAt = FOut.size();
        Int(0);
        Fill();
        iemeta::PutLE32(FOut.data() + sizeAt, static_cast<uint32_t>(FOut.size() - sizeAt - 4));
    }

    void NamedText(int32_t BlockType, const char* Name, const std::string& Text)
    {
        Named(BlockType, Name, [&] { Bytes(Text.c_str(), Text.size() + 1); });
    }

private:
    std::vector<uint8_t>& FOut;
};

}  // namespace

void TIEImagingAnnot::SaveToStandardBuffer(std::vector<uint8_t>& Buffer) const
{
    Buffer.clear();
    if (FObjects.empty())
        return;
    TBlockWriter w(Buffer);
    w.Int(0);
    w.Int(1);  // 4-byte size fields
    w.NamedText(BlockDefaultNamed, "OiGroup", "0");
    w.NamedText(BlockDefaultNamed, "OiIndex", "1");
    for (size_t index = 0; index < FObjects.size(); ++index) {
        const TIEImagingObject& obj = *FObjects[index];
        const int32_t type = obj.GetType();
        w.Int(BlockAttributes);
        w.Int(TIEImagingObject::AttribSize);
        w.Bytes(obj.Attrib.data(), obj.Attrib.size());
        if (IsImageType(type)) {
            w.Named(BlockNamed, "OiAnoDat", [&] {
                for (int32_t v : {1, 1000, gSystemDPIX, gSystemDPIY, gSystemDPIX, gSystemDPIY, 0, 0})
                    w.Int(v);
                const uint8_t zeros[ImageDataSize - 32] = {};
                w.Bytes(zeros, sizeof zeros);
            });
            if (obj.Image) {
                const TIEDIBBlock dib = _CopyBitmaptoDIBEx(obj.Image.get());
                w.Named(BlockNamed, "OiDIB", [&] { w.Bytes(dib.data(), dib.size()); });
            }
        } else if (IsLineType(type)) {
            w.Named(BlockNamed, "OiAnoDat", [&] {
                const int32_t count = static_cast<int32_t>(obj.Points.size());
                w.Int(count);
                w.Int(count);
                for (const TPoint& pt : obj.Points) {
                    w.Int(pt.X);
                    w.Int(pt.Y);
                }
            });
        } else if (IsTextType(type)) {
            w.Named(BlockNamed, "OiAnText", [&] {
                const size_t length = strnlen(obj.Text.c_str(), obj.Text.size());
                w.Int(0);
                w.Int(1000);
                w.Int(gSystemDPIY > 0 ? 72000 / gSystemDPIY : 0);
                w.Int(static_cast<int32_t>(length));
                w.Bytes(obj.Text.c_str(), length + 1);
            });
        }
        w.NamedText(BlockNamed, "OiGroup", "0");
        w.NamedText(BlockNamed, "OiIndex", std::to_string(index));
    }
}

void TIEImagingAnnot::LoadFromStandardBuffer(const void* Buffer, int64_t Length)
{
    if (Buffer == nullptr || Length < 8)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(Buffer);
    // A second header value of 0 marks the old layout, whose named-block size
    // fields are followed by four unused bytes.
    const int64_t namedHeader = iemeta::GetLE32(p + 4) == 0 ? 16 : 12;
    std::vector<TNamedBlock> defaults, own;
    std::array<uint8_t, TIEImagingObject::AttribSize> attrib{};
    std::vector<std::unique_ptr<TIEImagingObject>> read;
    auto finish = [&] {
        std::unique_ptr<TIEImagingObject> obj;
        if (!FinishAnnotation(attrib, own, defaults, obj))
            return false;
        if (obj)
            read.push_back(std::move(obj));
        return true;
    };
    int64_t pos = 8;
    bool complete = true;
    // Fewer bytes than a block header at the end are padding, not damage.
    while (Length - pos >= 8) {
        const int32_t type = static_cast<int32_t>(iemeta::GetLE32(p + pos));
        pos += 8;  // type and size; the size is not needed to find what follows
        if (type == BlockAttributes) {
            if (!finish() || Length - pos < TIEImagingObject::AttribSize) {
                complete = false;
                break;
            }
            std::memcpy(attrib.data(), p + pos, attrib.size());
            own.clear();
            pos += TIEImagingObject::AttribSize;
        } else if (type == BlockDefaultNamed || type == BlockNamed) {
            if (Length - pos < namedHeader) {
                complete = false;
                break;
            }
            TNamedBlock block;
            const char* name = reinterpret_cast<const char*>(p + pos);
            block.Name.assign(name, strnlen(name, 8));
            block.Size = iemeta::GetLE32(p + pos + 8);
            pos += namedHeader;
            if (block.Size > Length - pos) {
                complete = false;
                break;
            }
            block.Data = p + pos;
            pos += block.Size;
            (type == BlockDefaultNamed ? defaults : own).push_back(std::move(block));
        }
    }
    if (complete)
        finish();
    for (auto& obj : read)
        FObjects.push_back(std::move(obj));
}
