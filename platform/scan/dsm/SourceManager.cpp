/*
 * Turns a DeviceProvider into a TWAIN source manager that can hold one open data source. Entry
 * routes each triplet. DAT_STATUS reads and clears the last condition code. Messages with no Dest
 * go to the manager, which opens and closes itself, lists, picks and opens devices. Messages for
 * the open source go to Impl's handlers for capabilities, the user interface, pending transfers
 * and images. Impl holds all state: the ReadAheadDevice, the TWAIN state number (3 to 7), the
 * current page's parameters and line count, and a Generation counter that makes queued dialog
 * callbacks stale. StartPage starts a page lazily when ImageInfo, MemXfer or WholeImage needs one,
 * and EndXfer decides whether another feeder page follows.
 */
#include "platform/scan/dsm/SourceManager.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/scan/Messages.h"
#include "platform/scan/ReadAhead.h"
#include "platform/scan/TwainMemory.h"

namespace scan {

DeviceProvider::~DeviceProvider() = default;

namespace {

// Copies the 32 raw item bits into a TW_FIX32 with memcpy rather than a pointer cast, then
// converts it to double. Used when an application sends a value typed TWTY_FIX32.
double RawFix32(uint32_t Raw)
{
    TW_FIX32 f;
    std::memcpy(&f, &Raw, sizeof f);
    return TwainFix32ToDouble(f);
}

// Stores V at At using the width TwainItemSize reports. For 2-byte types only the low 16 bits are
// kept, and every other size writes all 4 bytes, in host byte order.
void PutItem(uint8_t* At, TW_UINT16 Type, uint32_t V)
{
    if (TwainItemSize(Type) == 2) {
        const uint16_t w = static_cast<uint16_t>(V);
        std::memcpy(At, &w, 2);
    } else {
        std::memcpy(At, &V, 4);
    }
}

// Reads one item at At as 2, 1 or 4 bytes, depending on TwainItemSize, and zero-extends it to 32
// bits.
uint32_t GetItem(const uint8_t* At, TW_UINT16 Type)
{
    if (TwainItemSize(Type) == 2) {
        uint16_t w;
        std::memcpy(&w, At, 2);
        return w;
    }
    if (TwainItemSize(Type) == 1)
        return *At;
    uint32_t v;
    std::memcpy(&v, At, 4);
    return v;
}

TW_HANDLE OneValue(TW_UINT16 Type, uint32_t Item)
{
    // If the lock fails, the handle is still returned, with its contents unfilled.
    TW_HANDLE h = GlobalAlloc(sizeof(TW_ONEVALUE));
    if (auto* p = static_cast<TW_ONEVALUE*>(GlobalLock(h))) {
        p->ItemType = Type;
        p->Item = Item;
    }
    return h;
}

// The item type is always TWTY_FIX32, so callers pass values already encoded as FIX32 bits.
// DefaultValue is set to the current value.
TW_HANDLE Range(uint32_t Min, uint32_t Max, uint32_t Step, uint32_t Current)
{
    TW_HANDLE h = GlobalAlloc(sizeof(TW_RANGE));
    if (auto* p = static_cast<TW_RANGE*>(GlobalLock(h))) {
        p->ItemType = TWTY_FIX32;
        p->MinValue = Min;
        p->MaxValue = Max;
        p->StepSize = Step;
        p->DefaultValue = Current;
        p->CurrentValue = Current;
    }
    return h;
}

TW_HANDLE Enumeration(TW_UINT16 Type, const std::vector<uint32_t>& Items, uint32_t Current)
{
    const size_t n = Items.size();
    // The block is the fixed header up to ItemList plus one item per entry. Three TWTY_UINT16
    // items take offsetof(ItemList) + 6 bytes.
    TW_HANDLE h = GlobalAlloc(offsetof(TW_ENUMERATION, ItemList) + TwainItemSize(Type) * n);
    auto* p = static_cast<TW_ENUMERATION*>(GlobalLock(h));
    if (!p)
        return h;
    p->ItemType = Type;
    p->NumItems = static_cast<TW_UINT32>(n);
    p->CurrentIndex = 0;
    p->DefaultIndex = 0;
    auto* items = reinterpret_cast<uint8_t*>(p) + offsetof(TW_ENUMERATION, ItemList);
    // CurrentIndex ends up at the last item equal to Current, or stays 0 if no item matches.
    // DefaultIndex is always 0.
    for (size_t i = 0; i < n; ++i) {
        PutItem(items + i * TwainItemSize(Type), Type, Items[i]);
        if (Items[i] == Current)
            p->CurrentIndex = static_cast<TW_UINT32>(i);
    }
    return h;
}

// The value an application sends with MSG_SET: a one value, the current item
// of an enumeration or the current value of a range. Every size is checked
// against the block.
bool SentValue(const TW_CAPABILITY& Cap, uint32_t& Value, TW_UINT16& Type)
{
    // Every later read is checked against GlobalSize. The first 2 bytes are the ItemType, which
    // all three container layouts share.
    const size_t size = GlobalSize(Cap.hContainer);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(Cap.hContainer));
    if (!p || size < 2)
        return false;
    std::memcpy(&Type, p, 2);
    const size_t item = TwainItemSize(Type);
    // A type TwainItemSize does not know has size 0 and is rejected, because no item width can be
    // derived for it.
    if (!item)
        return false;
    switch (Cap.ConType) {
    case TWON_ONEVALUE:
        if (size < sizeof(TW_ONEVALUE))
            return false;
        Value = GetItem(p + offsetof(TW_ONEVALUE, Item), Type);
        return true;
    case TWON_RANGE:
        if (size < sizeof(TW_RANGE))
            return false;
        Value = GetItem(p + offsetof(TW_RANGE, CurrentValue), Type);
        return true;
    case TWON_ENUMERATION: {
        if (size < offsetof(TW_ENUMERATION, ItemList))
            return false;
        TW_UINT32 n, cur;
        std::memcpy(&n, p + offsetof(TW_ENUMERATION, NumItems), 4);
        std::memcpy(&cur, p + offsetof(TW_ENUMERATION, CurrentIndex), 4);
        // Both the index and the end of the chosen item must fit. With NumItems 3, CurrentIndex 2
        // and 2-byte items, the block needs offsetof(ItemList) + 6 bytes.
        if (cur >= n || offsetof(TW_ENUMERATION, ItemList) + (size_t(cur) + 1) * item > size)
            return false;
        Value = GetItem(p + offsetof(TW_ENUMERATION, ItemList) + cur * item, Type);
        return true;
    }
    default: return false;
    }
}

// Zero-fills the whole 34-byte field and copies at most 33 bytes, so the result is NUL-terminated
// even when From is longer and gets cut.
void CopyName(char (&To)[34], const std::string& From)
{
    std::memset(To, 0, sizeof To);
    std::memcpy(To, From.data(), std::min(From.size(), sizeof To - 1));
}

// A case-insensitive substring test. "Automatic Document Feeder" and "ADF Duplex" both count as
// feeders, "Flatbed" does not, and any text containing "adf" does.
bool IsFeeder(const std::string& Source)
{
    std::string s = Source;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s.find("feeder") != std::string::npos || s.find("adf") != std::string::npos;
}

// The packed DIB of an image read from a device: 1-bit (palette white,
// black when 1 means black), 8-bit grey or 24-bit BGR, rows bottom-up and
// padded to 4 bytes; 16-bit samples give their high bytes.
bool MakeDib(const std::vector<uint8_t>& Data, const Parameters& P, bool OneIsBlack, std::vector<uint8_t>& Dib)
{
    const bool rgb = P.Format == Frame::RGB;
    const int w = P.PixelsPerLine, h = P.Lines;
    // Rejects empty frames, depths other than 1, 8 and 16, and 1-bit colour, which have no layout
    // here.
    if (w <= 0 || h <= 0 || (P.Depth != 1 && P.Depth != 8 && P.Depth != 16) || (rgb && P.Depth == 1))
        return false;
    const int bpp = P.Depth == 1 ? 1 : rgb ? 24 : 8;
    // Each row is padded to a multiple of 4 bytes. For example, 1001 pixels at 1 bpp need 126
    // bytes and are padded to 128, and 1000 pixels at 24 bpp take exactly 3000.
    const size_t stride = ((size_t(w) * size_t(bpp) + 31) / 32) * 4;
    const int colours = bpp == 1 ? 2 : bpp == 8 ? 256 : 0;
    // A 40-byte info header followed by a 4-byte palette entry per colour, for example 40 + 1024 =
    // 1064 bytes for 8-bit grey. 24-bit images have no palette.
    const size_t header = 40 + size_t(colours) * 4;
    // Checks that the source buffer holds every row before any row is indexed.
    if (size_t(P.BytesPerLine) * size_t(h) > Data.size())
        return false;
    // The buffer starts zero-filled, so row padding and every header field not written below,
    // including compression at offset 16, stay 0.
    Dib.assign(header + stride * size_t(h), 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&Dib[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&Dib[at], &v, 2); };
    put32(0, 40);
    put32(4, uint32_t(w));
    // A positive height marks the rows as stored bottom-up, which matches the row loop below.
    put32(8, uint32_t(h));
    put16(12, 1);
    put16(14, uint16_t(bpp));
    put32(20, uint32_t(stride * size_t(h)));
    put32(24, 2835);
    put32(28, 2835);
    put32(32, uint32_t(colours));
    for (int i = 0; i < colours; ++i) {
        // For 8-bit, entry i is grey level i. For 1-bit with OneIsBlack true, entry 0 becomes 255
        // and entry 1 becomes 0, and false swaps the two.
        const uint8_t v = bpp == 1 ? ((i == 1) != OneIsBlack ? 255 : 0) : uint8_t(i);
        Dib[40 + size_t(i) * 4] = Dib[41 + size_t(i) * 4] = Dib[42 + size_t(i) * 4] = v;
    }
    // Bytes per sample: 1 for 8-bit, 2 for 16-bit. The 1-bit path does not use it.
    const int bps = P.Depth / 8;
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = &Data[size_t(y) * size_t(P.BytesPerLine)];
        // Source row y lands at DIB row h-1-y, because DIB rows run bottom-up.
        uint8_t* dst = &Dib[header + size_t(h - 1 - y) * stride];
        if (bpp == 1) {
            // 1-bit rows are copied byte for byte, limited to the packed width so that any padding
            // bytes the device adds are not copied.
            std::memcpy(dst, src, std::min(size_t(P.BytesPerLine), (size_t(w) + 7) / 8));
        } else if (!rgb) {
            for (int x = 0; x < w; ++x)
                dst[x] = src[size_t(x) * size_t(bps) + size_t(bps - 1)];
        } else {
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    dst[size_t(x) * 3 + size_t(2 - c)] = src[(size_t(x) * 3 + size_t(c)) * size_t(bps) + size_t(bps - 1)];
        }
    }
    return true;
}

