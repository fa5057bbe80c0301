/*
 * Connects the JPEG library to the program's streams and exceptions. The error manager never
 * prints: warnings are counted, and the end-of-data warning is flagged. An error jumps back to the
 * boundary that IEJpegCall set up, which rethrows a callback's saved exception or else raises the
 * message text. The source and destination managers read and write a TStream through one 64 KiB
 * buffer and raise nothing themselves. A failing stream only sets the caller's abort flag, and the
 * library is fed a closing end-of-image marker.
 */
#include "imaging/codecs/iejpeg.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/base/Streams.h"

namespace {

// The library's messages by code; "?" stands for every value.
const char* const kMessages[] = {
    "Bogus message code ?",
    "Sorry, there are legal restrictions on arithmetic coding",
    "ALIGN_TYPE is wrong, please fix",
    "MAX_ALLOC_CHUNK is wrong, please fix",
    "Bogus buffer control mode",
    "Invalid component ID ? in SOS",
    "DCT coefficient out of range",
    "IDCT output block size ? not supported",
    "Bogus Huffman table definition",
    "Bogus input colorspace",
    "Bogus JPEG colorspace",
    "Bogus marker length",
    "Wrong JPEG library version: library is ?, caller expects ?",
    "Sampling factors too large for interleaved scan",
    "Invalid memory pool code ?",
    "Unsupported JPEG data precision ?",
    "Invalid progressive parameters Ss=? Se=? Ah=? Al=?",
    "Invalid progressive parameters at scan script entry ?",
    "Bogus sampling factors",
    "Invalid scan script at entry ?",
    "Improper call to JPEG library in state ?",
    "JPEG parameter struct mismatch: library thinks size is ?, caller expects ?",
    "Bogus virtual array access",
    "Buffer passed to JPEG library is too small",
    "Suspension not allowed here",
    "CCIR601 sampling not implemented yet",
    "Too many color components: ?, max ?",
    "Unsupported color conversion request",
    "Bogus DAC index ?",
    "Bogus DAC value 0x?",
    "Bogus DHT index ?",
    "Bogus DQT index ?",
    "Empty JPEG image (DNL not supported)",
    "Read from EMS failed",
    "Write to EMS failed",
    "Didn't expect more than one scan",
    "Input file read error",
    "Output file write error --- out of disk space?",
    "Fractional sampling not implemented yet",
    "Huffman code size table overflow",
    "Missing Huffman code table entry",
    "Maximum supported image dimension is ? pixels",
    "Empty input file",
    "Premature end of input file",
    "Cannot transcode due to multiple use of quantization table ?",
    "Scan script does not transmit all data",
    "Invalid color quantization mode change",
    "Not implemented yet",
    "Requested feature was omitted at compile time",
    "Backing store not supported",
    "Huffman table was not defined",
    "JPEG datastream contains no image",
    "Quantization table was not defined",
    "Not a JPEG file: starts with ?",
    "Insufficient memory (case ?)",
    "Cannot quantize more than ? color components",
    "Cannot quantize to fewer than ? colors",
    "Cannot quantize to more than ? colors",
    "Invalid JPEG file structure: two SOF markers",
    "Invalid JPEG file structure: missing SOS marker",
    "Unsupported JPEG process: SOF type ?",
    "Invalid JPEG file structure: two SOI markers",
    "Invalid JPEG file structure: SOS before SOF",
    "Failed to create temporary file ?",
    "Read failed on temporary file",
    "Seek failed on temporary file",
    "Write failed on temporary file --- out of disk space?",
    "Application transferred too few scanlines",
    "Unsupported marker type ?",
    "Virtual array controller messed up",
    "Image too wide for this implementation",
    "Read from XMS failed",
    "Write to XMS failed",
    "",
    "",
    "Caution: quantization tables are too coarse for baseline JPEG",
    "Adobe APP14 marker: version ?, flags ?, transform ?",
    "Unknown APP0 marker (not JFIF), length ?",
    "Unknown APP14 marker (not Adobe), length ?",
    "Define Arithmetic Table ?",
    "Define Huffman Table ?",
    "Define Quantization Table ?  precision ?",
    "Define Restart Interval ?",
    "Freed EMS handle ?",
    "Obtained EMS handle ?",
    "End Of Image",
    "?",
    "JFIF APP0 marker: version ?, density ?",
    "Warning: thumbnail image size does not match data length ?",
    "JFIF extension marker: type ?, length ?",
    "with ? x ? thumbnail image",
    "Miscellaneous marker ?, length ?",
    "Unexpected marker ?",
    "?",
    "Quantizing to ? = ?*?*? colors",
    "Quantizing to ? colors",
    "Selected ? colors for quantization",
    "At marker ?, recovery action ?",
    "RST?",
    "Smoothing not supported with nonstandard sampling ratios",
    "Start Of Frame ?: width=?, height=?, components=?",
    "Component ?: ?hx?v q=?",
    "Start of Image",
    "Start Of Scan: ? components",
    "Component ?: dc=? ac=?",
    "Ss=?, Se=?, Ah=?, Al=?",
    "Closed temporary file ?",
    "Opened temporary file ?",
    "JFIF extension marker: JPEG-compressed thumbnail image, length ?",
    "JFIF extension marker: palette thumbnail image, length ?",
    "JFIF extension marker: RGB thumbnail image, length ?",
    "Unrecognized component IDs ? ? ?, assuming YCbCr",
    "Freed XMS handle ?",
    "Obtained XMS handle ?",
    "Unknown Adobe color transform code ?",
    "Inconsistent progression sequence for component ? coefficient ?",
    "Corrupt JPEG data: ? extraneous bytes before marker ?",
    "Corrupt JPEG data: premature end of data segment",
    "Corrupt JPEG data: bad Huffman code",
    "Warning: unknown JFIF revision number ?",
    "Premature end of JPEG file",
    "Corrupt JPEG data: found marker ? instead of RST?",
    "Invalid SOS parameters for sequential JPEG",
    "Application transferred too many scanlines",
};
// IEJpegMessageText treats 123 as the last valid code, so any change to this table must keep these
// two in step.
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == 124);

