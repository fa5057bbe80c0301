// The acquisition object over the device interfaces: pure conversions, the
// banded transfer and page decoding, a fake camera, and the scanner layer
// over SANE's test backend checked against scanimage.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <array>
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <map>

#include "imaging/acquire/iewia.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/scan/WiaSaneEncode.h"

using namespace wia;

namespace {

// Exercises TIEWia at three levels. Pure helpers convert item flags, GUID text, property
// attributes and tree labels. A TWiaDataCallBack carries banded pages into TIEWia::GetPage and
// from there to MultiCallBack. A fake device manager, installed through WiaSetDevMgrFactory,
// serves a camera tree, and SANE's test backend is checked against scanimage's output of the same
// scan. Order matters: FakeSetup or SaneColourPattern must run before a TIEWia is built, since
// construction already enumerates devices and registers for events, and FakeSetup's destructor
// clears the factory for later tests.
TIEWiaItemType Set(std::initializer_list<TIEWiaItemTypeElement> l)
{
    TIEWiaItemType r = 0;
    // Each element is turned into its bit by IEWiaSet and OR-ed in; an empty list gives 0.
    for (auto e : l)
        r |= IEWiaSet(e);
    return r;
}

// A small page of distinct pixels, as a headerless bottom-up DIB.
std::vector<uint8_t> Dib(int W, int H, uint8_t Seed)
{
    // Width is cast to size_t before multiplying, so the product is not done in int.
    std::vector<uint8_t> rgb(static_cast<size_t>(W) * H * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(Seed + i * 7);
    // A 3-channel, 8-bit page with rows W * 3 bytes long; the sixth field is the resolution that
    // comes back as ProcessingInfo.DpiX = 100 in the banded test.
    return WiaEncodeDib({W, H, W * 3, 8, 3, 100, rgb.data()});
}

WIA_DATA_CALLBACK_HEADER Header(const Guid& Format)
{
    WIA_DATA_CALLBACK_HEADER h{};
    // lSize is the full structure size; the banded test shows a 27-byte header being refused.
    h.lSize = sizeof(h);
    h.guidFormatID = Format;
    return h;
}

// Top-left pixel as R, G, B.
std::array<int, 3> Pixel(TIEBitmap& B, int X, int Y)
{
    // Reads the pixel at X, Y; the bitmap stores bytes as B, G, R, so they are reversed to R, G,
    // B.
    const auto* p = static_cast<const uint8_t*>(B.GetScanLine(Y)) + 3 * X;
    return {p[2], p[1], p[0]};
}

}  // namespace

TEST(IEWiaPure, ItemTypeConversion)
{
    struct Case {
        int32_t Flags;
        TIEWiaItemType Want;
    } cases[] = {
        {5, Set({witImage, witFolder, witMask})},
        {static_cast<int32_t>(0x80000000u), Set({witRemoved, witMask})},
        {0x20000, Set({witTwainCapabilityPassThrough, witMask})},
        {0, 0},
        {0x40000, 0},  // outside the mask
    };
    for (const Case& c : cases)
        EXPECT_EQ(IEWiaConvertItemType(c.Flags), c.Want) << c.Flags;
}

TEST(IEWiaPure, GuidTextIsWrittenAsClassOnlyWhenShapedLikeOne)
{
    const std::string jpeg = IEWiaGuidText(::WiaImgFmt_JPEG);
    EXPECT_EQ(jpeg, "{b96b3cae-0728-11d3-9d7b-0000f81ef32e}");
    PropVariant p = IEWiaVariantToProp(QString::fromStdString(jpeg));
    EXPECT_EQ(p.vt, VT_CLSID);
    EXPECT_TRUE(p.Clsid == ::WiaImgFmt_JPEG);
    // Dropping the closing brace, or changing a dash, leaves plain text, so only the exact braced
    // shape becomes VT_CLSID.
    p = IEWiaVariantToProp(QString::fromStdString(jpeg.substr(0, 37)));
    EXPECT_EQ(p.vt, VT_BSTR);
    p = IEWiaVariantToProp(QString("{b96b3cae+0728-11d3-9d7b-0000f81ef32e}"));
    EXPECT_EQ(p.vt, VT_BSTR);
    p = IEWiaVariantToProp(QVariant(300));
    EXPECT_EQ(p.vt, VT_I4);
    EXPECT_EQ(p.Int, 300);
    // Read back: a class becomes its braced text.
    EXPECT_EQ(IEWiaPropToVariant(PropVariant::Class(::WiaImgFmt_JPEG)).toString().toStdString(), jpeg);
}

TEST(IEWiaPure, AttributeVectors)
{
    auto ints = [](std::vector<int32_t> v) {
        PropVariant p;
        p.vt = VT_VECTOR | VT_I4;
        p.Ints = std::move(v);
        return p;
    };
    // The same a is reused in each block; the flag case expects only its own bit, so each decode
    // replaces the attributes rather than adding to them.
    TIEWiaAttrib a = 0;
    {
        TIEWiaValues v;
        // A range vector is read as minimum, nominal, maximum and step; with only three elements
        // the step reads as 0.
        IEWiaDecodeAttributes(WIA_PROP_READ | WIA_PROP_WRITE | WIA_PROP_RANGE, ints({75, 150, 1200}), a, v);
        EXPECT_EQ(a, (1u << iewaRead) | (1u << iewaWrite) | (1u << iewaRange));
        EXPECT_EQ(v.Min.toInt(), 75);
        EXPECT_EQ(v.Nominal.toInt(), 150);
        EXPECT_EQ(v.Max.toInt(), 1200);
        EXPECT_EQ(v.Step.toInt(), 0);
    }
    {
        TIEWiaValues v;
        // A list vector is count, nominal, then the values: {3, 8, 1, 8, 16} gives 3 values 1, 8,
        // 16, index 2 is 16, and index 3 is out of range and invalid.
        IEWiaDecodeAttributes(WIA_PROP_LIST, ints({3, 8, 1, 8, 16}), a, v);
        ASSERT_EQ(v.Count, 3);
        EXPECT_EQ(v.Nominal.toInt(), 8);
        EXPECT_EQ(v.GetValues(2).toInt(), 16);
        EXPECT_FALSE(v.GetValues(3).isValid());
    }
    {
        // A count beyond the vector is cut to what the vector holds.
        TIEWiaValues v;
        // Only two values follow the count and the nominal, so a count of 1000 is cut to 2; a
        // negative count gives 0.
        IEWiaDecodeAttributes(WIA_PROP_LIST, ints({1000, 8, 1, 8}), a, v);
        EXPECT_EQ(v.Count, 2);
        EXPECT_EQ(v.Values.size(), 2u);
        TIEWiaValues w;
        IEWiaDecodeAttributes(WIA_PROP_LIST, ints({-5, 8}), a, w);
        EXPECT_EQ(w.Count, 0);
    }
    {
        PropVariant g;
        g.vt = VT_VECTOR | VT_CLSID;
        g.Clsids = {::WiaImgFmt_MEMORYBMP, ::WiaImgFmt_JPEG};
        TIEWiaValues v;
        // A CLSID list has no count or nominal slot: both elements are values, Nominal stays
        // invalid, and each value comes back as braced GUID text.
        IEWiaDecodeAttributes(WIA_PROP_LIST, g, a, v);
        EXPECT_EQ(v.Count, 2);
        EXPECT_FALSE(v.Nominal.isValid());
        EXPECT_EQ(v.GetValues(1).toString().toStdString(), IEWiaGuidText(::WiaImgFmt_JPEG));
    }
    {
        TIEWiaValues v;
        // A flag vector's single element becomes the nominal value.
        IEWiaDecodeAttributes(WIA_PROP_FLAG, ints({6}), a, v);
        EXPECT_EQ(a, 1u << iewaFlag);
        EXPECT_EQ(v.Nominal.toInt(), 6);
    }
}

TEST(IEWiaPure, TreeText)
{
    // With types shown, named flags follow the name inside "(  ... )"; witMask and
    // witTwainCapabilityPassThrough are not named.
    EXPECT_EQ(IEWiaItemText("Root", Set({witFolder, witMask}), true), "Root (  Folder )");
    EXPECT_EQ(IEWiaItemText("Root", Set({witFolder, witMask}), false), "Root");
    EXPECT_EQ(IEWiaItemText("P", Set({witImage, witFile, witTwainCapabilityPassThrough, witRemoved}), true),
              "P (  Image File Removed )");
}

// Bands of two pages through the data callback into the page decoder: each
// page is decoded from its own bytes only.
TEST(IEWiaTransfer, BandedPagesCarryTheirOwnBytes)
{
    TIEWia wia(nullptr);
    TIEBitmap target;
    wia.TargetBitmap = &target;
    std::vector<std::array<int, 3>> seen;
    std::vector<int> widths;
    TIOParamsVals back;
    // The callback sees each decoded page and may hand back a parameter object; back then receives
    // that page's size.
    wia.MultiCallBack = [&](TIEBitmap* B, TObject*& Params) {
        seen.push_back(Pixel(*B, 0, 0));
        widths.push_back(B->GetWidth());
        Params = &back;
    };
    TWiaDataCallBack cb;
    cb.GetPage = [&](const WIA_DATA_CALLBACK_HEADER& h, const uint8_t* d, int64_t n) { return wia.GetPage(h, d, n); };
    std::vector<uint8_t> a = Dib(5, 3, 10), b = Dib(7, 2, 99);
    auto h = Header(::WiaImgFmt_MEMORYBMP);
    // Page a goes header, three data bands, NEW_PAGE; page b goes header, one band, TERMINATION.
    // NEW_PAGE and TERMINATION each close the page built so far.
    EXPECT_EQ(cb.BandedDataCallback(IT_MSG_DATA_HEADER, 0, 0, 0, sizeof h, 0, 0, reinterpret_cast<uint8_t*>(&h)), S_OK);
    const size_t third = a.size() / 3;
    EXPECT_EQ(cb.BandedDataCallback(IT_MSG_DATA, 0, 10, 0, int(third), 0, 0, a.data()), S_OK);
    EXPECT_EQ(cb.BandedDataCallback(IT_MSG_DATA, 0, 20, 0, int(third), 0, 0, a.data() + third), S_OK);
    // The last band takes the remainder, so the three bands add up to a.size() even when it does
    // not divide by 3.
    EXPECT_EQ(cb.BandedDataCallback(IT_MSG_DATA, 0, 30, 0, int(a.size() - 2 * third), 0, 0, a.data() + 2 * third), S_OK);
    EXPECT_EQ(cb.BandedDataCallback(IT_MSG_NEW_PAGE, 0, 50, 0, 0, 0, 0, nullptr), S_OK);
    EXPECT_EQ(cb.BandedDataCallback(IT_MSG_DATA_HEADER, 0, 0, 0, sizeof h, 0, 0, reinterpret_cast<uint8_t*>(&h)), S_OK);
    EXPECT_EQ(cb.BandedDataCallback(IT_MSG_DATA, 0, 80, 0, int(b.size()), 0, 0, b.data()), S_OK);
    EXPECT_EQ(cb.BandedDataCallback(IT_MSG_TERMINATION, 0, 100, 0, 0, 0, 0, nullptr), S_OK);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(widths[0], 5);
    EXPECT_EQ(widths[1], 7);
    // Different seeds give different first pixels, so this shows the second page was not decoded
    // from bytes left over from the first.
    EXPECT_NE(seen[0], seen[1]);
    // back is written for each page, so it ends up with the last page's 7 x 2.
    EXPECT_EQ(back.WIDTH, 7);
    EXPECT_EQ(back.HEIGHT, 2);
    EXPECT_EQ(wia.ProcessingInfo.DpiX, 100);
    // The collected bytes are cleared once the final page has been handed on.
    EXPECT_TRUE(cb.Data.empty());

    // The progress answer decides the reply; a refused page too.
    cb.Progress = [](int) { return false; };
    // With Progress refusing, a status message is answered S_FALSE.
    EXPECT_EQ(cb.BandedDataCallback(IT_MSG_STATUS, 0, 5, 0, 0, 0, 0, nullptr), S_FALSE);
    cb.Progress = nullptr;
    // A page refused by GetPage turns the termination reply into S_FALSE.
    cb.GetPage = [](const WIA_DATA_CALLBACK_HEADER&, const uint8_t*, int64_t) { return false; };
    cb.BandedDataCallback(IT_MSG_DATA_HEADER, 0, 0, 0, sizeof h, 0, 0, reinterpret_cast<uint8_t*>(&h));
    EXPECT_EQ(cb.BandedDataCallback(IT_MSG_TERMINATION, 0, 100, 0, 0, 0, 0, nullptr), S_FALSE);
    // A short header, a negative length and data without a buffer are refused.
    EXPECT_EQ(cb.BandedDataCallback(IT_MSG_DATA_HEADER, 0, 0, 0, 27, 0, 0, reinterpret_cast<uint8_t*>(&h)),
              E_INVALIDARG);
    EXPECT_EQ(cb.BandedDataCallback(IT_MSG_DATA, 0, 0, 0, -1, 0, 0, a.data()), E_INVALIDARG);
    // A non-zero length with no buffer is refused, as is a negative length.
    EXPECT_EQ(cb.BandedDataCallback(IT_MSG_DATA, 0, 0, 0, 4, 0, 0, nullptr), E_INVALIDARG);
}

// A page that decodes to nothing is not handed on (the bitmap still holds the
// page before it); nor is any page without a target bitmap.
TEST(IEWiaTransfer, UndecodedPageIsNotHandedOn)
{
    TIEWia wia(nullptr);
    TIEBitmap target;
    int calls = 0;
    wia.MultiCallBack = [&](TIEBitmap*, TObject*&) { ++calls; };
    std::vector<uint8_t> good = Dib(4, 4, 1), junk(64, 0xAB);
    // GetPage still reports success here, even though nothing can be handed on without a
    // TargetBitmap.
    EXPECT_TRUE(wia.GetPage(Header(::WiaImgFmt_MEMORYBMP), good.data(), int64_t(good.size())));
    EXPECT_EQ(calls, 0);  // no target bitmap
    wia.TargetBitmap = &target;
    struct Case {
        Guid Format;
        const std::vector<uint8_t>* Data;
        int Calls;
    } cases[] = {
        {::WiaImgFmt_MEMORYBMP, &good, 1},
        {::WiaImgFmt_PNG, &good, 0},
        {::WiaImgFmt_MEMORYBMP, &junk, 0},
        {::WiaImgFmt_JPEG, &junk, 0},
        {::WiaImgFmt_BMP, &good, 0},  // a headerless page read as a file
    };
    for (const Case& c : cases) {
        calls = 0;
        EXPECT_TRUE(wia.GetPage(Header(c.Format), c.Data->data(), int64_t(c.Data->size())));
        EXPECT_EQ(calls, c.Calls) << IEWiaGuidText(c.Format);
    }
    calls = 0;
    // Null data of length zero is accepted and hands nothing on.
    EXPECT_TRUE(wia.GetPage(Header(::WiaImgFmt_MEMORYBMP), nullptr, 0));
    EXPECT_EQ(calls, 0);
}

// --- a fake camera ------------------------------------------------------------

namespace {

// Property storage backed by a map; Writes keeps every accepted write in order, so tests can see
// what was set.
class FakeStorage : public IWiaPropertyStorage {
public:
    std::map<uint32_t, PropVariant> Props;
    std::vector<std::pair<uint32_t, PropVariant>> Writes;
    HRESULT ReadMultiple(const std::vector<uint32_t>& Ids, std::vector<PropVariant>& Values) override
    {
        Values.clear();
        for (uint32_t id : Ids)
            Values.push_back(Props.count(id) ? Props[id] : PropVariant());
        return S_OK;
    }
    HRESULT WriteMultiple(const std::vector<uint32_t>& Ids, const std::vector<PropVariant>& Values,
                          uint32_t) override
    {
        for (size_t i = 0; i < Ids.size(); ++i) {
            if (Ids[i] == WIA_IPA_TYMED && Values[i].Int == TYMED_MULTIPAGE_CALLBACK)
                return E_FAIL;  // this camera has no multi-page transfer
            Writes.emplace_back(Ids[i], Values[i]);
            Props[Ids[i]] = Values[i];
        }
        return S_OK;
    }
    HRESULT GetPropertyAttributes(const std::vector<uint32_t>&, std::vector<int32_t>&,
                                  std::vector<PropVariant>&) override
    {
        return E_NOTIMPL;
    }
};

// One object serves as both an item and its data transfer; Log, when set, is shared by every item
// of a FakeSetup tree.
class FakeItem : public IWiaItem, public IWiaDataTransfer {
public:
    int32_t Type = WiaItemTypeImage;
    std::vector<std::shared_ptr<IWiaItem>> Kids;
    FakeStorage Storage;
    std::vector<uint8_t> Page;
    std::vector<std::string>* Log = nullptr;
    std::function<void(const Guid&)> OnCommand;
    HRESULT GetItemType(int32_t& T) override { T = Type; return S_OK; }
    HRESULT EnumChildItems(std::vector<std::shared_ptr<IWiaItem>>& C) override { C = Kids; return S_OK; }
    HRESULT DeviceCommand(int32_t, const Guid& Cmd, std::shared_ptr<IWiaItem>&) override
    {
        if (Log)
            Log->push_back(Cmd == WIA_CMD_TAKE_PICTURE ? "take" : "sync");
        if (OnCommand)
            OnCommand(Cmd);
        return S_OK;
    }
    HRESULT DeviceDlg(QWidget*, int32_t, int32_t, std::vector<std::shared_ptr<IWiaItem>>& Items) override
    {
        // The dialog always picks the last child, so Kids must not be empty.
        Items = {Kids.back()};
        return S_OK;
    }
    HRESULT DeleteItem(int32_t) override
    {
        if (Log)
            Log->push_back("delete");
        return S_OK;
    }
    IWiaPropertyStorage* PropertyStorage() override { return &Storage; }
    IWiaDataTransfer* DataTransfer() override { return this; }
    HRESULT idtGetBandedData(const WIA_DATA_TRANSFER_INFO* Info, IWiaDataCallback* Cb) override
    {
        if (Log)
            Log->push_back("transfer " + Storage.Props[WIA_IPA_ITEM_NAME].Str);
        if (!Info || Info->ulSize != 28)
            return E_INVALIDARG;
        // One page: header, a single data band, then termination, whose reply is returned so that
        // a refused page or a stopped progress reaches the caller.
        auto h = Header(::WiaImgFmt_MEMORYBMP);
        Cb->BandedDataCallback(IT_MSG_DATA_HEADER, 0, 0, 0, sizeof h, 0, 0, reinterpret_cast<uint8_t*>(&h));
        Cb->BandedDataCallback(IT_MSG_DATA, 0, 50, 0, int(Page.size()), 0, 0, Page.data());
        return Cb->BandedDataCallback(IT_MSG_TERMINATION, 0, 100, 0, 0, 0, 0, nullptr);
    }
};

// Device manager over a fixed device list; every known id opens the same Root tree, and event
// callbacks are kept so tests can fire them by hand.
class FakeManager : public IWiaDevMgr {
public:
    std::vector<std::pair<std::string, int32_t>> Devices;  // id, type
    std::shared_ptr<FakeItem> Root;
    std::vector<std::shared_ptr<IWiaEventCallback>> Events;
    std::string DialogChoice;
    HRESULT EnumDeviceInfo(int32_t, std::vector<std::shared_ptr<IWiaPropertyStorage>>& Out) override
    {
        Out.clear();
        for (auto& [id, type] : Devices) {
            auto s = std::make_shared<FakeStorage>();
            s->Props[WIA_DIP_DEV_ID] = PropVariant::Text(id);
            s->Props[WIA_DIP_DEV_NAME] = PropVariant::Text(id + " model");
            // The type goes in the high 16 bits, e.g. 2 becomes 0x20000; the camera tests pass 2
            // and expect iewDigitalCamera.
            s->Props[WIA_DIP_DEV_TYPE] = PropVariant::I4(type << 16);
            s->Props[WIA_DIP_VEND_DESC] = PropVariant::Text("Maker");
            Out.push_back(s);
        }
        return S_OK;
    }
    HRESULT CreateDevice(const std::string& Id, std::shared_ptr<IWiaItem>& R) override
    {
        for (auto& d : Devices)
            if (d.first == Id) {
                R = Root;
                return S_OK;
            }
        return E_FAIL;
    }
    HRESULT SelectDeviceDlgID(QWidget*, int32_t, int32_t, std::string& Id) override
    {
        // An empty choice acts as a cancelled dialog.
        if (DialogChoice.empty())
            return S_FALSE;
        Id = DialogChoice;
        return S_OK;
    }
    HRESULT RegisterEventCallbackInterface(int32_t, const std::string&, const Guid&,
                                           std::shared_ptr<IWiaEventCallback> Cb,
                                           std::shared_ptr<void>& Reg) override
    {
        // Registrations are only collected; Reg is a dummy handle that keeps nothing alive.
        Events.push_back(Cb);
        Reg = std::make_shared<int>(1);
        return S_OK;
    }
};

// An image file item with a 3 x 2 page drawn from Seed, logging to Log.
std::shared_ptr<FakeItem> Image(const std::string& Name, uint8_t Seed, std::vector<std::string>* Log)
{
    auto i = std::make_shared<FakeItem>();
    i->Type = WiaItemTypeImage | WiaItemTypeFile;
    i->Storage.Props[WIA_IPA_ITEM_NAME] = PropVariant::Text(Name);
    i->Page = Dib(3, 2, Seed);
    i->Log = Log;
    return i;
}

// Builds Root holding folder DCIM (images a and b) and image c, with two devices of the same type,
// and installs the manager for the lifetime of this object.
struct FakeSetup {
    std::shared_ptr<FakeManager> Mgr = std::make_shared<FakeManager>();
    std::vector<std::string> Log;
    FakeSetup(int32_t DeviceType)
    {
        Mgr->Devices = {{"cam0", DeviceType}, {"cam1", DeviceType}};
        Mgr->Root = std::make_shared<FakeItem>();
        Mgr->Root->Type = WiaItemTypeRoot | WiaItemTypeFolder | WiaItemTypeDevice;
        Mgr->Root->Storage.Props[WIA_IPA_ITEM_NAME] = PropVariant::Text("Root");
        Mgr->Root->Log = &Log;
        auto folder = std::make_shared<FakeItem>();
        folder->Type = WiaItemTypeFolder;
        folder->Storage.Props[WIA_IPA_ITEM_NAME] = PropVariant::Text("DCIM");
        folder->Kids = {Image("a", 1, &Log), Image("b", 2, &Log)};
        Mgr->Root->Kids = {folder, Image("c", 3, &Log)};
        auto m = Mgr;
        // The lambda holds its own shared pointer, so the manager lives as long as the factory
        // does.
        WiaSetDevMgrFactory([m] { return m; });
    }
    ~FakeSetup() { WiaSetDevMgrFactory(nullptr); }
};

}  // namespace

TEST(IEWiaFake, DevicesTreeAndProperties)
{
    FakeSetup fake(2);
    TIEWia wia(nullptr);
    // Construction alone has already registered three event callbacks.
    EXPECT_EQ(fake.Mgr->Events.size(), 3u);
    ASSERT_EQ(wia.GetDevicesInfoCount(), 2);
    EXPECT_EQ(wia.GetDevicesInfo(1)->ID, "cam1");
    EXPECT_EQ(wia.GetDevicesInfo(0)->DeviceType, iewDigitalCamera);
    EXPECT_EQ(wia.GetDevicesInfo(0)->VendorDescription, "Maker");
    EXPECT_EQ(wia.GetDevicesInfo(2), nullptr);
    // Taking a picture is off by default for a camera; the SANE scanner test expects it on.
    EXPECT_FALSE(wia.IssueTakePicture);  // a camera
    ASSERT_NE(wia.GetRoot(), nullptr);
    EXPECT_EQ(wia.GetRoot()->ItemType, Set({witFolder, witRoot, witDevice, witMask}));
    TIEWiaItem* first = nullptr;
    TIEWiaItem* last = nullptr;
    // false picks the first image in tree order (a), true the last (c); a null item in
    // GetItemProperty falls back to the first.
    ASSERT_TRUE(wia.GetDefaultItem(first, false));
    ASSERT_TRUE(wia.GetDefaultItem(last, true));
    EXPECT_EQ(wia.GetItemProperty(WIA_IPA_ITEM_NAME, first).toString(), "a");
    EXPECT_EQ(wia.GetItemProperty(WIA_IPA_ITEM_NAME, last).toString(), "c");
    EXPECT_EQ(wia.GetItemProperty(WIA_IPA_ITEM_NAME, nullptr).toString(), "a");

    // Writing a GUID text stores a class; anything else its value.
    ASSERT_TRUE(wia.SetItemPropertyVariant(WIA_IPA_FORMAT, QString::fromStdString(IEWiaGuidText(::WiaImgFmt_JPEG)),
                                           first));
    // Every item in the tree is a FakeItem, so the storage can be cast back and inspected.
    auto* storage = static_cast<FakeStorage*>(first->Item->PropertyStorage());
    EXPECT_EQ(storage->Props[WIA_IPA_FORMAT].vt, VT_CLSID);
    ASSERT_TRUE(wia.SetDeviceProperty(WIA_DPS_PAGES, 0));
    EXPECT_EQ(fake.Mgr->Root->Storage.Props[WIA_DPS_PAGES].Int, 0);

    QTreeWidget tree;
    // Passing true puts type text in the labels; each node's UserRole holds the matching
    // TIEWiaItem pointer.
    wia.FillTreeView(&tree, true);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree.topLevelItem(0);
    EXPECT_EQ(top->text(0), "Root (  Folder Root Device )");
    ASSERT_EQ(top->childCount(), 2);
    EXPECT_EQ(top->child(0)->child(1)->text(0), "b (  Image File )");
    EXPECT_EQ(top->child(0)->child(1)->data(0, Qt::UserRole).value<void*>(),
              static_cast<void*>(wia.GetRoot()->Children[0]->Children[1].get()));

    // The device dialog: a cancel connects nothing, a choice connects to it.
    EXPECT_FALSE(wia.ConnectToUsingDialog());
    fake.Mgr->DialogChoice = "cam1";
    EXPECT_TRUE(wia.ConnectToUsingDialog());
    EXPECT_EQ(wia.CurrentDevice, 1);
    fake.Mgr->DialogChoice = "gone";
    // An id not in Devices makes CreateDevice fail, so the connection fails.
    EXPECT_FALSE(wia.ConnectToUsingDialog());
    // DeviceDlg returns only c, the last child of the root, and the item tree is cut down to that
    // choice.
    EXPECT_TRUE(wia.ShowAcquireDialog(true));
    ASSERT_EQ(wia.GetRoot()->Children.size(), 1u);
    EXPECT_EQ(wia.GetItemProperty(WIA_IPA_ITEM_NAME, wia.GetRoot()->Children[0].get()).toString(), "c");
}

// A camera with take-picture set: the synchronisation stops at the first
// event, the newest image item is transferred and then deleted.
TEST(IEWiaFake, CameraTakesSynchronisesAndTransfersTheNewestItem)
{
    FakeSetup fake(2);
    TIEWia wia(nullptr);
    ASSERT_TRUE(wia.ConnectTo(0));
    int syncs = 0;
    // The second synchronise adds a "new" item and fires item-created through the first registered
    // callback; the expected log shows synchronising stops after that event.
    fake.Mgr->Root->OnCommand = [&](const Guid& Cmd) {
        if (Cmd == WIA_CMD_SYNCHRONIZE && ++syncs == 2) {
            fake.Mgr->Root->Kids.push_back(Image("new", 77, &fake.Log));
            uint32_t t = 0;
            fake.Mgr->Events[0]->ImageEventCallback(WIA_EVENT_ITEM_CREATED, "", "", "", 0, "", t, 0);
        }
    };
    int treeEvents = 0;
    wia.OnItemsTreeUpdated = [&](TIEWia*) { ++treeEvents; };
    TIEBitmap target;
    wia.TargetBitmap = &target;
    std::vector<std::array<int, 3>> pages;
    wia.MultiCallBack = [&](TIEBitmap* B, TObject*&) { pages.push_back(Pixel(*B, 0, 0)); };
    wia.IssueTakePicture = true;
    wia.DeleteTakenItem = true;
    wia.TransferFormat = ietfBitmap;
    // A null item with take-picture on transfers the newest image, "new" with seed 77.
    ASSERT_TRUE(wia.Transfer(nullptr, true));
    EXPECT_EQ(wia.LastEvent, ieeItemCreated);
    EXPECT_EQ(treeEvents, 1);
    EXPECT_EQ(fake.Log, (std::vector<std::string>{"take", "sync", "sync", "transfer new", "delete"}));
    ASSERT_EQ(pages.size(), 1u);
    TIEBitmap expect;
    // A separate decoder fed the same bytes gives the expected first pixel without relying on the
    // object under test.
    TIEWia decoder(nullptr);
    decoder.TargetBitmap = &expect;
    const auto page = Dib(3, 2, 77);
    decoder.GetPage(Header(::WiaImgFmt_MEMORYBMP), page.data(), int64_t(page.size()));
    EXPECT_EQ(pages[0], Pixel(expect, 0, 0));
    // The default item's multi-page medium was refused, so the single one was
    // set; the format went to the transferred item, as a class.
    TIEWiaItem* first = nullptr;
    TIEWiaItem* last = nullptr;
    wia.GetDefaultItem(first, false);
    wia.GetDefaultItem(last, true);
    // Only a was written to: TYMED_MULTIPAGE_CALLBACK was refused, so TYMED_CALLBACK is what
    // remains.
    EXPECT_EQ(static_cast<FakeStorage*>(first->Item->PropertyStorage())->Props[WIA_IPA_TYMED].Int, TYMED_CALLBACK);
    // With "new" added, the last default item is now the transferred one, and ietfBitmap arrives
    // there as the memory-bitmap class.
    auto* s = static_cast<FakeStorage*>(last->Item->PropertyStorage());
    EXPECT_TRUE(s->Props[WIA_IPA_FORMAT].vt == VT_CLSID && s->Props[WIA_IPA_FORMAT].Clsid == ::WiaImgFmt_MEMORYBMP);
}

TEST(IEWiaFake, ThumbnailIsBottomUpAndBoundedByTheArray)
{
    FakeSetup fake(1);
    TIEWia wia(nullptr);
    TIEWiaItem* item = nullptr;
    ASSERT_TRUE(wia.ConnectTo(0));
    ASSERT_TRUE(wia.GetDefaultItem(item, false));
    auto* s = static_cast<FakeStorage*>(item->Item->PropertyStorage());
    // 2 x 2 pixels; rows of 6 bytes padded to 8; bottom row first.
    PropVariant t;
    t.vt = VT_VECTOR | VT_UI1;
    // Stored top row (11..16) is the image's bottom row... no: the first stored row (1..6) is the
    // bottom row. Pixel 1 of the top row is bytes 14, 15, 16, read back as 16, 15, 14; pixel 0 of
    // the bottom row gives 3, 2, 1.
    t.Bytes = {1, 2, 3, 4, 5, 6, 0, 0, 11, 12, 13, 14, 15, 16, 0, 0};
    s->Props[WIA_IPC_THUMBNAIL] = t;
    s->Props[WIA_IPC_THUMB_WIDTH] = PropVariant::I4(2);
    s->Props[WIA_IPC_THUMB_HEIGHT] = PropVariant::I4(2);
    TIEBitmap b;
    ASSERT_TRUE(wia.GetItemThumbnail(item, &b));
    EXPECT_EQ(b.GetWidth(), 2);
    EXPECT_EQ(Pixel(b, 1, 0), (std::array<int, 3>{16, 15, 14}));
    EXPECT_EQ(Pixel(b, 0, 1), (std::array<int, 3>{3, 2, 1}));
    // Sizes the array cannot hold are refused.
    s->Props[WIA_IPC_THUMB_HEIGHT] = PropVariant::I4(3);
    EXPECT_FALSE(wia.GetItemThumbnail(item, &b));
    s->Props[WIA_IPC_THUMB_WIDTH] = PropVariant::I4(0);
    EXPECT_FALSE(wia.GetItemThumbnail(item, &b));
}

TEST(IEWiaFake, WithoutDeviceManagerNothingHappens)
{
    // The factory returns no manager, so every call below must fail or come back empty without
    // crashing.
    WiaSetDevMgrFactory([] { return std::shared_ptr<IWiaDevMgr>(); });
    TIEWia wia(nullptr);
    EXPECT_FALSE(wia.HasDeviceManager());
    EXPECT_EQ(wia.GetDevicesInfoCount(), 0);
    EXPECT_EQ(wia.GetDevicesInfo(0), nullptr);
    EXPECT_FALSE(wia.ConnectTo(0));
    EXPECT_FALSE(wia.ConnectToUsingDialog());
    EXPECT_FALSE(wia.ShowAcquireDialog(false));
    EXPECT_FALSE(wia.GetDeviceProperty(WIA_DIP_DEV_ID).isValid());
    EXPECT_FALSE(wia.SetDeviceProperty(WIA_DPS_PAGES, 0));
    // a starts non-zero to show the call clears it; v is still allocated, with no values.
    TIEWiaAttrib a = 7;
    std::unique_ptr<TIEWiaValues> v;
    wia.GetItemPropertyAttrib(WIA_IPS_XRES, nullptr, a, v);
    EXPECT_EQ(a, 0u);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Count, 0);
    EXPECT_FALSE(wia.Transfer(nullptr, true));
    TIEBitmap b;
    EXPECT_FALSE(wia.GetItemThumbnail(nullptr, &b));
    QTreeWidget tree;
    wia.FillTreeView(&tree, true);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    // Restores the default factory for later tests.
    WiaSetDevMgrFactory(nullptr);
}

