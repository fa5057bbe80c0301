/*
 * Wraps an image-acquisition device manager. A TIEWia enumerates devices, connects to one as a
 * root item, builds the tree of its child items, reads and writes their properties, and transfers
 * images from them. Transfer hands a TWiaDataCallBack to the device; for each page it gathers a
 * header and data bands, and at each new page or termination it passes them to GetPage. GetPage
 * decodes BMP or JPEG bytes into TargetBitmap and notifies MultiCallBack. Free helpers convert
 * item flags, property attributes and values between device records and QVariant. FRoot owns the
 * item tree, and most calls first connect to device 0 when no root exists.
 */
#include "imaging/acquire/iewia.h"

#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>

#include "imaging/codecs/bmpfilt.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iedefs.h"
#include "imaging/core/iemask.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/core/ieutils_streams.h"
#include "imaging/core/ieutils_ui.h"
#include "imaging/core/ieutils_values.h"
#include "imaging/format/vivezuzio_params.h"

using namespace wia;

// Set to true by every TIEWia constructor; nothing in this file resets it.
bool IEOleInitialized = false;

namespace {
// Builds a GUID from its three leading fields, with the bytes of D4 copied in order; every call
// below passes eight bytes.
constexpr Guid G(uint32_t d1, uint16_t d2, uint16_t d3, std::initializer_list<uint8_t> d4)
{
    Guid g{d1, d2, d3, {}};
    int i = 0;
    for (uint8_t b : d4)
        g.D4[i++] = b;
    return g;
}
// The eight trailing bytes shared by the format GUIDs built with this list, which then differ only
// in their first field.
constexpr std::initializer_list<uint8_t> kFmt = {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e};

// The two GUID records have one layout.
static_assert(sizeof(TGUID) == sizeof(Guid));
// Converts between the two GUID record types by copying their bytes, which relies on the size
// check above.
template <class To, class From>
To SameGuid(const From& f)
{
    To t;
    std::memcpy(static_cast<void*>(&t), &f, sizeof t);
    return t;
}
}  // namespace

