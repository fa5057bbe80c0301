// The PostScript writer and the run-length and ASCII85 coders it shares with
// the PDF writer.
#include "imaging/codecs/bmpfilt_ps.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/codecs/tiffccitt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_values.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Numbers.h"
#include "platform/base/Strings.h"
#include "platform/base/Streams.h"

using namespace iecodec;

// Both writers take their creation date through this pointer, so it can be pointed at another
// clock.
TDateTime (*IEDocumentNow)() = Now;

namespace {

// The name written after %%Creator in the PostScript header.
const char* const kCreator = "Dolmarin Capture image library";
// The page count field is six characters wide and rewritten in place.
constexpr int32_t kMaxPages = 999999;
constexpr int32_t kPagesFieldWidth = 6;
// IEPostScriptSave reads the page count right after this prefix, at the position
// IEPostScriptCreate records.
const char* const kPagesLine = "%%Pages: ";

// Pads with spaces to Width, leaving longer text as it is: "12" gives "12    ". This keeps the
// page count line the same length, so it can be rewritten in place.
std::string PadRight(std::string Text, size_t Width)
{
    if (Text.size() < Width)
        Text.resize(Width, ' ');
    return Text;
}

void AppendASCII85(std::string& Out, const uint8_t* Data, size_t Size)
{
    // Reserves the coder's worst case, then shrinks Out to the end that d reaches. The Counter
    // total is not needed here.
    const size_t at = Out.size();
    Out.resize(at + size_t(IEASCII85Max(int64_t(Size))));
    char* d = Out.data() + at;
    int32_t counter = 0;
    IEASCII85EncodeBlock(Data, int32_t(Size), d, counter);
    Out.resize(size_t(d - Out.data()));
}

// Bilevel rows as stored, (Width + 7) / 8 bytes each, a set bit white.
void BilevelRLE(TIEBitmap* Bitmap, TProgressRec& Progress, std::string& Out)
{
    const int32_t w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
    const size_t rowBytes = size_t(w + 7) / 8;
    // All rows are gathered into one buffer, so the page becomes a single run-length stream and
    // one ASCII85 block.
    std::vector<uint8_t> rows(rowBytes * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(&rows[rowBytes * size_t(y)], Bitmap->GetScanLine(y), rowBytes);
        IEDocumentRowDone(Progress, y, h);
    }
    std::vector<uint8_t> rle(size_t(IEPSRunLengthMax(int64_t(rows.size()))));
    const int32_t n = IEPSRunLengthEncode(rows.data(), int32_t(rows.size()), rle.data());
    AppendASCII85(Out, rle.data(), size_t(n));
}

void BilevelFax(TIEBitmap* Bitmap, bool G4, TProgressRec& Progress, std::string& Out)
{
    TMemoryStream code;
    IEDocumentFaxEncode(Bitmap, G4, code, Progress);
    // Whole tuples: the ASCII85 text then has no short last group.
    const int64_t size = code.Size();
    code.SetSize((size + 3) / 4 * 4);
    std::memset(static_cast<uint8_t*>(code.Memory()) + size, 0, size_t(code.Size() - size));
    AppendASCII85(Out, static_cast<const uint8_t*>(code.Memory()), size_t(code.Size()));
}

// The characters IEASCII85EncodeBlock writes for Length bytes, without
// writing them: its tuples, line ends and terminator.
int64_t ASCII85Length(const uint8_t* Data, int32_t Length)
{
    // Example: 9 bytes whose first four are zero give 1 + 5 + 2 + 4 = 12 characters.
    int64_t chars = 4;  // "~>" CR LF
    int32_t line = 0;
    auto tuple = [&](int32_t n) {
        chars += n;
        line += n;
        // Mirrors the encoder: a line break of two characters follows any tuple that takes the
        // line past 74.
        if (line > 74) {
            chars += 2;
            line = 0;
        }
    };
    const int32_t whole = Length / 4;
    for (int32_t i = 0; i < whole; ++i, Data += 4) {
        uint32_t v;
        std::memcpy(&v, Data, 4);
        // A whole tuple of zeros is the single 'z'; byte order does not matter for that test.
        tuple(v == 0 ? 1 : 5);
    }
    if (Length % 4 > 0)
        tuple(Length % 4 + 1);
    return chars;
}

// Per row and plane (red, green, blue): the plane's bytes run-length coded,
// one ASCII85 block each, which one procedure of the page reads. The text
// of a large page does not go through memory: a first pass counts its
// characters (the page's lines state them before the data), and the second
// codes the rows again straight into the stream through a small buffer.
class TColourRLE {
public:
    // Plane holds one channel of a row, and Code its run-length form; both are sized once for the
    // width.
    explicit TColourRLE(TIEBitmap* Bitmap)
        : B(Bitmap), W(Bitmap->GetWidth()), H(Bitmap->GetHeight()), Plane(size_t(W)),
          Code(size_t(IEPSRunLengthMax(W)))
    {
    }