// This exit never returns into the library. It sets the abort flag, when there is one, before
// jumping to the Jump that IEJpegCall set, and that call then raises.
[[noreturn]] void ErrorExit(j_common_ptr info)
{
    auto* err = reinterpret_cast<TIEJpegErrorMgr*>(info->err);
    if (err->AbortFlag)
        err->AbortFlag->store(true);
    std::longjmp(err->Jump, 1);
}

// Level -1 is a warning; higher levels are trace messages and are dropped. A premature end of file
// is also recorded in EndedEarly, so callers can tell a cut-short image from a whole one.
void EmitMessage(j_common_ptr info, int level)
{
    if (level == -1) {
        auto* err = reinterpret_cast<TIEJpegErrorMgr*>(info->err);
        ++err->WarningCount;
        if (info->err->msg_code == JWRN_JPEG_EOF)
            err->EndedEarly = true;
    }
}

void OutputMessage(j_common_ptr) {}

// The text is left empty because callers get their text from IEJpegMessageText.
void FormatMessage(j_common_ptr, char* buffer)
{
    buffer[0] = 0;
}

// The library calls this between images on the same record, so the counts and the last code start
// fresh for each image.
void ResetErrorMgr(j_common_ptr info)
{
    auto* err = reinterpret_cast<TIEJpegErrorMgr*>(info->err);
    err->WarningCount = 0;
    err->EndedEarly = false;
    err->Pub.msg_code = 0;
}

TIEJpegErrorMgr MakeTemplate()
{
    TIEJpegErrorMgr t{};
    t.Pub.error_exit = ErrorExit;
    t.Pub.emit_message = EmitMessage;
    t.Pub.output_message = OutputMessage;
    t.Pub.format_message = FormatMessage;
    t.Pub.reset_error_mgr = ResetErrorMgr;
    return t;
}

