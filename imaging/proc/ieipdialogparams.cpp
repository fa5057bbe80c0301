/*
 * Holds the parameters of the image-processing dialogs and moves them between named string
 * properties and a fixed little-endian binary block. Two tables give each named property its kind
 * and a function returning the field's address. KernelValue adds the nine kernel values under one
 * prefix. GetProperty and SetProperty normalize the key and try the tables before the kernel
 * prefix. ToBlock and FromBlock write and read the fields in one fixed order through small cursor
 * structs, and the stream and file methods all pass through that block.
 */
#include "imaging/proc/ieipdialogparams.h"

#include <cstring>
#include <string_view>

#include "imaging/core/iemeta_io.h"
#include "imaging/core/ieutils_misc.h"
#include "imaging/core/ieutils_values.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Strings.h"
#include "platform/base/Streams.h"

namespace {

using iemeta::GetLE32;
using iemeta::PutLE32;

// Selects how a field is converted to and from text.
enum class TKind { Int, Color, Bool, Double };

struct TKeyDef {
    const char* Key;
    TKind Kind;
    // Returns the address of the member inside the given object, so one table serves every
    // instance.
    void* (*Field)(TIPDialogParams& p);
    // Used for a Double value that does not parse; the other kinds ignore it.
    double BadDouble;
};

// The key is the member name as written, so a property name always spells its field.
#define DC_FIELD(kind, name) {#name, TKind::kind, [](TIPDialogParams& p) -> void* { return &p.name; }, 0.0}

// Table order is block order; the kernel keys are handled apart (their
// place in the table is between RGB_B and USERFILTER_DIVISOR).
const TKeyDef kHead[] = {
    DC_FIELD(Int, CONTRAST_CONTRAST), DC_FIELD(Int, CONTRAST_BRIGHTNESS),
    DC_FIELD(Int, HSV_H), DC_FIELD(Int, HSV_S), DC_FIELD(Int, HSV_V),
    DC_FIELD(Int, HSL_H), DC_FIELD(Int, HSL_S), DC_FIELD(Int, HSL_L),
    DC_FIELD(Int, RGB_R), DC_FIELD(Int, RGB_G), DC_FIELD(Int, RGB_B),
};
const TKeyDef kTail[] = {
    {"USERFILTER_DIVISOR", TKind::Int, [](TIPDialogParams& p) -> void* { return &p.USERFILTER.Divisor; }, 0.0},
    DC_FIELD(Color, EQUALIZATION_THRESHOLDDOWN), DC_FIELD(Color, EQUALIZATION_THRESHOLDUP),
    DC_FIELD(Color, EQUALIZATION_EQDOWN), DC_FIELD(Color, EQUALIZATION_EQUP),
    DC_FIELD(Int, BUMPMAP_LEFT), DC_FIELD(Int, BUMPMAP_TOP), DC_FIELD(Int, BUMPMAP_WIDTH),
    DC_FIELD(Int, BUMPMAP_HEIGHT), DC_FIELD(Color, BUMPMAP_COL), DC_FIELD(Int, BUMPMAP_SRC),
    DC_FIELD(Bool, BUMPMAP_AUTO),
    DC_FIELD(Int, LENS_LEFT), DC_FIELD(Int, LENS_TOP), DC_FIELD(Int, LENS_WIDTH), DC_FIELD(Int, LENS_HEIGHT),
    {"LENS_REF", TKind::Double, [](TIPDialogParams& p) -> void* { return &p.LENS_REF; }, 1.7},
    DC_FIELD(Bool, LENS_AUTO),
    DC_FIELD(Int, WAVE_AMPLITUDE), DC_FIELD(Int, WAVE_WAVELENGTH), DC_FIELD(Int, WAVE_PHASE),
    DC_FIELD(Bool, WAVE_REFLECT),
    DC_FIELD(Int, MORPH_FILTER), DC_FIELD(Int, MORPH_WINSIZE),
    DC_FIELD(Double, ROTATE_ANGLE), DC_FIELD(Double, GAMMACORRECTION_VALUE),
    DC_FIELD(Int, SHARPEN_SHARPEN), DC_FIELD(Int, SHARPEN_SIZE),
    DC_FIELD(Int, FFT_LEFT), DC_FIELD(Int, FFT_TOP), DC_FIELD(Int, FFT_RIGHT), DC_FIELD(Int, FFT_BOTTOM),
    DC_FIELD(Bool, FFT_GRAYSCALE),
};
#undef DC_FIELD

// 17 characters, followed by the row and column digits.
constexpr std::string_view kKernelKey = "USERFILTER_VALUES";
const char* const kInvalidProperty = "INVALID PROPERTY";

// Keys are matched after control characters are removed and letters uppercased, so "rgb_r" finds
// RGB_R.
std::string NormalizedKey(const std::string& key)
{
    return UpperCase(IERemoveCtrlChars(key));
}

// Exact match on the normalized key, searching head then tail.
const TKeyDef* FindKey(const std::string& key)
{
    for (const TKeyDef& k : kHead)
        if (key == k.Key)
            return &k;
    for (const TKeyDef& k : kTail)
        if (key == k.Key)
            return &k;
    return nullptr;
}

// The kernel value a "USERFILTER_VALUES" key addresses: row and column from
// its 18th and 19th characters, a missing or non-digit one counting as 0.
// Digits beyond 2 would address memory past the 3 x 3 kernel: no value.
int32_t* KernelValue(TIPDialogParams& p, const std::string& key)
{
    // Only the prefix must match. "USERFILTER_VALUES12" addresses row 1, column 2, and a bare
    // "USERFILTER_VALUES" addresses [0][0].
    if (key.compare(0, kKernelKey.size(), kKernelKey) != 0)
        return nullptr;
    auto digit = [&](size_t i) {
        return i < key.size() && key[i] >= '0' && key[i] <= '9' ? key[i] - '0' : 0;
    };
    const int row = digit(kKernelKey.size()), col = digit(kKernelKey.size() + 1);
    if (row > 2 || col > 2)
        return nullptr;
    return &p.USERFILTER.Values[row][col];
}

// Little-endian block writer and reader.
struct TBlockWriter {
    uint8_t* P;
    // Each call stores its value and advances P by its size; the caller supplies room for the
    // whole block.
    void I32(int32_t v)
    {
        PutLE32(P, static_cast<uint32_t>(v));
        P += 4;
    }
    // Writes the double's bit pattern, low 32 bits first.
    void F64(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        PutLE32(P, static_cast<uint32_t>(u));
        PutLE32(P + 4, static_cast<uint32_t>(u >> 32));
        P += 8;
    }
    // Writes the bytes as b, g, r.
    void Rgb(TRGB c) { *P++ = c.b, *P++ = c.g, *P++ = c.r; }
    void Byte(uint8_t b) { *P++ = b; }
    void Bytes(const uint8_t* b, size_t n) { std::memcpy(P, b, n), P += n; }
};

struct TBlockReader {
    const uint8_t* P;
    int32_t I32()
    {
        const uint32_t u = GetLE32(P);
        P += 4;
        return static_cast<int32_t>(u);
    }
    double F64()
    {
        const uint64_t u = GetLE32(P) | uint64_t(GetLE32(P + 4)) << 32;
        P += 8;
        double v;
        std::memcpy(&v, &u, 8);
        return v;
    }
    TRGB Rgb()
    {
        TRGB c{P[0], P[1], P[2]};
        P += 3;
        return c;
    }
    uint8_t Byte() { return *P++; }
    void Bytes(uint8_t* b, size_t n) { std::memcpy(b, P, n), P += n; }
};

}  // namespace