// Maps provider statuses to TWAIN condition codes. Any status not listed becomes
// TWCC_OPERATIONERROR.
TW_UINT16 ConditionOf(Status S)
{
    switch (S) {
    case Status::Jammed: return TWCC_PAPERJAM;
    case Status::NoMem: return TWCC_LOWMEMORY;
    case Status::DeviceBusy: return TWCC_MAXCONNECTIONS;
    case Status::Inval: return TWCC_BADVALUE;
    case Status::Unsupported: return TWCC_CAPUNSUPPORTED;
    default: return TWCC_OPERATIONERROR;
    }
}

}  // namespace

// The shared state of the manager and its single source. Owner is set by the SourceManager
// constructor, and through it Impl reads DefaultName, Chooser and ScanDialog.
struct SourceManager::Impl {
    explicit Impl(DeviceProvider& P) : Provider(P) {}
    DeviceProvider& Provider;
    SourceManager* Owner = nullptr;
    // True between MSG_OPENDSM and MSG_CLOSEDSM. Every other manager message needs it.
    bool Open = false;
    // The window passed with MSG_OPENDSM. Enable falls back to it when the application gives no
    // hParent.
    MsgWindow* Parent = nullptr;
    std::vector<DeviceInfo> Devices;
    // The cursor for MSG_GETNEXT into Devices, which the most recent listing call filled.
    size_t Next = 0;
    // The last failure, set by Fail and returned then reset by DAT_STATUS.
    TW_UINT16 Condition = TWCC_SUCCESS;
    // Each successful MSG_OPENDS takes the next value as the source's identity Id.
    uint32_t NextId = 1;

    // The open source, read ahead of the application.
    std::unique_ptr<ReadAheadDevice> Dev;
    // The identity handed out when the source opened. Entry accepts source messages only when
    // Dest->Id equals Id.Id.
    TW_IDENTITY Id{};
    // 3: no source open. 4: source open. 5: enabled. 6: a transfer is ready. 7: a transfer is
    // finished and awaits MSG_ENDXFER.
    int State = 3;
    MsgWindow* UiParent = nullptr;
    // PageStarted means Dev->Start succeeded for the current page. PageDone means its data has
    // been fully read or cancelled.
    bool PageStarted = false;
    bool PageDone = false;
    Parameters Page;
    int LinesRead = 0;
    // Set only by EndXfer: 0xFFFF when another feeder page has started, otherwise 0.
    TW_UINT16 Pending = 0;
    // Reset to native on every MSG_OPENDS.
    TW_UINT16 XferMech = TWSX_NATIVE;
    bool Indicators = true;
    // The file transfer settings, which keep their values across opens.
    std::string FileName = "twain.bmp";
    TW_UINT16 FileFormat = TWFF_BMP;
    // Bumped on MSG_CLOSEDS, MSG_DISABLEDS and each Enable. A queued dialog callback runs only if
    // the value it captured is still current.
    uint32_t Generation = 0;

