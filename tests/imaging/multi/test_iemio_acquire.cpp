// Pages acquired into the multi-image view and the input/output component:
// a fake image-acquisition device with distinct feeder pages, the TWAIN test
// source, and SANE's test backend with its feeder.
#include <QInputDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <cstdlib>
#include <fstream>
#include <map>

#include "MViewTestEnv.h"
#include "imaging/acquire/iewia.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/ietwain_params.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/multi/iemio.h"
#include "imaging/multi/iemview.h"
#include "platform/scan/WiaSaneEncode.h"

using namespace wia;

namespace {

// A page of one grey level, as a headerless DIB.
std::vector<uint8_t> GreyPage(uint8_t Level, int W = 6, int H = 4)
{
    // Every byte of the W x H buffer holds Level; the 150 is the resolution the tests read back as
    // DPIX.
    std::vector<uint8_t> g(size_t(W) * H, Level);
    return WiaEncodeDib({W, H, W, 8, 1, 150, g.data()});
}

// A feeder device whose pages are the given grey levels; a page of 0 bytes
// is sent as a JPEG that does not decode.
class FeederDevice : public IWiaDevMgr, public IWiaItem, public IWiaDataTransfer, public IWiaPropertyStorage {
public:
    // Pages in transfer order; an empty vector marks the page that does not decode.
    std::vector<std::vector<uint8_t>> Pages;
    // Property values written by the code under test; an id never written reads as a default
    // PropVariant, because operator[] inserts one.
    std::map<uint32_t, PropVariant> Props;
    // When set, writing the document-handling property fails with E_FAIL.
    bool RefuseFeeder = false;

