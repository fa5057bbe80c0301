// The layer file: every layer of a view with its settings and its image in
// one stream. A 25-byte header ("VIVEZUZLAYERS", version, compression, count)
// is followed by one record per layer, each ending with the absolute position
// of its image, then by the images: deflated raw blocks (compression -1) or
// files of a registered format. A layer file may come from anywhere, so the
// reader checks every count, length and position against the bytes there and
// builds all layers aside before the view changes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/iezlib.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemeta_io.h"
#include "imaging/core/ieutils_streams.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_formattable.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/view/ielayer.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SafeFileStream.h"
#include "platform/base/Streams.h"

namespace {

constexpr char kMagic[13] = {'V', 'I', 'V', 'E', 'Z', 'U', 'Z', 'L', 'A', 'Y', 'E', 'R', 'S'};
constexpr int32_t kVersion = 6;
constexpr int64_t kHeaderSize = 25;

// The record's length without name and user data, by the version it was
// written in (fields arrive with versions 3, 4 and 6).
int64_t RecordFixedSize(int32_t version)
{
    int64_t size = 43;  // the fields of every version, the image position included
    if (version > 2)
        size += 1 + 2 + 4 + 4 + 1;  // source; filter and its switch; name and user-data lengths; mask
    if (version > 3)
        ++size;
    if (version > 5)
        ++size;
    return size;
}

[[noreturn]] void Damaged(int32_t layer, const std::string& what)
{
    throw EReadError("Layer file damaged: layer " + std::to_string(layer) + ": " + what);
}

// Fields read from the stream, each checked against the bytes left first.
class TRecordReader {
public:
    TRecordReader(TStream& Stream, int32_t Layer) : FStream(Stream), FLayer(Layer) {}
    void Need(int64_t count)
    {
        if (count < 0 || count > FStream.Size() - FStream.Position())
            Damaged(FLayer, "truncated record");
    }
    uint8_t Byte()
    {
        uint8_t b = 0;
        Need(1);
        FStream.ReadBuffer(&b, 1);
        return b;
    }
    bool Bool() { return Byte() != 0; }
    void Bytes(void* data, int64_t count)
    {
        Need(count);
        FStream.ReadBuffer(data, count);
    }
    int32_t Int32()
    {
        Need(4);
        return iemeta::ReadInt32(FStream);
    }
    uint32_t UInt32() { return static_cast<uint32_t>(Int32()); }
    double Double()
    {
        const uint64_t lo = UInt32();
        const uint64_t hi = UInt32();
        const uint64_t u = lo | hi << 32;
        double v;
        std::memcpy(&v, &u, 8);
        return v;
    }
    // An ordinal below `count`.
    int32_t Ordinal(int32_t count, const char* what)
    {
        const int32_t v = Byte();
        if (v >= count)
            Damaged(FLayer, std::string(what) + " " + std::to_string(v) + " out of range");
        return v;
    }
    // A length of bytes that follow.
    int32_t Length(const char* what)
    {
        const int32_t len = Int32();
        if (len < 0 || len > FStream.Size() - FStream.Position())
            Damaged(FLayer, std::string(what) + " length " + std::to_string(len) + " beyond the file");
        return len;
    }

private:
    TStream& FStream;
    int32_t FLayer;
};

// A layer as read, before it goes into the view.
struct TLoadedLayer {
    std::unique_ptr<TIELayer> Fields;  // settings only; no owner, no view
    TIEBitmap Image;
    int64_t ImagePos = 0;
};

void WriteRecord(TStream& Stream, const TIELayer& L)
{
    auto Byte = [&](uint8_t v) { Stream.WriteBuffer(&v, 1); };
    auto Bool = [&](bool v) { Byte(v ? 1 : 0); };
    auto Int32 = [&](int32_t v) { iemeta::WriteInt32(Stream, v); };
    Bool(L.Visible);
    Bool(L.VisibleBox);
    Int32(L.Transparency);
    Int32(L.PosX);
    Int32(L.PosY);
    Bool(L.Cropped);
    Bool(L.Locked);
    Bool(L.Magnify.Enabled);
    uint64_t rate;
    std::memcpy(&rate, &L.Magnify.Rate, 8);
    Int32(static_cast<int32_t>(rate & 0xFFFFFFFFu));
    Int32(static_cast<int32_t>(rate >> 32));
    Byte(static_cast<uint8_t>(L.Magnify.Style));
    Byte(static_cast<uint8_t>(L.Magnify.Source));
    Byte(static_cast<uint8_t>(L.Operation));
    Int32(L.Width);
    Int32(L.Height);
    Byte(static_cast<uint8_t>(L.ResampleFilter));
    Bool(L.UseResampleFilter);
    Int32(static_cast<int32_t>(L.Name.size()));
    Stream.WriteBuffer(L.Name.data(), static_cast<int64_t>(L.Name.size()));
    Int32(static_cast<int32_t>(L.UserData.size()));
    Stream.WriteBuffer(L.UserData.data(), static_cast<int64_t>(L.UserData.size()));
    Bool(L.IsMask);
    Bool(L.Selectable);
    Bool(L.DrawOuter);
}

void ReadRecord(TRecordReader& r, int32_t version, TIELayer& L)
{
    L.Visible = r.Bool();
    L.VisibleBox = r.Bool();
    L.Transparency = r.Int32();
    L.PosX = r.Int32();
    L.PosY = r.Int32();
    L.Cropped = r.Bool();
    L.Locked = r.Bool();
    L.Magnify.Enabled = r.Bool();
    L.Magnify.Rate = r.Double();
    L.Magnify.Style = static_cast<TIEMagnifyStyle>(r.Ordinal(2, "magnifier style"));
    if (version > 2)
        L.Magnify.Source = static_cast<TIEMagnifySource>(r.Ordinal(2, "magnifier source"));
    L.Operation = static_cast<TIERenderOperation>(r.Ordinal(IERenderOperationCount, "blend mode"));
    L.Width = r.Int32();
    L.Height = r.Int32();
    if (version > 2) {
        L.ResampleFilter = static_cast<TResampleFilter>(r.Ordinal(rfProjectWB + 1, "resample filter"));
        L.UseResampleFilter = r.Bool();
        L.Name.resize(size_t(r.Length("name")));
        r.Bytes(L.Name.data(), int64_t(L.Name.size()));
        L.UserData.resize(size_t(r.Length("user data")));
        r.Bytes(L.UserData.data(), int64_t(L.UserData.size()));
        L.IsMask = r.Bool();
    }
    if (version > 3)
        L.Selectable = r.Bool();
    if (version > 5)
        L.DrawOuter = r.Bool();
}

// One image as a deflated raw block: its length, then the deflated bytes.
void WriteRawImage(TStream& Stream, TIEBitmap& Image)
{
    const int64_t lengthPos = Stream.Position();
    iemeta::WriteInt32(Stream, 0);
    {
        TZCompressionStream z(Stream, zcDefault);
        Image.SaveRAWToBufferOrStream(nullptr, &z);
        z.Finish();
    }
    const int64_t end = Stream.Position();
    const int64_t length = end - lengthPos - 4;
    if (length > INT32_MAX)
        throw EWriteError("Layer image too large for the layer file");
    Stream.SetPosition(lengthPos);
    iemeta::WriteInt32(Stream, static_cast<int32_t>(length));
    Stream.SetPosition(end);
}

// Deflate turns at most 1032 bytes into one; a block that claims more than
// its bytes can give is damaged before anything is allocated for it.
constexpr int64_t kMaxInflateRatio = 1032;

void ReadRawImage(TStream& Stream, int32_t layer, TIEBitmap& Image)
{
    TRecordReader r(Stream, layer);
    const int32_t length = r.Length("image");
    std::vector<uint8_t> deflated(static_cast<size_t>(length));
    r.Bytes(deflated.data(), length);
    TIEMemStream in(deflated.data(), length);
    // Inflated into a buffer that doubles as needed: the raw reader then
    // sees a whole block whose size it knows.
    const int64_t most = int64_t(length) * kMaxInflateRatio + 64;
    int64_t capacity = std::min<int64_t>(most, std::max<int64_t>(int64_t(length) * 4, 4096));
    auto block = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(capacity));
    int64_t size = 0;
    try {
        TZDecompressionStream z(in);
        for (;;) {
            const int64_t got = z.Read(block.get() + size, capacity - size);
            size += got;
            if (size < capacity)
                break;  // the end of the data
            if (capacity >= most)
                Damaged(layer, "image inflates beyond its bytes");
            const int64_t grown = std::min(most, capacity * 2);
            auto bigger = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(grown));
            std::memcpy(bigger.get(), block.get(), static_cast<size_t>(size));
            block = std::move(bigger);
            capacity = grown;
        }
    } catch (const EZLibError& e) {
        Damaged(layer, "image: " + e.Message());
    }
    if (!Image.LoadRAWFromBufferOrStream(block.get(), static_cast<size_t>(size), nullptr))
        Damaged(layer, "image is no raw bitmap block");
}