// GetPage and Transfer compare formats against these global names. MEMORYBMP, BMP and JPEG are
// taken from the wia namespace, so both spellings hold the same value.
const Guid WiaImgFmt_UNDEFINED = G(0xb96b3ca9, 0x0728, 0x11d3, kFmt);
const Guid WiaImgFmt_RAWRGB = G(0xbca48b55, 0xf272, 0x4371, {0xb0, 0xf1, 0x4a, 0x15, 0x0d, 0x05, 0x7b, 0xb4});
const Guid WiaImgFmt_MEMORYBMP = wia::WiaImgFmt_MEMORYBMP;
const Guid WiaImgFmt_BMP = wia::WiaImgFmt_BMP;
const Guid WiaImgFmt_EMF = G(0xb96b3cac, 0x0728, 0x11d3, kFmt);
const Guid WiaImgFmt_WMF = G(0xb96b3cad, 0x0728, 0x11d3, kFmt);
const Guid WiaImgFmt_JPEG = wia::WiaImgFmt_JPEG;
const Guid WiaImgFmt_PNG = G(0xb96b3caf, 0x0728, 0x11d3, kFmt);
const Guid WiaImgFmt_GIF = G(0xb96b3cb0, 0x0728, 0x11d3, kFmt);
const Guid WiaImgFmt_TIFF = G(0xb96b3cb1, 0x0728, 0x11d3, kFmt);
const Guid WiaImgFmt_EXIF = G(0xb96b3cb2, 0x0728, 0x11d3, kFmt);
const Guid WiaImgFmt_PHOTOCD = G(0xb96b3cb3, 0x0728, 0x11d3, kFmt);
const Guid WiaImgFmt_FLASHPIX = G(0xb96b3cb4, 0x0728, 0x11d3, kFmt);
const Guid WiaImgFmt_ICO = G(0xb96b3cb5, 0x0728, 0x11d3, kFmt);
const Guid WiaImgFmt_CIFF = G(0x9821a8ab, 0x3a7e, 0x4215, {0x94, 0xe0, 0xd2, 0x7a, 0x46, 0x0c, 0x03, 0xb2});
const Guid WiaImgFmt_PICT = G(0xa6bc85d8, 0x6b3e, 0x40ee, {0xa9, 0x5c, 0x25, 0xd4, 0x82, 0xe4, 0x1a, 0xdc});
const Guid WiaImgFmt_JPEG2K = G(0x344ee2b2, 0x39db, 0x4dde, {0x81, 0x73, 0xc4, 0xb7, 0x5f, 0x8f, 0x1e, 0x49});
const Guid WiaImgFmt_JPEG2KX = G(0x43e14614, 0xc80a, 0x4850, {0xba, 0xf3, 0x4b, 0x15, 0x2d, 0xc8, 0xda, 0x27});
const Guid WiaImgFmt_RTF = G(0x573dd6a3, 0x4834, 0x432d, {0xa9, 0xb5, 0xe1, 0x98, 0xdd, 0x9e, 0x89, 0x0d});
const Guid WiaImgFmt_XML = G(0xb9171457, 0xdac8, 0x4884, {0xb3, 0x93, 0x15, 0xb4, 0x71, 0xd5, 0xf0, 0x7e});
const Guid WiaImgFmt_HTML = G(0xc99a4e62, 0x99de, 0x4a94, {0xac, 0xca, 0x71, 0x95, 0x6a, 0xc2, 0x97, 0x7d});
const Guid WiaImgFmt_TXT = G(0xfafd4d82, 0x723f, 0x421f, {0x93, 0x18, 0x30, 0x50, 0x1a, 0xc4, 0x4b, 0x59});
const Guid WiaImgFmt_MPG = G(0xecd757e4, 0xd2ec, 0x4f57, {0x95, 0x5d, 0xbc, 0xf8, 0xa9, 0x7c, 0x4e, 0x52});
const Guid WiaImgFmt_AVI = G(0x32f8ca14, 0x087c, 0x4908, {0xb7, 0xc4, 0x67, 0x57, 0xfe, 0x7e, 0x90, 0xab});
const Guid WiaImgFmt_ASF = G(0x8d948ee9, 0xd0aa, 0x4a12, {0x9d, 0x9a, 0x9c, 0xc5, 0xde, 0x36, 0x19, 0x9b});
const Guid WiaImgFmt_SCRIPT = G(0xfe7d6c53, 0x2dac, 0x446a, {0xb0, 0xbd, 0xd7, 0x3e, 0x21, 0xe9, 0x24, 0xc9});
const Guid WiaImgFmt_EXEC = G(0x485da097, 0x141e, 0x4aa5, {0xbb, 0x3b, 0xa5, 0x61, 0x8d, 0x95, 0xd0, 0x2b});
const Guid WiaImgFmt_UNICODE16 = G(0x1b7639b6, 0x6357, 0x47d1, {0x9a, 0x07, 0x12, 0x45, 0x2d, 0xc0, 0x73, 0xe9});
const Guid WiaImgFmt_DPOF = G(0x369eeeab, 0xa0e8, 0x45ca, {0x86, 0xa6, 0xa8, 0x3c, 0xe5, 0x69, 0x7e, 0x28});
const Guid WiaAudFmt_WAV = G(0xf818e146, 0x07af, 0x40ff, {0xae, 0x55, 0xbe, 0x8f, 0x2c, 0x06, 0x5d, 0xbe});
const Guid WiaAudFmt_MP3 = G(0x0fbc71fb, 0x43bf, 0x49f2, {0x91, 0x90, 0xe6, 0xfe, 0xcf, 0xf3, 0x7e, 0x54});
const Guid WiaAudFmt_AIFF = G(0x66e2bf4f, 0xb6fc, 0x443f, {0x94, 0xc8, 0x2f, 0x33, 0xc8, 0xa6, 0x5a, 0xaf});
const Guid WiaAudFmt_WMA = G(0xd61d6413, 0x8bc2, 0x438f, {0x93, 0xad, 0x21, 0xbd, 0x48, 0x4d, 0xb6, 0xa1});

// Gives the text form of a GUID, as IEConvertGUIDToString produces it, after copying the GUID into
// a TGUID.
std::string IEWiaGuidText(const Guid& Guid)
{
    return IEConvertGUIDToString(SameGuid<TGUID>(Guid));
}

// Shifts each of the low 18 flag bits up by one, so flags 0x5 give set bits 1 and 3. The top bit
// adds witRemoved, and any bit among those 19 adds witMask. A zero flag word, or one using only
// bits 18 to 30, gives an empty set.
TIEWiaItemType IEWiaConvertItemType(int32_t Flags)
{
    const uint32_t f = static_cast<uint32_t>(Flags);
    TIEWiaItemType r = 0;
    for (int i = 0; i <= 17; ++i)
        if (f & (1u << i))
            r |= 1u << (i + 1);
    if (f & 0x80000000u)
        r |= IEWiaSet(witRemoved);
    if (f & (0x3FFFFu | 0x80000000u))
        r |= IEWiaSet(witMask);
    return r;
}

// An index past either Count or the stored values gives an invalid QVariant, so Count and Values
// may disagree without a stray read.
QVariant TIEWiaValues::GetValues(int32_t Index) const
{
    if (Index < 0 || Index >= Count || static_cast<size_t>(Index) >= Values.size())
        return {};
    return Values[Index];
}