    // The first pass codes every plane and only counts its text. Each block starts its line count
    // at zero, as each IEASCII85EncodeBlock call does.
    int64_t Length()
    {
        int64_t chars = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t c = 2; c >= 0; --c)
                chars += ASCII85Length(Code.data(), Encode(y, c));
        return chars;
    }

    void Write(TStream& Stream, TProgressRec& Progress)
    {
        const size_t blockMax = size_t(IEASCII85Max(IEPSRunLengthMax(W)));
        // Each block adds at most blockMax characters and the buffer is flushed once it reaches
        // kChunk, so d never passes kChunk + blockMax.
        std::vector<char> out(std::max(blockMax, kChunk) + blockMax);
        char* d = out.data();
        int32_t counter = 0;
        for (int32_t y = 0; y < H; ++y) {
            // c runs 2, 1, 0: red, green, then blue, the order of the page's rstr, gstr and bstr
            // procedures.
            for (int32_t c = 2; c >= 0; --c) {
                const uint8_t* code = Code.data();
                IEASCII85EncodeBlock(code, Encode(y, c), d, counter);
                if (size_t(d - out.data()) >= kChunk) {
                    Stream.WriteBuffer(out.data(), d - out.data());
                    d = out.data();
                }
            }
            IEDocumentRowDone(Progress, y, H);
        }
        Stream.WriteBuffer(out.data(), d - out.data());
    }

private:
    static constexpr size_t kChunk = size_t(1) << 16;

    // Channel C of row Y (rows hold blue, green, red) run-length coded into Code.
    int32_t Encode(int32_t Y, int32_t C)
    {
        // Offset C within each three-byte pixel picks the channel: 2 is red in blue-green-red
        // rows.
        const auto* row = static_cast<const uint8_t*>(B->GetScanLine(Y)) + C;
        for (int32_t x = 0; x < W; ++x)
            Plane[size_t(x)] = row[3 * size_t(x)];
        return IEPSRunLengthEncode(Plane.data(), W, Code.data());
    }

    TIEBitmap* B;
    int32_t W, H;
    std::vector<uint8_t> Plane, Code;
};

} // namespace

// --- the coders ---------------------------------------------------------------------------

int32_t IEPSRunLengthEncode(const uint8_t* Source, int32_t Length, uint8_t* Dest)
{
    // Output is PostScript RunLengthDecode data. A byte n of 0 to 127 precedes n + 1 literal
    // bytes, a byte 257 - n precedes one byte repeated n times, and 128 ends the data. For
    // example, "AABCDDD" gives 255 A 1 B C 254 D 128.
    uint8_t* d = Dest;
    int32_t j = 0;
    while (j < Length) {
        int32_t n = 1;
        // A run holds at most 128 bytes, whose header 129 is the lowest allowed.
        while (j + n < Length && n < 128 && Source[j + n] == Source[j])
            ++n;
        if (n >= 2) {
            *d++ = uint8_t(257 - n);
            *d++ = Source[j];
            j += n;
            continue;
        }
        // A literal takes pairs in and ends before three equal bytes, which
        // become a run: so the output never grows by more than a byte in 128.
        int32_t k = 1;
        const int32_t limit = std::min(Length - j, 128);
#if defined(__SSE2__)
        // Sixteen places at a time while all three bytes of each are inside.
        const uint8_t* s = Source + j;
        // The second bound keeps all three 16-byte loads inside Source. A set bit i in the mask
        // marks places k + i, k + i + 1 and k + i + 2 as equal.
        for (; k + 16 <= limit && j + k + 18 <= Length; k += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k + 1));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k + 2));
            const int m = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c)));
            if (m) {
                // The first such place becomes k, and the scalar loop below then stops there at
                // once.
                k += __builtin_ctz(unsigned(m));
                break;
            }
        }
