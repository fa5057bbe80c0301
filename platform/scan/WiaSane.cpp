// The device manager over the scanner devices of ScanDevice.h (SANE).
// Devices are the SANE devices; a device's root item holds one image item per
// value of its "source" option (flatbed, feeder). Item properties map onto
// the device's options: resolution, mode and depth, brightness and contrast;
// document handling onto "source". An item's source becomes the device's
// when the item's properties are written or it is chosen in the dialog; a
// transfer scans from the device's source (so document handling set on the
// root decides). A transfer scans each page and sends it
// as a bottom-up DIB without file header (or as a JPEG when that format is
// chosen), in bands.
#include <QInputDialog>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/scan/ScanDevice.h"
#include "platform/scan/Wia.h"
#include "platform/scan/WiaSaneEncode.h"

namespace wia {
namespace {

// Function-local static holding the optional replacement manager factory; it stays empty until
// WiaSetDevMgrFactory stores one, and WiaCreateDevMgr consults it on every call.
std::function<std::shared_ptr<IWiaDevMgr>()>& Factory()
{
    static std::function<std::shared_ptr<IWiaDevMgr>()> f;
    return f;
}

// Function-local static holding the optional chooser; when it is set, Choose calls it instead of
// opening the Qt dialog.
WiaDeviceChooser& Chooser()
{
    static WiaDeviceChooser c;
    return c;
}

// Returns the picked index into Names, or -1 when the dialog is cancelled; for example Names
// {"a","b"} with "b" picked gives 1.
int Choose(QWidget* Parent, const std::vector<std::string>& Names)
{
    if (Chooser())
        return Chooser()(Parent, Names);
    QStringList items;
    for (const auto& n : Names)
        items << QString::fromStdString(n);
    bool ok = false;
    const QString s = QInputDialog::getItem(Parent, "Select Device", "Device:", items, 0, false, &ok);
    // indexOf finds the first match, so if two names are equal, picking the second one still
    // returns the first one's index.
    return ok ? static_cast<int>(items.indexOf(s)) : -1;
}

// Simple property storage for values that live in the layer.
class TableStorage : public IWiaPropertyStorage {
public:
    // Linear list of id/value pairs; ReadMultiple checks every entry, so when an id appears twice
    // the later value wins.
    std::vector<std::pair<uint32_t, PropVariant>> Props;
    HRESULT ReadMultiple(const std::vector<uint32_t>& Ids, std::vector<PropVariant>& Values) override
    {
        // Ids that are not in Props stay empty values; the call gives S_FALSE only when none of
        // the requested ids matched.
        Values.assign(Ids.size(), PropVariant());
        bool any = false;
        for (size_t i = 0; i < Ids.size(); ++i)
            for (auto& p : Props)
                if (p.first == Ids[i]) {
                    Values[i] = p.second;
                    any = true;
                }
        return any ? S_OK : S_FALSE;
    }
    HRESULT WriteMultiple(const std::vector<uint32_t>&, const std::vector<PropVariant>&, uint32_t) override
    {
        // These device-info tables are read-only, so every write fails.
        return E_FAIL;
    }
    HRESULT GetPropertyAttributes(const std::vector<uint32_t>& Ids, std::vector<int32_t>& Flags,
                                  std::vector<PropVariant>& Values) override
    {
        // Every id is reported read-only and without valid values, even ids that are not in Props.
        Flags.assign(Ids.size(), WIA_PROP_READ | WIA_PROP_NONE);
        Values.assign(Ids.size(), PropVariant());
        return S_OK;
    }
};

// Option names of the scanner interface.
constexpr const char* kResolution = "resolution";
// Used only when the device has an active y-resolution option; otherwise Y reads and writes go
// through the shared resolution.
constexpr const char* kYResolution = "y-resolution";
constexpr const char* kDepth = "depth";
constexpr const char* kMode = "mode";
constexpr const char* kSource = "source";
constexpr const char* kBrightness = "brightness";
constexpr const char* kContrast = "contrast";
// Mode strings are compared exactly, including case, with the values the device lists.
constexpr const char* kColor = "Color";
constexpr const char* kGray = "Gray";
constexpr const char* kLineart = "Lineart";

// One open device, shared by its items.
class SaneDevice {
public:
    // Owned handle of the open device; all items of one device share this SaneDevice through
    // shared_ptr.
    std::unique_ptr<scan::Device> Dev;
    std::string Name, Vendor, Model;
    // The root's page count; a multipage feeder transfer scans this many pages, and 0 means it
    // scans until the feeder is empty.
    int32_t Pages = 0;

