// The image-acquisition device interfaces (device manager, items, property
// storage, banded data transfer) as plain C++ interfaces, and the process's
// device manager, which is backed by SANE. Interfaces are shared by
// std::shared_ptr in place of reference counts; results are HRESULT-style
// codes. Tests install a device manager of their own with WiaSetDevMgrFactory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace wia {

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT WIA_ERROR_PAPER_JAM = static_cast<HRESULT>(0x80210002u);
constexpr HRESULT WIA_ERROR_PAPER_EMPTY = static_cast<HRESULT>(0x80210003u);
constexpr HRESULT WIA_ERROR_OFFLINE = static_cast<HRESULT>(0x80210005u);
constexpr HRESULT WIA_ERROR_BUSY = static_cast<HRESULT>(0x80210006u);
constexpr HRESULT WIA_S_NO_DEVICE_AVAILABLE = static_cast<HRESULT>(0x80210015u);

struct Guid {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {};
    bool operator==(const Guid&) const = default;
};

// Format identifiers used by the layer itself.
constexpr Guid WiaImgFmt_MEMORYBMP{0xb96b3caa, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr Guid WiaImgFmt_BMP{0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr Guid WiaImgFmt_JPEG{0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr Guid WIA_CMD_SYNCHRONIZE{0x9b26b7b2, 0xacad, 0x11d2, {0xa0, 0x93, 0x00, 0xc0, 0x4f, 0x72, 0xdc, 0x3c}};
constexpr Guid WIA_CMD_TAKE_PICTURE{0xaf933cac, 0xacad, 0x11d2, {0xa0, 0x93, 0x00, 0xc0, 0x4f, 0x72, 0xdc, 0x3c}};
constexpr Guid WIA_EVENT_ITEM_CREATED{0x4c8f4ef5, 0xe14f, 0x11d2, {0xb3, 0x26, 0x00, 0xc0, 0x4f, 0x68, 0xce, 0x61}};
constexpr Guid WIA_EVENT_ITEM_DELETED{0x1d22a559, 0xe14f, 0x11d2, {0xb3, 0x26, 0x00, 0xc0, 0x4f, 0x68, 0xce, 0x61}};
constexpr Guid WIA_EVENT_TREE_UPDATED{0xc9859b91, 0x4ab2, 0x4cd6, {0xa1, 0xfc, 0x58, 0x2e, 0xec, 0x55, 0xe5, 0x85}};

// Value types of a property value (the subset the layer uses).
enum : uint16_t {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
};

// One property value. Scalars in Int (VT_I4, VT_UI4), text in Str, a
// VT_CLSID in Clsid; vectors in the member of their element type.
struct PropVariant {
    uint16_t vt = VT_EMPTY;
    int32_t Int = 0;
    std::string Str;
    Guid Clsid;
    std::vector<int32_t> Ints;     // VT_VECTOR | VT_I4 or VT_UI4
    std::vector<uint8_t> Bytes;    // VT_VECTOR | VT_UI1
    std::vector<uint16_t> Words;   // VT_VECTOR | VT_UI2
    std::vector<Guid> Clsids;      // VT_VECTOR | VT_CLSID
    static PropVariant I4(int32_t v) { PropVariant p; p.vt = VT_I4; p.Int = v; return p; }
    static PropVariant Text(std::string s) { PropVariant p; p.vt = VT_BSTR; p.Str = std::move(s); return p; }
    static PropVariant Class(const Guid& g) { PropVariant p; p.vt = VT_CLSID; p.Clsid = g; return p; }
};

// Property identifiers.
enum : uint32_t {
    WIA_DIP_DEV_ID = 2,
    WIA_DIP_VEND_DESC = 3,
    WIA_DIP_DEV_TYPE = 5,
    WIA_DIP_PORT_NAME = 6,
    WIA_DIP_DEV_NAME = 7,
    WIA_DIP_SERVER_NAME = 8,
    WIA_DIP_DRIVER_VERSION = 15,
    WIA_DPS_DOCUMENT_HANDLING_SELECT = 3088,
    WIA_DPS_PAGES = 3096,
    WIA_IPA_ITEM_NAME = 4098,
    WIA_IPA_DATATYPE = 4103,
    WIA_IPA_DEPTH = 4104,
    WIA_IPA_FORMAT = 4106,
    WIA_IPA_TYMED = 4108,
    WIA_IPC_THUMBNAIL = 5122,
    WIA_IPC_THUMB_WIDTH = 5123,
    WIA_IPC_THUMB_HEIGHT = 5124,
    WIA_IPS_XRES = 6147,
    WIA_IPS_YRES = 6148,
    WIA_IPS_BRIGHTNESS = 6154,
    WIA_IPS_CONTRAST = 6155,
};

// Property attribute flags.
enum : int32_t {
    WIA_PROP_READ = 0x01,
    WIA_PROP_WRITE = 0x02,
    WIA_PROP_SYNC_REQUIRED = 0x04,
    WIA_PROP_NONE = 0x08,
    WIA_PROP_RANGE = 0x10,
    WIA_PROP_LIST = 0x20,
    WIA_PROP_FLAG = 0x40,
    WIA_PROP_CACHEABLE = 0x10000,
};

// Item type flags.
enum : int32_t {
    WiaItemTypeImage = 0x1,
    WiaItemTypeFile = 0x2,
    WiaItemTypeFolder = 0x4,
    WiaItemTypeRoot = 0x8,
    WiaItemTypeDevice = 0x40,
    WiaItemTypeTransfer = 0x2000,
};

// Data types (WIA_IPA_DATATYPE), document handling and transfer media.
enum : int32_t {
    WIA_DATA_THRESHOLD = 0,
    WIA_DATA_GRAYSCALE = 2,
    WIA_DATA_COLOR = 3,
    FEEDER = 1,
    FLATBED = 2,
    TYMED_CALLBACK = 128,
    TYMED_MULTIPAGE_CALLBACK = 512,
};

// Banded-data messages.
enum : int32_t {
    IT_MSG_DATA_HEADER = 1,
    IT_MSG_DATA = 2,
    IT_MSG_STATUS = 3,
    IT_MSG_TERMINATION = 4,
    IT_MSG_NEW_PAGE = 5,
};

#pragma pack(push, 4)
struct WIA_DATA_CALLBACK_HEADER {
    int32_t lSize;
    Guid guidFormatID;
    int32_t lBufferSize;
    int32_t lPageCount;
};
struct WIA_DATA_TRANSFER_INFO {
    uint32_t ulSize;
    uint32_t ulSection;
    uint32_t ulBufferSize;
    int32_t bDoubleBuffer;
    uint32_t ulReserved1;
    uint32_t ulReserved2;
    uint32_t ulReserved3;
};
#pragma pack(pop)
static_assert(sizeof(WIA_DATA_CALLBACK_HEADER) == 28);
static_assert(sizeof(WIA_DATA_TRANSFER_INFO) == 28);

class IWiaPropertyStorage {
public:
    virtual ~IWiaPropertyStorage() = default;
    // One value per id; VT_EMPTY for an id the storage does not hold. S_FALSE
    // when none is held.
    virtual HRESULT ReadMultiple(const std::vector<uint32_t>& Ids, std::vector<PropVariant>& Values) = 0;
    virtual HRESULT WriteMultiple(const std::vector<uint32_t>& Ids, const std::vector<PropVariant>& Values,
                                  uint32_t FirstNameId) = 0;
    // The attribute flags and the valid values (a vector) of each id.
    virtual HRESULT GetPropertyAttributes(const std::vector<uint32_t>& Ids, std::vector<int32_t>& Flags,
                                          std::vector<PropVariant>& Values) = 0;
};

class IWiaDataCallback {
public:
    virtual ~IWiaDataCallback() = default;
    virtual HRESULT BandedDataCallback(int32_t Message, int32_t Status, int32_t PercentComplete, int32_t Offset,
                                       int32_t Length, int32_t Reserved, int32_t ReservedLength,
                                       uint8_t* Buffer) = 0;
};

class IWiaDataTransfer {
public:
    virtual ~IWiaDataTransfer() = default;
    virtual HRESULT idtGetBandedData(const WIA_DATA_TRANSFER_INFO* Info, IWiaDataCallback* Callback) = 0;
};

class IWiaItem {
public:
    virtual ~IWiaItem() = default;
    virtual HRESULT GetItemType(int32_t& Type) = 0;
    virtual HRESULT EnumChildItems(std::vector<std::shared_ptr<IWiaItem>>& Children) = 0;
    virtual HRESULT DeviceCommand(int32_t Flags, const Guid& Command, std::shared_ptr<IWiaItem>& Item) = 0;
    virtual HRESULT DeviceDlg(QWidget* Parent, int32_t Flags, int32_t Intent,
                              std::vector<std::shared_ptr<IWiaItem>>& Items) = 0;
    virtual HRESULT DeleteItem(int32_t Flags) = 0;
    // The item's other interfaces; null when it has none.
    virtual IWiaPropertyStorage* PropertyStorage() = 0;
    virtual IWiaDataTransfer* DataTransfer() = 0;
};

class IWiaEventCallback {
public:
    virtual ~IWiaEventCallback() = default;
    virtual HRESULT ImageEventCallback(const Guid& Event, const std::string& EventDescription,
                                       const std::string& DeviceId, const std::string& DeviceDescription,
                                       int32_t DeviceType, const std::string& FullItemName, uint32_t& EventType,
                                       uint32_t Reserved) = 0;
};

class IWiaDevMgr {
public:
    virtual ~IWiaDevMgr() = default;
    virtual HRESULT EnumDeviceInfo(int32_t Flags, std::vector<std::shared_ptr<IWiaPropertyStorage>>& Devices) = 0;
    virtual HRESULT CreateDevice(const std::string& DeviceId, std::shared_ptr<IWiaItem>& Root) = 0;
    // S_FALSE when the user cancelled.
    virtual HRESULT SelectDeviceDlgID(QWidget* Parent, int32_t DeviceType, int32_t Flags, std::string& DeviceId) = 0;
    // The registration lives as long as the returned object.
    virtual HRESULT RegisterEventCallbackInterface(int32_t Flags, const std::string& DeviceId, const Guid& Event,
                                                   std::shared_ptr<IWiaEventCallback> Callback,
                                                   std::shared_ptr<void>& Registration) = 0;
};

// Creates the device manager: the factory installed last, else the SANE one.
// Null when no device manager can be started.
std::shared_ptr<IWiaDevMgr> WiaCreateDevMgr();
// Replaces the factory (an empty function restores SANE); for tests and for
// machines that have no scanner library.
void WiaSetDevMgrFactory(std::function<std::shared_ptr<IWiaDevMgr>()> Factory);

// Picks one device from the list of names shown to the user; -1 when
// cancelled. Replaceable for tests; the default is a list dialog.
using WiaDeviceChooser = std::function<int(QWidget* Parent, const std::vector<std::string>& Names)>;
void WiaSetDeviceChooser(WiaDeviceChooser Chooser);

}  // namespace wia