#endif
        // A literal always takes its first byte. It stops at the 128 limit, at the end of Source,
        // or before three equal bytes.
        while (k < limit &&
               !(j + k + 2 < Length && Source[j + k] == Source[j + k + 1] && Source[j + k] == Source[j + k + 2]))
            ++k;
        *d++ = uint8_t(k - 1);
        std::memcpy(d, Source + j, size_t(k));
        d += k;
        j += k;
    }
    *d++ = 128;
    return int32_t(d - Dest);
}

// Source and Dest are advanced past what was used and written. Counter adds the tuple characters
// but not line breaks or the terminator. The return counts everything written in this call, "~>"
// CR LF included.
int32_t IEASCII85EncodeBlock(const uint8_t*& Source, int32_t Length, char*& Dest, int32_t& Counter)
{
    const uint8_t* s = Source;
    char* d = Dest;
    int32_t line = 0;
    auto tuple = [&](uint32_t v, int32_t bytes) {
        // Only a whole tuple of zeros becomes 'z'; a short zero group stays as digits, so one zero
        // byte gives "!!".
        if (v == 0 && bytes == 4) {
            *d++ = 'z';
            line += 1;
            Counter += 1;
        } else {
            char digits[5];
            // The digits are base 85 offset from '!', most significant first.
            for (int32_t i = 4; i >= 0; --i) {
                digits[i] = char('!' + v % 85);
                v /= 85;
            }
            // A short group is padded with zero bytes, and only its first bytes + 1 digits are
            // kept.
            std::memcpy(d, digits, size_t(bytes + 1));
            d += bytes + 1;
            line += bytes + 1;
            Counter += bytes + 1;
        }
        if (line > 74) {
            *d++ = '\r';
            *d++ = '\n';
            line = 0;
        }
    };
    const int32_t whole = Length > 0 ? Length / 4 : 0;
    for (int32_t i = 0; i < whole; ++i, s += 4)
        tuple(uint32_t(s[0]) << 24 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 8 | s[3], 4);
    const int32_t rest = Length > 0 ? Length % 4 : 0;
    if (rest > 0) {
        uint32_t v = 0;
        for (int32_t i = 0; i < 4; ++i)
            v = v << 8 | (i < rest ? s[i] : 0);
        tuple(v, rest);
        s += rest;
    }
    std::memcpy(d, "~>\r\n", 4);
    d += 4;
    const auto written = int32_t(d - Dest);
    Source = s;
    Dest = d;
    return written;
}

// Decodes up to the "~>" terminator. Characters outside '!' to 'u' are skipped, line ends among
// them, and 'z' counts only at the start of a group. It stops once DestSize bytes are written and
// returns the count.
int32_t IEASCII85DecodeBlock(const char*& Source, int32_t Length, uint8_t*& Dest, int32_t DestSize)
{
    const char* s = Source;
    const char* const end = Source + std::max(Length, 0);
    uint8_t* d = Dest;
    int32_t written = 0;
    uint64_t v = 0;
    int32_t count = 0;
    auto put = [&](uint32_t x, int32_t bytes) {
        if (written + bytes > DestSize)
            return false;
        for (int32_t i = 0; i < bytes; ++i)
            *d++ = uint8_t(x >> (24 - 8 * i));
        written += bytes;
        return true;
    };
    bool room = true;
    while (s < end && room) {
        const char c = *s++;
        if (c == '~' && s < end && *s == '>') {
            ++s;
            break;
        }
        if (c == 'z' && count == 0) {
            room = put(0, 4);
        } else if (c >= '!' && c <= 'u') {
            v = v * 85 + uint64_t(c - '!');
            if (++count == 5) {
                room = put(uint32_t(v), 4);
                v = 0;
                count = 0;
            }
        }
    }
    // A short last group of n characters is padded with 'u', the highest digit, and yields n - 1
    // bytes; a lone character yields none.
    if (count > 0 && room) {
        for (int32_t i = count; i < 5; ++i)
            v = v * 85 + 84;
        put(uint32_t(v), count - 1);
    }
    // Source is left after the terminator, or where decoding stopped.
    Source = s;
    Dest = d;
    return written;
}