    // The option's descriptor when the device has it active.
    bool Option(const char* OptName, scan::OptionInfo& Info)
    {
        // Each lookup copies the whole option list; an index past its end or an inactive option
        // counts as absent.
        const int i = Dev->FindOption(OptName);
        if (i < 0)
            return false;
        const std::vector<scan::OptionInfo> all = Dev->Options();
        if (static_cast<size_t>(i) >= all.size() || !all[i].Active)
            return false;
        Info = all[i];
        return true;
    }
    bool Has(const char* OptName)
    {
        scan::OptionInfo o;
        return Option(OptName, o);
    }
    bool GetInt(const char* OptName, int32_t& Value)
    {
        // Rounds the device's number to the nearest integer, so 299.6 is read as 300.
        double v = 0;
        if (!Has(OptName) || Dev->GetNumber(OptName, v) != scan::Status::Good)
            return false;
        Value = static_cast<int32_t>(std::lround(v));
        return true;
    }
    bool SetInt(const char* OptName, int32_t Value)
    {
        scan::OptionInfo o;
        // Refuses options that are absent, inactive, not settable or string-typed before it asks
        // the device.
        return Option(OptName, o) && o.Settable && o.Type != scan::ValueType::String &&
               Dev->SetNumber(OptName, Value) == scan::Status::Good;
    }
    bool GetString(const char* OptName, std::string& Value)
    {
        return Has(OptName) && Dev->GetText(OptName, Value) == scan::Status::Good;
    }
    bool SetString(const char* OptName, const std::string& Value)
    {
        scan::OptionInfo o;
        return Option(OptName, o) && o.Settable && Dev->SetText(OptName, Value) == scan::Status::Good;
    }
    std::vector<std::string> StringList(const char* OptName)
    {
        scan::OptionInfo o;
        // Empty unless the option is constrained to a list of strings.
        if (Option(OptName, o) && o.Kind == scan::Constraint::StringList)
            return o.Strings;
        return {};
    }
};

bool IsFeeder(const std::string& Source)
{
    // Case-insensitive substring test: "ADF Duplex" and "Automatic Document Feeder" count as
    // feeders, "Flatbed" does not.
    std::string l = Source;
    std::transform(l.begin(), l.end(), l.begin(), ::tolower);
    return l.find("feeder") != std::string::npos || l.find("adf") != std::string::npos;
}

// Data type from a SANE mode and depth, and back.
int32_t DataTypeOf(const std::string& Mode, int32_t Depth)
{
    // Only the exact string "Color" counts as colour.
    if (Mode == kColor)
        return WIA_DATA_COLOR;
    // Depth 1 wins for any mode except Color, so Gray at depth 1 is threshold. Other modes such as
    // "Halftone" at depth 8 fall through to grayscale.
    if (Mode == kLineart || Mode == "Binary" || Depth == 1)
        return WIA_DATA_THRESHOLD;
    return WIA_DATA_GRAYSCALE;
}

class SaneItem;

// Property storage of one item. The root maps device info, page count and document handling; an
// image item maps format, medium, data type and the numeric scan options.
class SaneStorage : public IWiaPropertyStorage {
public:
    SaneStorage(std::shared_ptr<SaneDevice> Dev, bool Root, std::string Source)
        : FDev(std::move(Dev)), FRoot(Root), FSource(std::move(Source))
    {
    }
    // Kept only in this storage and never sent to the device; idtGetBandedData reads them when a
    // transfer starts.
    Guid Format = WiaImgFmt_MEMORYBMP;
    int32_t Tymed = TYMED_CALLBACK;