// Bit i of Attrib is set when Flags carries the i-th entry of kFlags. The valid-values record is
// decoded only when it is a vector, and its layout depends on whether Flags carries the range,
// list or flag bit, checked in that order. New values are appended to whatever Values already
// holds.
void IEWiaDecodeAttributes(int32_t Flags, const PropVariant& Valid, TIEWiaAttrib& Attrib, TIEWiaValues& Values)
{
    static const int32_t kFlags[] = {WIA_PROP_READ,  WIA_PROP_WRITE, WIA_PROP_SYNC_REQUIRED, WIA_PROP_NONE,
                                     WIA_PROP_RANGE, WIA_PROP_LIST,  WIA_PROP_FLAG,          WIA_PROP_CACHEABLE};
    Attrib = 0;
    for (int i = 0; i < 8; ++i)
        if (Flags & kFlags[i])
            Attrib |= 1u << i;
    if (!(Valid.vt & VT_VECTOR))
        return;
    const uint16_t elem = Valid.vt & ~VT_VECTOR;
    // A CLSID vector is read only as a list, whose count is the vector's own size; such a list has
    // no nominal value.
    if (elem == VT_CLSID) {
        if (Flags & WIA_PROP_LIST) {
            Values.Count = static_cast<int32_t>(Valid.Clsids.size());
            Values.Nominal = QVariant();
            for (const Guid& g : Valid.Clsids)
                Values.Values.emplace_back(QString::fromStdString(IEWiaGuidText(g)));
        }
        return;
    }
    const std::vector<int32_t>& v = Valid.Ints;
    const size_t n = v.size();
    // The range layout is min, nominal, max, step; a shorter vector leaves the later fields
    // untouched.
    if (Flags & WIA_PROP_RANGE) {
        if (n > 0)
            Values.Min = v[0];
        if (n > 1)
            Values.Nominal = v[1];
        if (n > 2)
            Values.Max = v[2];
        if (n > 3)
            Values.Step = v[3];
    } else if (Flags & WIA_PROP_LIST) {
        if (n == 0)
            return;
        // The count comes from the device: never read past the vector.
        int64_t count = v[0];
        // The list layout is count, nominal, then the items. For v = {5, 10, 1, 2, 3}, n is 5, the
        // claimed count of 5 is clamped to 3, and the items are 1, 2, 3. A negative count becomes
        // 0.
        count = std::clamp<int64_t>(count, 0, static_cast<int64_t>(n >= 2 ? n - 2 : 0));
        Values.Count = static_cast<int32_t>(count);
        if (n > 1)
            Values.Nominal = v[1];
        for (int64_t i = 0; i < count; ++i)
            Values.Values.emplace_back(v[2 + i]);
    } else if (Flags & WIA_PROP_FLAG) {
        if (n > 0)
            Values.Nominal = v[0];
    }
}

// A string shaped like a braced GUID becomes a CLSID: 38 characters with braces at 0 and 37 and
// hyphens at 9, 14, 19 and 24. Only the first 38 characters are converted, so any trailing text is
// dropped, and a failed conversion keeps the whole string as text. Any other type becomes a 32-bit
// integer through toInt.
PropVariant IEWiaVariantToProp(const QVariant& Value)
{
    if (Value.typeId() == QMetaType::QString || Value.typeId() == QMetaType::QByteArray) {
        const std::string s = Value.toString().toStdString();
        if (s.size() >= 38 && s[0] == '{' && s[37] == '}' && s[9] == '-' && s[14] == '-' && s[19] == '-' &&
            s[24] == '-') {
            TGUID t;
            if (IEConvertStringToGUID(s.substr(0, 38), t))
                return PropVariant::Class(SameGuid<Guid>(t));
        }
        return PropVariant::Text(s);
    }
    return PropVariant::I4(Value.toInt());
}

// Integers stay integers, strings and CLSIDs become QString, and vectors become lists of ints.
QVariant IEWiaPropToVariant(const PropVariant& Value)
{
    switch (Value.vt) {
    case VT_EMPTY:
        return {};
    case VT_I4:
    case VT_UI4:
        return Value.Int;
    case VT_BSTR:
        return QString::fromStdString(Value.Str);
    case VT_CLSID:
        return QString::fromStdString(IEWiaGuidText(Value.Clsid));
    case VT_VECTOR | VT_UI1: {
        QVariantList l;
        for (uint8_t b : Value.Bytes)
            l.append(int(b));
        return l;
    }
    case VT_VECTOR | VT_UI2: {
        QVariantList l;
        // The 16-bit words are read as signed values, so 0xFFFF gives -1.
        for (uint16_t w : Value.Words)
            l.append(int(int16_t(w)));
        return l;
    }
    // Any other type is read from the integer vector.
    default: {
        QVariantList l;
        for (int32_t i : Value.Ints)
            l.append(i);
        return l;
    }
    }
}

// With FlagsInText off, the name comes back unchanged. Otherwise every set bit from witFree to
// witRemoved appends its word, each with a leading space, in enum order; a single word w gives
// Name + " ( " + w + " )".
std::string IEWiaItemText(const std::string& Name, TIEWiaItemType Type, bool FlagsInText)
{
    static const char* const kWords[] = {" Free",         " Image",     " File",      " Folder",  " Root",
                                         " Analyze",      " Audio",     " Device",    " Deleted", " Disconnected",
                                         " HPanorama",    " VPanorama", " Burst",     " Storage", " Transfer",
                                         " Generated",    " HasAttachments", " Video", "",        " Removed"};
    if (!FlagsInText)
        return Name;
    std::string s = Name + " ( ";
    for (int e = witFree; e <= witRemoved; ++e)
        if (Type & (1u << e))
            s += kWords[e];
    return s + " )";
}

