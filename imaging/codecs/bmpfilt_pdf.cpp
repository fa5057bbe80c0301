// The PDF writer: its object classes, the document built in memory and its
// output at close.
#include "imaging/codecs/bmpfilt_pdf.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstring>

#include "imaging/codecs/bmpfilt_ps.h"
#include "imaging/codecs/iecodecio.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_streams.h"
#include "imaging/core/ieutils_values.h"
#include "imaging/format/vivezuzio_defs.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "platform/base/ComponentStream.h"

using namespace iecodec;

namespace {

// Builds an object of type T from the arguments and returns it as the base type that arrays,
// dictionaries and the object list hold.
template <class T, class... A>
std::unique_ptr<TIEPDFObject> Make(A&&... Args)
{
    return std::make_unique<T>(std::forward<A>(Args)...);
}

std::unique_ptr<TIEPDFObject> Name(const std::string& Value)
{
    return Make<TIEPDFNameObject>(Value);
}

std::unique_ptr<TIEPDFObject> Number(double Value)
{
    return Make<TIEPDFNumericObject>(Value);
}

std::unique_ptr<TIEPDFObject> Ref(int32_t Index)
{
    // A reference to object Index with generation 0. Every indirect object here has generation 0,
    // which the xref entries also state.
    return Make<TIEPDFRefObject>(Index, 0);
}

// These bytes start or end a token in PDF syntax, so they cannot stand bare in a name. The only
// caller tests bytes below '!' first, so this sees printable bytes only.
bool IsDelimiter(uint8_t c)
{
    return std::strchr("()<>[]{}/%#", c) != nullptr;
}

// The escapes of a literal string's bytes.
void AppendEscaped(std::string& Out, uint8_t c)
{
    // Control characters with a short escape get it. Parentheses and backslash are backslashed so
    // the string's nesting reads back. Every other byte, high ones included, goes out raw.
    switch (c) {
    case '\b': Out += "\\b"; break;
    case '\t': Out += "\\t"; break;
    case '\n': Out += "\\n"; break;
    case '\f': Out += "\\f"; break;
    case '\r': Out += "\\r"; break;
    case '(': case ')': case '\\': Out += '\\'; Out += char(c); break;
    default: Out += char(c); break;
    }
}

// The stored rows of a bilevel or 24-bit bitmap, top to bottom, 24-bit ones
// as red, green, blue.
void StoreRows(TIEBitmap* Bitmap, bool Bilevel, TMemoryStream& Data, TProgressRec& Progress)
{
    const int32_t w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
    // Bilevel rows pack eight pixels a byte, rounded up (width 10 gives 2 bytes). Colour rows take
    // three bytes a pixel.
    const size_t rowBytes = Bilevel ? size_t(w + 7) / 8 : size_t(w) * 3;
    // Sized once for the whole image and filled in place through Memory().
    Data.SetSize(int64_t(rowBytes) * h);
    auto* out = static_cast<uint8_t*>(Data.Memory());
    for (int32_t y = 0; y < h; ++y, out += rowBytes) {
        const void* row = Bitmap->GetScanLine(y);
        // Bilevel scan lines are copied as stored. Colour ones are reordered from the bitmap's
        // blue, green, red to the red, green, blue that DeviceRGB expects.
        if (Bilevel)
            std::memcpy(out, row, rowBytes);
        else
            _CopyBGR_RGB(reinterpret_cast<TRGB*>(out), static_cast<const TRGB*>(row), w);
        IEDocumentRowDone(Progress, y, h);
    }
    // Leaves the position at the end, as if the bytes had been written in turn.
    Data.SetPosition(Data.Size());
}

// Builds the same rows as StoreRows, but each row goes to the LZW hook as soon as it is built, so
// only one row is held at a time. handle carries the encoder's state from call to call.
void StoreLZW(TIEBitmap* Bitmap, bool Bilevel, TTIFFLZWCompFunc Lzw, TMemoryStream& Data, TProgressRec& Progress)
{
    const int32_t w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
    const size_t rowBytes = Bilevel ? size_t(w + 7) / 8 : size_t(w) * 3;
    std::vector<uint8_t> row(rowBytes);
    void* handle = nullptr;
    for (int32_t y = 0; y < h; ++y) {
        const void* src = Bitmap->GetScanLine(y);
        if (Bilevel)
            std::memcpy(row.data(), src, rowBytes);
        else
            _CopyBGR_RGB(reinterpret_cast<TRGB*>(row.data()), static_cast<const TRGB*>(src), w);
        Lzw(row.data(), int32_t(rowBytes), Data, handle);
        IEDocumentRowDone(Progress, y, h);
    }
    // A last call with no data and the same handle ends the coded stream.
    Lzw(nullptr, 0, Data, handle);
}

// Gives the shortest fixed-point text, never exponent form, which PDF numbers lack: 0.5 gives
// "0.5" and 1e20 gives twenty-one digits.
std::string Fixed(double Value)
{
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, Value, std::chars_format::fixed);
    return std::string(b, r.ptr);
}

} // namespace

