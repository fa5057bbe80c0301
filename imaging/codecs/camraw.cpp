// The camera RAW reader's entry points, the order of its stages, the output
// stage (white point, gamma table, rows) and the upright conversion of the
// 45-degree sensor layout.
#include "imaging/codecs/camraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/codecs/camraw_state.h"
#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/ieexif.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_streams.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "platform/base/Numbers.h"

using iecodec::SetAbort;

// Hook for matching colours to the EXIF thumbnail; it starts null, and Develop calls it only when
// it is set, RAW_AUTOADJUSTCOLORS is on and a non-empty thumbnail was loaded.
TIECameraRawAdjustColors IECameraRawAdjustColors = nullptr;

namespace {

// One output table entry for each value 0..65535 of the fourth pixel sample, which the row writers
// use as the table index.
constexpr int32_t kTableSize = 65536;

// The settings every use of the state starts from.
void PrepareState(TCameraRawState& st, TStream& source)
{
    // Every field of the bit reader, the Huffman trees and the radc decoder is reset here, so a
    // state never carries decoding progress from an earlier use.
    st.source = &source;
    st.source_size = source.Size();
    st.bit_buffer = 0;
    st.bit_count = 0;
    st.huff_leaf_counter = 0;
    std::fill(std::begin(st.radc_roots), std::end(st.radc_roots), 0);
    st.radc_cursor[0] = st.radc_cursor[1] = 0;
    st.huff_next = 0;
    st.second_tree = 0;
}

} // namespace