// --- banded data -----------------------------------------------------------

HRESULT TWiaDataCallBack::BandedDataCallback(int32_t Message, int32_t, int32_t PercentComplete, int32_t,
                                             int32_t Length, int32_t, int32_t, uint8_t* Buffer)
{
    // Builds pages message by message: a header is stored, data bands are appended to Data, and a
    // new-page or termination message hands both to GetPage and starts over. Unknown messages are
    // ignored. A rejected message returns E_INVALIDARG at once, without a Progress call.
    HRESULT r = S_OK;
    switch (Message) {
    case IT_MSG_DATA_HEADER:
        // A header shorter than the header record, or one with no buffer, is refused; a longer one
        // uses only its leading bytes.
        if (Length < static_cast<int32_t>(sizeof(Header)) || !Buffer)
            return E_INVALIDARG;
        std::memcpy(&Header, Buffer, sizeof(Header));
        HeaderReceived = true;
        break;
    case IT_MSG_DATA:
        // The total is checked in 64 bits against MaxPageBytes before appending, so one page's
        // data never exceeds that cap. An empty band with a null buffer is accepted.
        if (Length < 0 || (Length > 0 && !Buffer) ||
            static_cast<int64_t>(Data.size()) + Length > MaxPageBytes)
            return E_INVALIDARG;
        Data.insert(Data.end(), Buffer, Buffer + Length);
        break;
    case IT_MSG_TERMINATION:
    case IT_MSG_NEW_PAGE:
        // Data that arrived without a header is dropped unseen; a refusal from GetPage gives
        // S_FALSE.
        if (HeaderReceived && GetPage)
            if (!GetPage(Header, Data.data(), static_cast<int64_t>(Data.size())))
                r = S_FALSE;
        HeaderReceived = false;
        // Every page carries only its own bytes.
        Data.clear();
        Data.shrink_to_fit();
        break;
    default:
        break;
    }
    // When Progress is set, its answer replaces r, including an S_FALSE from GetPage.
    if (Progress)
        r = Progress(PercentComplete) ? S_OK : S_FALSE;
    return r;
}

// --- TIEWia ----------------------------------------------------------------

namespace {
// Forwards device events to the owning TIEWia; with a null owner, events are ignored.
class TWiaEventCallBack : public IWiaEventCallback {
public:
    explicit TWiaEventCallBack(TIEWia* Owner) : FOwner(Owner) {}
    HRESULT ImageEventCallback(const Guid& Event, const std::string&, const std::string&, const std::string&,
                               int32_t, const std::string&, uint32_t&, uint32_t) override
    {
        if (FOwner)
            FOwner->EventReceived(Event);
        return S_OK;
    }

private:
    TIEWia* FOwner;
};
}  // namespace

// With a device manager, registers one event callback each for item creation, item deletion and
// tree updates. The registration handles are kept in FEventRegistrations for the object's
// lifetime. Without a manager, most methods below return early.
TIEWia::TIEWia(QObject* Owner) : FOwner(Owner)
{
    IEOleInitialized = true;
    FDevMgr = WiaCreateDevMgr();
    if (FDevMgr)
        for (const Guid& e : {WIA_EVENT_ITEM_CREATED, WIA_EVENT_ITEM_DELETED, WIA_EVENT_TREE_UPDATED}) {
            std::shared_ptr<void> reg;
            FDevMgr->RegisterEventCallbackInterface(0, std::string(), e, std::make_shared<TWiaEventCallBack>(this),
                                                    reg);
            FEventRegistrations.push_back(std::move(reg));
        }
}

// The registrations are released first, since each callback keeps a raw pointer to this object;
// then the item tree goes, then the manager.
TIEWia::~TIEWia()
{
    FEventRegistrations.clear();
    FRoot.reset();
    FDevMgr.reset();
}

// Only the three registered events are mapped, and other events leave LastEvent alone. Transfer's
// polling loop watches LastEvent, which is set here before the tree callback runs.
void TIEWia::EventReceived(const Guid& Event)
{
    TIEWiaEvent e;
    if (Event == WIA_EVENT_TREE_UPDATED)
        e = ieeTreeUpdated;
    else if (Event == WIA_EVENT_ITEM_CREATED)
        e = ieeItemCreated;
    else if (Event == WIA_EVENT_ITEM_DELETED)
        e = ieeItemDeleted;
    else
        return;
    LastEvent = e;
    DoItemsTreeUpdated();
}

void TIEWia::DoItemsTreeUpdated()
{
    if (OnItemsTreeUpdated)
        OnItemsTreeUpdated(this);
}

void TIEWia::EmptyDeviceInfo()
{
    FDevicesInfo.clear();
}

