// The PostScript writer: a Level 2 document with DSC comments, one image per
// page fitted to the paper, built in three steps (create, one save per page,
// close) on a seekable stream, since every page rewrites the page count in
// the header. Bilevel pages are run-length, G4 or G3 two-dimensional coded,
// colour pages run-length coded per plane or DCT coded; all data is ASCII85
// text. The run-length and ASCII85 coders are shared with the PDF writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/DateTime.h"

class TIEBitmap;
class TIOParamsVals;
class TStream;
struct TProgressRec;

// Where the PostScript and PDF writers take the creation date from (tests
// replace it to get byte-exact documents).
extern TDateTime (*IEDocumentNow)();

// A document under construction: where the "%%Pages: " line stands and where
// the next page or the trailer goes.
struct TIEPSContext {
    int64_t PagesPos = 0;
    int64_t InsertPos = 0;
};

// Writes the header and the prolog at the stream's position.
std::unique_ptr<TIEPSContext> IEPostScriptCreate(TStream& Stream, TIOParamsVals& Params);
// Appends one page. Bitmaps other than ie1g and ie24RGB are written from an
// ie24RGB copy; an empty bitmap, a null context or a document already
// holding 999,999 pages sets the abort flag and writes nothing.
void IEPostScriptSave(TIEPSContext* Context, TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                      TProgressRec& Progress);
// Writes the trailer and frees the context; a null context does nothing.
void IEPostScriptClose(std::unique_ptr<TIEPSContext> Context, TStream& Stream);
// A one-page document; also the registry's writer.
void IEPostScriptSaveOneStep(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);

// The text followed by CR LF.
void IEWriteStrLn(TStream& Stream, const std::string& Text);

// PostScript RunLengthDecode data of Length bytes, with the end-of-data byte
// 128; returns the bytes written. Dest must hold IEPSRunLengthMax(Length).
int32_t IEPSRunLengthEncode(const uint8_t* Source, int32_t Length, uint8_t* Dest);
constexpr int64_t IEPSRunLengthMax(int64_t Length)
{
    return Length + (Length + 127) / 128 + 1;
}

// ASCII85 text of Length bytes, lines broken after 75 characters or a little
// more, closed by "~>" and CR LF. Both cursors advance; Counter grows by the
// characters of the tuples alone. Returns every character written. Dest must
// hold IEASCII85Max(Length).
int32_t IEASCII85EncodeBlock(const uint8_t*& Source, int32_t Length, char*& Dest, int32_t& Counter);
constexpr int64_t IEASCII85Max(int64_t Length)
{
    const int64_t chars = (Length + 3) / 4 * 5;
    return chars + 2 * (chars / 75 + 1) + 4;
}
// The inverse: characters other than "!".."u" and "z" are skipped, "~>" ends
// the text (Source then stands after it), a last tuple of k characters gives
// k - 1 bytes. Decoding stops when the next bytes would pass DestSize.
// Returns the bytes written.
int32_t IEASCII85DecodeBlock(const char*& Source, int32_t Length, uint8_t*& Dest, int32_t DestSize);

// --- shared with the PDF writer ---
// The bitmap a page is written from: Bitmap itself when ie1g or ie24RGB,
// else an ie24RGB copy held in Copy; null for a missing or empty bitmap.
TIEBitmap* IEDocumentBitmap(TIEBitmap* Bitmap, std::unique_ptr<TIEBitmap>& Copy);
// Progress after row Row of Height.
void IEDocumentRowDone(TProgressRec& Progress, int32_t Row, int32_t Height);
// The rows of an ie1g bitmap as one G4 or G3 two-dimensional strip
// (FillOrder 1, a set bit coded black), padded with zero bytes to a multiple
// of 4.
void IEDocumentFaxEncode(TIEBitmap* Bitmap, bool G4, TStream& Stream, TProgressRec& Progress);
// The bitmap as a JPEG with the JPEG_ settings, except that CMYK and YCbCrK
// are written as YCbCr, since the documents draw 1 or 3 components; returns
// the number of components written.
int32_t IEDocumentJpeg(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);
