// The TIFF container: the 8-byte header, the chain of image file directories
// (one per page), the 12-byte entries and their values in either byte order;
// the TIFF reader built on it (one page into a TIEBitmap and the parameters
// record), the probes and the page counter.
//
// Every offset in a file counts from its TIFF header; the environment's
// StreamBase is added to it. Every count and offset taken from the file is
// checked, in 64 bits, against the stream's size before anything is read or
// allocated for it. Every walk of an IFD chain remembers the offsets it has
// visited: a chain that comes back to an IFD it has already passed is an
// error (a link to the IFD itself just ends the chain).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/iedefs.h"
#include "imaging/core/tifffilt_env.h"

class TIEBitmap;
class TIEMask;
class TIOParamsVals;
class TStream;

// TIFF field types and the byte size of one value of each (index = type;
// 0 and types above 12 are unknown and have size 0).
enum TIETagType : uint16_t {
    ttUnknown = 0,
    ttByte = 1,
    ttAscii = 2,
    ttShort = 3,
    ttLong = 4,
    ttRational = 5,
    ttSByte = 6,
    ttUndefined = 7,
    ttSShort = 8,
    ttSLong = 9,
    ttSRational = 10,
    ttFloat = 11,
    ttDouble = 12,
};
extern const int32_t IETAGSIZE[13];
// Bytes of one value of the type; 0 for an unknown type.
int32_t IETagTypeSize(uint32_t Type);

// The tag numbers the codec reads and writes.
namespace tifftag {
constexpr uint16_t NewSubfileType = 254;
constexpr uint16_t ImageWidth = 256;
constexpr uint16_t ImageLength = 257;
constexpr uint16_t BitsPerSample = 258;
constexpr uint16_t Compression = 259;
constexpr uint16_t PhotometricInterpretation = 262;
constexpr uint16_t FillOrder = 266;
constexpr uint16_t DocumentName = 269;
constexpr uint16_t ImageDescription = 270;
constexpr uint16_t Make = 271;
constexpr uint16_t Model = 272;
constexpr uint16_t StripOffsets = 273;
constexpr uint16_t Orientation = 274;
constexpr uint16_t SamplesPerPixel = 277;
constexpr uint16_t RowsPerStrip = 278;
constexpr uint16_t StripByteCounts = 279;
constexpr uint16_t XResolution = 282;
constexpr uint16_t YResolution = 283;
constexpr uint16_t PlanarConfiguration = 284;
constexpr uint16_t PageName = 285;
constexpr uint16_t XPosition = 286;
constexpr uint16_t YPosition = 287;
constexpr uint16_t T4Options = 292;
constexpr uint16_t T6Options = 293;
constexpr uint16_t ResolutionUnit = 296;
constexpr uint16_t PageNumber = 297;
constexpr uint16_t Software = 305;
constexpr uint16_t DateTime = 306;
constexpr uint16_t Artist = 315;
constexpr uint16_t Predictor = 317;
constexpr uint16_t WhitePoint = 318;
constexpr uint16_t PrimaryChromaticities = 319;
constexpr uint16_t ColorMap = 320;
constexpr uint16_t TileWidth = 322;
constexpr uint16_t TileLength = 323;
constexpr uint16_t TileOffsets = 324;
constexpr uint16_t TileByteCounts = 325;
constexpr uint16_t SubIFDs = 330;
constexpr uint16_t ExtraSamples = 338;
constexpr uint16_t SampleFormat = 339;
constexpr uint16_t JPEGTables = 347;
constexpr uint16_t JPEGProc = 512;
constexpr uint16_t JPEGInterchangeFormat = 513;
constexpr uint16_t JPEGInterchangeFormatLength = 514;
constexpr uint16_t YCbCrCoefficients = 529;
constexpr uint16_t YCbCrSubSampling = 530;
constexpr uint16_t YCbCrPositioning = 531;
constexpr uint16_t ReferenceBlackWhite = 532;
constexpr uint16_t ImagingAnnotations = 32932;
constexpr uint16_t Copyright = 33432;
constexpr uint16_t IPTC = 33723;
constexpr uint16_t ExifIFD = 34665;
constexpr uint16_t ICCProfile = 34675;
constexpr uint16_t GPSIFD = 34853;
constexpr uint16_t MakerNote = 37500;
constexpr uint16_t DNGVersion = 50706;
}  // namespace tifftag

// --- tag layer ----------------------------------------------------------------------

// Walks the IFD chain from IFDOffset (relative to Env.StreamBase), counting
// the IFDs into NumIm, and reads the entries of IFD number Index (0-based)
// into Env.Tags; -1 only counts. True when that IFD was read. An IFD count of
// 0, an IFD whose entries do not fit in the stream, or a next link outside
// the stream ends the walk; a link to the IFD itself ends it too. A link back
// to an IFD passed before ends it with Env.ChainError set. For "MM" files the
// entries' tag, type and count are swapped to host order and the value field
// is swapped as one 32-bit number.
bool TIFFReadIFD(int32_t Index, int64_t IFDOffset, TTIFFEnv& Env, int32_t& NumIm);