    HRESULT EnumDeviceInfo(int32_t, std::vector<std::shared_ptr<IWiaPropertyStorage>>& Out) override
    {
        // The shared_ptr aliases an empty owner, so it points at this object without owning it;
        // the test's own shared_ptr keeps the device alive.
        auto self = std::shared_ptr<IWiaPropertyStorage>(std::shared_ptr<void>(), this);
        Out = {self};
        return S_OK;
    }
    HRESULT CreateDevice(const std::string&, std::shared_ptr<IWiaItem>& Root) override
    {
        Root = std::shared_ptr<IWiaItem>(std::shared_ptr<void>(), this);
        return S_OK;
    }
    HRESULT SelectDeviceDlgID(QWidget*, int32_t, int32_t, std::string&) override { return S_FALSE; }
    HRESULT RegisterEventCallbackInterface(int32_t, const std::string&, const Guid&,
                                           std::shared_ptr<IWiaEventCallback>, std::shared_ptr<void>&) override
    {
        return S_OK;
    }
    // The root is its own (only) image item.
    HRESULT GetItemType(int32_t& T) override
    {
        T = WiaItemTypeImage;
        return S_OK;
    }
    // No children, so the root item itself is what gets transferred.
    HRESULT EnumChildItems(std::vector<std::shared_ptr<IWiaItem>>& C) override
    {
        C.clear();
        return S_OK;
    }
    HRESULT DeviceCommand(int32_t, const Guid&, std::shared_ptr<IWiaItem>&) override { return E_NOTIMPL; }
    HRESULT DeviceDlg(QWidget*, int32_t, int32_t, std::vector<std::shared_ptr<IWiaItem>>&) override
    {
        return E_NOTIMPL;
    }
    HRESULT DeleteItem(int32_t) override { return E_NOTIMPL; }
    IWiaPropertyStorage* PropertyStorage() override { return this; }
    IWiaDataTransfer* DataTransfer() override { return this; }
    HRESULT ReadMultiple(const std::vector<uint32_t>& Ids, std::vector<PropVariant>& V) override
    {
        V.clear();
        for (uint32_t id : Ids)
            V.push_back(id == WIA_DIP_DEV_ID ? PropVariant::Text("feeder") : Props[id]);
        return S_OK;
    }
    HRESULT WriteMultiple(const std::vector<uint32_t>& Ids, const std::vector<PropVariant>& V, uint32_t) override
    {
        // Only the first id and value of each write are stored.
        if (RefuseFeeder && Ids[0] == WIA_DPS_DOCUMENT_HANDLING_SELECT)
            return E_FAIL;
        Props[Ids[0]] = V[0];
        return S_OK;
    }
    HRESULT GetPropertyAttributes(const std::vector<uint32_t>&, std::vector<int32_t>&,
                                  std::vector<PropVariant>&) override
    {
        return E_NOTIMPL;
    }
    HRESULT idtGetBandedData(const WIA_DATA_TRANSFER_INFO*, IWiaDataCallback* Cb) override
    {
        // All pages are sent only when feeder handling and the multi-page callback medium were
        // both written; otherwise only the first page is sent.
        const bool feeder = Props[WIA_DPS_DOCUMENT_HANDLING_SELECT].Int == FEEDER &&
                            Props[WIA_IPA_TYMED].Int == TYMED_MULTIPAGE_CALLBACK;
        const size_t n = feeder ? Pages.size() : 1;
        for (size_t i = 0; i < n; ++i) {
            // Each page after the first starts with a new-page message.
            if (i > 0)
                Cb->BandedDataCallback(IT_MSG_NEW_PAGE, 0, 0, 0, 0, 0, 0, nullptr);
            WIA_DATA_CALLBACK_HEADER h{};
            h.lSize = sizeof(h);
            // Empty pages are announced as JPEG and sent as 16 bytes of 0xFF; the rest as
            // in-memory BMP.
            h.guidFormatID = Pages[i].empty() ? ::WiaImgFmt_JPEG : ::WiaImgFmt_MEMORYBMP;
            Cb->BandedDataCallback(IT_MSG_DATA_HEADER, 0, 0, 0, sizeof h, 0, 0, reinterpret_cast<uint8_t*>(&h));
            std::vector<uint8_t> d = Pages[i].empty() ? std::vector<uint8_t>(16, 0xFF) : Pages[i];
            Cb->BandedDataCallback(IT_MSG_DATA, 0, 50, 0, int(d.size()), 0, 0, d.data());
        }
        // The result of the termination message is what idtGetBandedData returns.
        return Cb->BandedDataCallback(IT_MSG_TERMINATION, 0, 100, 0, 0, 0, 0, nullptr);
    }
};

int GreyOf(TVivezUzMView& V, int Index)
{
    TIEBitmap* b = V.GetTIEBitmap(Index);
    const auto* p = static_cast<const uint8_t*>(b->GetScanLine(0));
    // For ie24RGB the middle byte of the first pixel, otherwise the first sample; the bitmap is
    // released after it is read.
    const int g = b->GetPixelFormat() == ie24RGB ? p[1] : p[0];
    V.ReleaseBitmap(Index);
    return g;
}

std::unique_ptr<TVivezUzMView> ViewWithGreys(std::initializer_list<uint8_t> Levels)
{
    auto v = std::make_unique<TVivezUzMView>();
    for (uint8_t l : Levels) {
        // 6x4 at 24 bits, so each row is 6 * 3 = 18 bytes, all set to the level.
        const int i = v->AppendImage2(6, 4, ie24RGB);
        TIEBitmap* b = v->GetTIEBitmap(i);
        for (int y = 0; y < 4; ++y)
            std::memset(b->GetScanLine(y), l, 18);
        v->ReleaseBitmap(i);
    }
    return v;
}

}  // namespace