    // Makes this item's source the device's current one.
    void SelectSource()
    {
        // The root and the fallback item with an empty source never change the device's source.
        if (!FRoot && !FSource.empty())
            FDev->SetString(kSource, FSource);
    }

    HRESULT ReadMultiple(const std::vector<uint32_t>& Ids, std::vector<PropVariant>& Values) override
    {
        Values.assign(Ids.size(), PropVariant());
        bool any = false;
        for (size_t i = 0; i < Ids.size(); ++i) {
            Values[i] = Read(Ids[i]);
            // The result is S_OK as soon as one requested id yields a non-empty value.
            any |= Values[i].vt != VT_EMPTY;
        }
        return any ? S_OK : S_FALSE;
    }

    HRESULT WriteMultiple(const std::vector<uint32_t>& Ids, const std::vector<PropVariant>& Values,
                          uint32_t) override
    {
        // Mismatched lengths are rejected before anything is written.
        if (Ids.size() != Values.size())
            return E_INVALIDARG;
        for (size_t i = 0; i < Ids.size(); ++i) {
            // Scan settings made on an item are its source's; the transfer
            // medium and format are not scan settings.
            if (Ids[i] != WIA_IPA_TYMED && Ids[i] != WIA_IPA_FORMAT)
                SelectSource();
            // Stops at the first rejected value; values written earlier in the same call, and the
            // source switch, stay in effect.
            if (!Write(Ids[i], Values[i]))
                return E_INVALIDARG;
        }
        return S_OK;
    }

    HRESULT GetPropertyAttributes(const std::vector<uint32_t>& Ids, std::vector<int32_t>& Flags,
                                  std::vector<PropVariant>& Values) override
    {
        // Flags start at zero and Attributes overwrites each entry.
        Flags.assign(Ids.size(), 0);
        Values.assign(Ids.size(), PropVariant());
        for (size_t i = 0; i < Ids.size(); ++i)
            Attributes(Ids[i], Flags[i], Values[i]);
        return S_OK;
    }

private:
    const char* OptionOf(uint32_t Id) const
    {
        // The root maps no ids onto scanner options.
        if (FRoot)
            return nullptr;
        switch (Id) {
        case WIA_IPS_XRES: return kResolution;
        // Without a separate y-resolution the Y property shares the resolution option, so writing
        // Y also changes X.
        case WIA_IPS_YRES: return FDev->Has(kYResolution) ? kYResolution
                                                                               : kResolution;
        case WIA_IPA_DEPTH: return kDepth;
        case WIA_IPS_BRIGHTNESS: return kBrightness;
        case WIA_IPS_CONTRAST: return kContrast;
        default: return nullptr;
        }
    }

    PropVariant Read(uint32_t Id)
    {
        if (FRoot) {
            switch (Id) {
            // The id is the SANE device name given to CreateDevice; the name shown is the model.
            case WIA_DIP_DEV_ID: return PropVariant::Text(FDev->Name);
            case WIA_DIP_DEV_NAME: return PropVariant::Text(FDev->Model);
            case WIA_DIP_VEND_DESC: return PropVariant::Text(FDev->Vendor);
            case WIA_IPA_ITEM_NAME: return PropVariant::Text("Root");
            case WIA_DPS_PAGES: return PropVariant::I4(FDev->Pages);
            case WIA_DPS_DOCUMENT_HANDLING_SELECT: {
                std::string s;
                // Returns an empty value when the device has no active source option.
                if (!FDev->GetString(kSource, s))
                    return {};
                return PropVariant::I4(IsFeeder(s) ? FEEDER : FLATBED);
            }
            default: return {};
            }
        }
        switch (Id) {
        // The fallback item with no source is named "Scan".
        case WIA_IPA_ITEM_NAME: return PropVariant::Text(FSource.empty() ? "Scan" : FSource);
        case WIA_IPA_FORMAT: return PropVariant::Class(Format);
        case WIA_IPA_TYMED: return PropVariant::I4(Tymed);
        case WIA_IPA_DATATYPE: {
            std::string mode;
            // Stays 8 when the device has no readable depth, so only a Lineart or Binary mode
            // gives threshold then.
            int32_t depth = 8;
            FDev->GetInt(kDepth, depth);
            if (!FDev->GetString(kMode, mode))
                return {};
            return PropVariant::I4(DataTypeOf(mode, depth));
        }
        default: break;
        }
        int32_t v = 0;
        // Ids with no option mapping, or whose option cannot be read, give an empty value.
        if (const char* opt = OptionOf(Id); opt && FDev->GetInt(opt, v))
            return PropVariant::I4(v);
        return {};
    }

