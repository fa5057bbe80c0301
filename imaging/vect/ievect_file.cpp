// Containers of the IEV block: a tag of a TIFF page, the layers-plus-objects
// stream, the object undo list and the object clipboard.
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/io/ietiffhandler.h"
#include "imaging/vect/ievect.h"
#include "imaging/vect/ievect_io.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Streams.h"
#include "platform/gui/Clipboard.h"

// The TIFF tag under which SaveObjectsToTIFF stores the IEV block and LoadObjectsFromTIFF looks
// for it.
uint16_t iegObjectsTIFFTag = 40101;

// ------------------------------------------------------------------ TIFF

bool TVivezUzVect::SaveObjectsToTIFF(const std::string& FileName, int32_t Page)
{
    // The file must already exist and have the page. The whole file is read, the tag is set on
    // that page, and the file is written back.
    TIETIFFHandler tiff;
    if (!tiff.ReadFile(FileName) || Page < 0 || Page >= tiff.GetPagesCount())
        return false;
    TStringStream block;
    SaveToStreamIEV(block);
    const std::string& bytes = block.DataString();
    tiff.SetValueRAW(Page, iegObjectsTIFFTag, 1, static_cast<uint32_t>(bytes.size()), bytes.data());
    tiff.WriteFile(FileName);
    return true;
}

bool TVivezUzVect::LoadObjectsFromTIFF(const std::string& FileName, int32_t Page)
{
    TIETIFFHandler tiff;
    if (!tiff.ReadFile(FileName) || Page < 0 || Page >= tiff.GetPagesCount())
        return false;
    // FindTag gives a negative index when the page has no such tag.
    const int32_t tag = tiff.FindTag(Page, iegObjectsTIFFTag);
    if (tag < 0)
        return false;
    const int32_t len = tiff.GetTagLengthInBytes(Page, tag);
    const uint8_t* raw = tiff.GetValueRAW(Page, tag, 0);
    if (!raw || len <= 0)
        return false;
    // The tag's bytes are copied into a stream of their own before LoadFromStreamIEV parses them.
    TStringStream block(std::string(reinterpret_cast<const char*>(raw), static_cast<size_t>(len)));
    return LoadFromStreamIEV(block);
}

// ------------------------------------------------- layers plus objects

void TVivezUzVect::SaveToStreamAll(TStream& Stream, int32_t LayerFormat)
{
    // The offset is the absolute position of the objects in this stream.
    const int64_t start = Stream.Position();
    // Layout: a 4-byte offset, then the layers, then the IEV objects. The offset is first written
    // as zero and patched once the layers' end is known.
    const int32_t placeholder = 0;
    Stream.WriteBuffer(&placeholder, 4);
    LayersSaveToStream(Stream, LayerFormat);
    const int64_t p = Stream.Position();
    const auto offset = static_cast<int32_t>(p);
    Stream.SetPosition(start);
    Stream.WriteBuffer(&offset, 4);
    // Returns to the end of the layers before the objects are appended.
    Stream.SetPosition(p);
    SaveToStreamIEV(Stream);
}

bool TVivezUzVect::LoadFromStreamAll(TStream& Stream)
{
    const int64_t start = Stream.Position();
    int32_t offset;
    // The offset must lie after its own field and within the stream; for a start of 0, it must be
    // between 4 and Size.
    if (Stream.Read(&offset, 4) != 4 || offset < start + 4 || offset > Stream.Size())
        return false;
    if (!LayersLoadFromStream(Stream))
        return false;
    // Seeks to the stored offset instead of reading on from wherever the layer data ended.
    Stream.SetPosition(offset);
    return LoadFromStreamIEV(Stream);
}

void TVivezUzVect::SaveToFileAll(const std::string& FileName, int32_t LayerFormat)
{
    // The whole content is built in memory first and passed to ReplaceFileContents in one call.
    TMemoryStream s;
    SaveToStreamAll(s, LayerFormat);
    ReplaceFileContents(FileName, std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size())));
}

bool TVivezUzVect::LoadFromFileAll(const std::string& FileName)
{
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return LoadFromStreamAll(f);
}

// ------------------------------------------------------------------ undo

void TVivezUzVect::ObjSaveUndo()
{
    // Each undo step is a full IEV snapshot of the objects.
    TStringStream step;
    SaveToStreamIEV(step);
    // A limit of 0 or less keeps no step at all.
    while (!FObjUndoList.empty() && static_cast<int32_t>(FObjUndoList.size()) >= ObjUndoLimit)
        FObjUndoList.erase(FObjUndoList.begin());
    // Steps are kept oldest first. Trimming below the limit before appending keeps at most
    // ObjUndoLimit steps: with a limit of 3 and 3 steps, one is dropped and the new one makes 3
    // again.
    if (ObjUndoLimit > 0)
        FObjUndoList.push_back(step.DataString());
}

void TVivezUzVect::ObjUndoAt(int32_t Index)
{
    // Index 0 is the newest step, and the step stays in the list after it is restored.
    if (Index < 0 || Index >= GetObjUndoCount())
        return;
    TStringStream step(FObjUndoList[FObjUndoList.size() - 1 - static_cast<size_t>(Index)]);
    LoadFromStreamIEV(step);
}

