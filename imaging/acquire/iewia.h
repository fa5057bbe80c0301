// TIEWia: acquisition from image-acquisition devices (scanners, cameras)
// through the device interfaces of platform/scan: the device list, the item
// tree of the connected device, item and device properties with their
// allowed values, the device and item dialogs, and the banded transfer of
// one image or of feeder pages, each page decoded by the BMP or JPEG reader.
// Without a device manager every operation answers false, null or empty.
#pragma once

#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scan/Wia.h"

class QObject;
class QTreeWidget;
class QTreeWidgetItem;
class TIEBitmap;
class TIOParamsVals;
class TObject;

// The process-wide OLE flag; nothing needs initialising on this system, so
// the constructor only raises it.
extern bool IEOleInitialized;

// Format identifiers.
extern const wia::Guid WiaImgFmt_UNDEFINED, WiaImgFmt_RAWRGB, WiaImgFmt_MEMORYBMP, WiaImgFmt_BMP, WiaImgFmt_EMF,
    WiaImgFmt_WMF, WiaImgFmt_JPEG, WiaImgFmt_PNG, WiaImgFmt_GIF, WiaImgFmt_TIFF, WiaImgFmt_EXIF, WiaImgFmt_PHOTOCD,
    WiaImgFmt_FLASHPIX, WiaImgFmt_ICO, WiaImgFmt_CIFF, WiaImgFmt_PICT, WiaImgFmt_JPEG2K, WiaImgFmt_JPEG2KX,
    WiaImgFmt_RTF, WiaImgFmt_XML, WiaImgFmt_HTML, WiaImgFmt_TXT, WiaImgFmt_MPG, WiaImgFmt_AVI, WiaImgFmt_ASF,
    WiaImgFmt_SCRIPT, WiaImgFmt_EXEC, WiaImgFmt_UNICODE16, WiaImgFmt_DPOF, WiaAudFmt_WAV, WiaAudFmt_MP3,
    WiaAudFmt_AIFF, WiaAudFmt_WMA;

// Braced lower-case text of a format identifier.
std::string IEWiaGuidText(const wia::Guid& Guid);

enum TIEWiaDeviceType { iewScanner, iewDigitalCamera, iewStreamingVideo };

class TIEWiaDeviceInfo {
public:
    std::string Name;
    std::string ID;
    TIEWiaDeviceType DeviceType = iewScanner;
    std::string DriverVersion;
    std::string PortName;
    std::string ServerName;
    std::string VendorDescription;
};

// Elements of an item type; a TIEWiaItemType holds bit (1 << element) for each.
enum TIEWiaItemTypeElement {
    witFree, witImage, witFile, witFolder, witRoot, witAnalyze, witAudio, witDevice, witDeleted, witDisconnected,
    witHPanorama, witVPanorama, witBurst, witStorage, witTransfer, witGenerated, witHasAttachments, witVideo,
    witTwainCapabilityPassThrough, witRemoved, witMask
};
using TIEWiaItemType = uint32_t;
constexpr TIEWiaItemType IEWiaSet(TIEWiaItemTypeElement e) { return 1u << e; }
// Item type flags of a device to the set: bit i (0..17) gives element i + 1,
// bit 31 witRemoved, any of those bits witMask.
TIEWiaItemType IEWiaConvertItemType(int32_t Flags);

enum TIEWiaAttribElement { iewaRead, iewaWrite, iewaSyncRequired, iewaNone, iewaRange, iewaList, iewaFlag, iewaCacheable };
using TIEWiaAttrib = uint32_t;  // bit (1 << element) for each element

enum TIETransferFormat { ietfDefault, ietfBitmap, ietfJpeg };
enum TIEWiaEvent { ieeNone, ieeTreeUpdated, ieeItemCreated, ieeItemDeleted };

class TIEWiaItem {
public:
    std::shared_ptr<wia::IWiaItem> Item;
    std::vector<std::unique_ptr<TIEWiaItem>> Children;
    TIEWiaItemType ItemType = 0;
};

// The allowed values of a property.
class TIEWiaValues {
public:
    QVariant GetValues(int32_t Index) const;  // invalid QVariant outside 0..Count-1
    QVariant Max{0}, Min{0};
    int32_t Count = 0;
    QVariant Nominal{0}, Step{0};
    std::vector<QVariant> Values;
};

// Fills Attrib and Values from a storage's attribute flags and valid-values
// vector (the pure part of GetItemPropertyAttrib).
void IEWiaDecodeAttributes(int32_t Flags, const wia::PropVariant& Valid, TIEWiaAttrib& Attrib, TIEWiaValues& Values);
// The property value for Value: a braced GUID text (38 characters, braces at
// 1 and 38, hyphens at 10, 15, 20 and 25) becomes VT_CLSID, an integer VT_I4,
// anything else its text.
wia::PropVariant IEWiaVariantToProp(const QVariant& Value);
QVariant IEWiaPropToVariant(const wia::PropVariant& Value);
// The tree text: the name, and with FlagsInText " (" the type words and " )".
std::string IEWiaItemText(const std::string& Name, TIEWiaItemType Type, bool FlagsInText);