// The parameters a format writer takes from the bitmap's pixel format.
void SetSampleParams(TIOParamsVals& Params, TIEBitmap& Image)
{
    switch (Image.GetPixelFormat()) {
    case ie1g:
        Params.BITSPERSAMPLE = 1;
        Params.SAMPLESPERPIXEL = 1;
        break;
    case ie8g:
        Params.BITSPERSAMPLE = 8;
        Params.SAMPLESPERPIXEL = 1;
        break;
    default:
        Params.BITSPERSAMPLE = 8;
        Params.SAMPLESPERPIXEL = 3;
        break;
    }
}

}  // namespace

void TVivezUzView::LayersSaveToStream(TStream& Stream, int32_t Compression)
{
    if (Compression == ioTIFF)
        Compression = ioPNG;
    if (Compression != -1) {
        const PIEFileFormatInfo info = IEFileFormatGetInfo(Compression);
        if (!info || (!info->WriteFunction && !IEFormatOperationsOf(Compression).SaveStream))
            throw EInvalidArgument("Layer file: format " + std::to_string(Compression) + " cannot be written");
    }
    WriteBackCurrentLayer();
    const int32_t count = GetLayersCount();
    uint8_t header[kHeaderSize];
    std::memcpy(header, kMagic, sizeof kMagic);
    iemeta::PutLE32(header + 13, kVersion);
    iemeta::PutLE32(header + 17, static_cast<uint32_t>(Compression));
    iemeta::PutLE32(header + 21, static_cast<uint32_t>(count));
    Stream.WriteBuffer(header, kHeaderSize);

    std::vector<int64_t> slotPos;
    for (int32_t i = 0; i < count; ++i) {
        WriteRecord(Stream, *FLayers[size_t(i)]);
        slotPos.push_back(Stream.Position());
        // The slot is filled once the image's place is known.
        Stream.Seek(8, soCurrent);
    }
    // A format writer works through a component of its own on each layer's
    // bitmap, with this view's parameters, so the current layer stays.
    std::unique_ptr<TVivezUzIO> io;
    if (Compression != -1) {
        io = std::make_unique<TVivezUzIO>();
        if (TVivezUzIO* own = GetVivezUzIO())
            io->AssignParams(own);
    }
    for (int32_t i = 0; i < count; ++i) {
        const int64_t p = Stream.Position();
        uint8_t slot[8];
        iemeta::PutLE32(slot, static_cast<uint32_t>(p & 0xFFFFFFFF));
        iemeta::PutLE32(slot + 4, static_cast<uint32_t>(uint64_t(p) >> 32));
        Stream.SetPosition(slotPos[size_t(i)]);
        Stream.WriteBuffer(slot, 8);
        Stream.SetPosition(p);
        TIEBitmap* image = FLayers[size_t(i)]->Bitmap;
        if (Compression == -1) {
            WriteRawImage(Stream, *image);
        } else {
            io->SetAttachedIEBitmap(image);
            SetSampleParams(io->Params(), *image);
            io->SetAborting(false);
            io->SaveToStream(Stream, Compression);
            io->SetAttachedIEBitmap(nullptr);
            if (io->Aborting())
                throw EWriteError("Layer file: the image of layer " + std::to_string(i) + " could not be written");
        }
        Stream.Seek(0, soEnd);
    }
}