// --- the objects ----------------------------------------------------------------------------

void iepdf_Write(TStream& Stream, const std::string& Text)
{
    Stream.WriteBuffer(Text.data(), int64_t(Text.size()));
}

void iepdf_WriteLn(TStream& Stream, const std::string& Text)
{
    iepdf_Write(Stream, Text + "\n");
}

void TIEPDFRefObject::Write(TStream& Stream)
{
    // Writes "N G R", e.g. "3 0 R".
    iepdf_Write(Stream, std::to_string(Number) + " " + std::to_string(Generation) + " R");
}

void TIEPDFNumericObject::Write(TStream& Stream)
{
    // Whole numbers below 1e15 in magnitude go through int64, so 612.0 prints as "612"; the bound
    // keeps the cast in range. Other finite values use Fixed. Infinities and NaN, which PDF cannot
    // express, become 0.
    if (std::isfinite(Value) && Value == std::trunc(Value) && std::fabs(Value) < 1e15)
        iepdf_Write(Stream, std::to_string(int64_t(Value)));
    else
        iepdf_Write(Stream, std::isfinite(Value) ? Fixed(Value) : std::string("0"));
}

void TIEPDFBooleanObject::Write(TStream& Stream)
{
    iepdf_Write(Stream, Value ? "true" : "false");
}

void TIEPDFStringObject::Write(TStream& Stream)
{
    std::string out = "(";
    // Only all-7-bit text goes out byte for byte. A single high byte sends the whole string down
    // the UTF-16 path.
    const bool ascii = std::all_of(Value.begin(), Value.end(), [](char c) { return uint8_t(c) < 0x80; });
    if (ascii) {
        for (char c : Value)
            AppendEscaped(out, uint8_t(c));
    } else {
        // FE FF is the UTF-16BE byte-order mark. Each unit then goes high byte first, every byte
        // escaped like the rest, so "é" gives FE FF 00 E9.
        AppendEscaped(out, 0xFE);
        AppendEscaped(out, 0xFF);
        for (char16_t u : Utf8ToUtf16(Value)) {
            AppendEscaped(out, uint8_t(u >> 8));
            AppendEscaped(out, uint8_t(u));
        }
    }
    iepdf_Write(Stream, out + ")");
}

