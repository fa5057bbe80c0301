#include "imaging/codecs/j2kfilt.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/iereadcontext.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iedefs.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Numbers.h"
#include "platform/base/Streams.h"

using iecodec::Aborted;
using iecodec::Report;
using iecodec::SetAbort;

namespace {

uint32_t BE32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Reads Count bytes at the position and goes back.
bool Peek(TStream& s, uint8_t* buffer, int64_t count)
{
    const int64_t pos = s.Position();
    const bool got = s.Read(buffer, count) == count;
    s.SetPosition(pos);
    return got;
}

// --- YCbCr to RGB, on samples reduced to 8 bits ---------------------------------------

struct TYCbCrTables {
    std::array<int32_t, 256> CrR{}, CbB{}, CrG{}, CbG{};
    TYCbCrTables()
    {
        // From the luma coefficients in single precision, as the tables
        // always were.
        const double kr = 0.299f, kg = 0.587f, kb = 0.114f;
        const double crr = 2 - 2 * kr, cbb = 2 - 2 * kb;
        for (int i = 0; i < 256; ++i) {
            const double r = i - 128;
            CrR[size_t(i)] = int32_t(Round(crr * r));
            CbB[size_t(i)] = int32_t(Round(cbb * r));
            CrG[size_t(i)] = -int32_t(Round(kr * crr / kg * r));
            CbG[size_t(i)] = -int32_t(Round(kb * cbb / kg * r));
        }
    }
};

const TYCbCrTables& YCbCr()
{
    static const TYCbCrTables tables;
    return tables;
}

uint8_t Clamp8(int32_t v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// --- OpenJPEG over our streams ------------------------------------------------------

// The library's messages are not ours to print; a failure shows as the
// abort flag.
void Quiet(const char*, void*) {}

struct TCodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct TStreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct TImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using TCodec = std::unique_ptr<opj_codec_t, TCodecDeleter>;
using TOpjStream = std::unique_ptr<opj_stream_t, TStreamDeleter>;
using TImage = std::unique_ptr<opj_image_t, TImageDeleter>;

TCodec NewCodec(opj_codec_t* c)
{
    if (c) {
        opj_set_info_handler(c, Quiet, nullptr);
        opj_set_warning_handler(c, Quiet, nullptr);
        opj_set_error_handler(c, Quiet, nullptr);
    }
    return TCodec(c);
}

// The window of our stream the library sees: offsets count from Base.
struct TBinding {
    TStream* S;
    int64_t Base;
    int64_t End;  // reading only
};

constexpr OPJ_SIZE_T kFailed = static_cast<OPJ_SIZE_T>(-1);
constexpr OPJ_SIZE_T kChunk = 1 << 20;

OPJ_SIZE_T ReadFn(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* b = static_cast<TBinding*>(user);
    const int64_t got = b->S->Read(buffer, int64_t(std::min<OPJ_SIZE_T>(count, OPJ_SIZE_T(1) << 30)));
    return got > 0 ? OPJ_SIZE_T(got) : kFailed;
}

OPJ_OFF_T ReadSkipFn(OPJ_OFF_T count, void* user)
{
    auto* b = static_cast<TBinding*>(user);
    const int64_t pos = b->S->Position();
    if (count < 0 || count > b->End - pos)
        return -1;
    b->S->SetPosition(pos + count);
    return count;
}

OPJ_BOOL ReadSeekFn(OPJ_OFF_T offset, void* user)
{
    auto* b = static_cast<TBinding*>(user);
    if (offset < 0 || offset > b->End - b->Base)
        return OPJ_FALSE;
    b->S->SetPosition(b->Base + offset);
    return OPJ_TRUE;
}

OPJ_SIZE_T WriteFn(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* b = static_cast<TBinding*>(user);
    return b->S->Write(buffer, int64_t(count)) == int64_t(count) ? count : kFailed;
}

// Skips while writing reserve room that is filled in later: past the end
// they are written as zeros, so no stream is asked to leave a hole.
OPJ_OFF_T WriteSkipFn(OPJ_OFF_T count, void* user)
{
    auto* b = static_cast<TBinding*>(user);
    if (count < 0)
        return -1;
    const int64_t pos = b->S->Position();
    const int64_t size = b->S->Size();
    if (pos + count > size) {
        b->S->SetPosition(size);
        std::vector<uint8_t> zeros(size_t(pos + count - size));
        if (b->S->Write(zeros.data(), int64_t(zeros.size())) != int64_t(zeros.size()))
            return -1;
    }
    b->S->SetPosition(pos + count);
    return count;
}

OPJ_BOOL WriteSeekFn(OPJ_OFF_T offset, void* user)
{
    auto* b = static_cast<TBinding*>(user);
    if (offset < 0)
        return OPJ_FALSE;
    b->S->SetPosition(b->Base + offset);
    return OPJ_TRUE;
}

TOpjStream ReadStreamOf(TBinding& b)
{
    opj_stream_t* s = opj_stream_create(kChunk, OPJ_TRUE);
    if (!s)
        return nullptr;
    opj_stream_set_user_data(s, &b, nullptr);
    opj_stream_set_user_data_length(s, OPJ_UINT64(b.End - b.Base));
    opj_stream_set_read_function(s, ReadFn);
    opj_stream_set_skip_function(s, ReadSkipFn);
    opj_stream_set_seek_function(s, ReadSeekFn);
    return TOpjStream(s);
}

TOpjStream WriteStreamOf(TBinding& b)
{
    opj_stream_t* s = opj_stream_create(kChunk, OPJ_FALSE);
    if (!s)
        return nullptr;
    opj_stream_set_user_data(s, &b, nullptr);
    opj_stream_set_write_function(s, WriteFn);
    opj_stream_set_skip_function(s, WriteSkipFn);
    opj_stream_set_seek_function(s, WriteSeekFn);
    return TOpjStream(s);
}

// --- reading -------------------------------------------------------------------------

// The codec keeps 32 bits per sample of every component, reading and
// writing alike. A file is bounded by that memory, not by its length: a flat
// picture compresses to a few hundred bytes at any size. The writer keeps to
// the same bound, so every file it makes opens again.
constexpr uint64_t kMaxSampleBytes = uint64_t(1) << 30;

enum TSpace { spGrey, spRGB, spYCbCr };

// One chosen component: where each pixel column and row takes its sample,
// and how a sample becomes 8 bits.
struct TPlane {
    const OPJ_INT32* Data = nullptr;
    uint32_t Width = 0;
    std::vector<uint32_t> Col, Row;
    int32_t Prec = 8;
    int64_t Offset = 0;  // added to signed samples
    int64_t Max = 255;

    uint8_t At(size_t x, size_t y) const
    {
        int64_t v = int64_t(Data[size_t(Row[y]) * Width + Col[x]]) + Offset;
        v = std::clamp<int64_t>(v, 0, Max);
        // Fewer than eight bits are scaled to the full range (white stays
        // white); more keep their top eight bits.
        if (Prec < 8)
            return uint8_t((v * 255 + Max / 2) / Max);
        return uint8_t(uint32_t(uint64_t(v) << (32 - Prec)) >> 24);
    }
};

// Grid position P of the reference grid in a component of Count samples
// starting at Origin with step Step; outside the component: sample 0.
uint32_t SampleIndex(uint64_t P, uint32_t Step, uint32_t Origin, uint32_t Count)
{
    const uint64_t n = P / Step;
    if (n < Origin || n - Origin >= Count)
        return 0;
    return uint32_t(n - Origin);
}

bool MakePlane(const opj_image_t& image, const opj_image_comp_t& c, uint32_t width, uint32_t height, TPlane& plane)
{
    if (!c.data || c.dx == 0 || c.dy == 0 || c.w == 0 || c.h == 0)
        return false;
    plane.Data = c.data;
    plane.Width = c.w;
    // Precisions outside 1..32 cannot come from a valid file; they are
    // held to that range so that the shifts stay defined.
    plane.Prec = int32_t(std::clamp<OPJ_UINT32>(c.prec, 1, 32));
    plane.Max = (int64_t(1) << plane.Prec) - 1;
    plane.Offset = c.sgnd ? int64_t(1) << (plane.Prec - 1) : 0;
    plane.Col.resize(width);
    plane.Row.resize(height);
    for (uint32_t x = 0; x < width; ++x)
        plane.Col[x] = SampleIndex(uint64_t(image.x0) + x, c.dx, c.x0, c.w);
    for (uint32_t y = 0; y < height; ++y)
        plane.Row[y] = SampleIndex(uint64_t(image.y0) + y, c.dy, c.y0, c.h);
    return true;
}

void ReadImage(TIEReadContext& in, TIEBitmap* bitmap, TIOParamsVals& params, TProgressRec& progress, bool preview,
               bool jp2)
{
    TBinding binding{&in, in.Pos(), in.End()};
    TCodec codec = NewCodec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    TOpjStream stream = ReadStreamOf(binding);
    if (!codec || !stream) {
        in.Fail("the JPEG 2000 decoder cannot start");
        return;
    }
    opj_dparameters_t dp;
    opj_set_default_decoder_parameters(&dp);
    opj_image_t* header = nullptr;
    if (!opj_setup_decoder(codec.get(), &dp) || !opj_read_header(stream.get(), codec.get(), &header)) {
        opj_image_destroy(header);
        in.Fail("bad JPEG 2000 header");
        return;
    }
    TImage image(header);
    if (image->x1 <= image->x0 || image->y1 <= image->y0 || image->numcomps == 0 || !image->comps) {
        in.Fail("bad JPEG 2000 image size");
        return;
    }
    const uint32_t width = image->x1 - image->x0, height = image->y1 - image->y0;
    if (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX)) {
        in.Fail("JPEG 2000 image too large");
        return;
    }
    uint64_t samples = 0;
    for (uint32_t i = 0; i < image->numcomps; ++i)
        samples += uint64_t(image->comps[i].w) * image->comps[i].h;
    if (samples * 4 > kMaxSampleBytes || !in.Fits(width, height, 3, 0)) {
        in.Fail("JPEG 2000 image too large");
        return;
    }
    // A preview decodes one pixel: enough to learn what a palette or the
    // channel definitions make of the components.
    if (preview && !opj_set_decode_area(codec.get(), image.get(), int32_t(image->x0), int32_t(image->y0),
                                        int32_t(image->x0) + 1, int32_t(image->y0) + 1)) {
        in.Fail("bad JPEG 2000 header");
        return;
    }
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get())) {
        in.Fail("bad JPEG 2000 data");
        return;
    }
    stream.reset();

    TSpace space;
    switch (image->color_space) {
    case OPJ_CLRSPC_GRAY: space = spGrey; break;
    case OPJ_CLRSPC_SRGB: space = spRGB; break;
    case OPJ_CLRSPC_SYCC: space = spYCbCr; break;
    case OPJ_CLRSPC_UNKNOWN:
    case OPJ_CLRSPC_UNSPECIFIED:
        // A bare code stream names no colour space: three components or
        // more are red, green and blue.
        space = image->numcomps >= 3 ? spRGB : spGrey;
        break;
    default: in.Fail("unsupported JPEG 2000 colour space"); return;
    }
    const uint32_t planes = space == spGrey ? 1 : 3;
    if (image->numcomps < planes) {
        in.Fail("too few JPEG 2000 components for the colour space");
        return;
    }
    params.BITSPERSAMPLE = int32_t(std::min<OPJ_UINT32>(image->comps[0].prec, INT32_MAX));
    params.SAMPLESPERPIXEL = int32_t(planes);
    params.SetDpiX(gDefaultDPIX);
    params.SetDpiY(gDefaultDPIY);
    params.FreeColorMap();
    params.WIDTH = int32_t(width);
    params.HEIGHT = int32_t(height);
    if (preview)
        return;

    std::array<TPlane, 3> p;
    for (uint32_t i = 0; i < planes; ++i)
        if (!MakePlane(*image, image->comps[i], width, height, p[i])) {
            in.Fail("bad JPEG 2000 component");
            return;
        }
    const bool oneBit = params.BITSPERSAMPLE == 1 && planes == 1;
    bitmap->Allocate(int32_t(width), int32_t(height), oneBit ? ie1g : ie24RGB);
    const double factor = 100.0 / height;
    const TYCbCrTables& t = YCbCr();
    for (uint32_t y = 0; y < height; ++y) {
        auto* row = static_cast<uint8_t*>(bitmap->GetScanLine(int32_t(y)));
        if (oneBit) {
            std::memset(row, 0, (size_t(width) + 7) / 8);
            for (uint32_t x = 0; x < width; ++x)
                if (p[0].At(x, y))
                    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        } else if (space == spGrey) {
            for (uint32_t x = 0; x < width; ++x, row += 3)
                row[0] = row[1] = row[2] = p[0].At(x, y);
        } else if (space == spRGB) {
            for (uint32_t x = 0; x < width; ++x, row += 3) {
                row[0] = p[2].At(x, y);
                row[1] = p[1].At(x, y);
                row[2] = p[0].At(x, y);
            }
        } else {
            for (uint32_t x = 0; x < width; ++x, row += 3) {
                const int32_t Y = p[0].At(x, y);
                const uint8_t cb = p[1].At(x, y), cr = p[2].At(x, y);
                row[0] = Clamp8(Y + t.CbB[cb]);
                row[1] = Clamp8(Y + t.CbG[cb] + t.CrG[cr]);
                row[2] = Clamp8(Y + t.CrR[cr]);
            }
        }
        Report(progress, int(Trunc(y * factor)));
        if (Aborted(progress))
            return;
    }
}