void IEWriteStrLn(TStream& Stream, const std::string& Text)
{
    // PostScript lines end in CR LF, which the %%BeginData counts assume.
    const std::string line = Text + "\r\n";
    Stream.WriteBuffer(line.data(), int64_t(line.size()));
}

// --- shared with the PDF writer ------------------------------------------------------------

TIEBitmap* IEDocumentBitmap(TIEBitmap* Bitmap, std::unique_ptr<TIEBitmap>& Copy)
{
    // A null or empty bitmap returns null, which both writers turn into an abort.
    if (!Bitmap || Bitmap->GetWidth() < 1 || Bitmap->GetHeight() < 1)
        return nullptr;
    const TIEPixelFormat f = Bitmap->GetPixelFormat();
    if (f == ie1g || f == ie24RGB)
        return Bitmap;
    // Copy must outlive every use of the returned pointer.
    Copy = OpaqueCopyAs(Bitmap, ie24RGB);
    return Copy.get();
}

void IEDocumentRowDone(TProgressRec& Progress, int32_t Row, int32_t Height)
{
    // Reports the truncated percentage of rows done, so the last row gives 100: with a height of
    // 3, row 0 gives 33.
    if (Progress.OnProgress)
        Report(Progress, int(Trunc((Row + 1) * (100.0 / Height))));
}

void IEDocumentFaxEncode(TIEBitmap* Bitmap, bool G4, TStream& Stream, TProgressRec& Progress)
{
    const int32_t w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
    const int64_t start = Stream.Position();
    // pending and bits carry an unfinished byte from row to row, and ref holds the previous line
    // for two-dimensional coding.
    uint8_t pending = 0;
    int32_t bits = 0;
    std::vector<uint8_t> ref;
    for (int32_t y = 0; y <= h; ++y) {
        // One more turn with no row ends the strip.
        const auto* row = y < h ? static_cast<const uint8_t*>(Bitmap->GetScanLine(y)) : nullptr;
        if (G4)
            CCITTHuffmanPutLineG4(row, w, Stream, pending, bits, ref, Progress.AbortFlag, 1);
        else
            CCITTHuffmanPutLineG32D(row, w, Stream, pending, bits, ref, Progress.AbortFlag, 1);
        if (row)
            IEDocumentRowDone(Progress, y, h);
    }
    // Whole ASCII85 tuples: the text then has no short last group.
    static const uint8_t zeros[4] = {};
    // Pads with (4 - size % 4) % 4 zero bytes: 10 coded bytes get 2.
    const int64_t size = Stream.Position() - start;
    Put(Stream, Progress, zeros, (4 - size % 4) % 4);
}

int32_t IEDocumentJpeg(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress)
{
    // CMYK and YCbCrK requests are coded as YCbCr, so that the pages can declare three components.
    const TIOJPEGColorspace asked = Params.JPEG_COLORSPACE;
    if (asked == ioJPEG_CMYK || asked == ioJPEG_YCbCrK)
        Params.JPEG_COLORSPACE = ioJPEG_YCbCr;
    // The caller's colour space is restored whether the coder returns or throws.
    try {
        WriteJPegStream(Stream, Bitmap, Params, Progress);
    } catch (...) {
        Params.JPEG_COLORSPACE = asked;
        throw;
    }
    Params.JPEG_COLORSPACE = asked;
    // Anything but grayscale was coded with three components, CMYK requests included.
    return asked == ioJPEG_GRAYLEV ? 1 : 3;
}

// --- the document -------------------------------------------------------------------------