// --- SANE's test backend ----------------------------------------------------------

namespace {

// SANE's test backend alone, drawing its colour pattern, for this process and
// the scanimage runs it starts.
const std::string& SaneColourPattern()
{
    // The directory lives until the process ends, and the configuration is written only once.
    static QTemporaryDir dir;
    static const std::string path = [] {
        const std::string p = dir.path().toStdString();
        // Listing only the test backend keeps real devices out of the enumeration.
        std::ofstream(p + "/dll.conf") << "test\n";
        std::ifstream src("/etc/sane.d/test.conf");
        std::ofstream conf(p + "/test.conf");
        conf << src.rdbuf() << "\ntest-picture \"Color pattern\"\n";
        // Set before any TIEWia is built, so SANE in this process and the scanimage children both
        // read this configuration.
        setenv("SANE_CONFIG_DIR", p.c_str(), 1);
        return p;
    }();
    return path;
}

// scanimage's PNM output for the arguments: width, height, RGB bytes.
bool ScanImageReference(const QStringList& Args, int& W, int& H, std::vector<uint8_t>& Rgb)
{
    QProcess p;
    // Same device as the acquisition object, as binary PNM; the wait allows up to 120 seconds.
    p.start("scanimage", QStringList{"-d", "test:0", "--format=pnm"} + Args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return false;
    const QByteArray out = p.readAllStandardOutput();
    // Header: "P6\n# comment\nW H\n255\n".
    QList<QByteArray> tokens;
    int pos = 0;
    // Collects four tokens (magic, width, height, maximum value), skipping whitespace and whole
    // comment lines.
    while (tokens.size() < 4 && pos < out.size()) {
        while (pos < out.size() && isspace(static_cast<unsigned char>(out[pos])))
            ++pos;
        if (pos < out.size() && out[pos] == '#') {
            while (pos < out.size() && out[pos] != '\n')
                ++pos;
            continue;
        }
        const int start = pos;
        while (pos < out.size() && !isspace(static_cast<unsigned char>(out[pos])))
            ++pos;
        tokens.append(out.mid(start, pos - start));
    }
    if (tokens.size() != 4 || tokens[0] != "P6")
        return false;
    W = tokens[1].toInt();
    H = tokens[2].toInt();
    // Steps over the single whitespace byte after the maximum value; what follows is the raster,
    // which must be exactly W * H * 3 bytes.
    ++pos;
    Rgb.assign(out.begin() + pos, out.end());
    return Rgb.size() == size_t(W) * H * 3;
}

}  // namespace

TEST(IEWiaSane, ColourPageEqualsScanimageAndFeederGivesTenPages)
{
    SaneColourPattern();
    TIEWia wia(nullptr);
    // The test backend offers several devices; the first is test:0.
    ASSERT_GE(wia.GetDevicesInfoCount(), 2);
    EXPECT_EQ(wia.GetDevicesInfo(0)->ID, "test:0");
    EXPECT_EQ(wia.GetDevicesInfo(0)->DeviceType, iewScanner);
    EXPECT_EQ(wia.GetDevicesInfo(0)->VendorDescription, "Noname");
    ASSERT_TRUE(wia.ConnectTo(0));
    EXPECT_TRUE(wia.IssueTakePicture);
    // One image item per source.
    ASSERT_EQ(wia.GetRoot()->Children.size(), 2u);
    TIEWiaItem* flatbed = wia.GetRoot()->Children[0].get();
    EXPECT_EQ(wia.GetItemProperty(WIA_IPA_ITEM_NAME, flatbed).toString(), "Flatbed");
    EXPECT_EQ(wia.GetRoot()->ItemType, Set({witFolder, witRoot, witDevice, witMask}));
    EXPECT_EQ(wia.GetDeviceProperty(WIA_DIP_DEV_ID).toString(), "test:0");

    // Properties with their allowed values, from the device's constraints.
    TIEWiaAttrib a = 0;
    std::unique_ptr<TIEWiaValues> v;
    // The allowed values come from the backend's resolution constraint, here 1 to 1200.
    wia.GetItemPropertyAttrib(WIA_IPS_XRES, flatbed, a, v);
    EXPECT_TRUE(a & (1u << iewaRange));
    EXPECT_EQ(v->Min.toInt(), 1);
    EXPECT_EQ(v->Max.toInt(), 1200);
    wia.GetItemPropertyAttrib(WIA_IPA_DEPTH, flatbed, a, v);
    EXPECT_TRUE(a & (1u << iewaList));
    ASSERT_EQ(v->Count, 3);
    EXPECT_EQ(v->GetValues(2).toInt(), 16);
    wia.GetItemPropertyAttrib(WIA_IPA_DATATYPE, flatbed, a, v);
    EXPECT_EQ(v->Count, 3);  // grey, threshold, colour
    wia.GetItemPropertyAttrib(WIA_IPA_FORMAT, flatbed, a, v);
    EXPECT_EQ(v->Count, 3);
    EXPECT_EQ(v->GetValues(0).toString().toStdString(), IEWiaGuidText(::WiaImgFmt_MEMORYBMP));
    wia.GetItemPropertyAttrib(WIA_IPS_BRIGHTNESS, flatbed, a, v);
    // Brightness is read-only with no constraint.
    EXPECT_EQ(a, 0u | (1u << iewaRead) | (1u << iewaNone));  // the test backend has none

    ASSERT_TRUE(wia.SetItemProperty(WIA_IPA_DATATYPE, WIA_DATA_COLOR, flatbed));
    ASSERT_TRUE(wia.SetItemProperty(WIA_IPA_DEPTH, 8, flatbed));
    ASSERT_TRUE(wia.SetItemProperty(WIA_IPS_XRES, 25, flatbed));
    EXPECT_EQ(wia.GetItemProperty(WIA_IPS_XRES, flatbed).toInt(), 25);
    EXPECT_EQ(wia.GetItemProperty(WIA_IPA_DATATYPE, flatbed).toInt(), WIA_DATA_COLOR);
    // Writing a property the backend lacks is refused.
    EXPECT_FALSE(wia.SetItemProperty(WIA_IPS_BRIGHTNESS, 10, flatbed));

    int w = 0, h = 0;
    std::vector<uint8_t> ref;
    ASSERT_TRUE(ScanImageReference({"--mode", "Color", "--depth", "8", "--resolution", "25", "--source", "Flatbed"},
                                   w, h, ref));
    TIEBitmap target;
    wia.TargetBitmap = &target;
    int pages = 0;
    wia.MultiCallBack = [&](TIEBitmap*, TObject*&) { ++pages; };
    wia.TransferFormat = ietfBitmap;
    ASSERT_TRUE(wia.Transfer(flatbed, false));
    EXPECT_EQ(pages, 1);
    ASSERT_EQ(target.GetWidth(), w);
    ASSERT_EQ(target.GetHeight(), h);
    int diffs = 0;
    // Every pixel must match scanimage exactly; diffs counts those that do not.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto p = Pixel(target, x, y);
            const uint8_t* r = &ref[(size_t(y) * w + x) * 3];
            diffs += p[0] != r[0] || p[1] != r[1] || p[2] != r[2];
        }
    EXPECT_EQ(diffs, 0);
    EXPECT_EQ(wia.ProcessingInfo.DpiX, 25);