    bool Write(uint32_t Id, const PropVariant& V)
    {
        if (FRoot) {
            // Only non-negative counts are taken; 0 then means an unlimited feeder run in the
            // transfer.
            if (Id == WIA_DPS_PAGES && V.vt == VT_I4 && V.Int >= 0) {
                FDev->Pages = V.Int;
                return true;
            }
            if (Id == WIA_DPS_DOCUMENT_HANDLING_SELECT && V.vt == VT_I4) {
                // Any set FEEDER bit asks for a feeder. The first listed source of the wanted kind
                // is chosen; with no such source, or no source list, the write fails.
                const bool feeder = (V.Int & FEEDER) != 0;
                for (const std::string& s : FDev->StringList(kSource))
                    if (IsFeeder(s) == feeder)
                        return FDev->SetString(kSource, s);
            }
            return false;
        }
        switch (Id) {
        case WIA_IPA_FORMAT:
            // BMP and MEMORYBMP are both accepted, and either one makes the transfer send the same
            // DIB; only JPEG changes the output.
            if (V.vt != VT_CLSID ||
                !(V.Clsid == WiaImgFmt_MEMORYBMP || V.Clsid == WiaImgFmt_BMP || V.Clsid == WiaImgFmt_JPEG))
                return false;
            Format = V.Clsid;
            return true;
        case WIA_IPA_TYMED:
            if (V.vt != VT_I4 || (V.Int != TYMED_CALLBACK && V.Int != TYMED_MULTIPAGE_CALLBACK))
                return false;
            Tymed = V.Int;
            return true;
        case WIA_IPA_DATATYPE: {
            if (V.vt != VT_I4)
                return false;
            const auto modes = FDev->StringList(kMode);
            auto has = [&](const char* m) { return std::find(modes.begin(), modes.end(), m) != modes.end(); };
            // Preference order: threshold uses Lineart when offered, otherwise Gray at depth 1.
            // Grayscale uses Gray and resets depth to 8 only when it was 1, so a Gray/16 device
            // stays at 16.
            if (V.Int == WIA_DATA_COLOR && has(kColor))
                return FDev->SetString(kMode, kColor);
            if (V.Int == WIA_DATA_THRESHOLD && has(kLineart))
                return FDev->SetString(kMode, kLineart);
            if ((V.Int == WIA_DATA_GRAYSCALE || V.Int == WIA_DATA_THRESHOLD) && has(kGray)) {
                if (!FDev->SetString(kMode, kGray))
                    return false;
                int32_t depth = 8;
                FDev->GetInt(kDepth, depth);
                if (V.Int == WIA_DATA_THRESHOLD)
                    return FDev->SetInt(kDepth, 1);
                // When depth is not 1 it is left as it is and the write succeeds.
                return depth != 1 || FDev->SetInt(kDepth, 8);
            }
            return false;
        }
        default: break;
        }
        const char* opt = OptionOf(Id);
        // All remaining ids need a 4-byte integer and a settable numeric option.
        return opt && V.vt == VT_I4 && FDev->SetInt(opt, V.Int);
    }