void TVivezUzView::LayersSaveToFile(const std::string& FileName, int32_t Compression)
{
    TSafeFileStream file(FileName);
    LayersSaveToStream(file, Compression);
    file.Commit();
}

bool TVivezUzView::LayersLoadFromStream(TStream& Stream)
{
    const int64_t start = Stream.Position();
    uint8_t header[kHeaderSize];
    if (Stream.Size() - start < kHeaderSize)
        return false;
    Stream.ReadBuffer(header, kHeaderSize);
    const auto version = static_cast<int32_t>(iemeta::GetLE32(header + 13));
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || version <= 0 || version > kVersion) {
        Stream.SetPosition(start);
        return false;
    }
    const auto compression = static_cast<int32_t>(iemeta::GetLE32(header + 17));
    const auto count = static_cast<int32_t>(iemeta::GetLE32(header + 21));
    if (count <= 0 || count > (Stream.Size() - Stream.Position()) / RecordFixedSize(version))
        throw EReadError("Layer file damaged: " + std::to_string(count) + " layers");
    if (compression != -1) {
        const PIEFileFormatInfo info = IEFileFormatGetInfo(compression);
        if (!info || (!info->ReadFunction && !IEFormatOperationsOf(compression).LoadStream))
            throw EReadError("Layer file: image format " + std::to_string(compression) + " cannot be read");
    }

    // Records first, then each image from its position.
    std::vector<std::unique_ptr<TLoadedLayer>> layers;
    for (int32_t i = 0; i < count; ++i) {
        auto loaded = std::make_unique<TLoadedLayer>();
        loaded->Fields = std::make_unique<TIELayer>(nullptr, nullptr, false);
        TRecordReader r(Stream, i);
        ReadRecord(r, version, *loaded->Fields);
        const uint64_t lo = r.UInt32(), hi = r.UInt32();
        const uint64_t pos = lo | hi << 32;
        if (pos > uint64_t(Stream.Size()))
            Damaged(i, "image position beyond the file");
        if (!std::isfinite(loaded->Fields->Magnify.Rate) || loaded->Fields->Width < 0 || loaded->Fields->Height < 0)
            Damaged(i, "invalid size or magnification");
        loaded->ImagePos = static_cast<int64_t>(pos);
        layers.push_back(std::move(loaded));
    }
    const int64_t afterRecords = Stream.Position();
    std::unique_ptr<TVivezUzIO> io;
    if (compression != -1)
        io = std::make_unique<TVivezUzIO>();
    for (int32_t i = 0; i < count; ++i) {
        TLoadedLayer& l = *layers[size_t(i)];
        l.Image.SetLocation(ieMemory);
        Stream.SetPosition(l.ImagePos);
        if (compression == -1) {
            ReadRawImage(Stream, i, l.Image);
            continue;
        }
        io->SetAttachedIEBitmap(&l.Image);
        io->SetNativePixelFormat(l.Fields->IsMask);
        io->SetAborting(false);
        try {
            io->LoadFromStreamFormat(Stream, compression);
        } catch (const Exception& e) {
            Damaged(i, "image: " + e.Message());
        }
        io->SetAttachedIEBitmap(nullptr);
        if (io->Aborting() || l.Image.IsEmpty())
            Damaged(i, "image cannot be read");
    }

    // A view that keeps its layers in framework bitmaps (every added layer
    // takes layer 0's kind) cannot hold float, CMYK, 48-bit or Lab pixels:
    // those come in as 24-bit RGB, before anything changes.
    WriteBackCurrentLayer();
    if (GetLayer(0)->Bitmap->GetLocation() == ieTBitmap)
        for (const auto& l : layers) {
            const TIEPixelFormat f = l->Image.GetPixelFormat();
            if (f == ie32f || f == ieCMYK || f == ie48RGB || f == ieCIELab)
                l->Image.ConvertToPixelFormat(ie24RGB);
        }

    // Everything is read: the view takes the layers, layer 0 keeping its object.
    for (int32_t i = GetLayersCount() - 1; i > 0; --i)
        LayersRemove(i);
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            LayersAdd();
        TIELayer* layer = FLayers[size_t(i)].get();
        TIELayer& from = *layers[size_t(i)]->Fields;
        layer->Visible = from.Visible;
        layer->VisibleBox = from.VisibleBox;
        layer->Transparency = from.Transparency;
        layer->PosX = from.PosX;
        layer->PosY = from.PosY;
        layer->Cropped = from.Cropped;
        layer->Locked = from.Locked;
        layer->Magnify = from.Magnify;
        layer->Operation = from.Operation;
        layer->Width = from.Width;
        layer->Height = from.Height;
        layer->ResampleFilter = from.ResampleFilter;
        layer->UseResampleFilter = from.UseResampleFilter;
        layer->Name = std::move(from.Name);
        layer->UserData = std::move(from.UserData);  // the old block goes
        layer->IsMask = from.IsMask;
        layer->Selectable = from.Selectable;
        layer->DrawOuter = from.DrawOuter;
        layer->ClientAreaBox = TRect{0, 0, 0, 0};
        layer->Bitmap->Assign(&layers[size_t(i)]->Image);
        layers[size_t(i)].reset();
    }
    // As after each image: back after the last record.
    Stream.SetPosition(afterRecords);
    ReselectLayer(GetLayer(count - 1));
    Update();
    return true;
}

bool TVivezUzView::LayersLoadFromFile(const std::string& FileName)
{
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    return LayersLoadFromStream(file);
}