    std::string DefaultNameOf() const { return Owner->DefaultName; }
    // Records Cc for the next DAT_STATUS and returns TWRC_FAILURE, so handlers can write return
    // Fail(...).
    TW_UINT16 Fail(TW_UINT16 Cc)
    {
        Condition = Cc;
        return TWRC_FAILURE;
    }

    void FillIdentity(TW_IDENTITY& I, const DeviceInfo& D, uint32_t IdNo)
    {
        std::memset(&I, 0, sizeof I);
        I.Id = IdNo;
        I.Version.MajorNum = 1;
        I.Version.Language = TWLG_ENGLISH;
        I.Version.Country = TWCY_USA;
        CopyName(I.Version.Info, D.Model);
        I.ProtocolMajor = 1;
        I.ProtocolMinor = 9;
        I.SupportedGroups = DG_CONTROL | DG_IMAGE;
        CopyName(I.Manufacturer, D.Vendor);
        CopyName(I.ProductFamily, D.Type);
        CopyName(I.ProductName, D.Name);
    }

    TW_UINT16 Identity(TW_UINT16 Msg, TW_IDENTITY* I);
    TW_UINT16 Capability(TW_UINT16 Msg, TW_CAPABILITY* C);
    TW_UINT16 NumericCap(TW_UINT16 Msg, TW_CAPABILITY* C, const std::string& Option, TW_UINT16 Type);
    TW_UINT16 PixelType(TW_UINT16 Msg, TW_CAPABILITY* C);
    TW_UINT16 StartPage();
    TW_UINT16 ImageInfo(TW_IMAGEINFO* Info);
    TW_UINT16 MemXfer(TW_IMAGEMEMXFER* X);
    TW_UINT16 WholeImage(std::vector<uint8_t>& Dib);
    TW_UINT16 EndXfer(TW_PENDINGXFERS* P);
    // True only when the device reports a text "source" option whose value IsFeeder accepts. Needs
    // Dev to be open.
    bool FeederSource()
    {
        std::string source;
        return Dev->GetText("source", source) == Status::Good && IsFeeder(source);
    }
    // Cancels the device only when a page was started, and clears both page flags in every case.
    void StopPage()
    {
        if (Dev && PageStarted)
            Dev->Cancel();
        PageStarted = PageDone = false;
    }
    // Posts kSourceMessage with the TWAIN message in wParam and the source's Id in lParam.
    // DAT_EVENT matches on those two fields. Does nothing without a parent or a Post function.
    void PostToApp(TW_UINT16 Msg)
    {
        if (UiParent && UiParent->Post)
            UiParent->Post(UiParent, kSourceMessage, Msg, static_cast<intptr_t>(Id.Id));
    }
    TW_UINT16 Enable(TW_USERINTERFACE* Ui);
};