    void Attributes(uint32_t Id, int32_t& Flags, PropVariant& Valid)
    {
        // Read-only with no valid values unless a case below widens it.
        Flags = WIA_PROP_READ | WIA_PROP_NONE;
        if (FRoot) {
            if (Id == WIA_DPS_DOCUMENT_HANDLING_SELECT || Id == WIA_DPS_PAGES)
                Flags = WIA_PROP_READ | WIA_PROP_WRITE | WIA_PROP_NONE;
            return;
        }
        Valid.vt = VT_VECTOR | VT_I4;
        // List layout is [count, nominal, items...]; for the medium that is {2, TYMED_CALLBACK,
        // TYMED_CALLBACK, TYMED_MULTIPAGE_CALLBACK}.
        auto list = [&](int32_t Nominal, const std::vector<int32_t>& Items) {
            Flags = WIA_PROP_READ | WIA_PROP_WRITE | WIA_PROP_LIST;
            Valid.Ints = {static_cast<int32_t>(Items.size()), Nominal};
            Valid.Ints.insert(Valid.Ints.end(), Items.begin(), Items.end());
        };
        switch (Id) {
        case WIA_IPA_FORMAT:
            Flags = WIA_PROP_READ | WIA_PROP_WRITE | WIA_PROP_LIST;
            Valid.vt = VT_VECTOR | VT_CLSID;
            Valid.Clsids = {WiaImgFmt_MEMORYBMP, WiaImgFmt_BMP, WiaImgFmt_JPEG};
            return;
        case WIA_IPA_TYMED: list(TYMED_CALLBACK, {TYMED_CALLBACK, TYMED_MULTIPAGE_CALLBACK}); return;
        case WIA_IPA_DATATYPE: {
            std::vector<int32_t> types;
            auto add = [&](int32_t t) {
                if (std::find(types.begin(), types.end(), t) == types.end())
                    types.push_back(t);
            };
            // Each mode is classified at depth 8, so Gray gives grayscale. Threshold is added for
            // Gray as well because Write reaches it through depth 1, and add drops duplicates.
            for (const std::string& m : FDev->StringList(kMode)) {
                add(DataTypeOf(m, 8));
                if (m == kGray)
                    add(WIA_DATA_THRESHOLD);
            }
            list(Read(Id).Int, types);
            return;
        }
        default: break;
        }
        const char* opt = OptionOf(Id);
        scan::OptionInfo o;
        // Ids without a mapped, active option keep read-only flags and no valid values.
        if (!opt || !FDev->Option(opt, o))
            return;
        auto num = [](double v) { return static_cast<int32_t>(std::lround(v)); };
        const int32_t nominal = Read(Id).Int;
        if (o.Kind == scan::Constraint::Range) {
            Flags = WIA_PROP_READ | WIA_PROP_WRITE | WIA_PROP_RANGE;
            // Range layout is [min, nominal, max, step]. A step that rounds to 0 (an unquantised
            // range) is reported as 1.
            Valid.Ints = {num(o.Min), nominal, num(o.Max), std::max(1, num(o.Quant))};
        } else if (o.Kind == scan::Constraint::WordList) {
            std::vector<int32_t> items;
            for (double w : o.Words)
                items.push_back(num(w));
            list(nominal, items);
        } else if (o.Settable) {
            // A settable option without a range or word list is writable with no list of values.
            Flags = WIA_PROP_READ | WIA_PROP_WRITE | WIA_PROP_NONE;
        }
    }