void TVivezUzVect::ObjClearUndo()
{
    // Drops only the newest step; ObjClearAllUndo drops them all.
    if (!FObjUndoList.empty())
        FObjUndoList.pop_back();
}

void TVivezUzVect::ObjClearAllUndo()
{
    FObjUndoList.clear();
}

// ------------------------------------------------------------- clipboard

namespace {

bool HasPicture(const TIEVObject& o)
{
    // These kinds are followed by a picture after their record in the clipboard block.
    return o.Kind == iekBITMAP || (o.Kind == iekMEMO && o.MemoHasBitmap);
}

// Closes the clipboard on every path out.
struct ClipboardSession {
    // Opened is set when the session is created, and the destructor closes the clipboard only if
    // it opened.
    bool Opened = Clipboard()->Open();
    ~ClipboardSession()
    {
        if (Opened)
            Clipboard()->Close();
    }
};

}  // namespace

void TVivezUzVect::ObjCopyToClipboard()
{
    if (IsEditMode())
        CancelInteracts();
    TMemoryStream data;
    int32_t n = 0;
    // The count skips the same objects the second loop skips, so it matches the number of records
    // written.
    for (int h : FSelList)
        if (const TIEVObject* o = GetObj(h); o && o->Kind != iekNONE)
            ++n;
    data.WriteBuffer(&n, 4);
    for (int h : FSelList) {
        const TIEVObject* o = GetObj(h);
        if (!o || o->Kind == iekNONE)
            continue;
        SaveObj(data, h);
        if (HasPicture(*o)) {
            // A record whose picture is missing still needs one to follow.
            TIEBitmap* picture = GetBitmap(o->BitmapIdx);
            TIEBitmap blank(1, 1, ie24RGB);
            IEVWritePicture(data, picture ? picture : &blank);
        }
    }
    const auto* p = static_cast<const uint8_t*>(data.Memory());
    const std::vector<uint8_t> bytes(p, p + data.Size());
    // The block is complete before the clipboard opens, so it is open only for Clear and
    // SetAsHandle; if it cannot open, nothing is copied.
    ClipboardSession session;
    if (!session.Opened)
        return;
    Clipboard()->Clear();
    Clipboard()->SetAsHandle(IEVectClipboardFormatId(), bytes);
}

void TVivezUzVect::ObjCutToClipboard()
{
    // The undo step is saved before the objects are removed, so it still holds them.
    if (ObjAutoUndo)
        ObjSaveUndo();
    ObjCopyToClipboard();
    while (SelObjectsCount() > 0)
        RemoveObject(GetSelObjects(0));
}

void TVivezUzVect::ObjPasteFromClipboard(int32_t DX, int32_t DY)
{
    std::vector<uint8_t> bytes;
    {
        // The clipboard closes when this block ends, before the data is parsed. The undo step is
        // saved only when the format is present.
        ClipboardSession session;
        if (!session.Opened || !Clipboard()->HasFormat(IEVectClipboardFormatId()))
            return;
        if (ObjAutoUndo)
            ObjSaveUndo();
        bytes = Clipboard()->GetAsHandle(IEVectClipboardFormatId());
    }
    if (bytes.empty())
        return;
    if (IsEditMode())
        CancelInteracts();
    // The current selection is removed so that the pasted objects replace it.
    while (SelObjectsCount() > 0)
        RemoveObject(GetSelObjects(0));
    TStringStream data(std::string(bytes.begin(), bytes.end()));
    int32_t n;
    // A block shorter than 4 bytes, or a negative count, throws before anything is added.
    if (data.Read(&n, 4) != 4 || n < 0)
        throw EIEVError("Damaged vector object data: the clipboard block has no count");
    // Damaged data stops the paste; what was pasted so far stays.
    try {
        for (int32_t i = 0; i < n; ++i) {
            const int32_t before = ObjCount();
            // ReadObj returns the handle of the record read; the loop below walks every object
            // added since, from index before upwards, shifting each by DX, DY and selecting it.
            const int h = ReadObj(data, IEVVersion, false);
            // A container adds several objects (without pictures).
            for (int a = before; a < ObjCount(); ++a) {
                TIEVObject* o = GetObj(a);
                if (!o)
                    continue;
                o->x1 += DX;
                o->x2 += DX;
                o->y1 += DY;
                o->y2 += DY;
                // Only the object read carries a picture, and it follows that object's record in
                // the block.
                if (a == h && HasPicture(*o)) {
                    std::unique_ptr<TIEBitmap> picture = IEVReadPicture(data);
                    SetObjBitmap(a, picture.get());
                }
                AddSelObjectNS(a);
            }
        }
    } catch (...) {
        // The view is redrawn with what was pasted so far before the error goes on to the caller.
        Update();
        throw;
    }
    // DoVectorialChanged runs only after a paste that completes.
    DoVectorialChanged();
    Update();
}
