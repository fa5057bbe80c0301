// The TWAIN client against an in-process source manager: call sequences,
// identity, events, negotiation containers and the log.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QWidget>

#include "FakeDsm.h"
#include "imaging/acquire/imscan.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/ietwain_params.h"
#include "imaging/format/vivezuzio_params.h"

namespace {

using Calls = std::vector<std::string>;

// Each test builds a fresh Fixture, so the fake's failures, call log and sources never carry over
// from one case to the next.
struct Fixture {
    FakeDsm Dsm;
    TIETWainParams Params{nullptr};
    TIEBitmap Bitmap;
    TIOParamsVals IOParams;
    QWidget Window;
    Fixture()
    {
        // The driver is installed before the fake is attached to the shared state, so the
        // acquisition reaches the fake rather than a real source manager.
        IETW_InstallDriver();
        Dsm.Install(*Params.Shared());
        Params.FillSourceListData();
        // Filling the source list already talks to the fake, so the log is cleared here; Main()
        // then lists only the calls made by the acquisition itself.
        Dsm.Calls.clear();
        // With the dialog off, the acquisition opens the selected source directly; the call
        // sequences below have no user-interface step.
        Params.ShowSourceDialog = false;
        Window.show();
    }
    // A single-image acquisition fills Bitmap; a multi-page one passes no bitmap and hands each
    // page to CallBack instead.
    bool Acquire(bool Multi = false, TIEMultiCallBack CallBack = {})
    {
        return IETW_Acquire(Multi ? nullptr : &Bitmap, Multi, CallBack, &Params, &IOParams, nullptr, Params.Shared(),
                            &Window, false);
    }
};

}  // namespace

TEST(TwainProtocol, ModalCallSequencesWithTheirUndoing)
{
    // Every successful modal acquisition is expected to produce exactly this order, with each open
    // matched by its close in reverse.
    const Calls happy = {"OPENDSM", "GETFIRST", "OPENDS", "ENABLEDS", "IMAGEINFO", "NATIVE", "ENDXFER", "DISABLEDS", "CLOSEDS", "CLOSEDSM"};
    struct Row {
        const char* Fail;
        uint16_t Rc;
        bool Acquired;
        Calls Expected;
    } rows[] = {
        {"", 0, true, happy},
        {"OPENDSM", TWRC_FAILURE, false, {"OPENDSM"}},
        {"OPENDS", TWRC_FAILURE, false, {"OPENDSM", "GETFIRST", "OPENDS", "CLOSEDSM"}},
        {"ENABLEDS", TWRC_FAILURE, false, {"OPENDSM", "GETFIRST", "OPENDS", "ENABLEDS", "CLOSEDS", "CLOSEDSM"}},
        {"ENABLEDS", TWRC_CANCEL, false, {"OPENDSM", "GETFIRST", "OPENDS", "ENABLEDS", "CLOSEDS", "CLOSEDSM"}},
        {"ENABLEDS", TWRC_CHECKSTATUS, true, happy},
        {"SETCAP111F", TWRC_FAILURE, true, happy},
    };
    // Each row injects at most one failure and expects the sequence to stop there and undo only
    // what was opened before it; for example, a failed OPENDS closes the manager but never the
    // source.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.Fail) + " " + std::to_string(r.Rc));
        Fixture f;
        // An empty Fail name means the happy path with nothing injected.
        if (*r.Fail)
            f.Dsm.Fail[r.Fail] = r.Rc;
        EXPECT_EQ(f.Acquire(), r.Acquired);
        EXPECT_EQ(f.Dsm.Main(), r.Expected);
        // The library stays loaded; the program's windows are enabled again.
        EXPECT_NE(f.Params.Shared()->ManagerModule, nullptr);
        EXPECT_TRUE(f.Window.isEnabled());
        // The program's windows must have been disabled at the moment the source was enabled, and
        // enabled again afterwards (checked above).
        if (r.Acquired) {
            EXPECT_FALSE(f.Dsm.WindowsEnabledAtEnable);
        }
    }
}