TIPDialogParams::TIPDialogParams()
{
    // Sets the centre of the 3 × 3 kernel to 1.
    USERFILTER.Values[1][1] = 1;
}

std::string TIPDialogParams::GetProperty(const std::string& Key) const
{
    const std::string key = NormalizedKey(Key);
    // Field needs a non-const object, but this method only reads through it.
    auto& self = const_cast<TIPDialogParams&>(*this);
    if (const TKeyDef* k = FindKey(key)) {
        const void* f = k->Field(self);
        switch (k->Kind) {
        case TKind::Int: return IntToStr(*static_cast<const int32_t*>(f));
        case TKind::Color: return IErgb2str(*static_cast<const TRGB*>(f));
        case TKind::Bool: return IEbool2str(*static_cast<const bool*>(f));
        case TKind::Double: return IEFloatToStr(*static_cast<const double*>(f));
        }
    }
    if (const int32_t* v = KernelValue(self, key))
        return IntToStr(*v);
    // Returned for any key that neither the tables nor the kernel prefix recognize.
    return kInvalidProperty;
}

void TIPDialogParams::SetProperty(const std::string& Key, const std::string& Value)
{
    const std::string key = NormalizedKey(Key);
    const std::string value = IERemoveCtrlChars(Value);
    if (const TKeyDef* k = FindKey(key)) {
        void* f = k->Field(*this);
        switch (k->Kind) {
        // An Int value that does not parse becomes 0, and a Double becomes the key's BadDouble.
        case TKind::Int: *static_cast<int32_t*>(f) = StrToIntDef(value, 0); break;
        case TKind::Color: *static_cast<TRGB*>(f) = IEstr2rgb(value); break;
        case TKind::Bool: *static_cast<bool*>(f) = IEstr2bool(value); break;
        case TKind::Double: *static_cast<double*>(f) = IEStrToFloatDef(value, k->BadDouble); break;
        }
        return;
    }
    // An unrecognized key leaves the object unchanged.
    if (int32_t* v = KernelValue(*this, key))
        *v = StrToIntDef(value, 0);
}