// Position of the first entry with that tag in Env.Tags, -1 when absent.
int32_t TIFFFindTAG(uint16_t Tag, const TTIFFEnv& Env);
// The entry's count; 0 when absent.
int32_t TIFFGetDataLength(const TTIFFEnv& Env, uint16_t Tag);
// Bytes the entry's values take (count x type size), in 64 bits.
uint64_t TIFFEntryDataSize(const TTIFFTAG& Entry);
// The values of the entry lie inline or inside the stream.
bool TIFFEntryInStream(const TTIFFEnv& Env, const TTIFFTAG& Entry);

// Absent: Default. A SHORT: its inline 16-bit value. Any other type: the
// 32-bit value field as it stands.
int32_t TIFFReadSingleValDef(const TTIFFEnv& Env, uint16_t Tag, int32_t Default);
// The first RATIONAL (or SRATIONAL) as numerator / denominator, a
// denominator of 0 taken as 1; 0 when absent.
double TIFFReadSingleRational(const TTIFFEnv& Env, uint16_t Tag);
// RATIONAL number Index; 0 when absent or out of range.
double TIFFReadRationalIndex(const TTIFFEnv& Env, uint16_t Tag, int32_t Index);
// Value number Index of a BYTE, SHORT or LONG tag; 0 when absent, out of
// range or outside the stream.
int32_t TIFFReadIndexValN(const TTIFFEnv& Env, uint16_t Tag, int32_t Index);
int32_t TIFFReadEntryIndexVal(const TTIFFEnv& Env, const TTIFFTAG& Entry, int32_t Index);
// All values of a BYTE, SHORT or LONG tag; the count (0 when absent, or when
// the values do not lie inside the stream).
int32_t TIFFReadArrayIntegers(const TTIFFEnv& Env, std::vector<int32_t>& Values, uint16_t Tag);
// The entry's count x type size bytes (inline or from its offset); empty
// when absent or outside the stream.
std::vector<uint8_t> TIFFReadRawData(const TTIFFEnv& Env, uint16_t Tag);
// ASCII text: count above 4 from the offset with one final NUL dropped;
// 4 or less through TIFFReadMiniString; empty when absent, above 1,048,575
// bytes or outside the stream.
std::string TIFFReadString(const TTIFFEnv& Env, uint16_t Tag);
// The count (1..4) bytes of the inline value in file order, NULs kept.
std::string TIFFReadMiniString(const TTIFFEnv& Env, uint16_t Tag);
// A BYTE tag holding UTF-16LE text (count / 2 characters).
std::u16string TIFFReadWideString(const TTIFFEnv& Env, uint16_t Tag);

// Reads the header at the stream's position (base 0 unless Relative, then
// the position) and IFD Index into Env. False unless "II" or "MM", or when
// the first IFD offset is 0, or the IFD is not there.
bool TIFFLoadTags(TStream& Stream, int32_t& NumIm, int32_t Index, TTIFFEnv& Env, bool Relative = false);
void TIFFFreeTags(TTIFFEnv& Env);

// --- probes and counting ------------------------------------------------------------

// The header at the position is "II" or "MM" with a first IFD inside the
// stream; the position comes back.
bool IsTIFFStream(TStream& Stream);
// IFD 0 looks like a camera raw file; the position comes back.
bool IsDNGStream(TStream& Stream);
// Pages of the TIFF at the position (offsets relative to it); 0 when it is
// not a TIFF or its IFD chain is cyclic.
int32_t _EnumTIFFImStream(TStream& Stream);
// Raises the stream's exception for a file that cannot be opened.
int32_t EnumTIFFIm(const std::string& FileName);

// --- reader -------------------------------------------------------------------------

// Reads page TIFF_IMAGEINDEX of the TIFF at the stream's position into
// Bitmap and IOParams; NumIm receives the page count. IOParams null (Bitmap
// null too) only counts. Preview fills the parameters only. A page with an
// alpha sample fills AlphaChannel (created when null) unless IgnoreAlpha.
// RelativeOffsets: offsets count from the position at entry. Thumbnail: the
// page is an EXIF thumbnail of at most 400 x 400 pixels. Bad data sets the
// abort flag; a page index past the last page returns without it.
void TIFFReadStream(TIEBitmap* Bitmap, TStream& Stream, int32_t& NumIm, TIOParamsVals* IOParams,
                    TProgressRec& Progress, bool Preview, std::unique_ptr<TIEMask>& AlphaChannel,
                    bool IgnoreAlpha, bool RelativeOffsets, bool Thumbnail);

// The registry's form: offsets relative to the position, the alpha sample
// into the bitmap's alpha channel.
void TIFFReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                         bool Preview);
bool TIFFTryStream(TStream& Stream, int32_t FileType);