void TIEPDFNameObject::Write(TStream& Stream)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "/";
    for (char ch : Value) {
        const auto c = uint8_t(ch);
        // A space becomes "#20", and "/" becomes "#2F"; a name such as "lm1" passes unchanged.
        if (c < '!' || c > '~' || IsDelimiter(c)) {
            out += '#';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    iepdf_Write(Stream, out);
}

TIEPDFArrayObject& TIEPDFArrayObject::Add(std::unique_ptr<TIEPDFObject> Item)
{
    Items.push_back(std::move(Item));
    // Returns the array so that calls chain, as the MediaBox does.
    return *this;
}

void TIEPDFArrayObject::Write(TStream& Stream)
{
    // Each item is followed by a space, so a box prints as "[0 0 612 792 ]".
    iepdf_Write(Stream, "[");
    for (auto& item : Items) {
        item->Write(Stream);
        iepdf_Write(Stream, " ");
    }
    iepdf_Write(Stream, "]");
}

TIEPDFDictionaryObject& TIEPDFDictionaryObject::Set(const std::string& Key, std::unique_ptr<TIEPDFObject> Value)
{
    // Replacing in place keeps the key's position. This is why a stream's Length stays first even
    // though its value is reset at write time.
    for (auto& item : Items)
        if (item.first == Key) {
            item.second = std::move(Value);
            return *this;
        }
    Items.emplace_back(Key, std::move(Value));
    return *this;
}

void TIEPDFDictionaryObject::Insert(size_t At, const std::string& Key, std::unique_ptr<TIEPDFObject> Value)
{
    // Any entry of Key is removed first, then At is clamped to the size left, so an At past the
    // end appends. IEPDFSave uses this to put Type and Subtype ahead of the Length its stream
    // dictionary starts with.
    std::erase_if(Items, [&](const auto& item) { return item.first == Key; });
    Items.emplace(Items.begin() + std::ptrdiff_t(std::min(At, Items.size())), Key, std::move(Value));
}

// Returns a non-owning pointer to the value, or null when Key is absent. It stays valid until that
// entry is replaced or removed.
TIEPDFObject* TIEPDFDictionaryObject::Get(const std::string& Key) const
{
    for (const auto& item : Items)
        if (item.first == Key)
            return item.second.get();
    return nullptr;
}

void TIEPDFDictionaryObject::Write(TStream& Stream)
{
    iepdf_Write(Stream, "<< ");
    for (auto& item : Items) {
        // Keys go through a temporary name object, so they are escaped like any name. Each entry
        // ends its own line.
        TIEPDFNameObject(item.first).Write(Stream);
        iepdf_Write(Stream, " ");
        item.second->Write(Stream);
        iepdf_Write(Stream, "\n");
    }
    iepdf_Write(Stream, ">>");
}

TIEPDFStreamObject::TIEPDFStreamObject()
{
    // Setting Length here gives it the dictionary's first slot. Its value is a placeholder until
    // Write.
    Dictionary.Set("Length", Number(0));
}

TIEPDFStreamObject::TIEPDFStreamObject(const void* Bytes, int64_t Size) : TIEPDFStreamObject()
{
    // Copies Size bytes into Data; the page content streams are built this way.
    Data.WriteBuffer(Bytes, Size);
}

void TIEPDFStreamObject::Write(TStream& Stream)
{
    // The true length is taken at write time, so the data may change until then.
    Dictionary.Set("Length", Number(double(Data.Size())));
    Dictionary.Write(Stream);
    // A line end follows "stream" and another precedes "endstream"; Length counts the data alone.
    iepdf_Write(Stream, "\nstream\n");
    Stream.WriteBuffer(Data.Memory(), Data.Size());
    iepdf_Write(Stream, "\nendstream");
}

// --- the document's pieces ------------------------------------------------------------------

int32_t iepdf_AddIndirectObject(TIEPDFObjectList& List, std::unique_ptr<TIEPDFObject> Object)
{
    // An object's number is 1 plus its list position, so it matches its xref entry. The catalog,
    // added first by IEPDFCreate, thereby becomes object 1, which the trailer's "/Root 1 0 R"
    // relies on.
    Object->Index = int32_t(List.size()) + 1;
    List.push_back(std::move(Object));
    return List.back()->Index;
}

TIEPDFDictionaryObject* iepdf_AddCatalog(TIEPDFObjectList& List)
{
    auto catalog = std::make_unique<TIEPDFDictionaryObject>();
    // The catalog receives its /Pages entry later, from iepdf_AddPageTree.
    catalog->Set("Type", Name("Catalog"));
    TIEPDFDictionaryObject* p = catalog.get();
    iepdf_AddIndirectObject(List, std::move(catalog));
    return p;
}

void iepdf_AddPageTree(TIEPDFObjectList& List, const std::vector<TIEPDFDictionaryObject*>& Pages,
                       TIEPDFDictionaryObject* Catalog)
{
    auto tree = std::make_unique<TIEPDFDictionaryObject>();
    TIEPDFDictionaryObject* t = tree.get();
    // The tree is added before its kids are filled, so its number is known for each page's
    // /Parent.
    const int32_t index = iepdf_AddIndirectObject(List, std::move(tree));
    t->Set("Type", Name("Pages"));
    auto kids = std::make_unique<TIEPDFArrayObject>();
    for (TIEPDFDictionaryObject* page : Pages) {
        kids->Add(Ref(page->Index));
        page->Set("Parent", Ref(index));
    }
    t->Set("Kids", std::move(kids));
    // All pages hang directly under this one node, so Count is simply their number.
    t->Set("Count", Number(double(Pages.size())));
    if (Catalog)
        Catalog->Set("Pages", Ref(index));
}

TIEPDFDictionaryObject* iepdf_AddPage(TIEPDFObjectList& List, std::vector<TIEPDFDictionaryObject*>& Pages,
                                      TIEPDFDictionaryObject* Resources, int32_t ContentsIndex, int32_t PageWidth,
                                      int32_t PageHeight)
{
    // MediaBox is [0 0 PageWidth PageHeight]. Resources is referenced, not copied, so pages can
    // share one resources object. Pages collects the page for the tree built at close.
    auto page = std::make_unique<TIEPDFDictionaryObject>();
    page->Set("Type", Name("Page"));
    if (Resources)
        page->Set("Resources", Ref(Resources->Index));
    auto box = std::make_unique<TIEPDFArrayObject>();
    box->Add(Number(0)).Add(Number(0)).Add(Number(PageWidth)).Add(Number(PageHeight));
    page->Set("MediaBox", std::move(box));
    page->Set("Contents", Ref(ContentsIndex));
    TIEPDFDictionaryObject* p = page.get();
    iepdf_AddIndirectObject(List, std::move(page));
    Pages.push_back(p);
    return p;
}

void iepdf_WriteHeader(TStream& Stream)
{
    // Offsets in the xref count from this first line, which sits at Base.
    iepdf_WriteLn(Stream, "%PDF-1.4");
    // A comment of high bytes tells transfer programs the file is binary.
    iepdf_WriteLn(Stream, "%\xC8\xD2\xF0\xFE");
}

void iepdf_WriteIndirectObjects(TStream& Stream, TIEPDFObjectList& List, int64_t Base)
{
    for (auto& object : List) {
        // Position is taken before the "N 0 obj" line, since that is the byte the xref entry must
        // point at.
        object->Position = Stream.Position() - Base;
        iepdf_WriteLn(Stream, std::to_string(object->Index) + " 0 obj");
        object->Write(Stream);
        // The empty line ends the object's last line before endobj.
        iepdf_WriteLn(Stream, "");
        iepdf_WriteLn(Stream, "endobj");
    }
}

void iepdf_WriteFooter(TStream& Stream, const TIEPDFObjectList& List, int32_t InfoIndex, int64_t Base)
{
    const int64_t xref = Stream.Position() - Base;
    // Size counts object 0, the free-list head, so n objects give n + 1.
    const std::string size = std::to_string(List.size() + 1);
    // Every xref line is exactly 20 bytes: ten digits, space, five digits, space, the type letter,
    // space and LF. The first is the free head, with generation 65535.
    std::string out = "xref\n0 " + size + "\n0000000000 65535 f \n";
    for (const auto& object : List) {
        char entry[32];
        // An object written at offset 15 gives "0000000015 00000 n ".
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(object->Position));
        out += entry;
    }
    out += "trailer\n<< /Size " + size + "\n/Root 1 0 R\n/Info " + std::to_string(InfoIndex) + " 0 R\n>>\n";
    // startxref gives the offset of the "xref" keyword, counted from Base like the entries.
    out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    iepdf_Write(Stream, out);
}