std::unique_ptr<TIEPSContext> IEPostScriptCreate(TStream& Stream, TIOParamsVals& Params)
{
    auto context = std::make_unique<TIEPSContext>();
    IEWriteStrLn(Stream, "%!PS-Adobe-3.0");
    IEWriteStrLn(Stream, "%%Creator: " + std::string(kCreator));
    // A line break in the title would end the comment and start code.
    IEWriteStrLn(Stream, "%%Title: " + IERemoveCtrlChars(Params.PS_TITLE));
    IEWriteStrLn(Stream, "%%CreationDate: " + FormatDateTime("ddd mmm dd hh:nn:ss yyyy", IEDocumentNow()));
    IEWriteStrLn(Stream, "%%DocumentData: Clean7Bit");
    IEWriteStrLn(Stream, "%%LanguageLevel: 2");
    // Records the start of the page count line, which every IEPostScriptSave rewrites.
    context->PagesPos = Stream.Position();
    IEWriteStrLn(Stream, kPagesLine + PadRight("0", kPagesFieldWidth));
    // The bounding box runs from 0 to paper size minus 1 on each axis.
    IEWriteStrLn(Stream, "%%BoundingBox: 0 0 " + std::to_string(Params.PS_PAPERWIDTH - 1) + " " +
                             std::to_string(Params.PS_PAPERHEIGHT - 1));
    IEWriteStrLn(Stream, "%%EndComments");
    IEWriteStrLn(Stream, "%%BeginProlog");
    // Opens a dictionary that the trailer's "end" closes.
    IEWriteStrLn(Stream, "10 dict begin");
    IEWriteStrLn(Stream, "%%EndProlog");
    // The first page goes here; each page then moves this position past itself.
    context->InsertPos = Stream.Position();
    return context;
}