bool IERAWTryStream(TStream& Stream)
{
    const int64_t pos = Stream.Position();
    // The state is built fresh on the heap for each probe; only identification runs, and nothing
    // is decoded.
    auto st = std::make_unique<TCameraRawState>();
    PrepareState(*st, Stream);
    bool ok = false;
    // Parse errors and allocation failures both count as "not a camera file", so the probe returns
    // false instead of raising.
    try {
        ok = identify_camera(*st) == 0;
    } catch (const Exception&) {
        ok = false;
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // The position is restored whether identification passed or failed.
    Stream.Seek(pos, soBeginning);
    return ok;
}

int32_t camraw_white_point(const TCameraRawState& st)
{
    // The white point is the level that only the brightest 1% of pixels exceed (0.5% for
    // FUJIFILM). For example, 1000 x 1000 pixels gives n = 10,000; if the buckets from the top
    // down first pass 10,000 at bucket 200, the result is 3200.
    const double f = std::strcmp(st.make, "FUJIFILM") == 0 ? 0.005 : 0.01;
    const int64_t n = Trunc(f * double(st.width) * double(st.height));
    int64_t total = 0;
    int32_t v = kCameraRawHistogramSize - 1;
    // Bucket 0 is never added; if the loop finishes without reaching n, v ends at 0.
    for (; v >= 1; --v) {
        total += st.luminance_histogram[v];
        if (total > n)
            break;
    }
    const int32_t max = v * 16;
    // A white point of 0 would divide by zero in camraw_output_table, so it becomes 1.
    return max == 0 ? 1 : max;
}

void camraw_output_table(const TCameraRawState& st, int32_t WhitePoint, bool Sixteen, double* Table)
{
    // Writers multiply each colour sample by Table[index], which gives brightness * 442 / max * (2
    // * index / max)^(gamma - 1). With brightness 1 and gamma 1, a max of 3200 gives a flat factor
    // of about 0.138.
    const double max = WhitePoint;
    const double mul = double(st.brightness) * 442.0 / max;
    const double scale = Sixteen ? 65535.0 / 255.0 : 1.0;
    // Entry 0 is set directly because pow(0, gamma - 1) is infinite when gamma is below 1.
    Table[0] = 0;
    for (int32_t i = 1; i < kTableSize; ++i)
        Table[i] = mul * std::pow(2.0 * i / max, double(st.gamma) - 1.0) * scale;
}

namespace {

template <typename Emit>
void WriteRows(TCameraRawState& st, TIEBitmap* Bitmap, TIEPixelFormat Format, int32_t PixelBytes,
               const char* Routine, Emit emit)
{
    // The interpolation border is dropped from each side; with border 1 and width 100, 98 pixels
    // remain. The bitmap is (height - 2 * border) * row_repeat rows tall.
    const int32_t w = st.width - 2 * st.border;
    const int32_t h = st.height - 2 * st.border;
    const int32_t repeat = std::max(st.row_repeat, 1);
    Bitmap->Allocate(w, h * repeat, Format);
    std::vector<uint8_t> row;
    try {
        // The row buffer is allocated with 10 spare bytes; if allocation fails, the routine named
        // in Routine is reported as out of memory.
        row.resize(size_t(w) * size_t(PixelBytes) + 10);
    } catch (const std::bad_alloc&) {
        camraw_out_of_memory(Routine);
    }
    int32_t out = 0;
    for (int32_t r = st.border; r < st.height - st.border; ++r) {
        // Each source row starts at column border of the samples array, which is st.width pixels
        // wide.
        const TCameraRawState::TPixel* p = &st.samples[size_t(r) * size_t(st.width) + size_t(st.border)];
        emit(p, w, row.data());
        // Each developed row is copied row_repeat times (at least once), and out advances through
        // all output rows.
        for (int32_t k = 0; k < repeat; ++k, ++out)
            std::memcpy(Bitmap->GetScanLine(out), row.data(), size_t(w) * size_t(PixelBytes));
    }
}

} // namespace

void write_ppm(TCameraRawState& st, TIEBitmap* Bitmap, TIOParamsVals& IOParams, const double* Table)
{
    // The parameters report the 8-bit, 3-sample layout that was actually produced.
    IOParams.BITSPERSAMPLE = 8;
    IOParams.SAMPLESPERPIXEL = 3;
    std::vector<TRGB> rgb;
    WriteRows(st, Bitmap, ie24RGB, 3, "write_ppm()", [&](const TCameraRawState::TPixel* p, int32_t w, uint8_t* dest) {
        rgb.resize(size_t(w));
        for (int32_t c = 0; c < w; ++c) {
            const double t = Table[p[c][3]];
            uint8_t v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = uint8_t(std::min(p[c][size_t(k)] * t, 255.0));
            // Stored red, green, blue; the copy swaps to the bitmap's order.
            rgb[size_t(c)] = TRGB{v[0], v[1], v[2]};
        }
        // The red-first values are copied into the bitmap's blue-first ie24RGB order.
        _CopyBGR_RGB(reinterpret_cast<TRGB*>(dest), rgb.data(), w);
    });
}

void write_ppm16(TCameraRawState& st, TIEBitmap* Bitmap, TIOParamsVals& IOParams, const double* Table)
{
    IOParams.BITSPERSAMPLE = 16;
    IOParams.SAMPLESPERPIXEL = 3;
    // ie48RGB is red first, so the clipped values are stored in order without a swap.
    WriteRows(st, Bitmap, ie48RGB, 6, "write_ppm16()", [&](const TCameraRawState::TPixel* p, int32_t w, uint8_t* dest) {
        for (int32_t c = 0; c < w; ++c) {
            const double t = Table[p[c][3]];
            uint16_t v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = uint16_t(std::min(p[c][size_t(k)] * t, 65535.0));
            std::memcpy(dest + size_t(c) * 6, v, 6);
        }
    });
}

namespace {

template <typename Pixel>
void DiamondToGrid(TIEBitmap* Bitmap, int32_t i, int32_t q)
{
    const int32_t wb = Bitmap->GetWidth();
    const int32_t hb = Bitmap->GetHeight();
    if (wb <= 0 || hb <= 0 || i < 0 || i >= wb || q >= wb)
        return;
    auto row = [&](int32_t y) { return static_cast<const Pixel*>(Bitmap->GetScanLine(y)); };
    static const Pixel zero{};
    // The parameter i is FirstCol and q is LastCol. The upright image is a = 2 * (width - i) - 4
    // rows tall and 2 * q pixels wide; for example, width 100, i = 10 and q = 60 give a 120 x 176
    // result.
    const int32_t a = 2 * (wb - i) - 4;
    // A layout whose first row has no diamond corner gives no geometry.
    if (a <= 0 || q <= 0 || int64_t(2) * q >= 65536 || a >= 65536)
        return;
    std::vector<Pixel> grid;
    grid.assign(size_t(a) * size_t(q), Pixel{});
    for (int32_t s = 0; s < hb; ++s) {
        const Pixel* src = row(s);
        for (int32_t j = 0; j < wb; ++j) {
            // Source pixel (s, j) goes to grid row s + j - q + 5 and grid column (j - s + q - 1) /
            // 2, which turns the 45-degree layout. Positions outside the a x q grid are dropped,
            // and unfilled grid cells stay zero.
            const int32_t e = s + j - q + 5;
            const int32_t d = (j - s + q - 1) / 2;
            if (e >= 0 && e < a && d >= 0 && d < q && (j - s + q - 1) >= 0)
                grid[size_t(e) * size_t(q) + size_t(d)] = src[j];
        }
    }
    const int32_t w = 2 * q;
    auto g = [&](int32_t y, int32_t x) -> const Pixel& { return grid[size_t(y) * size_t(q) + size_t(x)]; };
    TIEBitmap result(w, a, Bitmap->GetPixelFormat());
    std::vector<Pixel> line(size_t(w), Pixel{});
    for (int32_t y = 1; y < a; ++y) {
        for (int32_t x = 1; x < w; ++x) {
            // Positions where y + x is even take the grid sample directly. The others average
            // their up, down, left and right neighbours, and the left/right choice depends on
            // whether the row is odd.
            if ((y + x) % 2 == 0) {
                line[size_t(x)] = g(y, x / 2);
            } else if (y - 1 < a - 2 && x - 1 < w - 2) {
                const Pixel& up = g(y - 1, x / 2);
                const Pixel& down = g(y + 1, x / 2);
                const Pixel& left = (y & 1) ? g(y, x / 2 - 1) : g(y, x / 2);
                const Pixel& right = (y & 1) ? g(y, x / 2) : g(y, x / 2 + 1);
                using Ch = decltype(zero.r);
                Pixel out{};
                // The sum is taken in 32 bits, so four 16-bit channels cannot overflow before the
                // shift.
                auto avg = [](Ch a1, Ch a2, Ch a3, Ch a4) { return Ch((uint32_t(a1) + a2 + a3 + a4) >> 2); };
                out.r = avg(up.r, left.r, down.r, right.r);
                out.g = avg(up.g, left.g, down.g, right.g);
                out.b = avg(up.b, left.b, down.b, right.b);
                line[size_t(x)] = out;
            }
        }
        // Output row y - 1 receives line y. Column 0 of every line keeps its initial zero.
        std::memcpy(result.GetScanLine(y - 1), line.data(), size_t(w) * sizeof(Pixel));
    }
    // The bitmap takes the result's size and pixels.
    Bitmap->Assign(&result);
}

} // namespace

void fuji_diamond_to_grid(TIEBitmap* Bitmap, int32_t FirstCol, int32_t LastCol)
{
    // Formats other than the two RGB depths are left unchanged.
    if (Bitmap->GetPixelFormat() == ie48RGB)
        DiamondToGrid<TRGB48>(Bitmap, FirstCol, LastCol);
    else if (Bitmap->GetPixelFormat() == ie24RGB)
        DiamondToGrid<TRGB>(Bitmap, FirstCol, LastCol);
}

namespace {

void Develop(TCameraRawState& st, TIEBitmap* Bitmap, TIOParamsVals& IOParams, bool Preview)
{
    // Step 6: the table, the camera name, the geometry; preview stops here.
    std::vector<double> table;
    try {
        // The table is allocated before the preview check, so a lack of memory is reported even
        // when only a preview is read.
        table.resize(kTableSize);
    } catch (const std::bad_alloc&) {
        camraw_out_of_memory("IEReadCameraRAWStream()");
    }
    IOParams.RAW_CAMERA = std::string(st.make) + " " + st.model + " " + st.model2;
    IOParams.SetDpiX(gDefaultDPIX);
    IOParams.SetDpiY(gDefaultDPIY);
    IOParams.FreeColorMap();
    // The reported size is the sensor size less 2, whatever the border turns out to be.
    IOParams.WIDTH = st.width - 2;
    IOParams.HEIGHT = st.height - 2;
    if (Preview)
        return;

    // Below three pixels a side nothing is left after the border.
    if (st.width < 3 || st.height < 3 || !st.raw_loader) {
        SetAbort(st.progress);
        return;
    }
    // Half size applies only to mosaic sensors, whose pattern has a non-zero low byte. Each side
    // is halved and rounded up; for example, a width of 3001 becomes 1501.
    st.half_size = (IOParams.RAW_HALFSIZE && (st.cfa_pattern & 0xFF) != 0) ? 1 : 0;
    st.image_height = (st.height + st.half_size) >> st.half_size;
    st.image_width = (st.width + st.half_size) >> st.half_size;
    const int64_t pixels = int64_t(st.image_height) * int64_t(st.image_width);
    // An empty or oversized image is refused before the samples are allocated.
    if (pixels <= 0 || pixels > kCameraRawMaxPixels) {
        SetAbort(st.progress);
        return;
    }
    try {
        st.samples.assign(size_t(pixels), TCameraRawState::TPixel{});
    } catch (const std::bad_alloc&) {
        camraw_out_of_memory("IEReadCameraRAWStream()");
    }

    // The loader fills samples at image size; from this point, width and height describe that
    // size.
    st.raw_loader(st);
    st.height = st.image_height;
    st.width = st.image_width;
    st.quick_interpolate = 1;
    if (st.foveon_sensor)
        foveon_interpolate(st);
    else
        apply_white_balance(st);
    st.report_progress(70);
    // Half-size pixels already hold full colour, so clearing the pattern skips interpolation and
    // keeps the border at 0.
    if (st.half_size)
        st.cfa_pattern = 0;
    st.border = 0;
    if (st.cfa_pattern) {
        st.border = 1;
        vng_interpolate(st);
    }
    colour_convert(st);
    st.report_progress(85);

    if (st.width - 2 * st.border <= 0 || st.height - 2 * st.border <= 0) {
        SetAbort(st.progress);
        return;
    }
    // ISNATIVEPIXELFORMAT chooses 48-bit output; otherwise the output is 24-bit.
    const bool sixteen = IOParams.ISNATIVEPIXELFORMAT;
    camraw_output_table(st, camraw_white_point(st), sixteen, table.data());
    if (sixteen)
        write_ppm16(st, Bitmap, IOParams, table.data());
    else
        write_ppm(st, Bitmap, IOParams, table.data());
    st.report_progress(90);
    // The diamond conversion uses the loader's column range, not the developed pixels.
    if (st.fuji_diamond)
        fuji_diamond_to_grid(Bitmap, st.fuji_first_col, st.fuji_last_col);
    if (IOParams.RAW_AUTOADJUSTCOLORS && IOParams.EXIF_THUMBNAIL && !IOParams.EXIF_THUMBNAIL->IsEmpty() &&
        IECameraRawAdjustColors)
        IECameraRawAdjustColors(IOParams.EXIF_THUMBNAIL.get(), Bitmap);
    st.report_progress(100);
}

} // namespace

void IEReadCameraRAWStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                           bool Preview)
{
    // The thumbnail shortcut: a preview read loads the metadata and the
    // embedded thumbnail; a full read follows only when there is none.
    if (IOParams.RAW_GETEXIFTHUMBNAIL && !Preview) {
        if (IOParams.EXIF_THUMBNAIL)
            IOParams.EXIF_THUMBNAIL->FreeImage(true);
        IOParams.RAW_GETEXIFTHUMBNAIL = false;
        try {
            IEReadCameraRAWStream(Stream, Bitmap, IOParams, Progress, true);
        } catch (...) {
            IOParams.RAW_GETEXIFTHUMBNAIL = true;
            throw;
        }
        IOParams.RAW_GETEXIFTHUMBNAIL = true;
        if (IOParams.EXIF_THUMBNAIL && !IOParams.EXIF_THUMBNAIL->IsEmpty()) {
            Bitmap->Assign(IOParams.EXIF_THUMBNAIL.get());
            return;
        }
        // An abort raised by the preview read is cleared, so the full read that follows can
        // proceed.
        if (Progress.AbortFlag)
            Progress.AbortFlag->store(false);
        Stream.Seek(0, soBeginning);
    }

    // Every later stage reads through this buffer, starting from the file start.
    TIEBufferedReadStream buffered(&Stream, 8192);
    buffered.Seek(0, soBeginning);

    // A file with no EXIF block is treated as a CIFF heap.
    const int64_t tiff = IESearchEXIFInfo(buffered);
    if (tiff < 0) {
        buffered.Seek(0, soBeginning);
        IECRWGetCIFFAsExif(buffered, IOParams);
    } else {
        buffered.Seek(tiff, soBeginning);
        if (IELoadEXIFFromTIFF(buffered, IOParams)) {
            // EXIF resolution unit 3 is centimetres; multiplying by 2.54 gives dots per inch.
            const double f = IOParams.EXIF_RESOLUTIONUNIT == 3 ? 2.54 : 1.0;
            IOParams.SetDpiX(Trunc32(IOParams.EXIF_XRESOLUTION * f));
            IOParams.SetDpiY(Trunc32(IOParams.EXIF_YRESOLUTION * f));
        }
    }

    buffered.Seek(0, soBeginning);
    auto st = std::make_unique<TCameraRawState>();
    PrepareState(*st, buffered);
    st->gamma = float(IOParams.RAW_GAMMA);
    st->brightness = float(IOParams.RAW_BRIGHT);
    st->red_scale = float(IOParams.RAW_REDSCALE);
    st->blue_scale = float(IOParams.RAW_BLUESCALE);
    st->four_colour_rgb = IOParams.RAW_FOURCOLORRGB;
    st->quick_interpolate = IOParams.RAW_QUICKINTERPOLATE;
    st->use_auto_wb = IOParams.RAW_USEAUTOWB;
    st->use_camera_wb = IOParams.RAW_USECAMERAWB;
    st->document_mode = 0;
    st->fuji_second_frame = 0;
    if (IOParams.RAW_AUTOADJUSTCOLORS && IOParams.EXIF_THUMBNAIL && !IOParams.EXIF_THUMBNAIL->IsEmpty())
        st->brightness = 0.5f;  // the colours are matched to the thumbnail afterwards
    st->fuji_diamond = 0;
    st->fuji_first_col = st->fuji_last_col = -1;
    st->progress = Progress;

    // An unsupported camera sets the abort flag and leaves the bitmap unchanged.
    if (identify_camera(*st) != 0) {
        SetAbort(Progress);
        return;
    }
    Develop(*st, Bitmap, IOParams, Preview);
}