// --- the document ---------------------------------------------------------------------------

std::unique_ptr<TIEPDFContext> IEPDFCreate(TIOParamsVals& /*Params*/)
{
    // The catalog is object 1 and the resources object 2. Every page shares that resources
    // dictionary, whose XObject sub-dictionary gains one entry per image.
    auto context = std::make_unique<TIEPDFContext>();
    context->Catalog = iepdf_AddCatalog(context->Objects);
    auto resources = std::make_unique<TIEPDFDictionaryObject>();
    auto procSet = std::make_unique<TIEPDFArrayObject>();
    procSet->Add(Name("PDF")).Add(Name("ImageB"));
    resources->Set("ProcSet", std::move(procSet));
    resources->Set("XObject", Make<TIEPDFDictionaryObject>());
    context->Resources = resources.get();
    iepdf_AddIndirectObject(context->Objects, std::move(resources));
    return context;
}

void IEPDFSave(TIEPDFContext* Context, TIEBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress)
{
    std::unique_ptr<TIEBitmap> copy;
    // copy holds a converted bitmap when one is needed, until the function returns. bitmap points
    // either at it or at Bitmap itself.
    TIEBitmap* bitmap = IEDocumentBitmap(Bitmap, copy);
    if (!Context || !bitmap) {
        SetAbort(Progress);
        return;
    }
    const bool bilevel = bitmap->GetPixelFormat() == ie1g;
    // The parameters report what is written: 1-bit gray, or 8 bits in three samples.
    Params.BITSPERSAMPLE = bilevel ? 1 : 8;
    Params.SAMPLESPERPIXEL = bilevel ? 1 : 3;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();

    auto image = std::make_unique<TIEPDFStreamObject>();
    TIEPDFDictionaryObject& dict = image->Dictionary;
    // The parameters' hook wins over the library's. With neither, the LZW branch is skipped and
    // the last, uncompressed branch runs.
    TTIFFLZWCompFunc lzw = Params.TIFF_LZWCOMP ? Params.TIFF_LZWCOMP : DefTIFF_LZWCOMPFUNC;
    std::string colorSpace = bilevel ? "DeviceGray" : "DeviceRGB";
    // The replacement stays in the caller's parameters after the call.
    if (bilevel && Params.PDF_COMPRESSION == ioPDF_JPEG)
        Params.PDF_COMPRESSION = ioPDF_G3FAX2D;  // no DCT for bilevel images
    const TIOPDFCompression compression = Params.PDF_COMPRESSION;
    // LZW is tried first whatever the depth. Run-length and fax are used only for bilevel images,
    // DCT only for colour. Any other pairing, such as colour with run-length or fax, stores plain
    // rows.
    if (compression == ioPDF_LZW && lzw) {
        StoreLZW(bitmap, bilevel, lzw, image->Data, Progress);
        dict.Set("Filter", Name("LZWDecode"));
    } else if (bilevel && compression == ioPDF_RLE) {
        TMemoryStream rows;
        StoreRows(bitmap, true, rows, Progress);
        // Data is sized to the coder's worst case, then cut to the count it returns.
        image->Data.SetSize(IEPSRunLengthMax(rows.Size()));
        const int32_t n = IEPSRunLengthEncode(static_cast<const uint8_t*>(rows.Memory()), int32_t(rows.Size()),
                                              static_cast<uint8_t*>(image->Data.Memory()));
        image->Data.SetSize(n);
        auto filters = std::make_unique<TIEPDFArrayObject>();
        filters->Add(Name("RunLengthDecode"));
        dict.Set("Filter", std::move(filters));
    } else if (bilevel && (compression == ioPDF_G4FAX || compression == ioPDF_G3FAX2D)) {
        const bool g4 = compression == ioPDF_G4FAX;
        IEDocumentFaxEncode(bitmap, g4, image->Data, Progress);
        dict.Set("Filter", Name("CCITTFaxDecode"));
        auto parms = std::make_unique<TIEPDFDictionaryObject>();
        // K -1 selects pure two-dimensional (G4) coding and K 1 mixed one- and two-dimensional (G3
        // 2D). BlackIs1 true makes a set bit black.
        parms->Set("K", Number(g4 ? -1 : 1));
        parms->Set("BlackIs1", Make<TIEPDFBooleanObject>(true));
        parms->Set("Columns", Number(w));
        parms->Set("Rows", Number(h));
        parms->Set("EndOfLine", Make<TIEPDFBooleanObject>(false));
        parms->Set("Uncompressed", Make<TIEPDFBooleanObject>(true));
        parms->Set("EncodedByteAlign", Make<TIEPDFBooleanObject>(false));
        parms->Set("EndOfBlock", Make<TIEPDFBooleanObject>(false));
        dict.Set("DecodeParms", std::move(parms));
    } else if (!bilevel && compression == ioPDF_JPEG) {
        // When the coder reports one component, the JPEG is grayscale and needs DeviceGray.
        if (IEDocumentJpeg(image->Data, bitmap, Params, Progress) == 1)
            colorSpace = "DeviceGray";
        dict.Set("Filter", Name("DCTDecode"));
    } else {
        StoreRows(bitmap, bilevel, image->Data, Progress);
    }
    // ColorSpace is set after the branches, so the DCT branch's gray choice is kept.
    dict.Set("ColorSpace", Name(colorSpace));
    dict.Set("BitsPerComponent", Number(bilevel ? 1 : 8));
    // Type and Subtype go in front of the Length that the constructor put first, giving Type,
    // Subtype, Length, then the rest.
    dict.Insert(0, "Type", Name("XObject"));
    dict.Insert(1, "Subtype", Name("Image"));
    dict.Set("Width", Number(w));
    dict.Set("Height", Number(h));
    // Raw pointers are kept after ownership moves into the list; they stay valid while the context
    // lives.
    TIEPDFStreamObject* img = image.get();
    iepdf_AddIndirectObject(Context->Objects, std::move(image));
    Context->Images.push_back(img);
    // k is the image count, so the first image is named /lm1 and the next /lm2. That name ties the
    // content stream to the XObject entry below.
    const std::string k = std::to_string(Context->Images.size());

    int32_t fitW = w, fitH = h;
    IEFitResample(w, h, Params.PDF_PAPERWIDTH, Params.PDF_PAPERHEIGHT, fitW, fitH);
    // Scales the image's unit square to fitW by fitH and raises it by paper height minus fitH,
    // because PDF's origin is bottom-left; the image thus sits at the top-left. For a 792-high
    // page and a 600 by 400 fit this gives "600 0 0 400 0 392 cm".
    const std::string text = "q\n" + std::to_string(fitW) + " 0 0 " + std::to_string(fitH) + " 0 " +
                             std::to_string(Params.PDF_PAPERHEIGHT - fitH) + " cm\n/lm" + k + " Do\nQ";
    auto content = std::make_unique<TIEPDFStreamObject>(text.data(), int64_t(text.size()));
    TIEPDFStreamObject* c = content.get();
    const int32_t contentIndex = iepdf_AddIndirectObject(Context->Objects, std::move(content));
    Context->Contents.push_back(c);

    // The XObject dictionary created by IEPDFCreate gains the name-to-image reference.
    static_cast<TIEPDFDictionaryObject*>(Context->Resources->Get("XObject"))->Set("lm" + k, Ref(img->Index));
    iepdf_AddPage(Context->Objects, Context->Pages, Context->Resources, contentIndex, Params.PDF_PAPERWIDTH,
                  Params.PDF_PAPERHEIGHT);
}