TW_UINT16 SourceManager::Impl::Identity(TW_UINT16 Msg, TW_IDENTITY* I)
{
    switch (Msg) {
    // GETFIRST refreshes the list and rewinds the cursor, then falls through so it returns the
    // first entry just as GETNEXT would.
    case MSG_GETFIRST:
        Provider.List(Devices);
        Next = 0;
        [[fallthrough]];
    case MSG_GETNEXT:
        if (Next >= Devices.size())
            return TWRC_ENDOFLIST;
        // A listed identity's Id is its list position plus one, so the third device gets Id 3.
        FillIdentity(*I, Devices[Next], uint32_t(Next + 1));
        ++Next;
        return TWRC_SUCCESS;
    case MSG_GETDEFAULT: {
        Provider.List(Devices);
        // A non-empty DefaultName must match a device name exactly, or the result is TWCC_NODS. An
        // empty DefaultName picks the first device.
        for (size_t i = 0; i < Devices.size(); ++i)
            if (DefaultNameOf() == Devices[i].Name || (DefaultNameOf().empty() && i == 0)) {
                FillIdentity(*I, Devices[i], uint32_t(i + 1));
                return TWRC_SUCCESS;
            }
        return Fail(TWCC_NODS);
    }
    case MSG_USERSELECT: {
        Provider.List(Devices);
        if (Devices.empty())
            return Fail(TWCC_NODS);
        std::vector<std::string> names;
        for (const DeviceInfo& d : Devices)
            names.push_back(d.Name);
        int chosen = -1;
        // A Chooser callback takes precedence. The Qt dialog is used only when a QApplication
        // exists, and otherwise chosen stays -1 and the result is TWRC_CANCEL.
        if (Owner->Chooser) {
            chosen = Owner->Chooser(names);
        } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QStringList items;
            for (const std::string& n : names)
                items << QString::fromStdString(n);
            bool ok = false;
            const QString pick = QInputDialog::getItem(nullptr, QObject::tr("Select Source"),
                                                       QObject::tr("Sources:"), items, 0, false, &ok);
            // indexOf maps the picked text back to a position. With duplicate names, it picks the
            // first.
            chosen = ok ? int(items.indexOf(pick)) : -1;
        }
        if (chosen < 0 || size_t(chosen) >= Devices.size())
            return TWRC_CANCEL;
        FillIdentity(*I, Devices[size_t(chosen)], uint32_t(chosen + 1));
        return TWRC_SUCCESS;
    }
    case MSG_OPENDS: {
        // Only one source can be open at a time.
        if (Dev)
            return Fail(TWCC_MAXCONNECTIONS);
        Provider.List(Devices);
        // ProductName need not be NUL-terminated, so strnlen bounds it. An empty name means the
        // default, and if that is empty too, the first device.
        std::string name(I->ProductName, strnlen(I->ProductName, sizeof I->ProductName));
        if (name.empty())
            name = DefaultNameOf();
        const DeviceInfo* found = nullptr;
        for (const DeviceInfo& d : Devices)
            if (name.empty() ? &d == &Devices.front() : d.Name == name) {
                found = &d;
                break;
            }
        if (!found)
            return Fail(TWCC_NODS);
        const DeviceInfo info = *found;
        std::unique_ptr<Device> opened;
        const Status s = Provider.Open(info.Name, opened);
        if (s != Status::Good || !opened)
            return Fail(s == Status::DeviceBusy ? TWCC_MAXCONNECTIONS : TWCC_NODS);
        Dev = std::make_unique<ReadAheadDevice>(std::move(opened));
        // The opened source gets a fresh Id from NextId, not its list position. The application's
        // identity is overwritten, and Id keeps a copy for routing.
        FillIdentity(*I, info, NextId++);
        Id = *I;
        State = 4;
        // Clears page and transfer settings left from any earlier session.
        PageStarted = PageDone = false;
        Pending = 0;
        XferMech = TWSX_NATIVE;
        Indicators = true;
        return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS:
        if (!Dev)
            return Fail(TWCC_SEQERROR);
        // Cancels any started page and bumps Generation so that a queued dialog callback does
        // nothing, then returns to state 3.
        StopPage();
        Dev.reset();
        ++Generation;
        State = 3;
        return TWRC_SUCCESS;
    default: return Fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 SourceManager::Impl::NumericCap(TW_UINT16 Msg, TW_CAPABILITY* C, const std::string& Option,
                                          TW_UINT16 Type)
{
    const int index = Dev->FindOption(Option);
    if (index < 0)
        return Fail(TWCC_CAPUNSUPPORTED);
    // Copied by value, so later device calls cannot change the fields used below.
    const OptionInfo o = Dev->Options()[size_t(index)];
    // An inactive option is reported as TWCC_CAPSEQERROR, not as unsupported.
    if (!o.Active)
        return Fail(TWCC_CAPSEQERROR);
    const bool isBool = o.Type == ValueType::Bool;
    if (Msg == MSG_SET) {
        uint32_t raw = 0;
        TW_UINT16 type = 0;
        if (!SentValue(*C, raw, type))
            return Fail(TWCC_BADVALUE);
        // FIX32 bits are decoded, BOOL becomes 1 when its low 16 bits are non-zero, and any other
        // type is taken as an integer. A FIX32 of Whole 300, Frac 0 sets 300.0.
        const double v = type == TWTY_FIX32 ? RawFix32(raw) : type == TWTY_BOOL ? (raw & 0xFFFF ? 1 : 0) : double(raw);
        const Status s = Dev->SetNumber(index, v);
        return s == Status::Good ? TWRC_SUCCESS : Fail(ConditionOf(s));
    }
    double cur = 0;
    if (Dev->GetNumber(index, cur) != Status::Good)
        return Fail(TWCC_BUMMER);
    // Encodes a value in the capability's type: FIX32 bits, or the rounded integer in 16 bits. For
    // example, 299.6 becomes 300.
    auto enc = [&](double v) { return Type == TWTY_FIX32 ? TwainFix32Bits(v) : uint32_t(std::lround(v)) & 0xFFFF; };
    // Bool options give a ONEVALUE BOOL, FIX32 ranges a RANGE, word lists and integer ranges an
    // ENUMERATION, and anything else a ONEVALUE.
    if (isBool) {
        C->ConType = TWON_ONEVALUE;
        C->hContainer = OneValue(TWTY_BOOL, cur != 0 ? 1 : 0);
    } else if (o.Kind == Constraint::Range && Type == TWTY_FIX32) {
        C->ConType = TWON_RANGE;
        C->hContainer = Range(enc(o.Min), enc(o.Max), enc(o.Quant > 0 ? o.Quant : 1), enc(cur));
    } else if (o.Kind == Constraint::WordList || o.Kind == Constraint::Range) {
        std::vector<uint32_t> items;
        if (o.Kind == Constraint::WordList)
            for (double w : o.Words)
                items.push_back(enc(w));
        else
            for (double v = o.Min; v <= o.Max && items.size() < 1024; v += o.Quant > 0 ? o.Quant : 1)
                items.push_back(enc(v));
        C->ConType = TWON_ENUMERATION;
        C->hContainer = Enumeration(Type, items, enc(cur));
    } else {
        C->ConType = TWON_ONEVALUE;
        C->hContainer = OneValue(Type, enc(cur));
    }
    // A null handle means the allocation failed, which is reported as TWCC_LOWMEMORY.
    return C->hContainer ? TWRC_SUCCESS : Fail(TWCC_LOWMEMORY);
}

TW_UINT16 SourceManager::Impl::PixelType(TW_UINT16 Msg, TW_CAPABILITY* C)
{
    const int mode = Dev->FindOption("mode");
    if (mode < 0)
        return Fail(TWCC_CAPUNSUPPORTED);
    const std::vector<OptionInfo> opts = Dev->Options();
    const std::vector<std::string>& modes = opts[size_t(mode)].Strings;
    const int depthIndex = Dev->FindOption("depth");
    // depthOne is true when the depth option's word list contains 1. Both here and below, only an
    // index above 0 counts as found.
    const bool depthOne = depthIndex > 0 && std::count(opts[size_t(depthIndex)].Words.begin(),
                                                       opts[size_t(depthIndex)].Words.end(), 1.0);
    auto find = [&](const char* Key) -> std::string {
        for (const std::string& m : modes)
            if (m.find(Key) != std::string::npos)
                return m;
        return {};
    };
    // Each name is the first mode string containing the key, or empty when the device has none.
    const std::string colour = find("Color"), gray = find("Gray"), lineart = find("Lineart");
    if (Msg == MSG_SET) {
        uint32_t raw = 0;
        TW_UINT16 type = 0;
        if (!SentValue(*C, raw, type))
            return Fail(TWCC_BADVALUE);
        // Without a depth option, depth is taken as 8.
        double depth = 8;
        if (depthIndex > 0)
            Dev->GetNumber(depthIndex, depth);
        Status s = Status::Inval;
        // Leaving 1-bit lineart-by-grey for colour or grey sets depth back to 8. BW prefers a
        // Lineart mode and otherwise uses grey at depth 1 where the device offers it.
        if (raw == TWPT_RGB && !colour.empty()) {
            s = Dev->SetText(mode, colour);
            if (s == Status::Good && depth == 1)
                Dev->SetNumber(depthIndex, 8);
        } else if (raw == TWPT_GRAY && !gray.empty()) {
            s = Dev->SetText(mode, gray);
            if (s == Status::Good && depth == 1)
                Dev->SetNumber(depthIndex, 8);
        } else if (raw == TWPT_BW && !lineart.empty()) {
            s = Dev->SetText(mode, lineart);
        } else if (raw == TWPT_BW && !gray.empty() && depthOne) {
            s = Dev->SetText(mode, gray);
            if (s == Status::Good)
                s = Dev->SetNumber(depthIndex, 1);
        }
        // A pixel type with no matching mode leaves s as Inval, which gives TWCC_BADVALUE.
        return s == Status::Good ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    }
    std::vector<uint32_t> types;
    // Lists BW, GRAY and RGB in that order, each only if the device can produce it. With none of
    // the three modes the enumeration is empty.
    if (!lineart.empty() || (!gray.empty() && depthOne))
        types.push_back(TWPT_BW);
    if (!gray.empty())
        types.push_back(TWPT_GRAY);
    if (!colour.empty())
        types.push_back(TWPT_RGB);
    std::string cur;
    Dev->GetText(mode, cur);
    double depth = 8;
    if (depthIndex > 0)
        Dev->GetNumber(depthIndex, depth);
    // Colour mode reports RGB. Lineart mode or depth 1 reports BW, so Gray at depth 1 counts as
    // BW. Everything else is GRAY.
    const uint32_t now = cur == colour && !colour.empty() ? TWPT_RGB
                         : (cur == lineart && !lineart.empty()) || depth == 1 ? TWPT_BW
                                                                            : TWPT_GRAY;
    C->ConType = TWON_ENUMERATION;
    C->hContainer = Enumeration(TWTY_UINT16, types, now);
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::Impl::Capability(TW_UINT16 Msg, TW_CAPABILITY* C)
{
    if (!C)
        return Fail(TWCC_BADVALUE);
    // Current and default are both answered as a plain GET, so the default reported is the current
    // value.
    if (Msg == MSG_GETCURRENT || Msg == MSG_GETDEFAULT)
        Msg = MSG_GET;
    if (Msg != MSG_GET && Msg != MSG_SET)
        return Fail(TWCC_CAPBADOPERATION);
    // Clearing the handle first means a failed GET leaves the application no stale container.
    if (Msg == MSG_GET)
        C->hContainer = nullptr;
    uint32_t raw = 0;
    TW_UINT16 type = 0;
    auto oneValue = [&](TW_UINT16 Type, uint32_t V) {
        C->ConType = TWON_ONEVALUE;
        C->hContainer = OneValue(Type, V);
        return TWRC_SUCCESS;
    };
    switch (C->Cap) {
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: {
        const char* own = C->Cap == ICAP_XRESOLUTION ? "x-resolution" : "y-resolution";
        // Uses the axis's own option when the device has one, and the shared "resolution" option
        // otherwise.
        return NumericCap(Msg, C, Dev->FindOption(own) > 0 ? own : "resolution", TWTY_FIX32);
    }
    case ICAP_BRIGHTNESS: return NumericCap(Msg, C, "brightness", TWTY_FIX32);
    case ICAP_CONTRAST: return NumericCap(Msg, C, "contrast", TWTY_FIX32);
    case ICAP_THRESHOLD: return NumericCap(Msg, C, "threshold", TWTY_FIX32);
    case ICAP_BITDEPTH: return NumericCap(Msg, C, "depth", TWTY_UINT16);
    case ICAP_UNDEFINEDIMAGESIZE: return NumericCap(Msg, C, "hand-scanner", TWTY_BOOL);
    case ICAP_PIXELTYPE: return PixelType(Msg, C);
    case CAP_FEEDERENABLED: {
        const int source = Dev->FindOption("source");
        if (source < 0)
            return Fail(TWCC_CAPUNSUPPORTED);
        // A copy, so the strings stay valid across the SetText call.
        const std::vector<std::string> list = Dev->Options()[size_t(source)].Strings;
        if (Msg == MSG_SET) {
            if (!SentValue(*C, raw, type))
                return Fail(TWCC_BADVALUE);
            const bool want = (raw & 0xFFFF) != 0;
            // SET picks the first source string whose feeder test matches the wanted value. GET
            // reports whether the current source is a feeder.
            for (const std::string& s : list)
                if (IsFeeder(s) == want)
                    return Dev->SetText(source, s) == Status::Good ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
            return Fail(TWCC_BADVALUE);
        }
        std::string cur;
        Dev->GetText(source, cur);
        return oneValue(TWTY_BOOL, IsFeeder(cur) ? 1 : 0);
    }
    case ICAP_UNITS:
    case ICAP_PIXELFLAVOR:
    case ICAP_PLANARCHUNKY: {
        // These capabilities have a single allowed value. SET succeeds only for that value. Pixel
        // flavour follows the provider's OneIsBlack.
        const uint32_t only = C->Cap == ICAP_UNITS ? TWUN_INCHES
                              : C->Cap == ICAP_PIXELFLAVOR ? (Provider.OneIsBlack() ? TWPF_VANILLA : TWPF_CHOCOLATE)
                                                           : TWPC_CHUNKY;
        if (Msg == MSG_SET)
            return SentValue(*C, raw, type) && (raw & 0xFFFF) == only ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
        C->ConType = TWON_ENUMERATION;
        C->hContainer = Enumeration(TWTY_UINT16, {only}, only);
        return TWRC_SUCCESS;
    }
    case ICAP_XFERMECH:
        if (Msg == MSG_SET) {
            // Accepts any value up to TWSX_MEMORY. GET lists native, file and memory with the
            // stored choice as current.
            if (!SentValue(*C, raw, type) || (raw & 0xFFFF) > TWSX_MEMORY)
                return Fail(TWCC_BADVALUE);
            XferMech = TW_UINT16(raw);
            return TWRC_SUCCESS;
        }
        C->ConType = TWON_ENUMERATION;
        C->hContainer = Enumeration(TWTY_UINT16, {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY}, XferMech);
        return TWRC_SUCCESS;
    case CAP_INDICATORS:
        if (Msg == MSG_SET) {
            if (!SentValue(*C, raw, type))
                return Fail(TWCC_BADVALUE);
            // Any non-zero low 16 bits turn indicators on.
            Indicators = (raw & 0xFFFF) != 0;
            return TWRC_SUCCESS;
        }
        return oneValue(TWTY_BOOL, Indicators ? 1 : 0);
    case ICAP_PHYSICALWIDTH:
    case ICAP_PHYSICALHEIGHT: {
        if (Msg == MSG_SET)
            return Fail(TWCC_CAPBADOPERATION);
        const int i = Dev->FindOption(C->Cap == ICAP_PHYSICALWIDTH ? "br-x" : "br-y");
        if (i < 0)
            return Fail(TWCC_CAPUNSUPPORTED);
        const OptionInfo o = Dev->Options()[size_t(i)];
        // The scan area's maximum bottom-right coordinate is taken as millimetres and sent in
        // inches. 215.9 becomes 8.5, and a non-range option gives 0.
        const double mm = o.Kind == Constraint::Range ? o.Max : 0;
        return oneValue(TWTY_FIX32, TwainFix32Bits(mm / 25.4));
    }
    default: return Fail(TWCC_CAPUNSUPPORTED);
    }
}

TW_UINT16 SourceManager::Impl::StartPage()
{
    // Repeated calls while a page is in progress do nothing, so ImageInfo, MemXfer and WholeImage
    // can each call it.
    if (PageStarted)
        return TWRC_SUCCESS;
    // A feeder's next page is read while the application works on this one.
    Dev->SetScanAhead(FeederSource());
    const Status s = Dev->Start();
    // A cancel returns TWRC_CANCEL without setting a condition.
    if (s == Status::Cancelled)
        return TWRC_CANCEL;
    if (s != Status::Good)
        return Fail(s == Status::NoDocs ? TWCC_OPERATIONERROR : ConditionOf(s));
    // Unusable parameters cancel the started frame. A positive BytesPerLine is required because
    // MemXfer divides by it.
    if (Dev->GetParameters(Page) != Status::Good || Page.BytesPerLine <= 0 || Page.PixelsPerLine <= 0) {
        Dev->Cancel();
        return Fail(TWCC_OPERATIONERROR);
    }
    PageStarted = true;
    PageDone = false;
    LinesRead = 0;
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::Impl::ImageInfo(TW_IMAGEINFO* Info)
{
    // Checked first, before any page is started.
    if (!Info)
        return Fail(TWCC_BADVALUE);
    // Asking for image info before a transfer starts the page, so the parameters describe the real
    // frame. After WholeImage the stored page is kept.
    if (!PageDone) {
        const TW_UINT16 rc = StartPage();
        if (rc != TWRC_SUCCESS)
            return rc;
    }
    std::memset(Info, 0, sizeof *Info);
    double x = 0, y = 0;
    // A failed read of x gives 0, and a failed read of y falls back to x.
    if (Dev->GetNumber(Dev->FindOption("x-resolution") > 0 ? "x-resolution" : "resolution", x) != Status::Good)
        x = 0;
    if (Dev->GetNumber(Dev->FindOption("y-resolution") > 0 ? "y-resolution" : "resolution", y) != Status::Good)
        y = x;
    Info->XResolution = TwainDoubleToFix32(x);
    Info->YResolution = TwainDoubleToFix32(y);
    Info->ImageWidth = Page.PixelsPerLine;
    // Before the page is done this is the device's line count, which may be -1 when the length is
    // unknown. Afterwards it is the lines actually read.
    Info->ImageLength = PageDone ? LinesRead : Page.Lines;
    // Every format other than Gray counts as colour, including single-channel Red, Green or Blue
    // frames, which are also marked Planar.
    const bool colour = Page.Format != Frame::Gray;
    Info->SamplesPerPixel = colour ? 3 : 1;
    for (int i = 0; i < Info->SamplesPerPixel; ++i)
        Info->BitsPerSample[i] = TW_INT16(Page.Depth);
    // For example, 8-bit RGB gives 24.
    Info->BitsPerPixel = TW_INT16(Page.Depth * Info->SamplesPerPixel);
    Info->Planar = Page.Format == Frame::Red || Page.Format == Frame::Green || Page.Format == Frame::Blue;
    Info->PixelType = colour ? TWPT_RGB : Page.Depth == 1 ? TWPT_BW : TWPT_GRAY;
    Info->Compression = TWCP_NONE;
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::Impl::MemXfer(TW_IMAGEMEMXFER* X)
{
    // Memory transfers need state 6, which is reached through MSG_XFERREADY or a pending feeder
    // page.
    if (!X || State != 6)
        return Fail(X ? TWCC_SEQERROR : TWCC_BADVALUE);
    TW_UINT16 rc = StartPage();
    if (rc != TWRC_SUCCESS)
        return rc;
    uint8_t* buffer = nullptr;
    size_t length = X->Memory.Length;
    // A handle buffer is locked, and its length is bounded by the block's real size.
    if (X->Memory.Flags & TWMF_HANDLE) {
        buffer = static_cast<uint8_t*>(GlobalLock(X->Memory.TheMem));
        length = std::min(length, GlobalSize(X->Memory.TheMem));
    } else {
        buffer = static_cast<uint8_t*>(X->Memory.TheMem);
    }
    const size_t bpl = size_t(Page.BytesPerLine);
    // Only whole lines are requested. A 1 MiB buffer with 7500-byte lines takes 139 rows, and a
    // buffer smaller than one line is rejected.
    size_t rows = buffer ? length / bpl : 0;
    if (!rows)
        return Fail(TWCC_BADVALUE);
    // With a known height, rows is capped at the lines still to come. It can reach 0, which goes
    // down the Eof path.
    if (Page.Lines >= 0)
        rows = std::min(rows, size_t(std::max(0, Page.Lines - LinesRead)));
    int got = 0;
    // The request is capped at 1 GiB so it fits in an int.
    Status s = rows ? Dev->ReadFull(buffer, int(std::min<size_t>(rows * bpl, 1u << 30)), got) : Status::Eof;
    // End of data is treated as a successful read of nothing, so the short-read test below ends
    // the transfer.
    if (s == Status::Eof) {
        s = Status::Good;
        got = 0;
    }
    // A cancel still moves on to state 7, so MSG_ENDXFER can follow.
    if (s == Status::Cancelled) {
        State = 7;
        PageDone = true;
        return TWRC_CANCEL;
    }
    if (s != Status::Good) {
        StopPage();
        return Fail(ConditionOf(s));
    }
    // Only complete rows are reported. Leftover bytes of a partial row are not counted in
    // BytesWritten.
    const size_t whole = size_t(got) / bpl;
    X->Compression = TWCP_NONE;
    X->BytesPerRow = TW_UINT32(bpl);
    X->Columns = TW_UINT32(Page.PixelsPerLine);
    X->Rows = TW_UINT32(whole);
    X->XOffset = 0;
    // The offset is the line count before this block, since LinesRead advances only afterwards.
    X->YOffset = TW_UINT32(LinesRead);
    X->BytesWritten = TW_UINT32(whole * bpl);
    LinesRead += int(whole);
    // The transfer ends on a short read, or when every known line has arrived.
    const bool last = size_t(got) < rows * bpl || (Page.Lines >= 0 && LinesRead >= Page.Lines);
    if (!last)
        return TWRC_SUCCESS;
    if (Page.Lines >= 0 && LinesRead >= Page.Lines) {
        // Let the device see the end of the frame.
        uint8_t probe;
        int n = 0;
        // The probe byte and the result of this extra read are both discarded.
        Dev->Read(&probe, 1, n);
    }
    PageDone = true;
    State = 7;
    return TWRC_XFERDONE;
}

TW_UINT16 SourceManager::Impl::WholeImage(std::vector<uint8_t>& Dib)
{
    if (State != 6)
        return Fail(TWCC_SEQERROR);
    // A page already started, for example by ImageInfo, is read as it is rather than started
    // again.
    const bool started = PageStarted;
    if (!started) {
        const TW_UINT16 rc = StartPage();
        if (rc != TWRC_SUCCESS)
            return rc;
    }
    std::vector<uint8_t> data;
    Parameters p;
    // ScanImage reads the whole frame, allowing up to 2^31 bytes.
    const Status s = Dev->ScanImage(data, p, size_t(1) << 31, true);
    if (s == Status::Cancelled) {
        PageDone = true;
        State = 7;
        return TWRC_CANCEL;
    }
    if (s != Status::Good) {
        StopPage();
        return Fail(ConditionOf(s));
    }
    // The parameters ScanImage returns replace Page, so a later ImageInfo reports the frame's real
    // height.
    Page = p;
    LinesRead = p.Lines;
    PageDone = true;
    // If the DIB cannot be built, the page is already marked done but the state stays 6.
    if (!MakeDib(data, p, Provider.OneIsBlack(), Dib))
        return Fail(TWCC_OPERATIONERROR);
    State = 7;
    return TWRC_XFERDONE;
}

TW_UINT16 SourceManager::Impl::EndXfer(TW_PENDINGXFERS* P)
{
    if (State < 6)
        return Fail(TWCC_SEQERROR);
    // Checked before the next page starts, because the start depends on the current source.
    const bool feeder = FeederSource();
    Pending = 0;
    // For a feeder whose page is finished, this starts the next sheet. Success means another page
    // is pending and the state stays 6. A flatbed, or a failed or empty start, clears Pending,
    // stops the page and returns to state 5.
    if (feeder && PageDone) {
        // The feeder's next page tells whether there is one.
        PageStarted = PageDone = false;
        if (StartPage() == TWRC_SUCCESS)
            Pending = 0xFFFF;
    }
    if (!Pending)
        StopPage();
    State = Pending ? 6 : 5;
    // The TW_PENDINGXFERS is optional. When present it receives the pending count.
    if (P) {
        P->Count = Pending;
        P->Reserved = 0;
    }
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::Impl::Enable(TW_USERINTERFACE* Ui)
{
    if (!Ui)
        return Fail(TWCC_BADVALUE);
    // Enabling needs an open, idle source (state 4).
    if (State != 4)
        return Fail(TWCC_SEQERROR);
    // hParent is taken as a MsgWindow, and a null one falls back to the window given at
    // MSG_OPENDSM.
    UiParent = static_cast<MsgWindow*>(Ui->hParent);
    if (!UiParent)
        UiParent = Parent;
    State = 5;
    const uint32_t generation = ++Generation;
    // Without a UI, MSG_XFERREADY is posted at once. The application sees it through DAT_EVENT,
    // which moves the state to 6.
    if (!Ui->ShowUI) {
        PostToApp(MSG_XFERREADY);
        return TWRC_SUCCESS;
    }
    // The source's own dialog, once the application is back in its loop.
    const std::string name(Id.ProductName, strnlen(Id.ProductName, sizeof Id.ProductName));
    // Runs from the Qt event loop. The captured Generation and State are checked both before and
    // after the modal dialog, because the application may disable or close the source while it is
    // open. Cancel posts MSG_CLOSEDSREQ.
    QTimer::singleShot(0, [this, generation, name] {
        if (generation != Generation || State != 5)
            return;
        bool scan = false;
        if (Owner->ScanDialog)
            scan = Owner->ScanDialog(name);
        else
            scan = QMessageBox::question(nullptr, QString::fromStdString(name), QObject::tr("Scan a page now?"),
                                         QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
        if (generation == Generation && State == 5)
            PostToApp(scan ? MSG_XFERREADY : MSG_CLOSEDSREQ);
    });
    return TWRC_SUCCESS;
}

SourceManager::SourceManager(DeviceProvider& Provider) : D(std::make_unique<Impl>(Provider))
{
    // Gives Impl its back-pointer to the public fields.
    D->Owner = this;
}

SourceManager::~SourceManager() = default;

TW_UINT16 SourceManager::Entry(TW_IDENTITY* Origin, TW_IDENTITY* Dest, TW_UINT32 DG, TW_UINT16 DAT,
                               TW_UINT16 MSG, TW_MEMREF Data)
{
    Impl& d = *D;
    // Every message needs an origin identity.
    if (!Origin)
        return d.Fail(TWCC_BADPROTOCOL);
    // Handled before Condition is cleared and before routing by Dest, so it reports the failure of
    // the previous call whoever sends it.
    if (DAT == DAT_STATUS && MSG == MSG_GET) {
        if (!Data)
            return d.Fail(TWCC_BADVALUE);
        auto* st = static_cast<TW_STATUS*>(Data);
        st->ConditionCode = d.Condition;
        st->Reserved = 0;
        d.Condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    // Every other message starts from success, so DAT_STATUS reflects only the latest call.
    d.Condition = TWCC_SUCCESS;
    if (!Dest) {
        // To the manager.
        if (DG != DG_CONTROL)
            return d.Fail(TWCC_BADPROTOCOL);
        // Data points to a MsgWindow pointer. With null Data, no parent is kept.
        if (DAT == DAT_PARENT && MSG == MSG_OPENDSM) {
            if (d.Open)
                return d.Fail(TWCC_SEQERROR);
            d.Open = true;
            d.Parent = Data ? *static_cast<MsgWindow**>(Data) : nullptr;
            return TWRC_SUCCESS;
        }
        // Every other manager message needs MSG_OPENDSM first.
        if (!d.Open)
            return d.Fail(TWCC_SEQERROR);
        if (DAT == DAT_PARENT && MSG == MSG_CLOSEDSM) {
            // The manager cannot close while a source is open.
            if (d.Dev)
                return d.Fail(TWCC_SEQERROR);
            d.Open = false;
            return TWRC_SUCCESS;
        }
        if (DAT == DAT_IDENTITY && Data)
            return d.Identity(MSG, static_cast<TW_IDENTITY*>(Data));
        return d.Fail(TWCC_BADPROTOCOL);
    }
    // Source messages need an open source and the Id it was given at open.
    if (!d.Dev || Dest->Id != d.Id.Id)
        return d.Fail(TWCC_BADDEST);
    if (DG == DG_CONTROL) {
        switch (DAT) {
        case DAT_CAPABILITY: return d.Capability(MSG, static_cast<TW_CAPABILITY*>(Data));
        case DAT_EVENT: {
            auto* ev = static_cast<TW_EVENT*>(Data);
            if (!ev || MSG != MSG_PROCESSEVENT)
                return d.Fail(TWCC_BADPROTOCOL);
            const auto* m = static_cast<const scan::MSG*>(ev->pEvent);
            // Only kSourceMessage posts carrying this source's Id are claimed. MSG_XFERREADY in
            // state 5 moves the source to state 6.
            if (m && m->message == kSourceMessage && m->lParam == static_cast<intptr_t>(d.Id.Id)) {
                ev->TWMessage = TW_UINT16(m->wParam);
                if (ev->TWMessage == MSG_XFERREADY && d.State == 5)
                    d.State = 6;
                return TWRC_DSEVENT;
            }
            ev->TWMessage = MSG_NULL;
            return TWRC_NOTDSEVENT;
        }
        case DAT_USERINTERFACE:
            if (MSG == MSG_ENABLEDS)
                return d.Enable(static_cast<TW_USERINTERFACE*>(Data));
            // Allowed only in state 5. Bumping Generation makes a queued dialog callback do
            // nothing.
            if (MSG == MSG_DISABLEDS) {
                if (d.State != 5)
                    return d.Fail(TWCC_SEQERROR);
                d.StopPage();
                ++d.Generation;
                d.State = 4;
                return TWRC_SUCCESS;
            }
            return d.Fail(TWCC_BADPROTOCOL);
        case DAT_PENDINGXFERS: {
            auto* p = static_cast<TW_PENDINGXFERS*>(Data);
            if (MSG == MSG_ENDXFER)
                return d.EndXfer(p);
            // Drops the current page and any pending ones and returns to state 5.
            if (MSG == MSG_RESET) {
                if (d.State != 6)
                    return d.Fail(TWCC_SEQERROR);
                d.StopPage();
                d.Pending = 0;
                d.State = 5;
                if (p)
                    p->Count = 0;
                return TWRC_SUCCESS;
            }
            if (MSG == MSG_GET && p) {
                // Below state 6 the count is 0. Otherwise it is Pending, or 0xFFFF when Pending is
                // 0.
                p->Count = d.State >= 6 ? (d.Pending ? d.Pending : 0xFFFF) : 0;
                return TWRC_SUCCESS;
            }
            return d.Fail(TWCC_BADPROTOCOL);
        }
        case DAT_SETUPMEMXFER: {
            auto* p = static_cast<TW_SETUPMEMXFER*>(Data);
            if (!p || MSG != MSG_GET)
                return d.Fail(TWCC_BADPROTOCOL);
            Parameters pp;
            // Uses the started page's line length, or otherwise the device's current parameters.
            if (d.PageStarted)
                pp = d.Page;
            else if (d.Dev->GetParameters(pp) != Status::Good || pp.BytesPerLine <= 0)
                return d.Fail(TWCC_OPERATIONERROR);
            const uint32_t bpl = uint32_t(pp.BytesPerLine);
            p->MinBufSize = bpl;
            // Sizes are whole lines, never less than one. With 7500-byte lines the maximum is 2236
            // lines (16,770,000 bytes) and the preferred size is 139 lines (1,042,500 bytes).
            p->MaxBufSize = std::max<uint32_t>(bpl, (1u << 24) / bpl * bpl);
            p->Preferred = std::max<uint32_t>(bpl, (1u << 20) / bpl * bpl);
            return TWRC_SUCCESS;
        }
        case DAT_SETUPFILEXFER: {
            auto* p = static_cast<TW_SETUPFILEXFER*>(Data);
            if (!p)
                return d.Fail(TWCC_BADVALUE);
            if (MSG == MSG_GET || MSG == MSG_GETDEFAULT || MSG == MSG_GETCURRENT) {
                std::memset(p, 0, sizeof *p);
                // The name is truncated so the field keeps a NUL terminator.
                std::memcpy(p->FileName, d.FileName.data(), std::min(d.FileName.size(), sizeof p->FileName - 1));
                p->Format = d.FileFormat;
                return TWRC_SUCCESS;
            }
            if (MSG == MSG_SET) {
                // The file is always written as BMP; readers go by content.
                d.FileName.assign(p->FileName, strnlen(p->FileName, sizeof p->FileName));
                d.FileFormat = p->Format;
                return TWRC_SUCCESS;
            }
            return d.Fail(TWCC_BADPROTOCOL);
        }
        default: return d.Fail(TWCC_BADPROTOCOL);
        }
    }
    // The image group answers only MSG_GET.
    if (DG == DG_IMAGE && MSG == MSG_GET) {
        switch (DAT) {
        case DAT_IMAGEINFO: return d.ImageInfo(static_cast<TW_IMAGEINFO*>(Data));
        case DAT_IMAGEMEMXFER: return d.MemXfer(static_cast<TW_IMAGEMEMXFER*>(Data));
        case DAT_IMAGENATIVEXFER: {
            if (!Data)
                return d.Fail(TWCC_BADVALUE);
            std::vector<uint8_t> dib;
            const TW_UINT16 rc = d.WholeImage(dib);
            if (rc != TWRC_XFERDONE)
                return rc;
            // The DIB is copied into a new global block, and its handle is written through Data.
            TW_HANDLE h = GlobalAlloc(dib.size());
            if (!h)
                return d.Fail(TWCC_LOWMEMORY);
            std::memcpy(GlobalLock(h), dib.data(), dib.size());
            *static_cast<TW_HANDLE*>(Data) = h;
            return rc;
        }
        case DAT_IMAGEFILEXFER: {
            std::vector<uint8_t> dib;
            const TW_UINT16 rc = d.WholeImage(dib);
            if (rc != TWRC_XFERDONE)
                return rc;
            // Prepends the 14-byte file header: "BM", the total size at offset 2 and the
            // pixel-data offset at 10. For 8-bit grey that offset is 14 + 40 + 1024 = 1078.
            uint8_t head[14] = {'B', 'M'};
            const uint32_t size = uint32_t(14 + dib.size());
            uint32_t colours;
            // The colour count comes from the DIB header that MakeDib wrote at offset 32.
            std::memcpy(&colours, &dib[32], 4);
            const uint32_t offset = 14 + 40 + colours * 4;
            std::memcpy(head + 2, &size, 4);
            std::memcpy(head + 10, &offset, 4);
            FILE* f = std::fopen(d.FileName.c_str(), "wb");
            bool ok = f && std::fwrite(head, 1, 14, f) == 14 && std::fwrite(dib.data(), 1, dib.size(), f) == dib.size();
            // A failed close also counts as a failed write.
            if (f)
                ok = std::fclose(f) == 0 && ok;
            // Any failure to open, write or close the file is reported as TWCC_DENIED.
            return ok ? rc : d.Fail(TWCC_DENIED);
        }
        case DAT_IMAGELAYOUT: return d.Fail(TWCC_CAPUNSUPPORTED);
        default: break;
        }
    }
    return d.Fail(TWCC_BADPROTOCOL);
}

}  // namespace scan