// --- writing -------------------------------------------------------------------------

// Values 0..255 scaled to 0..Max: trunc(v / 255 x Max).
std::array<OPJ_INT32, 256> ScaleTable(int64_t max)
{
    std::array<OPJ_INT32, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[size_t(v)] = OPJ_INT32(Trunc(v / 255.0 * double(max)));
    return t;
}

} // namespace

bool J2KTryStreamJP2(TStream& Stream)
{
    uint8_t b[12];
    return Peek(Stream, b, 12) && BE32(b) == 12 && BE32(b + 4) == 0x6A502020 && BE32(b + 8) == 0x0D0A870A;
}

bool J2KTryStreamJ2K(TStream& Stream)
{
    uint8_t b[4];
    return Peek(Stream, b, 4) && b[0] == 0xFF && b[1] == 0x4F && b[2] == 0xFF && b[3] == 0x51;
}

void J2KReadStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress, bool Preview)
{
    const bool jp2 = J2KTryStreamJP2(Stream);
    if (!jp2 && !J2KTryStreamJ2K(Stream)) {
        SetAbort(Progress);
        return;
    }
    if (!Preview && !Bitmap) {
        SetAbort(Progress);
        return;
    }
    TIEReadContext in(Stream, &Progress, 0);
    ReadImage(in, Bitmap, IOParams, Progress, Preview, jp2);
}