    // The feeder with all pages: ten pages (the test backend's feeder, which
    // counts every scan since the device was opened), each through the page
    // callback; as a JPEG the dump file is a JFIF file.
    ASSERT_TRUE(wia.ConnectTo(0));
    flatbed = wia.GetRoot()->Children[0].get();
    ASSERT_TRUE(wia.SetDeviceProperty(WIA_DPS_DOCUMENT_HANDLING_SELECT, FEEDER));
    // A page count of 0 asks for all pages.
    ASSERT_TRUE(wia.SetDeviceProperty(WIA_DPS_PAGES, 0));
    EXPECT_EQ(wia.GetDeviceProperty(WIA_DPS_DOCUMENT_HANDLING_SELECT).toInt(), FEEDER);
    TIEWiaItem* feeder = wia.GetRoot()->Children[1].get();
    pages = 0;
    int percent = -1;
    wia.OnProgress = [&](int p) { percent = p; return true; };
    ASSERT_TRUE(wia.Transfer(feeder, true));
    EXPECT_EQ(pages, 10);
    // The last progress report is 100 percent.
    EXPECT_EQ(percent, 100);

    QTemporaryDir tmp;
    // The dump file receives the encoded page; identify then checks its type and size against
    // scanimage's.
    wia.TransferDumpFile = (tmp.path() + "/page.jpg").toStdString();
    wia.TransferFormat = ietfJpeg;
    ASSERT_TRUE(wia.SetDeviceProperty(WIA_DPS_DOCUMENT_HANDLING_SELECT, FLATBED));
    pages = 0;
    TIOParamsVals back;
    wia.MultiCallBack = [&](TIEBitmap*, TObject*& P) { ++pages; P = &back; };
    ASSERT_TRUE(wia.Transfer(flatbed, true));
    EXPECT_EQ(pages, 1);  // a flatbed gives one page even when asked for all
    EXPECT_EQ(back.WIDTH, w);
    EXPECT_EQ(back.DPIX, 25);
    // Choosing ietfJpeg writes the JPEG class to the item's format property, read back here as
    // text.
    EXPECT_EQ(IEWiaGuidText(::WiaImgFmt_JPEG),
              wia.GetItemProperty(WIA_IPA_FORMAT, flatbed).toString().toStdString());
    QProcess id;
    id.start("/usr/bin/identify", {"-format", "%m %w %h", QString::fromStdString(wia.TransferDumpFile)});
    ASSERT_TRUE(id.waitForFinished(60000));
    EXPECT_EQ(id.readAllStandardOutput().trimmed().toStdString(), "JPEG " + std::to_string(w) + " " + std::to_string(h));