void TIPDialogParams::ToBlock(uint8_t (&Block)[BlockSize]) const
{
    // Offsets traced from the writes: 11 ints at 0, the 9 kernel values row by row at 44, divisor
    // at 80, four colours at 84, bump rectangle at 96, BUMPMAP_COL at 112, BUMPMAP_SRC at 116,
    // LENS_REF at 140, wave values at 152, morph values at 168, the two doubles at 180 and 188,
    // the last six ints at 196, and FFT_GRAYSCALE at 220, for 221 bytes in all.
    TBlockWriter w{Block};
    for (int32_t v : {CONTRAST_CONTRAST, CONTRAST_BRIGHTNESS, HSV_H, HSV_S, HSV_V, HSL_H, HSL_S, HSL_L, RGB_R, RGB_G,
                      RGB_B})
        w.I32(v);
    for (const auto& row : USERFILTER.Values)
        for (int32_t v : row)
            w.I32(v);
    w.I32(USERFILTER.Divisor);
    for (TRGB c : {EQUALIZATION_THRESHOLDDOWN, EQUALIZATION_THRESHOLDUP, EQUALIZATION_EQDOWN, EQUALIZATION_EQUP})
        w.Rgb(c);
    for (int32_t v : {BUMPMAP_LEFT, BUMPMAP_TOP, BUMPMAP_WIDTH, BUMPMAP_HEIGHT})
        w.I32(v);
    w.Rgb(BUMPMAP_COL);
    // Pad bytes are written as held, so a block that is read in and written out keeps them.
    w.Byte(FPad115);
    w.I32(BUMPMAP_SRC);
    // A bool is written as one byte, 0 or 1.
    w.Byte(BUMPMAP_AUTO);
    w.Bytes(FPad121, 3);
    for (int32_t v : {LENS_LEFT, LENS_TOP, LENS_WIDTH, LENS_HEIGHT})
        w.I32(v);
    w.F64(LENS_REF);
    w.Byte(LENS_AUTO);
    w.Bytes(FPad149, 3);
    for (int32_t v : {WAVE_AMPLITUDE, WAVE_WAVELENGTH, WAVE_PHASE})
        w.I32(v);
    w.Byte(WAVE_REFLECT);
    w.Bytes(FPad165, 3);
    w.I32(MORPH_FILTER);
    w.I32(MORPH_WINSIZE);
    w.Bytes(FPad176, 4);
    w.F64(ROTATE_ANGLE);
    w.F64(GAMMACORRECTION_VALUE);
    for (int32_t v : {SHARPEN_SHARPEN, SHARPEN_SIZE, FFT_LEFT, FFT_TOP, FFT_RIGHT, FFT_BOTTOM})
        w.I32(v);
    w.Byte(FFT_GRAYSCALE);
}