TEST(TwainProtocol, IdentityAndSourceChoice)
{
    Fixture f;
    f.Params.SetAppProductName("Dolmarin Capture");
    ASSERT_TRUE(f.Acquire());
    const TW_IDENTITY id = f.Dsm.AppIdentity;
    EXPECT_EQ(uint32_t(id.Id), 0u);
    EXPECT_EQ(id.Version.MajorNum, 1);
    EXPECT_EQ(id.Version.MinorNum, 0);
    EXPECT_EQ(id.Version.Language, 13);
    EXPECT_EQ(id.Version.Country, 1);
    EXPECT_EQ(id.ProtocolMajor, 1);
    EXPECT_EQ(id.ProtocolMinor, 9);
    EXPECT_EQ(uint32_t(id.SupportedGroups), 3u);
    EXPECT_STREQ(id.ProductName, "Dolmarin Capture");
    EXPECT_EQ(id.Manufacturer[0], 0);  // an empty text gives an empty field
    // The selected source ("Alpha", the first) is looked up by name.
    EXPECT_STREQ(f.Dsm.OpenedWith.ProductName, "Alpha");
    // The pixels of the native transfer, and the resolutions halves to even.
    EXPECT_EQ(f.Bitmap.GetWidth(), 4);
    EXPECT_EQ(static_cast<uint8_t*>(f.Bitmap.GetScanLine(0))[2], 10);
    EXPECT_EQ(f.IOParams.DPIX, 300);
    EXPECT_EQ(f.IOParams.DPIY, 300);
    // Ordinary messages and event codes are not failures.
    EXPECT_EQ(f.Params.LastReturnCode, 0);

    // A source no longer there ends the search at the end of the list and
    // opens with a zeroed identity (the manager's default).
    Fixture g;
    // The list was filled from the fake's default sources, so index 1 now names a source the fake
    // no longer has; the name search reaches the end without a match.
    g.Dsm.Sources = {"Other"};
    g.Params.SetSelectedSource(1);
    g.Dsm.Calls.clear();
    g.Acquire();
    EXPECT_EQ(g.Dsm.OpenedWith.ProductName[0], 0);
    EXPECT_EQ(uint32_t(g.Dsm.OpenedWith.Id), 0u);
}

TEST(TwainProtocol, FailuresRecordTheConditionText)
{
    Fixture f;
    f.Dsm.Fail["OPENDS"] = TWRC_FAILURE;
    f.Dsm.Condition = TWCC_MAXCONNECTIONS;
    EXPECT_FALSE(f.Acquire());
    EXPECT_EQ(f.Params.LastReturnCode, TWRC_FAILURE);
    EXPECT_EQ(f.Params.LastReturnText, "Source is connected to maximum supported number of applications.");
    // Conditions 20 and 21 are expected to share one text; a code with no text of its own gets
    // "Unknown Condition" followed by its number.
    EXPECT_EQ(IETW_StatusText(20), IETW_StatusText(21));
    EXPECT_EQ(IETW_StatusText(7), "Unknown Condition 7");
}

TEST(TwainProtocol, PagesThroughTheCallbackAndQuitDuringAScan)
{
    Fixture f;
    f.Dsm.Pages = 3;
    std::vector<int> reds;
    // Each callback reads the first pixel's byte 2 (red), which the fake sets to 10 times the page
    // number.
    ASSERT_TRUE(f.Acquire(true, [&](TIEBitmap* B, TObject*&) { reds.push_back(static_cast<uint8_t*>(B->GetScanLine(0))[2]); }));
    EXPECT_EQ(reds, (std::vector<int>{10, 20, 30}));

    // A quit asked for while the source is enabled ends the loop and stays
    // asked for.
    Fixture q;
    // Entries OR'd with 0x80000000 arrive as window messages rather than source events; here the
    // only one is a quit.
    q.Dsm.OnEnable = {0x80000000u | scan::WM_QUIT};
    EXPECT_FALSE(q.Acquire());
    scan::MSG m;
    // The quit has to remain in the queue after Acquire returns, so the program's own loop still
    // sees it.
    ASSERT_TRUE(scan::PeekMessage(m, true));
    EXPECT_EQ(m.message, scan::WM_QUIT);
}