    std::shared_ptr<SaneDevice> FDev;
    bool FRoot;
    std::string FSource;
};

HRESULT StatusToHr(scan::Status s)
{
    // Cancellation maps to S_FALSE rather than an error; any status not listed becomes E_FAIL.
    switch (s) {
    case scan::Status::Good: return S_OK;
    case scan::Status::Cancelled: return S_FALSE;
    case scan::Status::Jammed: return WIA_ERROR_PAPER_JAM;
    case scan::Status::NoDocs: return WIA_ERROR_PAPER_EMPTY;
    case scan::Status::DeviceBusy: return WIA_ERROR_BUSY;
    default: return E_FAIL;
    }
}

class SaneItem : public IWiaItem, public IWiaDataTransfer {
public:
    // A root item gets one child per listed source, all sharing the same device. When the device
    // lists none it gets a single child with an empty source, which never switches the source.
    SaneItem(std::shared_ptr<SaneDevice> Dev, bool Root, std::string Source)
        : FDev(Dev), FRoot(Root), FStorage(Dev, Root, Source)
    {
        if (Root)
            for (const std::string& s : Dev->StringList(kSource))
                FChildren.push_back(std::make_shared<SaneItem>(Dev, false, s));
        if (Root && FChildren.empty())
            FChildren.push_back(std::make_shared<SaneItem>(Dev, false, std::string()));
    }
    HRESULT GetItemType(int32_t& Type) override
    {
        Type = FRoot ? (WiaItemTypeRoot | WiaItemTypeFolder | WiaItemTypeDevice)
                     : (WiaItemTypeImage | WiaItemTypeFile | WiaItemTypeTransfer);
        return S_OK;
    }
    HRESULT EnumChildItems(std::vector<std::shared_ptr<IWiaItem>>& Children) override
    {
        Children.assign(FChildren.begin(), FChildren.end());
        return S_OK;
    }
    HRESULT DeviceCommand(int32_t, const Guid&, std::shared_ptr<IWiaItem>&) override { return E_NOTIMPL; }
    HRESULT DeleteItem(int32_t) override { return E_NOTIMPL; }
    HRESULT DeviceDlg(QWidget* Parent, int32_t, int32_t, std::vector<std::shared_ptr<IWiaItem>>& Items) override
    {
        std::vector<std::string> names;
        for (auto& c : FChildren)
            names.push_back(c->FStorage.ReadMultiple({WIA_IPA_ITEM_NAME}, Scratch) == S_OK ? Scratch[0].Str : "");
        // Cancel or an out-of-range index returns S_FALSE and leaves Items as it was.
        const int k = Choose(Parent, names);
        if (k < 0 || static_cast<size_t>(k) >= FChildren.size())
            return S_FALSE;
        // Choosing an item makes its source the device's current one, so the next transfer scans
        // from it.
        FChildren[k]->FStorage.SelectSource();
        Items = {FChildren[k]};
        return S_OK;
    }
    IWiaPropertyStorage* PropertyStorage() override { return &FStorage; }
    // Only image items transfer data; the root gives none.
    IWiaDataTransfer* DataTransfer() override { return FRoot ? nullptr : this; }