// --- source ---

struct TSource {
    // Pub must stay the first member: info->src points at it, and each callback casts that pointer
    // back to TSource.
    jpeg_source_mgr Pub;
    TStream* Stream;
    // This stays true until the first fill, which lets a stream with no bytes at all be told apart
    // from one that ends early.
    bool StartOfFile;
    std::atomic<bool>* AbortFlag;
    JOCTET Buffer[kIEJpegBufferSize];
};

const JOCTET kEOI[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr info)
{
    reinterpret_cast<TSource*>(info->src)->StartOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr info)
{
    auto* src = reinterpret_cast<TSource*>(info->src);
    int64_t got = 0;
    // The stream's exception is caught here rather than let through the library's frames. It
    // becomes the abort flag, and the data end as if the file were short.
    try {
        got = src->Stream->Read(src->Buffer, kIEJpegBufferSize);
    } catch (...) {
        // A failing stream counts as a failure, not as a short file.
        if (src->AbortFlag)
            src->AbortFlag->store(true);
        got = 0;
    }
    if (got <= 0) {
        // If the very first fill reads nothing, the stream is empty; for example, a zero-byte file
        // sets the abort flag as well as raising the warning.
        if (src->StartOfFile && src->AbortFlag)
            src->AbortFlag->store(true);
        // The file ends before its end-of-image marker: a warning, so that
        // callers can tell a short file from a whole one.
        WARNMS(info, JWRN_JPEG_EOF);
        // Offering the two-byte end marker lets the library finish its current step instead of
        // asking again. Returning TRUE means it never suspends.
        src->Pub.next_input_byte = kEOI;
        src->Pub.bytes_in_buffer = 2;
    } else {
        src->Pub.next_input_byte = src->Buffer;
        src->Pub.bytes_in_buffer = static_cast<size_t>(got);
    }
    src->StartOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* src = info->src;
    // Whole buffers are dropped and refilled until the rest fits. For example, with 100 bytes
    // buffered and a count of 70000, the count drops to 69900, then to 4364 after a full
    // 65536-byte fill, and the final 4364 are skipped in place. Once the end marker is being
    // offered, the loop stops so the marker is kept.
    while (static_cast<size_t>(count) > src->bytes_in_buffer) {
        count -= static_cast<long>(src->bytes_in_buffer);
        src->fill_input_buffer(info);
        // Past the end only the end-of-image marker is left to offer.
        if (src->next_input_byte == kEOI)
            return;
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// --- destination ---

struct TDest {
    // As in TSource, Pub must come first for the cast back from info->dest.
    jpeg_destination_mgr Pub;
    TStream* Stream;
    std::atomic<bool>* AbortFlag;
    std::unique_ptr<JOCTET[]> Buffer;
};

// A thrown exception counts as -1 bytes written. Any mismatch with count sets the abort flag, and
// nothing is raised, so compression keeps running to its end.
void WriteOut(TDest* dest, size_t count)
{
    int64_t written = 0;
    try {
        written = dest->Stream->Write(dest->Buffer.get(), static_cast<int64_t>(count));
    } catch (...) {
        written = -1;
    }
    if (written != static_cast<int64_t>(count) && dest->AbortFlag)
        dest->AbortFlag->store(true);
}

void InitDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<TDest*>(info->dest);
    // The buffer is allocated once and reused by every later compression through the same
    // destination.
    if (!dest->Buffer)
        dest->Buffer.reset(new JOCTET[kIEJpegBufferSize]);
    dest->Pub.next_output_byte = dest->Buffer.get();
    dest->Pub.free_in_buffer = kIEJpegBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<TDest*>(info->dest);
    // The library calls this only when the buffer is full, so the whole buffer is written.
    WriteOut(dest, kIEJpegBufferSize);
    dest->Pub.next_output_byte = dest->Buffer.get();
    dest->Pub.free_in_buffer = kIEJpegBufferSize;
    return TRUE;
}

void TermDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<TDest*>(info->dest);
    // Only the filled part is written. For example, with 65000 bytes still free, 536 bytes are
    // flushed.
    const size_t used = kIEJpegBufferSize - dest->Pub.free_in_buffer;
    if (used > 0)
        WriteOut(dest, used);
}

} // namespace