TEST(TwainProtocol, ModelessCloseRequestTearsDownOnce)
{
    Fixture f;
    f.Dsm.Pages = 2;
    f.Dsm.OnEnable = {MSG_XFERREADY, MSG_CLOSEDSREQ};
    int closed = 0, pages = 0;
    // Starting a modeless acquisition returns at once with a handle, and pages and the close
    // request arrive later through events.
    void* handle = IETWAINAcquireOpen([&] { ++closed; }, [&](TIEBitmap*, TObject*&) { ++pages; }, &f.Params,
                                      f.Params.Shared(), nullptr, &f.Window, false);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(closed, 0);
    // processEvents alone does not run deferred deletions, so they are flushed on each round; the
    // loop stops as soon as the close callback has run, and it allows at most five rounds.
    for (int i = 0; i < 5 && closed == 0; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Exactly one close, even though both the close request and the teardown could finish the
    // session.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(pages, 2);
    // Unlike a modal acquisition, which keeps the library loaded, a modeless close unloads the
    // manager.
    EXPECT_EQ(f.Params.Shared()->ManagerModule, nullptr);  // unloaded by force
    const Calls main = f.Dsm.Main();
    ASSERT_GE(main.size(), 3u);
    // Only the last three calls are compared, because the transfer calls before them depend on how
    // the events were handled.
    const Calls tail(main.end() - 3, main.end());
    EXPECT_EQ(tail, (Calls{"DISABLEDS", "CLOSEDS", "CLOSEDSM"}));

    // A failed start calls the close callback and gives no handle.
    Fixture g;
    g.Dsm.Fail["ENABLEDS"] = TWRC_FAILURE;
    int gclosed = 0;
    // With no callback for pages, a failed enable still reports the close once and returns a null
    // handle.
    EXPECT_EQ(IETWAINAcquireOpen([&] { ++gclosed; }, {}, &g.Params, g.Params.Shared(), nullptr, &g.Window, false), nullptr);
    EXPECT_EQ(gclosed, 1);
}

TEST(TwainProtocol, LogLines)
{
    QTemporaryDir dir;
    const std::string log = dir.filePath("twain.log").toStdString();
    // The C locale and a fixed clock make the timestamp prefix of every log line predictable.
    QLocale::setDefault(QLocale::c());
    IETW_SetLogClock([] { return 46000.5; });  // 9 Dec 2025, 12:00
    {
        // An empty name writes nothing.
        TIETWainParams::SetLogFile("");
        Fixture f;
        f.Acquire();
        EXPECT_FALSE(QFile::exists(QString::fromStdString(log)));
    }
    TIETWainParams::SetLogFile(log);
    Fixture f;
    // The flagged entry is a window message that the modal loop logs as $0113; the plain one is a
    // source event that the hook logs as $0101 and then processes as MSG_XFERREADY.
    f.Dsm.OnEnable = {0x80000000u | scan::WM_TIMER, MSG_XFERREADY};
    f.Acquire();
    // Logging, the clock and the locale are reset before the file is read, so later tests neither
    // write to this log nor see a fixed time.
    TIETWainParams::SetLogFile("");
    IETW_SetLogClock({});
    QLocale::setDefault(QLocale::system());
    QFile file(QString::fromStdString(log));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QString prefix = "9 Dec 2025 " + QLocale::c().toString(QTime(12, 0), QLocale::LongFormat) + " : ";
    // The parent window is logged as the decimal value of its handle.
    const QString hParent = QString::number(reinterpret_cast<uintptr_t>(f.Dsm.Ui.hParent));
    for (const QString& line : {QString("  IETW_LoadSourceManager : already loaded"),
                                QString("  IETW_EnableSource : ShowUI=0 hParent=%1 ModalUI=-1").arg(hParent),
                                QString("IETW_ModalEventLoop : event.msg=$0113"),
                                QString("IETW_MessageHook : event.msg=$0101"),
                                QString("  IETW_MessageHook : processed MSG_XFERREADY"), QString("  IETW_Acquire : end")})
        EXPECT_TRUE(text.contains("\n" + prefix + line + "\n") || text.startsWith(prefix + line + "\n"))
            << line.toStdString() << "\n" << text.left(400).toStdString();
}

TEST(TwainNegotiation, Fix32Conversion)
{
    struct Case {
        double In;
        int16_t Whole;
        uint16_t Frac;
    } cases[] = {{0.5, 0, 32768}, {-1.25, -2, 49152}, {300, 300, 0}, {1.0 / 65536, 0, 1}, {-0.5, -1, 32768}};
    for (const Case& c : cases) {
        const TW_FIX32 f = TwainDoubleToFix32(c.In);
        EXPECT_EQ(f.Whole, c.Whole) << c.In;
        EXPECT_EQ(f.Frac, c.Frac) << c.In;
        EXPECT_DOUBLE_EQ(TwainFix32ToDouble(f), c.In);
    }
}

TEST(TwainNegotiation, ReadingContainers)
{
    auto enumBytes = [](uint32_t Current, uint32_t Count) {
        // The block is a 2-byte item type, a 4-byte count, 4-byte current and default indexes
        // (offsets 6 and 10), then three 2-byte items from offset 14.
        std::vector<uint8_t> b(14 + 2 * 3);
        const uint16_t type = TWTY_UINT16;
        const uint32_t n = Count, def = 0;
        std::memcpy(&b[0], &type, 2);
        std::memcpy(&b[2], &n, 4);
        std::memcpy(&b[6], &Current, 4);
        std::memcpy(&b[10], &def, 4);
        const uint16_t items[3] = {0, 1, 2};
        std::memcpy(&b[14], items, 6);
        return b;
    };
    // The 22 bytes are a 2-byte item type followed by five 4-byte values: minimum, maximum, step,
    // default and current.
    std::vector<uint8_t> range(22);
    {
        TW_RANGE r{TWTY_FIX32, TwainFix32Bits(-100), TwainFix32Bits(100), TwainFix32Bits(1), 0, TwainFix32Bits(25)};
        std::memcpy(range.data(), &r, 22);
    }
    std::vector<uint8_t> array(6 + 4);
    {
        const uint16_t type = TWTY_UINT16;
        const uint32_t n = 2;
        const uint16_t items[2] = {8, 16};
        std::memcpy(&array[0], &type, 2);
        std::memcpy(&array[2], &n, 4);
        std::memcpy(&array[6], items, 4);
    }
    Fixture f;
    // A one-value of -1 is expected to read back as a single item of 300, not -1.
    f.Dsm.Caps[ICAP_XRESOLUTION] = {TWON_ONEVALUE, OneValueBytes(TWTY_FIX32, TwainFix32Bits(-1))};
    f.Dsm.Caps[ICAP_BRIGHTNESS] = {TWON_RANGE, range};
    f.Dsm.Caps[ICAP_PIXELTYPE] = {TWON_ENUMERATION, enumBytes(2, 3)};
    f.Dsm.Caps[ICAP_ORIENTATION] = {TWON_ENUMERATION, enumBytes(9, 3)};   // index out of range
    // The count of 5000 is cut down to the three items the 20-byte block actually holds.
    f.Dsm.Caps[ICAP_SUPPORTEDSIZES] = {TWON_ENUMERATION, enumBytes(0, 5000)};  // more items than the block holds
    f.Dsm.Caps[ICAP_BITDEPTH] = {TWON_ARRAY, array};
    f.Dsm.Caps[ICAP_CONTRAST] = {99, range};  // no such container type
    f.Dsm.Caps[ICAP_FILTER] = {TWON_ONEVALUE, OneValueBytes(TWTY_UINT16, TWFT_BLACK)};
    // Every capability the fake does not list is left at its default; only the ones set above are
    // checked.
    ASSERT_TRUE(f.Params.GetFromScanner());
    TIETWSourceCaps& c = f.Params.Capabilities();
    ASSERT_EQ(c.XResolution.Count(), 1);
    EXPECT_EQ(c.XResolution.GetItem(0), 300);
    EXPECT_EQ(c.XResolution.CurrentValue(), 300);
    EXPECT_EQ(c.Brightness.Count(), 0);
    EXPECT_EQ(c.Brightness.RangeMin(), -100);
    EXPECT_EQ(c.Brightness.RangeMax(), 100);
    EXPECT_EQ(c.Brightness.CurrentValue(), 25);
    EXPECT_EQ(c.PixelType.Count(), 3);
    EXPECT_EQ(c.PixelType.CurrentValue(), 2);
    EXPECT_EQ(c.Orientation.Count(), 3);
    EXPECT_EQ(c.Orientation.CurrentValue(), 0);  // left unset
    EXPECT_EQ(c.StandardSize.Count(), 3);
    EXPECT_EQ(c.BitDepth.Count(), 2);
    EXPECT_EQ(c.BitDepth.GetItem(1), 16);
    EXPECT_EQ(c.Contrast.Count(), 0);
    EXPECT_EQ(c.Filter, ietwBlack);
    // Reading from the source must leave Changed at 0; otherwise the next acquisition would send
    // every value it just read back to the source.
    for (TIEList* l : std::initializer_list<TIEList*>{&c.XResolution, &c.Brightness, &c.PixelType, &c.BitDepth})
        EXPECT_EQ(l->Changed, 0);
}

TEST(TwainNegotiation, SendingWhatChanged)
{
    auto sentCaps = [](const FakeDsm& D) {
        std::vector<uint16_t> caps;
        for (const auto& s : D.Sets)
            caps.push_back(s.Cap);
        return caps;
    };
    {
        // Nothing changed: only the values always sent.
        Fixture f;
        f.Acquire();
        // With nothing changed, these four capabilities are still set on every acquisition, and in
        // this order.
        EXPECT_EQ(sentCaps(f.Dsm), (std::vector<uint16_t>{ICAP_PIXELFLAVOR, CAP_FEEDERENABLED, CAP_INDICATORS, CAP_DUPLEXENABLED}));
    }
    {
        Fixture f;
        f.Params.Capabilities().XResolution.SetCurrentValue(200);
        f.Params.Capabilities().PixelType.SetCurrentValue(TWPT_PALETTE);
        f.Params.Capabilities().Filter = ietwBlue;
        f.Acquire();
        std::vector<FakeDsm::Sent> x, pt, filter;
        for (const auto& s : f.Dsm.Sets) {
            if (s.Cap == ICAP_XRESOLUTION)
                x.push_back(s);
            if (s.Cap == ICAP_PIXELTYPE)
                pt.push_back(s);
            if (s.Cap == ICAP_FILTER)
                filter.push_back(s);
        }
        ASSERT_EQ(x.size(), 1u);
        EXPECT_EQ(x[0].ConType, TWON_ONEVALUE);
        EXPECT_EQ(x[0].Bytes, OneValueBytes(TWTY_FIX32, TwainFix32Bits(200)));
        ASSERT_EQ(pt.size(), 1u);
        // TWPT_PALETTE is not sent as is; it is expected to go out as TWPT_RGB.
        EXPECT_EQ(pt[0].Bytes, OneValueBytes(TWTY_UINT16, TWPT_RGB));
        ASSERT_EQ(filter.size(), 1u);
        EXPECT_EQ(filter[0].Bytes, OneValueBytes(TWTY_UINT16, TWFT_BLUE));
    }
    {
        // An item list goes out as an enumeration of 16 + 2n bytes, with -1
        // for a current value that is not among the items.
        Fixture f;
        TIEIntegerList& bd = f.Params.Capabilities().BitDepth;
        bd.Add(8);
        bd.Add(16);
        bd.SetCurrentValue(24);
        // Marking the items as changed, not just the current value, is what makes the list go out
        // as an enumeration instead of a one-value like XResolution.
        bd.Changed = ielItems;
        f.Acquire();
        for (const auto& s : f.Dsm.Sets)
            if (s.Cap == ICAP_BITDEPTH) {
                EXPECT_EQ(s.ConType, TWON_ENUMERATION);
                // With two items this is 16 + 2·2 = 20 bytes; the current index sits at offset 6,
                // after the 2-byte type and the 4-byte count.
                ASSERT_EQ(s.Bytes.size(), 20u);
                uint32_t cur;
                std::memcpy(&cur, &s.Bytes[6], 4);
                EXPECT_EQ(cur, 0xFFFFFFFFu);
            }
    }
}

TEST(TwainNegotiation, TransferMechanismFallsBackToNative)
{
    // This builds the same enumeration layout as enumBytes, but with any item list.
    auto mechList = [](std::vector<uint16_t> Items, uint32_t Current) {
        std::vector<uint8_t> b(14 + 2 * Items.size());
        const uint16_t type = TWTY_UINT16;
        const uint32_t n = uint32_t(Items.size()), def = 0;
        std::memcpy(&b[0], &type, 2);
        std::memcpy(&b[2], &n, 4);
        std::memcpy(&b[6], &Current, 4);
        std::memcpy(&b[10], &def, 4);
        std::memcpy(&b[14], Items.data(), 2 * Items.size());
        return b;
    };
    struct Row {
        const char* What;
        std::vector<uint16_t> Mech;
        uint32_t Current;
        const char* Fail;
        bool Memory;
    } rows[] = {
        {"memory offered and set", {TWSX_NATIVE, TWSX_MEMORY}, 1, "", true},
        {"no memory in the list", {TWSX_NATIVE}, 0, "", false},
        {"set refused", {TWSX_NATIVE, TWSX_MEMORY}, 1, "SETCAP0103", false},
        {"pixel type refused (not chunky)", {TWSX_NATIVE, TWSX_MEMORY}, 1, "GETCAP0101", false},
    };
    // Buffered transfer is requested in every row; memory is used only when it is offered, the set
    // is accepted and the pixel type can be read, and otherwise the acquisition falls back to
    // native.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.What);
        Fixture f;
        f.Dsm.Caps[ICAP_XFERMECH] = {TWON_ENUMERATION, mechList(r.Mech, r.Current)};
        if (*r.Fail)
            f.Dsm.Fail[r.Fail] = TWRC_FAILURE;
        f.Params.SetBufferedTransfer(true);
        f.Acquire();
        const Calls main = f.Dsm.Main();
        // The fake answers memory requests with a failure: only the request
        // says which transfer was chosen.
        EXPECT_EQ(std::count(main.begin(), main.end(), "MEMORY") > 0, r.Memory);
        EXPECT_EQ(std::count(main.begin(), main.end(), "NATIVE") > 0, !r.Memory);
    }
}