void J2KWriteStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                    int32_t Format)
{
    if (!Bitmap || Bitmap->GetWidth() < 1 || Bitmap->GetHeight() < 1) {
        SetAbort(Progress);
        return;
    }
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* source = Bitmap;
    if (source->GetPixelFormat() != ie24RGB && source->GetPixelFormat() != ie1g) {
        copy = iecodec::OpaqueCopyAs(source, ie24RGB);
        source = copy.get();
    }
    const bool oneBit = source->GetPixelFormat() == ie1g;
    if (oneBit) {
        IOParams.BITSPERSAMPLE = 1;
        IOParams.J2000_COLORSPACE = ioJ2000_GRAYLEV;
    }
    const bool grey = IOParams.J2000_COLORSPACE == ioJ2000_GRAYLEV;
    const uint32_t comps = grey ? 1 : 3;
    const uint32_t width = uint32_t(source->GetWidth()), height = uint32_t(source->GetHeight());
    if (uint64_t(comps) * width * height * 4 > kMaxSampleBytes) {
        SetAbort(Progress);
        return;
    }
    // The encoder takes up to 16 bits per sample here.
    const uint32_t prec = uint32_t(std::clamp(IOParams.BITSPERSAMPLE, 1, 16));
    const int64_t max = (int64_t(1) << prec) - 1;

    std::array<opj_image_cmptparm_t, 3> cp{};
    for (uint32_t i = 0; i < comps; ++i) {
        cp[i].dx = cp[i].dy = 1;
        cp[i].w = width;
        cp[i].h = height;
        cp[i].prec = prec;
        cp[i].sgnd = 0;
    }
    TImage image(opj_image_create(comps, cp.data(), grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    if (!image) {
        SetAbort(Progress);
        return;
    }
    image->x0 = image->y0 = 0;
    image->x1 = width;
    image->y1 = height;

    const std::array<OPJ_INT32, 256> scale = ScaleTable(max);
    const double factor = 100.0 / height;
    for (uint32_t y = 0; y < height; ++y) {
        const auto* row = static_cast<const uint8_t*>(source->GetScanLine(int32_t(y)));
        const size_t at = size_t(y) * width;
        if (oneBit) {
            OPJ_INT32* d = image->comps[0].data + at;
            for (uint32_t x = 0; x < width; ++x)
                d[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        } else if (grey) {
            OPJ_INT32* d = image->comps[0].data + at;
            for (uint32_t x = 0; x < width; ++x, row += 3)
                d[x] = scale[size_t(
                    (row[2] * gRedToGrayCoef + row[1] * gGreenToGrayCoef + row[0] * gBlueToGrayCoef) / 100)];
        } else {
            OPJ_INT32 *r = image->comps[0].data + at, *g = image->comps[1].data + at, *b = image->comps[2].data + at;
            for (uint32_t x = 0; x < width; ++x, row += 3) {
                r[x] = scale[row[2]];
                g[x] = scale[row[1]];
                b[x] = scale[row[0]];
            }
        }
        Report(Progress, int(Trunc(y * factor)));
        // A stopped save still encodes the rows it has.
        if (Aborted(Progress))
            break;
    }

    opj_cparameters_t par;
    opj_set_default_encoder_parameters(&par);
    // J2000_RATE is the fraction of the uncompressed size to keep; the
    // library takes its inverse, the compression ratio. A whole image or
    // more is lossless.
    par.tcp_numlayers = 1;
    par.cp_disto_alloc = 1;
    const double rate = IOParams.J2000_RATE;
    par.tcp_rates[0] = rate > 0 && rate < 1 ? float(1 / rate) : 0;
    par.prog_order = IOParams.J2000_SCALABLEBY == ioJ2000_Resolution ? OPJ_RLCP : OPJ_LRCP;
    par.tcp_mct = comps == 3 ? 1 : 0;
    // Each resolution level halves the picture: small pictures get fewer
    // than the default, down to one for a single row or column.
    while (par.numresolution > 1 && (std::min(width, height) >> (par.numresolution - 1)) == 0)
        --par.numresolution;

    TCodec codec = NewCodec(opj_create_compress(Format == J2KFormatJP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    TBinding binding{&Stream, Stream.Position(), 0};
    TOpjStream stream = WriteStreamOf(binding);
    if (!codec || !stream || !opj_setup_encoder(codec.get(), &par, image.get()) ||
        !opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get()))
        SetAbort(Progress);
}

void JP2WriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    J2KWriteStream(Stream, Bitmap, IOParams, Progress, J2KFormatJP2);
}

void J2KWriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    J2KWriteStream(Stream, Bitmap, IOParams, Progress, J2KFormatJ2K);
}
