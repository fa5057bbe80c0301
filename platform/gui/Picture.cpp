/*
 * Gives TGraphic its file and change handling, and lets TPicture hold either a graphic or a
 * bitmap, never both: SetGraphic drops the bitmap and Bitmap drops the graphic. The held object's
 * OnChange is routed to the picture's Changed. A mutex-guarded registry maps extensions to graphic
 * classes. LoadFromFile looks the class up under the lock, then creates and loads the graphic
 * outside it, and installs it only after loading succeeded.
 */
#include "platform/gui/Picture.h"

#include <algorithm>
#include <mutex>

#include "platform/base/Exceptions.h"
#include "platform/base/Files.h"
#include "platform/base/SafeFileStream.h"
#include "platform/base/Streams.h"
#include "platform/base/Strings.h"

namespace {

struct TRegistry {
    std::mutex Lock;
    std::vector<TPicture::TFileFormat> Formats;
};

TRegistry& Registry()
{
    // A function-local static is built on first use, so registrations made from other static
    // initialisers find it ready.
    static TRegistry registry;
    return registry;
}

std::string ExtensionOf(const std::string& FileName)
{
    std::string ext = ExtractFileExt(FileName);
    // The leading dot is removed when present, so ".png" becomes "png", the form the registry
    // compares.
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    return ext;
}

}  // namespace

// --- TGraphic ------------------------------------------------------------------------

void TGraphic::Assign(TObject* Source)
{
    throw EConvertError(std::string("Cannot assign a ") + (Source ? typeid(*Source).name() : "nil") + " to a " +
                        typeid(*this).name());
}

void TGraphic::ReadData(TStream& Stream)
{
    LoadFromStream(Stream);
}

void TGraphic::WriteData(TStream& Stream)
{
    SaveToStream(Stream);
}

void TGraphic::LoadFromFile(const std::string& FileName)
{
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& FileName)
{
    // Commit is reached only when SaveToStream returned without throwing.
    TSafeFileStream stream(FileName);
    SaveToStream(stream);
    stream.Commit();
}

void TGraphic::SetModified(bool Value)
{
    // True goes through Changed, so OnChange fires as well; false only clears the flag and
    // announces nothing.
    if (Value)
        Changed();
    else
        FModified = false;
}

void TGraphic::Changed()
{
    FModified = true;
    if (OnChange)
        OnChange(this);
}

// --- TPicture ------------------------------------------------------------------------

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::SetGraphic(std::unique_ptr<TGraphic> Graphic)
{
    // The bitmap is dropped first, so at most one of FBitmap and FGraphic is held.
    FBitmap.reset();
    FGraphic = std::move(Graphic);
    if (FGraphic)
        FGraphic->OnChange = [this](TObject*) { Changed(); };
    // This fires for nullptr too, because emptying the picture is also a change.
    Changed();
}

TBitmap* TPicture::Bitmap()
{
    // The bitmap is created on first use; any graphic held is discarded here without firing
    // OnChange.
    if (!FBitmap) {
        FGraphic.reset();
        FBitmap = std::make_unique<TBitmap>();
        FBitmap->OnChange = [this](TObject*) { Changed(); };
    }
    return FBitmap.get();
}

int32_t TPicture::Width() const
{
    // A bitmap takes precedence over a graphic, and an empty picture reports 0.
    return FBitmap ? FBitmap->Width() : FGraphic ? FGraphic->GetWidth() : 0;
}

int32_t TPicture::Height() const
{
    return FBitmap ? FBitmap->Height() : FGraphic ? FGraphic->GetHeight() : 0;
}

void TPicture::Draw(TCanvas* Canvas, const TRect& Rect)
{
    if (FBitmap)
        Canvas->StretchDraw(Rect, FBitmap.get());
    else if (FGraphic)
        FGraphic->Draw(Canvas, Rect);
}

void TPicture::LoadFromFile(const std::string& FileName)
{
    const std::string ext = ExtensionOf(FileName);
    std::function<std::unique_ptr<TGraphic>()> create;
    {
        TRegistry& r = Registry();
        std::lock_guard<std::mutex> guard(r.Lock);
        // RegisterFileFormat keeps one entry per extension, so at most one entry matches.
        for (const TFileFormat& f : r.Formats)
            if (SameText(f.Extension, ext))
                create = f.GraphicClass.Create;
    }
    // Only the factory is copied out under the lock. If the graphic's load throws, the picture
    // keeps what it held.
    if (!create)
        throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
    std::unique_ptr<TGraphic> graphic = create();
    graphic->LoadFromFile(FileName);
    SetGraphic(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& FileName)
{
    // Nothing is written when the picture holds a bitmap or nothing.
    if (FGraphic)
        FGraphic->SaveToFile(FileName);
}

void TPicture::RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                  const TGraphicClass& GraphicClass)
{
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    // The old entry is removed before the new one is appended, so a re-registered extension moves
    // to the end of FileFormats.
    std::erase_if(r.Formats, [&](const TFileFormat& f) { return SameText(f.Extension, Extension); });
    r.Formats.push_back({Extension, Description, GraphicClass});
}

void TPicture::UnregisterGraphicClass(const TGraphicClass& GraphicClass)
{
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    // Entries are matched by type_index only; the factories are not compared.
    std::erase_if(r.Formats, [&](const TFileFormat& f) { return f.GraphicClass.Type == GraphicClass.Type; });
}

std::vector<TPicture::TFileFormat> TPicture::FileFormats()
{
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    // The caller gets a copy taken under the lock.
    return r.Formats;
}

void TPicture::Changed()
{
    if (OnChange)
        OnChange(this);
}