TEST(MIOAcquire, FeederPagesLandInOrderAtTheSelectedImage)
{
    auto dev = std::make_shared<FeederDevice>();
    // Four pages, the third empty so that it fails to decode.
    dev->Pages = {GreyPage(10), GreyPage(20), {}, GreyPage(30)};
    // The factory hands this device to the acquisition code until it is reset with nullptr at the
    // end.
    WiaSetDevMgrFactory([dev] { return dev; });
    auto v = ViewWithGreys({200, 201, 202});
    // Pages go in at the selected image 1: 10, 20 and 30 at 1 to 3, while 201 and 202 move to 4
    // and 5.
    v->SetSelectedItem(1);
    TVivezUzMIO* mio = v->GetVivezUzMIO();
    ASSERT_TRUE(mio->Acquire(ieaWIA));
    // The page that did not decode is not inserted (nor the one before it again).
    std::vector<int> greys;
    for (int i = 0; i < v->GetImageCount(); ++i)
        greys.push_back(GreyOf(*v, i));
    EXPECT_EQ(greys, (std::vector<int>{200, 10, 20, 30, 201, 202}));
    // The index after the last inserted page: 1 + 3 = 4.
    EXPECT_EQ(mio->AcquirePosition, 4);
    EXPECT_EQ(v->GetImageDelayTime(2), 100);
    EXPECT_EQ(mio->Params(3).DPIX, 150);
    EXPECT_EQ(mio->Params(3).WIDTH, 6);
    EXPECT_EQ(dev->Props[WIA_DPS_PAGES].Int, 0);

    // Handled pages are not inserted; a device that refuses the feeder still
    // transfers its one page, at the end when nothing is selected.
    int offered = 0;
    // Handled is true for the first two offers only.
    mio->OnAcquireBitmap = [&](TObject*, TIEBitmap*, bool& Handled) { Handled = ++offered <= 2; };
    v->Deselect();
    dev->RefuseFeeder = true;
    dev->Props.clear();
    // With the feeder refused only one page comes; it is offer 1 and handled, so nothing is added.
    ASSERT_TRUE(mio->Acquire(ieaWIA));
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(v->GetImageCount(), 6);
    // The count restarts at 2, so the next page is offer 3, not handled, and lands at the end,
    // index 6, because nothing is selected.
    offered = 2;
    ASSERT_TRUE(mio->Acquire(ieaWIA));
    ASSERT_EQ(v->GetImageCount(), 7);
    EXPECT_EQ(GreyOf(*v, 6), 10);
    WiaSetDevMgrFactory(nullptr);
}

TEST(MIOAcquire, InputOutputComponentTakesOnePage)
{
    auto dev = std::make_shared<FeederDevice>();
    dev->Pages = {GreyPage(40, 5, 3), GreyPage(50)};
    WiaSetDevMgrFactory([dev] { return dev; });
    TVivezUzIO io;
    int finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    // The component takes only the first page, 5 wide, and calls OnFinishWork once.
    ASSERT_TRUE(io.Acquire(ieaWIA));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 5);
    EXPECT_EQ(io.Params().DPIX, 150);
    EXPECT_FALSE(io.AcquireOpen());  // no view
    // Stopping through Aborting makes the progress answer false.
    io.SetAborting(true);
    EXPECT_FALSE(io.WiaOnProgress(10));
    // A factory that gives no manager makes Acquire and SelectAcquireSource both fail.
    WiaSetDevMgrFactory([] { return std::shared_ptr<IWiaDevMgr>(); });
    TVivezUzIO none;
    EXPECT_FALSE(none.Acquire(ieaWIA));
    EXPECT_FALSE(none.SelectAcquireSource(ieaWIA));
    WiaSetDevMgrFactory(nullptr);
}

// SANE's test backend: its ten feeder pages into the view at the selected image.
TEST(MIOAcquire, SaneFeederBatch)
{
    // Static, so the directory and the config in it outlive the test while SANE_CONFIG_DIR still
    // points there.
    static QTemporaryDir dir;
    const std::string p = dir.path().toStdString();
    // Only SANE's test backend is listed.
    std::ofstream(p + "/dll.conf") << "test\n";
    {
        std::ifstream src("/etc/sane.d/test.conf");
        // The system test.conf copied with resolution 10 added, which comes back as DPIX 10.
        std::ofstream(p + "/test.conf") << src.rdbuf() << "\nresolution 10.0\n";
    }
    setenv("SANE_CONFIG_DIR", p.c_str(), 1);
    auto v = ViewWithGreys({200, 201});
    v->SetSelectedItem(1);
    TVivezUzMIO* mio = v->GetVivezUzMIO();
    ASSERT_TRUE(mio->Acquire(ieaWIA));
    // Ten pages plus the two images; 201 moves to 11.
    ASSERT_EQ(v->GetImageCount(), 12);
    EXPECT_EQ(GreyOf(*v, 0), 200);
    EXPECT_EQ(GreyOf(*v, 11), 201);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(GreyOf(*v, i), 0);  // solid black pages
        EXPECT_EQ(mio->Params(i).DPIX, 10);
    }
}