std::string IEJpegMessageText(int32_t Code)
{
    // Codes outside 0..123 have no entry in the table.
    if (Code < 0 || Code > 123)
        return "Corrupted";
    return kMessages[Code];
}

const TIEJpegErrorMgr& IEJpegErrorTemplate()
{
    // This function-local static is built once, and thread-safely, on first use.
    static const TIEJpegErrorMgr t = MakeTemplate();
    return t;
}

void IEJpegInitErrorMgr(TIEJpegErrorMgr& Err, std::atomic<bool>* AbortFlag, j_common_ptr Info)
{
    // Copying the template resets every field, including the counts and any pending exception,
    // before the flag is set.
    Err = IEJpegErrorTemplate();
    Err.AbortFlag = AbortFlag;
    Info->err = &Err.Pub;
}

void IEJpegFailFromCallback(j_common_ptr Info)
{
    auto* err = reinterpret_cast<TIEJpegErrorMgr*>(Info->err);
    // This must run inside a catch handler for current_exception to hold anything. The jump then
    // leaves the library's frames without unwinding them.
    err->Pending = std::current_exception();
    std::longjmp(err->Jump, 1);
}

void IEJpegRaise(TIEJpegErrorMgr* Err)
{
    if (Err->Pending) {
        std::exception_ptr p = Err->Pending;
        // Pending is cleared before the rethrow so that a later failure of the same record does
        // not raise it again.
        Err->Pending = nullptr;
        std::rethrow_exception(p);
    }
    throw EIEJpegException(IEJpegMessageText(Err->Pub.msg_code));
}

void IEJpegAttachSource(j_decompress_ptr Info, TStream* Stream, std::atomic<bool>* AbortFlag)
{
    auto* src = reinterpret_cast<TSource*>(Info->src);
    // The first attachment creates the manager; later ones reuse it and its buffer.
    if (!src) {
        src = new TSource;
        src->Pub.init_source = InitSource;
        src->Pub.fill_input_buffer = FillInputBuffer;
        src->Pub.skip_input_data = SkipInputData;
        // Restart-marker resynchronisation is left to the library's own routine.
        src->Pub.resync_to_restart = jpeg_resync_to_restart;
        src->Pub.term_source = TermSource;
        Info->src = &src->Pub;
    }
    src->Stream = Stream;
    src->AbortFlag = AbortFlag;
    src->StartOfFile = true;
    // With no bytes buffered, the library's first read goes to FillInputBuffer and therefore to
    // the new stream.
    src->Pub.next_input_byte = nullptr;
    src->Pub.bytes_in_buffer = 0;
}

void IEJpegReleaseSource(j_decompress_ptr Info)
{
    // Deleting through TSource is valid because Pub is its first member, and a null src deletes
    // nothing.
    delete reinterpret_cast<TSource*>(Info->src);
    Info->src = nullptr;
}

void IEJpegAttachDest(j_compress_ptr Info, TStream* Stream, std::atomic<bool>* AbortFlag)
{
    auto* dest = reinterpret_cast<TDest*>(Info->dest);
    if (!dest) {
        // Value-initialisation leaves Buffer empty, so InitDestination allocates it on first use.
        dest = new TDest{};
        dest->Pub.init_destination = InitDestination;
        dest->Pub.empty_output_buffer = EmptyOutputBuffer;
        dest->Pub.term_destination = TermDestination;
        Info->dest = &dest->Pub;
    }
    dest->Stream = Stream;
    dest->AbortFlag = AbortFlag;
}

void IEJpegReleaseDest(j_compress_ptr Info)
{
    // The unique_ptr member frees the output buffer along with the manager.
    delete reinterpret_cast<TDest*>(Info->dest);
    Info->dest = nullptr;
}