using TIEWiaOnProgress = std::function<bool(int32_t Percentage)>;
// A received page with the parameters record the receiver hands back (null: none).
using TIEMultiCallBack = std::function<void(TIEBitmap* Bitmap, TObject*& IOParams)>;
using TIEWGetPage = std::function<bool(const wia::WIA_DATA_CALLBACK_HEADER& Header, const uint8_t* Data,
                                       int64_t Length)>;

// Collects the bands of a transfer and hands over each page at NEW_PAGE or
// TERMINATION. Each page carries its own bytes only.
class TWiaDataCallBack : public wia::IWiaDataCallback {
public:
    // A page larger than this ends the transfer.
    static constexpr int64_t MaxPageBytes = int64_t(1) << 30;
    wia::HRESULT BandedDataCallback(int32_t Message, int32_t Status, int32_t PercentComplete, int32_t Offset,
                                    int32_t Length, int32_t Reserved, int32_t ReservedLength,
                                    uint8_t* Buffer) override;
    wia::WIA_DATA_CALLBACK_HEADER Header{};
    std::vector<uint8_t> Data;
    bool HeaderReceived = false;
    TIEWGetPage GetPage;
    TIEWiaOnProgress Progress;
};

class TIEWia {
public:
    explicit TIEWia(QObject* Owner);
    virtual ~TIEWia();
    TIEWia(const TIEWia&) = delete;
    TIEWia& operator=(const TIEWia&) = delete;

    int32_t GetDevicesInfoCount();
    TIEWiaDeviceInfo* GetDevicesInfo(int32_t Index);
    void FillDevices();
    void EmptyDeviceInfo();
    bool ConnectTo(int32_t Index);
    void ConnectToDefault();
    bool ConnectToUsingDialog();
    bool ShowAcquireDialog(bool UseCommonUI);
    TIEWiaItem* GetRoot() { return FRoot.get(); }
    void FillItemChildren(TIEWiaItem* Item);
    void UpdateItems();
    bool GetDefaultItem(TIEWiaItem*& Item, bool Last);
    QVariant GetItemProperty(uint32_t PropId, TIEWiaItem* Item);
    // Values is always replaced by a new record.
    void GetItemPropertyAttrib(uint32_t PropId, TIEWiaItem* Item, TIEWiaAttrib& Attrib,
                               std::unique_ptr<TIEWiaValues>& Values);
    bool SetItemProperty(uint32_t PropId, int32_t Value, TIEWiaItem* Item);
    bool SetItemPropertyVariant(uint32_t PropId, const QVariant& Value, TIEWiaItem* Item);
    QVariant GetDeviceProperty(uint32_t PropId);
    bool SetDeviceProperty(uint32_t PropId, int32_t Value);
    bool SetDevicePropertyVariant(uint32_t PropId, const QVariant& Value);
    bool Transfer(TIEWiaItem* Item, bool MultiPage);
    bool GetPage(const wia::WIA_DATA_CALLBACK_HEADER& Header, const uint8_t* Data, int64_t Length);
    bool GetItemThumbnail(TIEWiaItem* Item, TIEBitmap* Bitmap);
    void FillTreeView(QTreeWidget* Tree, bool FlagsInText);
    void DoItemsTreeUpdated();
    // A device event (from the event callbacks).
    void EventReceived(const wia::Guid& Event);

    bool HasDeviceManager() const { return FDevMgr != nullptr; }

    TIEMultiCallBack MultiCallBack;
    TIEWiaOnProgress OnProgress;
    bool IssueTakePicture = true;
    bool DeleteTakenItem = false;
    std::string TransferDumpFile;
    TIETransferFormat TransferFormat = ietfDefault;
    int32_t CurrentDevice = 0;
    std::function<void(TIEWia* Sender)> OnItemsTreeUpdated;
    TIEWiaEvent LastEvent = ieeNone;
    TIEBitmap* TargetBitmap = nullptr;
    struct TIEWProcessingInfo {
        int32_t DpiX = 0, DpiY = 0;
    } ProcessingInfo;
    // The owner's own parameters record, when it has one: it receives each
    // page's parameters as well.
    std::function<TIOParamsVals*()> OwnerParams;

private:
    void FillItemChildrenOf(TIEWiaItem* Item);
    void AddTreeNode(QTreeWidgetItem* Parent, QTreeWidget* Tree, TIEWiaItem* Item, bool FlagsInText);
    wia::IWiaPropertyStorage* StorageOf(TIEWiaItem*& Item);
    bool CurrentIsCamera();

    QObject* FOwner;
    std::shared_ptr<wia::IWiaDevMgr> FDevMgr;
    std::vector<std::unique_ptr<TIEWiaDeviceInfo>> FDevicesInfo;
    std::unique_ptr<TIEWiaItem> FRoot;
    std::vector<std::shared_ptr<void>> FEventRegistrations;
};