    HRESULT idtGetBandedData(const WIA_DATA_TRANSFER_INFO* Info, IWiaDataCallback* Callback) override
    {
        // The caller's struct size must match exactly, and a callback is required.
        if (!Info || Info->ulSize != sizeof(WIA_DATA_TRANSFER_INFO) || !Callback)
            return E_INVALIDARG;
        std::string source;
        // Reads the device's current source, not this item's, so the last source selected on any
        // item or root decides the transfer.
        FDev->GetString(kSource, source);
        // More than one page is scanned only for the multipage medium with a feeder source;
        // otherwise the loop ends after one page.
        const bool multi = FStorage.Tymed == TYMED_MULTIPAGE_CALLBACK && IsFeeder(source);
        const bool jpeg = FStorage.Format == WiaImgFmt_JPEG;
        // With Pages 3 the pages 0, 1 and 2 are scanned; with 0 the loop runs until the feeder
        // reports no documents.
        const int32_t limit = multi ? FDev->Pages : 1;
        HRESULT result = S_OK;
        for (int32_t page = 0; limit == 0 || page < limit; ++page) {
            std::vector<uint8_t> bytes;
            const scan::Status st = ScanPage(bytes, jpeg);
            // An empty feeder after at least one page is the normal end; on the first page it
            // becomes a paper-empty error.
            if (st == scan::Status::NoDocs && page > 0)
                break;
            if (st != scan::Status::Good) {
                result = StatusToHr(st);
                break;
            }
            // Each page after the first is announced with a new-page message; any reply other than
            // S_OK stops the transfer with S_FALSE.
            if (page > 0 && Callback->BandedDataCallback(IT_MSG_NEW_PAGE, 0, 0, 0, 0, 0, 0, nullptr) != S_OK) {
                result = S_FALSE;
                break;
            }
            if (!SendPage(Callback, bytes, jpeg, page)) {
                result = S_FALSE;
                break;
            }
            if (!multi)
                break;
        }
        // Cancel ends the device's scan session on every path, success or failure.
        FDev->Dev->Cancel();
        if (result != S_OK)
            return result;
        // The termination message is sent only after a full success, and its reply decides S_OK or
        // S_FALSE.
        return Callback->BandedDataCallback(IT_MSG_TERMINATION, 0, 100, 0, 0, 0, 0, nullptr) == S_OK ? S_OK
                                                                                                       : S_FALSE;
    }

private:
    // Reads one page and turns it into the transfer format.
    scan::Status ScanPage(std::vector<uint8_t>& Out, bool Jpeg)
    {
        std::vector<uint8_t> raw;
        scan::Parameters p;
        // Raw data is capped at 1 GiB, the same bound the encoders' layout check applies.
        const scan::Status st = FDev->Dev->ScanImage(raw, p, size_t(1) << 30);
        if (st != scan::Status::Good)
            return st;
        // A page that reports no lines is treated as an I/O error.
        if (p.Lines <= 0)
            return scan::Status::IoError;
        int32_t dpi = 0;
        // When resolution is unreadable dpi stays 0, and both encoders then write no density.
        FDev->GetInt(kResolution, dpi);
        const WiaScanPage page{p.PixelsPerLine, p.Lines, p.BytesPerLine, p.Depth,
                               p.Format == scan::Frame::RGB ? 3 : 1, dpi, raw.data()};
        Out = Jpeg ? WiaEncodeJpeg(page) : WiaEncodeDib(page);
        // An empty encoder result means the layout was refused; it becomes Unsupported, which
        // StatusToHr turns into E_FAIL.
        return Out.empty() ? scan::Status::Unsupported : scan::Status::Good;
    }

    bool SendPage(IWiaDataCallback* Callback, std::vector<uint8_t>& Bytes, bool Jpeg, int32_t Page)
    {
        WIA_DATA_CALLBACK_HEADER h{};
        h.lSize = sizeof(h);
        h.guidFormatID = Jpeg ? WiaImgFmt_JPEG : WiaImgFmt_MEMORYBMP;
        // Sizes above INT32_MAX are clamped to fit the header field; lPageCount is the zero-based
        // page index.
        h.lBufferSize = static_cast<int32_t>(std::min<size_t>(Bytes.size(), INT32_MAX));
        h.lPageCount = Page;
        if (Callback->BandedDataCallback(IT_MSG_DATA_HEADER, 0, 0, 0, sizeof(h), 0, 0,
                                         reinterpret_cast<uint8_t*>(&h)) != S_OK)
            return false;
        // Bands of 64 KiB, with the percent counting bytes sent up to this band's end: 150000
        // bytes go as 65536, 65536 and 18928 at 43, 87 and 100 percent.
        constexpr size_t kBand = 64 * 1024;
        for (size_t off = 0; off < Bytes.size(); off += kBand) {
            const size_t n = std::min(kBand, Bytes.size() - off);
            const int32_t percent = static_cast<int32_t>((off + n) * 100 / Bytes.size());
            if (Callback->BandedDataCallback(IT_MSG_DATA, 0, percent, static_cast<int32_t>(off),
                                             static_cast<int32_t>(n), 0, 0, Bytes.data() + off) != S_OK)
                return false;
        }
        return true;
    }