void IEPDFClose(std::unique_ptr<TIEPDFContext> Context, TStream& Stream, TIOParamsVals& Params)
{
    if (!Context)
        return;
    // The tree is built at close so it covers every page added; its number follows all of theirs.
    iepdf_AddPageTree(Context->Objects, Context->Pages, Context->Catalog);
    auto info = std::make_unique<TIEPDFDictionaryObject>();
    const std::pair<const char*, const std::string*> fields[] = {
        {"Title", &Params.PDF_TITLE},     {"Author", &Params.PDF_AUTHOR},   {"Subject", &Params.PDF_SUBJECT},
        {"Keywords", &Params.PDF_KEYWORDS}, {"Creator", &Params.PDF_CREATOR}, {"Producer", &Params.PDF_PRODUCER},
    };
    // Empty fields are left out of the info dictionary.
    for (const auto& [key, value] : fields)
        if (!value->empty())
            info->Set(key, Make<TIEPDFStringObject>(*value));
    // "D:" followed by the date from year down to seconds is the form PDF dates take.
    info->Set("CreationDate", Make<TIEPDFStringObject>("D:" + FormatDateTime("yyyymmddhhnnss", IEDocumentNow())));
    const int32_t infoIndex = iepdf_AddIndirectObject(Context->Objects, std::move(info));

    // Writes go through a 64 KiB buffer. base is where the document starts, so every offset counts
    // from its first byte even when Stream already held data.
    TIEBufferedWriteStream out(&Stream, 1 << 16);
    const int64_t base = out.Position();
    iepdf_WriteHeader(out);
    iepdf_WriteIndirectObjects(out, Context->Objects, base);
    iepdf_WriteFooter(out, Context->Objects, infoIndex, base);
    // Pushes the buffered tail into Stream before out goes out of scope.
    out.FlushData();
}

void IEPDFSaveOneStep(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress)
{
    auto context = IEPDFCreate(Params);
    IEPDFSave(context.get(), Bitmap, Params, Progress);
    IEPDFClose(std::move(context), Stream, Params);
}