// --- TWAIN ------------------------------------------------------------------------

namespace {

// The TWAIN test source loaded as the source manager, with its script.
struct TwainTestSource {
    void* Module;
    explicit TwainTestSource(const char* Script)
    {
        // The variable points the TWAIN loader at the test library, and the library is opened here
        // as well so that the script can be passed through DolmarinTestSource_Script.
        setenv("DOLMARIN_TWAIN_DSM", DC_TWAIN_TEST, 1);
        Module = dlopen(DC_TWAIN_TEST, RTLD_NOW | RTLD_LOCAL);
        reinterpret_cast<void (*)(const char*)>(dlsym(Module, "DolmarinTestSource_Script"))(Script);
    }
    // Closes the library and unsets the variable.
    ~TwainTestSource()
    {
        dlclose(Module);
        unsetenv("DOLMARIN_TWAIN_DSM");
    }
};

// The blue of a test-source page, which carries its page number.
int BlueOf(TVivezUzMView& V, int Index)
{
    TIEBitmap* b = V.GetTIEBitmap(Index);
    // Rows are stored blue first, so byte 0 of row 0 is the blue of the first pixel.
    const int blue = static_cast<const uint8_t*>(b->GetScanLine(0))[0];
    V.ReleaseBitmap(Index);
    return blue;
}

}  // namespace

TEST(MIOAcquire, TwainPagesLandAtTheSelectedImage)
{
    TwainTestSource source("pages=3");
    auto v = ViewWithGreys({200, 201, 202});
    v->SetSelectedItem(1);
    TVivezUzMIO* mio = v->GetVivezUzMIO();
    // No source dialog, and the feeder is on so that all three pages come.
    mio->TWainParams().ShowSourceDialog = false;
    mio->TWainParams().SetFeederEnabled(true);
    int offered = 0;
    // Only the second page is handled.
    mio->OnAcquireBitmap = [&](TObject*, TIEBitmap*, bool& Handled) { Handled = ++offered == 2; };
    ASSERT_TRUE(mio->Acquire(ieaTWain));
    EXPECT_EQ(offered, 3);
    // Pages 1 and 3 (page 2 was handled) before the old image 1.
    ASSERT_EQ(v->GetImageCount(), 5);
    EXPECT_EQ(GreyOf(*v, 0), 200);
    // Page n carries blue n * 37, so pages 1 and 3 sit at 1 and 2.
    EXPECT_EQ(BlueOf(*v, 1), 37);
    EXPECT_EQ(BlueOf(*v, 2), 3 * 37);
    EXPECT_EQ(GreyOf(*v, 3), 201);
    EXPECT_EQ(v->GetImageDelayTime(1), 100);
    // One past the last inserted page: 1 + 2 = 3.
    EXPECT_EQ(mio->AcquirePosition, 3);
}