    std::shared_ptr<SaneDevice> FDev;
    bool FRoot;
    SaneStorage FStorage;
    std::vector<std::shared_ptr<SaneItem>> FChildren;
    // Reused buffer for the name reads in DeviceDlg.
    std::vector<PropVariant> Scratch;
};

class SaneDevMgr : public IWiaDevMgr {
public:
    HRESULT EnumDeviceInfo(int32_t, std::vector<std::shared_ptr<IWiaPropertyStorage>>& Devices) override
    {
        // On a listing failure Devices stays empty and E_FAIL is returned.
        Devices.clear();
        std::vector<scan::DeviceInfo> list;
        if (scan::ListDevices(list) != scan::Status::Good)
            return E_FAIL;
        for (const scan::DeviceInfo& d : list) {
            auto s = std::make_shared<TableStorage>();
            // Still camera gives 2, video camera 3, anything else 1, shifted into the high 16
            // bits, so a still camera reports 0x20000.
            const int32_t hi = d.Type == "still camera" ? 2 : d.Type == "video camera" ? 3 : 1;
            s->Props = {{WIA_DIP_DEV_ID, PropVariant::Text(d.Name)},
                        {WIA_DIP_DEV_NAME, PropVariant::Text(d.Model)},
                        {WIA_DIP_DEV_TYPE, PropVariant::I4(hi << 16)},
                        {WIA_DIP_DRIVER_VERSION, PropVariant::Text("")},
                        {WIA_DIP_PORT_NAME, PropVariant::Text("")},
                        {WIA_DIP_SERVER_NAME, PropVariant::Text("local")},
                        {WIA_DIP_VEND_DESC, PropVariant::Text(d.Vendor)}};
            Devices.push_back(std::move(s));
        }
        return S_OK;
    }

    HRESULT CreateDevice(const std::string& DeviceId, std::shared_ptr<IWiaItem>& Root) override
    {
        auto dev = std::make_shared<SaneDevice>();
        // An empty id is refused before any open, and a Good status with no device handle also
        // fails.
        if (DeviceId.empty() || scan::OpenDevice(DeviceId, dev->Dev) != scan::Status::Good || !dev->Dev)
            return E_FAIL;
        dev->Name = DeviceId;
        dev->Vendor = dev->Dev->Info().Vendor;
        dev->Model = dev->Dev->Info().Model;
        // Building the root immediately queries the source list and creates the child items.
        Root = std::make_shared<SaneItem>(dev, true, std::string());
        return S_OK;
    }

    HRESULT SelectDeviceDlgID(QWidget* Parent, int32_t, int32_t, std::string& DeviceId) override
    {
        std::vector<std::shared_ptr<IWiaPropertyStorage>> devices;
        // An enumeration failure and an empty device list are both reported as no device
        // available.
        if (EnumDeviceInfo(0, devices) != S_OK || devices.empty())
            return WIA_S_NO_DEVICE_AVAILABLE;
        std::vector<std::string> ids;
        for (auto& s : devices) {
            std::vector<PropVariant> v;
            // The choices offered are SANE device names, and the chosen name is what CreateDevice
            // expects.
            s->ReadMultiple({WIA_DIP_DEV_ID}, v);
            ids.push_back(v[0].Str);
        }
        const int k = Choose(Parent, ids);
        if (k < 0 || static_cast<size_t>(k) >= ids.size())
            return S_FALSE;
        DeviceId = ids[k];
        return S_OK;
    }

    // SANE sends no device events.
    HRESULT RegisterEventCallbackInterface(int32_t, const std::string&, const Guid&,
                                           std::shared_ptr<IWiaEventCallback>,
                                           std::shared_ptr<void>& Registration) override
    {
        // Returns a placeholder token; the callback argument is dropped and never called.
        Registration = std::make_shared<int>(0);
        return S_OK;
    }
};

}  // namespace

std::shared_ptr<IWiaDevMgr> WiaCreateDevMgr()
{
    // An installed factory takes precedence; otherwise each call creates a new SANE manager.
    if (Factory())
        return Factory()();
    return std::make_shared<SaneDevMgr>();
}

void WiaSetDevMgrFactory(std::function<std::shared_ptr<IWiaDevMgr>()> F)
{
    // Passing an empty function restores the SANE manager as the default.
    Factory() = std::move(F);
}

void WiaSetDeviceChooser(WiaDeviceChooser C)
{
    // Passing an empty chooser restores the Qt selection dialog.
    Chooser() = std::move(C);
}

}  // namespace wia