    // A progress answer of false stops the transfer.
    wia.TransferDumpFile.clear();
    wia.OnProgress = [](int) { return false; };
    EXPECT_FALSE(wia.Transfer(flatbed, false));
}

// The layer's encodings of the depths a scanner gives.
TEST(IEWiaSane, DibEncodingOfEachDepth)
{
    // 10 x 2: grey 16-bit keeps the high byte; 1-bit keeps its bits, set = black.
    std::vector<uint16_t> g16(20);
    for (int i = 0; i < 20; ++i)
        g16[i] = static_cast<uint16_t>(i * 3000);
    // Fields: 10 x 2 pixels, rows of 20 bytes, 16 bits, one channel.
    const auto d16 = WiaEncodeDib({10, 2, 20, 16, 1, 0, reinterpret_cast<const uint8_t*>(g16.data())});
    // 40-byte header, a 256-entry palette of 4 bytes each, and two rows of 10 bytes padded to 12.
    ASSERT_EQ(d16.size(), 40u + 1024 + 12 * 2);
    EXPECT_EQ(d16[14], 8);
    // The second stored row is the top row: pixel 3 is 9000, whose high byte is 35.
    EXPECT_EQ(d16[40 + 1024 + 12 + 3], (3 * 3000) >> 8);  // top row is stored last
    const uint8_t bits[] = {0x80, 0x40, 0xFF, 0xC0};
    const auto d1 = WiaEncodeDib({10, 2, 2, 1, 1, 0, bits});
    // 40-byte header, a two-entry palette, and two 2-byte rows padded to 4.
    ASSERT_EQ(d1.size(), 40u + 8 + 4 * 2);
    // The bottom row's 0xFF is stored first and inverted to 0x00; the top row's 0x80 becomes 0x7F.
    EXPECT_EQ(d1[40 + 8], 0x00);  // bottom row (0xFF 0xC0) inverted
    EXPECT_EQ(d1[40 + 8 + 4], 0x7F);
    // Layouts that do not fit are refused.
    EXPECT_TRUE(WiaEncodeDib({10, 2, 9, 8, 1, 0, bits}).empty());
    EXPECT_TRUE(WiaEncodeDib({10, 2, 30, 1, 3, 0, bits}).empty());
    EXPECT_TRUE(WiaEncodeDib({0, 2, 30, 8, 3, 0, bits}).empty());
    EXPECT_TRUE(WiaEncodeJpeg({10, 2, 30, 12, 3, 0, bits}).empty());
}