void TIPDialogParams::FromBlock(const uint8_t (&Block)[BlockSize])
{
    // Reads in exactly ToBlock's order, so any change to one must be mirrored in the other.
    TBlockReader r{Block};
    for (int32_t* v : {&CONTRAST_CONTRAST, &CONTRAST_BRIGHTNESS, &HSV_H, &HSV_S, &HSV_V, &HSL_H, &HSL_S, &HSL_L,
                       &RGB_R, &RGB_G, &RGB_B})
        *v = r.I32();
    for (auto& row : USERFILTER.Values)
        for (int32_t& v : row)
            v = r.I32();
    USERFILTER.Divisor = r.I32();
    for (TRGB* c : {&EQUALIZATION_THRESHOLDDOWN, &EQUALIZATION_THRESHOLDUP, &EQUALIZATION_EQDOWN, &EQUALIZATION_EQUP})
        *c = r.Rgb();
    for (int32_t* v : {&BUMPMAP_LEFT, &BUMPMAP_TOP, &BUMPMAP_WIDTH, &BUMPMAP_HEIGHT})
        *v = r.I32();
    BUMPMAP_COL = r.Rgb();
    FPad115 = r.Byte();
    BUMPMAP_SRC = r.I32();
    // Any non-zero byte reads as true.
    BUMPMAP_AUTO = r.Byte() != 0;
    r.Bytes(FPad121, 3);
    for (int32_t* v : {&LENS_LEFT, &LENS_TOP, &LENS_WIDTH, &LENS_HEIGHT})
        *v = r.I32();
    LENS_REF = r.F64();
    LENS_AUTO = r.Byte() != 0;
    r.Bytes(FPad149, 3);
    for (int32_t* v : {&WAVE_AMPLITUDE, &WAVE_WAVELENGTH, &WAVE_PHASE})
        *v = r.I32();
    WAVE_REFLECT = r.Byte() != 0;
    r.Bytes(FPad165, 3);
    MORPH_FILTER = r.I32();
    MORPH_WINSIZE = r.I32();
    r.Bytes(FPad176, 4);
    ROTATE_ANGLE = r.F64();
    GAMMACORRECTION_VALUE = r.F64();
    for (int32_t* v : {&SHARPEN_SHARPEN, &SHARPEN_SIZE, &FFT_LEFT, &FFT_TOP, &FFT_RIGHT, &FFT_BOTTOM})
        *v = r.I32();
    FFT_GRAYSCALE = r.Byte() != 0;
}

void TIPDialogParams::SaveToStream(TStream& Stream) const
{
    uint8_t block[BlockSize];
    ToBlock(block);
    Stream.WriteBuffer(block, BlockSize);
}

void TIPDialogParams::LoadFromStream(TStream& Stream)
{
    uint8_t block[BlockSize];
    // Filling the block from the current values first means a short stream leaves the fields of
    // the unread tail unchanged.
    ToBlock(block);
    int64_t got = 0;
    // Read may return fewer bytes than asked. The loop stops at a full block or at the first call
    // that returns 0 or less.
    while (got < BlockSize) {
        const int64_t n = Stream.Read(block + got, BlockSize - got);
        if (n <= 0)
            break;
        got += n;
    }
    FromBlock(block);
}

void TIPDialogParams::SaveToFile(const std::string& FileName) const
{
    uint8_t block[BlockSize];
    ToBlock(block);
    ReplaceFileContents(FileName, std::string(reinterpret_cast<const char*>(block), BlockSize));
}

void TIPDialogParams::LoadFromFile(const std::string& FileName)
{
    // Opens the file for reading with other writers denied. A file shorter than the block keeps
    // the remaining fields, as in LoadFromStream.
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}
