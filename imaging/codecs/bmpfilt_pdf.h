// The PDF writer: a PDF 1.4 document of one image per page, each fitted to
// the page at its top-left corner. The document is a tree of PDF objects held
// in memory from create to close; close writes it with its cross-reference
// table and trailer. Bilevel images are stored uncompressed, run-length, G4,
// G3 two-dimensional or LZW coded; colour images uncompressed, LZW or DCT.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Streams.h"

class TIEBitmap;
class TIOParamsVals;
struct TProgressRec;

// --- the objects ----------------------------------------------------------------------------

class TIEPDFObject {
public:
    virtual ~TIEPDFObject() = default;
    virtual void Write(TStream& Stream) = 0;
    int32_t Index = 0;      // object number; 0 while the object is direct
    int64_t Position = 0;   // where it was written, from the document's start
};

class TIEPDFRefObject : public TIEPDFObject {
public:
    TIEPDFRefObject(int32_t Number, int32_t Generation) : Number(Number), Generation(Generation) {}
    void Write(TStream& Stream) override;
    int32_t Number, Generation;
};

// Whole numbers without a decimal part; others in their shortest fixed form.
class TIEPDFNumericObject : public TIEPDFObject {
public:
    explicit TIEPDFNumericObject(double Value) : Value(Value) {}
    void Write(TStream& Stream) override;
    double Value;
};

class TIEPDFBooleanObject : public TIEPDFObject {
public:
    explicit TIEPDFBooleanObject(bool Value) : Value(Value) {}
    void Write(TStream& Stream) override;
    bool Value;
};

// A literal string. Text with bytes above 127 is taken as UTF-8 and written
// as UTF-16BE with its byte-order mark, the form PDF text strings take.
class TIEPDFStringObject : public TIEPDFObject {
public:
    explicit TIEPDFStringObject(std::string Value) : Value(std::move(Value)) {}
    void Write(TStream& Stream) override;
    std::string Value;
};

// "/" and the name; bytes outside "!".."~", "#", "/" and the delimiters as
// "#" and two hexadecimal digits.
class TIEPDFNameObject : public TIEPDFObject {
public:
    explicit TIEPDFNameObject(std::string Value) : Value(std::move(Value)) {}
    void Write(TStream& Stream) override;
    std::string Value;
};

class TIEPDFArrayObject : public TIEPDFObject {
public:
    void Write(TStream& Stream) override;
    TIEPDFArrayObject& Add(std::unique_ptr<TIEPDFObject> Item);
    std::vector<std::unique_ptr<TIEPDFObject>> Items;
};

// Entries in insertion order.
class TIEPDFDictionaryObject : public TIEPDFObject {
public:
    void Write(TStream& Stream) override;
    // Appends, or replaces the value of an existing key in its place.
    TIEPDFDictionaryObject& Set(const std::string& Key, std::unique_ptr<TIEPDFObject> Value);
    // Puts the entry at position At (an existing one of that key is dropped).
    void Insert(size_t At, const std::string& Key, std::unique_ptr<TIEPDFObject> Value);
    TIEPDFObject* Get(const std::string& Key) const;
    std::vector<std::pair<std::string, std::unique_ptr<TIEPDFObject>>> Items;
};

// A dictionary and its data; Length is set to the data's size when written.
class TIEPDFStreamObject : public TIEPDFObject {
public:
    TIEPDFStreamObject();
    TIEPDFStreamObject(const void* Data, int64_t Size);
    void Write(TStream& Stream) override;
    TIEPDFDictionaryObject Dictionary;
    TMemoryStream Data;
};

// The indirect objects of a document, numbered from 1 in list order.
using TIEPDFObjectList = std::vector<std::unique_ptr<TIEPDFObject>>;

// --- the document ---------------------------------------------------------------------------

struct TIEPDFContext {
    TIEPDFObjectList Objects;
    std::vector<TIEPDFDictionaryObject*> Pages;
    std::vector<TIEPDFStreamObject*> Images;
    std::vector<TIEPDFStreamObject*> Contents;
    TIEPDFDictionaryObject* Resources = nullptr;
    TIEPDFDictionaryObject* Catalog = nullptr;
};

std::unique_ptr<TIEPDFContext> IEPDFCreate(TIOParamsVals& Params);
// Adds one page. Bitmaps other than ie1g and ie24RGB are written from an
// ie24RGB copy; an empty bitmap or a null context sets the abort flag. LZW
// takes the parameters' TIFF encoder hook, else the library's; without
// either the data is stored uncompressed.
void IEPDFSave(TIEPDFContext* Context, TIEBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);
// Writes the document at the stream's position (offsets in the xref count
// from there) and frees the context; a null context does nothing.
void IEPDFClose(std::unique_ptr<TIEPDFContext> Context, TStream& Stream, TIOParamsVals& Params);
// A one-page document; also the registry's writer.
void IEPDFSaveOneStep(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);

// The document's pieces.
// Appends Object to the list, numbered with the new count; returns the number.
int32_t iepdf_AddIndirectObject(TIEPDFObjectList& List, std::unique_ptr<TIEPDFObject> Object);
// << /Type /Catalog >>, made indirect.
TIEPDFDictionaryObject* iepdf_AddCatalog(TIEPDFObjectList& List);
// The page tree over Pages, each page's /Parent and the catalog's /Pages.
void iepdf_AddPageTree(TIEPDFObjectList& List, const std::vector<TIEPDFDictionaryObject*>& Pages,
                       TIEPDFDictionaryObject* Catalog);
TIEPDFDictionaryObject* iepdf_AddPage(TIEPDFObjectList& List, std::vector<TIEPDFDictionaryObject*>& Pages,
                                      TIEPDFDictionaryObject* Resources, int32_t ContentsIndex, int32_t PageWidth,
                                      int32_t PageHeight);
void iepdf_WriteHeader(TStream& Stream);
// Positions count from Base, the document's first byte.
void iepdf_WriteIndirectObjects(TStream& Stream, TIEPDFObjectList& List, int64_t Base);
void iepdf_WriteFooter(TStream& Stream, const TIEPDFObjectList& List, int32_t InfoIndex, int64_t Base);
void iepdf_Write(TStream& Stream, const std::string& Text);
void iepdf_WriteLn(TStream& Stream, const std::string& Text);