void IEPostScriptSave(TIEPSContext* Context, TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                      TProgressRec& Progress)
{
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* bitmap = IEDocumentBitmap(Bitmap, copy);
    if (!Context || !bitmap) {
        SetAbort(Progress);
        return;
    }
    // The page count: all six characters of the field.
    const std::string head(kPagesLine);
    char field[32] = {};
    // The count is read back from the stream, so the stream must be readable and seekable.
    Stream.SetPosition(Context->PagesPos);
    const int64_t got = Stream.Read(field, int64_t(head.size()) + kPagesFieldWidth);
    const std::string count =
        got > int64_t(head.size()) ? std::string(field + head.size(), size_t(got) - head.size()) : std::string();
    // An unreadable field counts as 1 page, so the new page is numbered 2.
    const int32_t pages = StrToIntDef(Trim(count), 1);
    // The limit keeps the new page number within the six-character field.
    if (pages < 0 || pages >= kMaxPages) {
        SetAbort(Progress);
        return;
    }
    const int32_t page = pages + 1;

    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    const bool bilevel = bitmap->GetPixelFormat() == ie1g;
    Params.BITSPERSAMPLE = bilevel ? 1 : 8;
    Params.SAMPLESPERPIXEL = bilevel ? 1 : 3;
    int32_t fitW = w, fitH = h;
    IEFitResample(w, h, Params.PS_PAPERWIDTH, Params.PS_PAPERHEIGHT, fitW, fitH);
    const std::string ws = std::to_string(w), hs = std::to_string(h);

    // The data first, so that its size is known for the lines before it.
    std::string data;
    std::optional<TColourRLE> planes;  // colour run-length: written straight to the stream
    int64_t dataSize = 0;
    std::vector<std::string> source;  // the lines between the matrix and the data
    std::string op = "image";
    // Closes the fax parameter dictionary that each branch opens with its own /K.
    const std::string faxParams = " /BlackIs1 true /Columns " + ws + " /Rows " + hs +
                                  " /EndOfLine false /Uncompressed true /EncodedByteAlign false /EndOfBlock false "
                                  ">> /CCITTFaxDecode filter";
    if (bilevel) {
        switch (Params.PS_COMPRESSION) {
        case ioPS_RLE:
            BilevelRLE(bitmap, Progress, data);
            // Bilevel data is coded with "image" and 1 bit per sample.
            source = {"currentfile /ASCII85Decode filter /RunLengthDecode filter"};
            break;
        case ioPS_G4FAX:
            BilevelFax(bitmap, true, Progress, data);
            source = {"currentfile /ASCII85Decode filter << /K -1" + faxParams};
            break;
        default:  // G3, and DCT, which has no bilevel form: G3 as the PDF writer does
            BilevelFax(bitmap, false, Progress, data);
            source = {"currentfile /ASCII85Decode filter << /K 1" + faxParams};
            break;
        }
    } else if (Params.PS_COMPRESSION == ioPS_JPEG) {
        TMemoryStream jpeg;
        const int32_t components = IEDocumentJpeg(jpeg, bitmap, Params, Progress);
        AppendASCII85(data, static_cast<const uint8_t*>(jpeg.Memory()), size_t(jpeg.Size()));
        // JPEG data is a single source ("false") with the component count the coder reports.
        source = {"currentfile /ASCII85Decode filter << >> /DCTDecode filter",
                  "false " + std::to_string(components)};
        op = "colorimage";
    } else {
        planes.emplace(bitmap);
        // The first pass gives the exact text length; the text itself is written by the second
        // pass below.
        dataSize = planes->Length();
        // Each procedure reads one row of one plane into a string of the image width.
        source = {"/rstr " + ws + " string def", "/gstr " + ws + " string def", "/bstr " + ws + " string def"};
        for (const char* plane : {"rstr", "gstr", "bstr"})
            source.push_back("{currentfile /ASCII85Decode filter /RunLengthDecode filter " + std::string(plane) +
                             " readstring pop}");
        // "true 3" means one procedure per component, three of them.
        source.push_back("true 3");
        op = "colorimage";
    }

    const std::string ps = std::to_string(page);
    // The rewritten line has the same length, so the bytes after it stay in place.
    const std::string pagesLine = head + PadRight(ps, kPagesFieldWidth);
    Stream.SetPosition(Context->PagesPos);
    Stream.WriteBuffer(pagesLine.data(), int64_t(pagesLine.size()));
    // Writing from InsertPos overwrites the previous trailer, if one was written.
    Stream.SetPosition(Context->InsertPos);
    IEWriteStrLn(Stream, "%%Page: " + ps + " " + ps);
    // Moving the origin to the page top and scaling by minus fitH maps the unit square downward,
    // so image rows run top to bottom from the top-left corner. With a 792-high page and a 400
    // fit, the image spans y 792 down to 392.
    IEWriteStrLn(Stream, "0 " + std::to_string(Params.PS_PAPERHEIGHT) + " translate");
    IEWriteStrLn(Stream, std::to_string(fitW) + " -" + std::to_string(fitH) + " scale");
    IEWriteStrLn(Stream, ws + " " + hs + " " + std::to_string(Params.BITSPERSAMPLE));
    // This matrix maps the w by h image onto the unit square.
    IEWriteStrLn(Stream, "[ " + ws + " 0 0 " + hs + " 0 0 ]");
    for (const std::string& line : source)
        IEWriteStrLn(Stream, line);
    // The count covers every byte up to %%EndData: the operator's line, the
    // data with its line ends and terminators.
    const int64_t counted = int64_t(op.size()) + 2 + (planes ? dataSize : int64_t(data.size()));
    // Example: the operator "colorimage" adds 10 + 2 bytes to the data's length.
    IEWriteStrLn(Stream, "%%BeginData:      " + std::to_string(counted) + " ASCII Bytes");
    IEWriteStrLn(Stream, op);
    if (planes)
        planes->Write(Stream, Progress);
    else
        Stream.WriteBuffer(data.data(), int64_t(data.size()));
    // The data ends in "~>" CR LF, so this line starts on its own.
    IEWriteStrLn(Stream, "%%EndData");
    IEWriteStrLn(Stream, "showpage");
    // The next page, or the trailer, starts after showpage.
    Context->InsertPos = Stream.Position();
}

void IEPostScriptClose(std::unique_ptr<TIEPSContext> Context, TStream& Stream)
{
    if (!Context)
        return;
    Stream.SetPosition(Context->InsertPos);
    IEWriteStrLn(Stream, "%%Trailer");
    // Closes the dictionary opened in the prolog.
    IEWriteStrLn(Stream, "end");
    IEWriteStrLn(Stream, "%%EOF");
}

void IEPostScriptSaveOneStep(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress)
{
    auto context = IEPostScriptCreate(Stream, Params);
    IEPostScriptSave(context.get(), Stream, Bitmap, Params, Progress);
    IEPostScriptClose(std::move(context), Stream);
}