// A failed enumeration leaves the current list as it is; a successful one rebuilds it. A device is
// skipped when its storage is null, its read fails or it answers a different count, so list
// indices need not match the enumeration's.
void TIEWia::FillDevices()
{
    if (!FDevMgr)
        return;
    std::vector<std::shared_ptr<IWiaPropertyStorage>> devices;
    if (FDevMgr->EnumDeviceInfo(16, devices) != S_OK)
        return;
    EmptyDeviceInfo();
    // The order of ids fixes the indices read below: v[0] is the ID and v[6] the vendor
    // description.
    const std::vector<uint32_t> ids = {WIA_DIP_DEV_ID,      WIA_DIP_DEV_NAME,    WIA_DIP_DEV_TYPE,
                                       WIA_DIP_DRIVER_VERSION, WIA_DIP_PORT_NAME, WIA_DIP_SERVER_NAME,
                                       WIA_DIP_VEND_DESC};
    for (const auto& storage : devices) {
        std::vector<PropVariant> v;
        if (!storage || storage->ReadMultiple(ids, v) != S_OK || v.size() != ids.size())
            continue;
        auto info = std::make_unique<TIEWiaDeviceInfo>();
        info->ID = v[0].Str;
        info->Name = v[1].Str;
        // The upper 16 bits of the device type pick the kind: 0x00020000 gives a camera, 3 in
        // those bits a streaming video device, and anything else a scanner.
        switch (static_cast<uint32_t>(v[2].Int) >> 16) {
        case 2: info->DeviceType = iewDigitalCamera; break;
        case 3: info->DeviceType = iewStreamingVideo; break;
        default: info->DeviceType = iewScanner; break;
        }
        info->DriverVersion = v[3].Str;
        info->PortName = v[4].Str;
        info->ServerName = v[5].Str;
        info->VendorDescription = v[6].Str;
        FDevicesInfo.push_back(std::move(info));
    }
}

// When not yet connected, connecting to device 0 fills the list through GetDevicesInfo; the
// explicit fill covers the other cases.
int32_t TIEWia::GetDevicesInfoCount()
{
    ConnectToDefault();
    if (FDevicesInfo.empty())
        FillDevices();
    return static_cast<int32_t>(FDevicesInfo.size());
}

// Fills the list on first use; an index out of range gives null.
TIEWiaDeviceInfo* TIEWia::GetDevicesInfo(int32_t Index)
{
    if (FDevicesInfo.empty())
        FillDevices();
    if (Index < 0 || static_cast<size_t>(Index) >= FDevicesInfo.size())
        return nullptr;
    return FDevicesInfo[Index].get();
}

bool TIEWia::CurrentIsCamera()
{
    TIEWiaDeviceInfo* d = GetDevicesInfo(CurrentDevice);
    return d && d->DeviceType == iewDigitalCamera;
}

// The current root is dropped first, so any failure leaves no connection, while CurrentDevice
// still takes the new index. On success, the root item's type and its whole child tree are read.
bool TIEWia::ConnectTo(int32_t Index)
{
    if (!FDevMgr)
        return false;
    FRoot.reset();
    CurrentDevice = Index;
    TIEWiaDeviceInfo* d = GetDevicesInfo(Index);
    if (!d)
        return false;
    auto root = std::make_unique<TIEWiaItem>();
    if (FDevMgr->CreateDevice(d->ID, root->Item) != S_OK || !root->Item)
        return false;
    FRoot = std::move(root);
    IssueTakePicture = d->DeviceType != iewDigitalCamera;
    FillItemChildren(FRoot.get());
    return true;
}

// Keeps an existing connection; otherwise it tries device 0, which can fail without notice and
// leave FRoot null.
void TIEWia::ConnectToDefault()
{
    if (!FRoot)
        ConnectTo(0);
}

// The dialog gives a device ID, which is matched against the device list. An ID not in the list
// returns false with no connection, because the root was already dropped.
bool TIEWia::ConnectToUsingDialog()
{
    if (!FDevMgr)
        return false;
    FRoot.reset();
    std::string id;
    if (FDevMgr->SelectDeviceDlgID(IEFindHandle(FOwner), 0, 1, id) != S_OK)
        return false;
    if (FDevicesInfo.empty())
        FillDevices();
    for (size_t i = 0; i < FDevicesInfo.size(); ++i)
        if (FDevicesInfo[i]->ID == id)
            return ConnectTo(static_cast<int32_t>(i));
    return false;
}

// The root's children are cleared before the dialog runs, even if it then fails. They are replaced
// by the items chosen there, with folders expanded recursively.
bool TIEWia::ShowAcquireDialog(bool UseCommonUI)
{
    if (!FDevMgr)
        return false;
    ConnectToDefault();
    if (!FRoot)
        return false;
    FRoot->Children.clear();
    std::vector<std::shared_ptr<IWiaItem>> items;
    if (FRoot->Item->DeviceDlg(IEFindHandle(FOwner), UseCommonUI ? 4 : 0, 0, items) != S_OK)
        return false;
    for (auto& it : items) {
        if (!it)
            continue;
        auto child = std::make_unique<TIEWiaItem>();
        child->Item = it;
        int32_t flags = 0;
        it->GetItemType(flags);
        child->ItemType = IEWiaConvertItemType(flags);
        if (flags & WiaItemTypeFolder)
            FillItemChildrenOf(child.get());
        FRoot->Children.push_back(std::move(child));
    }
    return true;
}