TEST(MIOAcquire, ModelessSessionsAndTheirEnds)
{
    TwainTestSource source("pages=2");
    auto v = ViewWithGreys({200});
    TVivezUzMIO* mio = v->GetVivezUzMIO();
    mio->TWainParams().ShowSourceDialog = false;
    // AcquireOpen starts a modeless session; a second call while one is open fails.
    ASSERT_TRUE(mio->AcquireOpen());
    EXPECT_FALSE(mio->AcquireOpen());
    // Acquire does nothing while a session is open.
    EXPECT_TRUE(mio->Acquire(ieaTWain));
    // Pages arrive through the event loop, so WaitFor keeps it running, for 60 s at most.
    EXPECT_TRUE(WaitFor([&] { return v->GetImageCount() >= 2; }, 60000));
    mio->AcquireClose();
    // AcquireClose clears the session.
    EXPECT_EQ(mio->AcquireSession(), nullptr);
    // A session still open when its view goes is closed with it.
    ASSERT_TRUE(mio->AcquireOpen());
    // The view is destroyed while its session is still open.
    v.reset();

    // Neither a component without a view nor a TVivezUzIO can open a session.
    TVivezUzMIO alone;
    EXPECT_FALSE(alone.AcquireOpen());
    TVivezUzIO io;
    EXPECT_FALSE(io.AcquireOpen());
}

// The input/output component: one image; a handled page leaves the bitmap alone.
TEST(MIOAcquire, InputOutputComponentOverTwain)
{
    TwainTestSource source("pages=1");
    TVivezUzIO io;
    io.TWainParams().ShowSourceDialog = false;
    int finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    ASSERT_TRUE(io.Acquire(ieaTWain));
    EXPECT_EQ(finished, 1);
    EXPECT_GT(io.IEBitmap()->GetWidth(), 0);
    TIEBitmap page(4, 4, ie24RGB);
    // A handled page leaves both IEBitmap and back unchanged.
    io.OnAcquireBitmap = [](TObject*, TIEBitmap*, bool& Handled) { Handled = true; };
    TObject* back = nullptr;
    const int w = io.IEBitmap()->GetWidth();
    io.TWMultiCallBack(&page, back);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), w);
    io.OnAcquireBitmap = nullptr;
    // Not handled: back points at the params and the bitmap takes the page's width of 4.
    io.TWMultiCallBack(&page, back);
    EXPECT_EQ(back, &io.Params());
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 4);
}

// SANE's sources chosen by name in the source dialog; a cancel changes nothing.
TEST(MIOAcquire, SaneSourcesChosenByNameAndCancelKeepsTheChoice)
{
    static QTemporaryDir dir;
    const std::string p = dir.path().toStdString();
    std::ofstream(p + "/dll.conf") << "test\n";
    setenv("SANE_CONFIG_DIR", p.c_str(), 1);
    // The SANE bridge library is loaded as the TWAIN source manager.
    setenv("DOLMARIN_TWAIN_DSM", DC_TWAIN_SANE, 1);
    TVivezUzMIO mio;
    // The test backend gives two sources, the second named test:1.
    ASSERT_EQ(mio.TWainParams().GetSourceCount(), 2);
    EXPECT_EQ(mio.TWainParams().GetSourceName(1), "test:1");
    // Answers the list dialog once it is up: the item given, or a cancel.
    auto answer = [](const QString& Item) {
        // singleShot(0) queues the answer so that it runs inside the dialog's own event loop once
        // SelectAcquireSource opens it; WaitFor then waits for the QInputDialog to become the
        // active modal widget.
        QTimer::singleShot(0, [Item] {
            WaitFor([] { return qobject_cast<QInputDialog*>(QApplication::activeModalWidget()) != nullptr; },
                    30000);
            auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            // If no dialog shows within 30 s, nothing is answered.
            if (!d)
                return;
            if (Item.isEmpty()) {
                d->reject();
            } else {
                d->setTextValue(Item);
                d->accept();
            }
        });
    };
    answer("test:1");
    ASSERT_TRUE(mio.SelectAcquireSource(ieaTWain));
    EXPECT_EQ(mio.TWainParams().GetSelectedSource(), 1);
    answer("");
    // A cancel returns false and keeps source 1 selected.
    EXPECT_FALSE(mio.SelectAcquireSource(ieaTWain));
    EXPECT_EQ(mio.TWainParams().GetSelectedSource(), 1);
    unsetenv("DOLMARIN_TWAIN_DSM");
}