// Refreshes the item's own type, then appends its children; existing children are not cleared
// first.
void TIEWia::FillItemChildren(TIEWiaItem* Item)
{
    if (!Item || !Item->Item)
        return;
    int32_t flags = 0;
    Item->Item->GetItemType(flags);
    Item->ItemType = IEWiaConvertItemType(flags);
    FillItemChildrenOf(Item);
}

// Walks depth-first: each child is stored before its folder is expanded, and the raw pointer stays
// valid because the vector holds owning pointers. A failed enumeration leaves Children unchanged,
// and null children are skipped.
void TIEWia::FillItemChildrenOf(TIEWiaItem* Item)
{
    std::vector<std::shared_ptr<IWiaItem>> children;
    if (Item->Item->EnumChildItems(children) != S_OK)
        return;
    for (auto& c : children) {
        if (!c)
            continue;
        auto child = std::make_unique<TIEWiaItem>();
        child->Item = c;
        int32_t flags = 0;
        c->GetItemType(flags);
        child->ItemType = IEWiaConvertItemType(flags);
        TIEWiaItem* raw = child.get();
        Item->Children.push_back(std::move(child));
        if (flags & WiaItemTypeFolder)
            FillItemChildrenOf(raw);
    }
}

// Rebuilds only the children; the root's own type stays as it was read at connection.
void TIEWia::UpdateItems()
{
    if (!FRoot)
        return;
    FRoot->Children.clear();
    FillItemChildrenOf(FRoot.get());
}

namespace {
// Searches depth-first for the first image item, or with Last for the last one, by walking the
// children in reverse. An image item is returned even if it is also a folder, and any other
// non-folder ends its branch. For a root with children A (an image) and B (a folder holding the
// image C), false gives A and true gives C.
TIEWiaItem* SearchImage(TIEWiaItem* Item, bool Last)
{
    if (Item->ItemType & IEWiaSet(witImage))
        return Item;
    if (!(Item->ItemType & IEWiaSet(witFolder)))
        return nullptr;
    const int n = static_cast<int>(Item->Children.size());
    for (int k = 0; k < n; ++k)
        if (TIEWiaItem* r = SearchImage(Item->Children[Last ? n - 1 - k : k].get(), Last))
            return r;
    return nullptr;
}
}  // namespace

// A non-null Item is kept as given; a null one is replaced, through the reference, by the first or
// last image item under the root.
bool TIEWia::GetDefaultItem(TIEWiaItem*& Item, bool Last)
{
    if (Item)
        return true;
    if (FRoot)
        Item = SearchImage(FRoot.get(), Last);
    return Item != nullptr;
}

// Takes Item by reference, so a null item becomes the default image item in the calling method
// too; it connects to device 0 first.
IWiaPropertyStorage* TIEWia::StorageOf(TIEWiaItem*& Item)
{
    if (!FDevMgr)
        return nullptr;
    ConnectToDefault();
    if (!GetDefaultItem(Item, false) || !Item->Item)
        return nullptr;
    return Item->Item->PropertyStorage();
}

// Reads one property; any failure, including a missing storage or a wrong answer count, gives an
// invalid QVariant.
QVariant TIEWia::GetItemProperty(uint32_t PropId, TIEWiaItem* Item)
{
    IWiaPropertyStorage* s = StorageOf(Item);
    if (!s)
        return {};
    std::vector<PropVariant> v;
    if (s->ReadMultiple({PropId}, v) != S_OK || v.size() != 1)
        return {};
    return IEWiaPropToVariant(v[0]);
}

// Values is always replaced by a fresh object and Attrib is reset, so a failure leaves them empty
// rather than stale.
void TIEWia::GetItemPropertyAttrib(uint32_t PropId, TIEWiaItem* Item, TIEWiaAttrib& Attrib,
                                   std::unique_ptr<TIEWiaValues>& Values)
{
    Values = std::make_unique<TIEWiaValues>();
    Attrib = 0;
    IWiaPropertyStorage* s = StorageOf(Item);
    if (!s)
        return;
    std::vector<int32_t> flags;
    std::vector<PropVariant> valid;
    if (s->GetPropertyAttributes({PropId}, flags, valid) != S_OK || flags.size() != 1 || valid.size() != 1)
        return;
    IEWiaDecodeAttributes(flags[0], valid[0], Attrib, *Values);
}

// Goes through the variant path, which sends the integer as a 32-bit value.
bool TIEWia::SetItemProperty(uint32_t PropId, int32_t Value, TIEWiaItem* Item)
{
    return SetItemPropertyVariant(PropId, QVariant(Value), Item);
}

bool TIEWia::SetItemPropertyVariant(uint32_t PropId, const QVariant& Value, TIEWiaItem* Item)
{
    IWiaPropertyStorage* s = StorageOf(Item);
    if (!s)
        return false;
    return s->WriteMultiple({PropId}, {IEWiaVariantToProp(Value)}, 0) == S_OK;
}

// Device properties are those of the root item, read after connecting to device 0 when needed.
QVariant TIEWia::GetDeviceProperty(uint32_t PropId)
{
    ConnectToDefault();
    return FRoot ? GetItemProperty(PropId, FRoot.get()) : QVariant();
}

bool TIEWia::SetDeviceProperty(uint32_t PropId, int32_t Value)
{
    return SetDevicePropertyVariant(PropId, QVariant(Value));
}

bool TIEWia::SetDevicePropertyVariant(uint32_t PropId, const QVariant& Value)
{
    ConnectToDefault();
    return FRoot && SetItemPropertyVariant(PropId, Value, FRoot.get());
}

// Picks the item to transfer, sets its transfer medium and format, and runs a banded transfer
// whose pages arrive through GetPage. Without an item it goes on only when IssueTakePicture is
// set, since taking a picture may produce one.
bool TIEWia::Transfer(TIEWiaItem* Item, bool MultiPage)
{
    if (!FDevMgr)
        return false;
    ConnectToDefault();
    if (!GetDefaultItem(Item, false) && !IssueTakePicture)
        return false;
    // With MultiPage, the multi-page callback medium is tried first. The plain callback medium is
    // set when MultiPage is off or that write fails.
    if (Item && (!MultiPage || !SetItemProperty(WIA_IPA_TYMED, TYMED_MULTIPAGE_CALLBACK, Item)))
        SetItemProperty(WIA_IPA_TYMED, TYMED_CALLBACK, Item);
    std::shared_ptr<IWiaItem> xfer = Item ? Item->Item : nullptr;
    if (IssueTakePicture && FRoot) {
        // LastEvent is cleared before the command, so only events that follow it end the wait
        // below.
        LastEvent = ieeNone;
        std::shared_ptr<IWiaItem> taken;
        FRoot->Item->DeviceCommand(0, WIA_CMD_TAKE_PICTURE, taken);
        if (CurrentIsCamera()) {
            // On a camera, synchronization is requested up to 50 times, 100 ms apart (about five
            // seconds in all), until an item event arrives. The item tree is then rebuilt and its
            // last image item chosen.
            for (int i = 0; i < 50 && LastEvent == ieeNone; ++i) {
                std::shared_ptr<IWiaItem> none;
                FRoot->Item->DeviceCommand(0, WIA_CMD_SYNCHRONIZE, none);
                if (LastEvent != ieeNone)
                    break;
                QThread::msleep(100);
            }
            UpdateItems();
            TIEWiaItem* last = nullptr;
            GetDefaultItem(last, true);
            xfer = last ? last->Item : nullptr;
            Item = last;
        }
        // An item returned by the take-picture command takes precedence over the one found in the
        // tree.
        if (taken)
            xfer = taken;
    }
    if (xfer && TransferFormat != ietfDefault)
        if (IWiaPropertyStorage* s = xfer->PropertyStorage()) {
            // The format is written as GUID text, which IEWiaVariantToProp turns back into a
            // CLSID; ietfDefault leaves the device's own format.
            const Guid& fmt = TransferFormat == ietfJpeg ? ::WiaImgFmt_JPEG : ::WiaImgFmt_MEMORYBMP;
            s->WriteMultiple({WIA_IPA_FORMAT}, {IEWiaVariantToProp(QString::fromStdString(IEWiaGuidText(fmt)))}, 0);
        }
    if (!xfer)
        return false;
    IWiaDataTransfer* dt = xfer->DataTransfer();
    if (!dt)
        return false;
    TWiaDataCallBack cb;
    cb.GetPage = [this](const WIA_DATA_CALLBACK_HEADER& h, const uint8_t* d, int64_t n) { return GetPage(h, d, n); };
    cb.Progress = OnProgress;
    WIA_DATA_TRANSFER_INFO info{};
    info.ulSize = sizeof(info);
    const HRESULT hr = dt->idtGetBandedData(&info, &cb);
    // The transferred item is deleted after the transfer, whatever its result.
    if (IssueTakePicture && DeleteTakenItem && CurrentIsCamera())
        xfer->DeleteItem(0);
    return hr == S_OK;
}

// Decodes one page into TargetBitmap: BMP and memory-BMP bytes through the BMP reader, JPEG
// through the JPEG reader. Any other format, or no TargetBitmap, leaves the page undecoded. It
// answers true in every case, so a bad page never makes BandedDataCallback report S_FALSE.
bool TIEWia::GetPage(const WIA_DATA_CALLBACK_HEADER& Header, const uint8_t* Data, int64_t Length)
{
    // A null buffer or a negative length is read as an empty stream.
    if (!Data || Length < 0)
        Length = 0;
    // The stream only reads.
    TIEMemStream stream(const_cast<uint8_t*>(Data), Length);
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    TIOParamsVals params;
    const bool jpeg = Header.guidFormatID == ::WiaImgFmt_JPEG;
    bool decoded = false;
    // A reader's failure, reported or raised, leaves the page undecoded.
    try {
        if (TargetBitmap) {
            if (Header.guidFormatID == ::WiaImgFmt_MEMORYBMP || Header.guidFormatID == ::WiaImgFmt_BMP) {
                std::unique_ptr<TIEMask> alpha;
                BMPReadStream(stream, TargetBitmap, Length, params, progress, false,
                              Header.guidFormatID == ::WiaImgFmt_MEMORYBMP, alpha, true);
                decoded = !abort.load();
            } else if (jpeg) {
                ReadJPegStream(stream, nullptr, TargetBitmap, params, progress, false, false, false, false, false);
                decoded = !abort.load();
            }
        }
    } catch (...) {
        decoded = false;
    }
    // The dump file is truncated for each page, so it holds only the last page's raw bytes,
    // whether or not they decoded.
    if (!TransferDumpFile.empty()) {
        std::ofstream f(TransferDumpFile, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Length));
    }
    // A page that decoded to nothing is not handed on: the bitmap still holds
    // the previous page.
    if (!decoded)
        return true;
    // JPEG pages copy every parameter that was read; other formats copy only resolution, sample
    // layout and size.
    auto copyParams = [&](TIOParamsVals* dst) {
        if (!dst)
            return;
        if (jpeg) {
            dst->Assign(&params);
            return;
        }
        dst->DPIX = params.DPIX;
        dst->DPIY = params.DPIY;
        dst->BITSPERSAMPLE = params.BITSPERSAMPLE;
        dst->SAMPLESPERPIXEL = params.SAMPLESPERPIXEL;
        dst->WIDTH = params.WIDTH;
        dst->HEIGHT = params.HEIGHT;
    };
    // The callback may hand back an object; only a TIOParamsVals receives the page's parameters.
    if (MultiCallBack) {
        TObject* back = nullptr;
        MultiCallBack(TargetBitmap, back);
        copyParams(dynamic_cast<TIOParamsVals*>(back));
    }
    ProcessingInfo.DpiX = params.DPIX;
    ProcessingInfo.DpiY = params.DPIY;
    if (OwnerParams)
        copyParams(OwnerParams());
    return true;
}

// Builds a 24-bit bitmap from the thumbnail property, a list of byte values whose rows are
// IEBitmapRowLen(w, 24, 32) long. Only w * 3 bytes of each row are copied, so any row padding is
// skipped. Source row y goes to scanline h - 1 - y, so the first stored row becomes the bottom
// scanline.
bool TIEWia::GetItemThumbnail(TIEWiaItem* Item, TIEBitmap* Bitmap)
{
    if (!Bitmap)
        return false;
    const QVariant thumb = GetItemProperty(WIA_IPC_THUMBNAIL, Item);
    const int w = GetItemProperty(WIA_IPC_THUMB_WIDTH, Item).toInt();
    const int h = GetItemProperty(WIA_IPC_THUMB_HEIGHT, Item).toInt();
    if (thumb.typeId() != QMetaType::QVariantList || w <= 0 || h <= 0)
        return false;
    const QVariantList bytes = thumb.toList();
    const int64_t rowLen = IEBitmapRowLen(w, 24, 32);
    // The device's sizes are trusted only as far as the array reaches.
    if (rowLen <= 0 || static_cast<int64_t>(bytes.size()) < rowLen * h)
        return false;
    Bitmap->Allocate(w, h, ie24RGB);
    for (int y = 0; y < h; ++y) {
        auto* dst = static_cast<uint8_t*>(Bitmap->GetScanLine(h - 1 - y));
        const int64_t base = rowLen * y;
        for (int x = 0; x < w * 3; ++x)
            dst[x] = static_cast<uint8_t>(bytes[base + x].toInt());
    }
    return true;
}

// Each node stores a raw pointer to its TIEWiaItem as user data. That pointer stays valid only
// while the item is held in the tree, which UpdateItems, ShowAcquireDialog and a new connection
// replace.
void TIEWia::AddTreeNode(QTreeWidgetItem* Parent, QTreeWidget* Tree, TIEWiaItem* Item, bool FlagsInText)
{
    const std::string name = GetItemProperty(WIA_IPA_ITEM_NAME, Item).toString().toStdString();
    auto* node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(Tree);
    node->setText(0, QString::fromStdString(IEWiaItemText(name, Item->ItemType, FlagsInText)));
    node->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(Item)));
    for (auto& c : Item->Children)
        AddTreeNode(node, Tree, c.get(), FlagsInText);
}

// Adds the root and all its descendants at the widget's top level without clearing earlier nodes;
// it connects to device 0 when not yet connected.
void TIEWia::FillTreeView(QTreeWidget* Tree, bool FlagsInText)
{
    if (!Tree)
        return;
    if (!FRoot)
        ConnectTo(0);
    if (!FRoot)
        return;
    AddTreeNode(nullptr, Tree, FRoot.get(), FlagsInText);
}
