/*
 * Checks that ReadAheadDevice, wrapped around a device, gives the caller each page's bytes and
 * ending status just as the device alone would, while the device may already be busy with the next
 * page. ScriptedFeeder plays pages from a list, refuses option calls while a frame runs and counts
 * calls that overlap. The tests drive it only through the wrapper and compare what ReadFrame
 * collects with Expected, which recomputes Byte for every position. The last test reads the real
 * SANE test backend once directly and once through the wrapper, and compares the two.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "SaneTestBackend.h"
#include "platform/scan/ReadAhead.h"

using namespace scan;

namespace {

// A feeder of scripted pages. Like many real devices it refuses to describe
// or read options while a frame runs; it counts calls that overlap.
struct Page {
    // Lines and Bpl are what GetParameters announces; Bytes may differ from Lines * Bpl (4 * 1000
    // = 4000 by default) to give a frame shorter or longer than announced.
    int Lines = 4;
    int Bpl = 1000;
    // What Start returns for this page; anything but Good leaves the feeder on the previous page.
    Status StartStatus = Status::Good;
    size_t Bytes = 4000;            // what the frame really holds
    size_t FailAt = SIZE_MAX;       // a read error after this many bytes
};

class ScriptedFeeder final : public Device {
public:
    // Played in order; FPage starts at -1, so the first good Start moves to page 0.
    std::vector<Page> Pages;
    // Starts counts every call, including those that return NoDocs or a page's failing
    // StartStatus.
    int Starts = 0, Cancels = 0;
    // Raised by Guard when a call begins while another is still inside; every test expects it to
    // stay zero.
    std::atomic<int> Overlaps{0};

    const DeviceInfo& Info() const override { return FInfo; }
    // Index 0 is left unnamed, so "source" sits at 1 and "resolution" at 2, the indexes GetText
    // and GetNumber answer for; while a frame runs the list is empty.
    std::vector<OptionInfo> Options() override
    {
        Guard g(*this);
        if (FScanning)
            return {};
        std::vector<OptionInfo> o(3);
        o[1].Name = "source";
        o[1].Type = ValueType::String;
        o[2].Name = "resolution";
        return o;
    }
    Status GetNumber(int I, double& V) override
    {
        Guard g(*this);
        if (FScanning)
            return Status::DeviceBusy;
        V = 300;
        return I == 2 ? Status::Good : Status::Inval;
    }
    Status SetNumber(int, double) override { return Status::Inval; }
    Status GetText(int I, std::string& V) override
    {
        Guard g(*this);
        if (FScanning)
            return Status::DeviceBusy;
        V = "ADF";
        return I == 1 ? Status::Good : Status::Inval;
    }
    Status SetText(int, const std::string&) override { return Status::Inval; }
    // Unlike the option calls, this answers while scanning, for the page FPage points at.
    Status GetParameters(Parameters& P) override
    {
        Guard g(*this);
        const Page& p = Pages[size_t(std::min<int>(FPage, int(Pages.size()) - 1))];
        P.Lines = p.Lines;
        P.BytesPerLine = p.Bpl;
        P.PixelsPerLine = p.Bpl;
        P.Depth = 8;
        return Status::Good;
    }
    Status Start() override
    {
        Guard g(*this);
        ++Starts;
        // With no page after the current one this gives NoDocs, before that page's own StartStatus
        // is looked at.
        if (FPage + 1 >= int(Pages.size()))
            return Status::NoDocs;
        const Status s = Pages[size_t(FPage + 1)].StartStatus;
        if (s != Status::Good)
            return s;
        // Only a good start moves to the next page and rewinds the read position.
        ++FPage;
        FPos = 0;
        FScanning = true;
        return Status::Good;
    }
    Status Read(uint8_t* Buffer, int MaxLen, int& Len) override
    {
        Guard g(*this);
        Len = 0;
        if (!FScanning)
            return Status::Inval;
        const Page& p = Pages[size_t(FPage)];
        // The error check comes before the end check, so a FailAt inside Bytes ends the frame with
        // IoError; either way FScanning drops and a further Read gives Inval.
        if (FPos >= p.FailAt) {
            FScanning = false;
            return Status::IoError;
        }
        if (FPos >= p.Bytes) {
            FScanning = false;
            return Status::Eof;
        }
        // Small pieces, as a pipe gives them.
        const size_t n = std::min({size_t(MaxLen), p.Bytes - FPos, size_t(700), p.FailAt - FPos});
        // n is capped at 700 and at the bytes left before FailAt: a 1500-byte buffer on a
        // 4000-byte page gets five pieces of 700, then 500, then Eof on the next call.
        for (size_t i = 0; i < n; ++i)
            Buffer[i] = Byte(FPage, FPos + i);
        FPos += n;
        Len = int(n);
        return Status::Good;
    }
    // FPage is kept, so the next Start goes on to the following page rather than repeating this
    // one.
    void Cancel() override
    {
        Guard g(*this);
        ++Cancels;
        FScanning = false;
    }
    // Depends on page and position, so a byte from the wrong page or offset shows in the
    // comparison: page 1, position 251 gives 31 + 1757 + 1 = 1789, stored as 253.
    static uint8_t Byte(int PageNo, size_t Pos) { return uint8_t(PageNo * 31 + Pos * 7 + Pos / 251); }

private:
    // Marks the feeder busy for the length of one call; finding it busy already means two calls
    // are inside at once.
    struct Guard {
        explicit Guard(ScriptedFeeder& F) : D(F)
        {
            if (D.FInCall.exchange(true))
                ++D.Overlaps;
        }
        ~Guard() { D.FInCall = false; }
        ScriptedFeeder& D;
    };
    DeviceInfo FInfo{"scripted:0", "", "", "sheetfed scanner"};
    std::atomic<bool> FInCall{false};
    // True from a good Start until Eof, an error or Cancel; FPos counts the bytes already given
    // from the current page.
    bool FScanning = false;
    int FPage = -1;
    size_t FPos = 0;
};

// Everything the caller reads of one frame, and the status that ended it.
Status ReadFrame(Device& D, std::vector<uint8_t>& Out)
{
    // Reads until the first status other than Good and returns it as it came, so Eof and errors
    // alike end the loop with every byte before them kept.
    Out.clear();
    uint8_t buf[1500];
    for (;;) {
        int got = 0;
        const Status s = D.Read(buf, sizeof buf, got);
        if (s != Status::Good)
            return s;
        Out.insert(Out.end(), buf, buf + got);
    }
}

std::vector<uint8_t> Expected(int PageNo, size_t Bytes)
{
    std::vector<uint8_t> v(Bytes);
    for (size_t i = 0; i < Bytes; ++i)
        v[i] = ScriptedFeeder::Byte(PageNo, i);
    return v;
}

}  // namespace

// Pages come whole and in order, each status at the call where the device
// itself would have given it, and options read while a page runs ahead.
TEST(ReadAhead, FeederPagesAndTheirStatuses)
{
    struct Case {
        const char* Name;
        std::vector<Page> Pages;
        std::vector<Status> Ends;       // how each page's read ends
        std::vector<size_t> Sizes;      // what each page gives
        Status After;                   // the start after the last page
    };
    Page plain;
    Page jam = plain;
    jam.StartStatus = Status::Jammed;
    Page fails = plain;
    fails.FailAt = 2500;
    Page shorter = plain;
    shorter.Bytes = 1700;
    Page longer = plain;
    longer.Bytes = 5300;
    // Ends and Sizes cover only the pages that start; in "jam at the second" the second Start
    // itself must give Jammed, which After checks.
    const Case cases[] = {
        {"three pages", {plain, plain, plain}, {Status::Eof, Status::Eof, Status::Eof}, {4000, 4000, 4000}, Status::NoDocs},
        {"jam at the second", {plain, jam}, {Status::Eof}, {4000}, Status::Jammed},
        {"read error", {plain, fails}, {Status::Eof, Status::IoError}, {4000, 2500}, Status::NoDocs},
        {"shorter than announced", {shorter, plain}, {Status::Eof, Status::Eof}, {1700, 4000}, Status::NoDocs},
        {"longer than announced", {longer, plain}, {Status::Eof, Status::Eof}, {5300, 4000}, Status::NoDocs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto inner = std::make_unique<ScriptedFeeder>();
        ScriptedFeeder& feeder = *inner;
        feeder.Pages = c.Pages;
        // The wrapper owns the feeder from here; the reference only reads its counters.
        ReadAheadDevice d(std::move(inner));
        d.SetScanAhead(true);
        for (size_t page = 0; page < c.Ends.size(); ++page) {
            ASSERT_EQ(d.Start(), Status::Good);
            Parameters p;
            ASSERT_EQ(d.GetParameters(p), Status::Good);
            EXPECT_EQ(p.Lines, 4);
            std::vector<uint8_t> got;
            EXPECT_EQ(ReadFrame(d, got), c.Ends[page]);
            EXPECT_EQ(got, Expected(int(page), c.Sizes[page]));
            // The device is busy with the next page by now, or soon.
            std::string source;
            double dpi = 0;
            // These must succeed although the feeder refuses option calls while a frame runs, and
            // Overlaps must stay zero, so the wrapper may not call into the feeder during a
            // running call.
            EXPECT_EQ(d.GetText("source", source), Status::Good);
            EXPECT_EQ(source, "ADF");
            EXPECT_EQ(d.GetNumber("resolution", dpi), Status::Good);
            EXPECT_EQ(dpi, 300);
            // After a failed page the test cancels and reads no further pages, and After is not
            // checked.
            if (c.Ends[page] != Status::Eof) {
                d.Cancel();
                break;
            }
        }
        if (c.Ends.back() == Status::Eof) {
            EXPECT_EQ(d.Start(), c.After);
        }
        EXPECT_EQ(feeder.Overlaps, 0);
    }
}

TEST(ReadAhead, CancelAndFlatbed)
{
    Page big;
    big.Lines = 2000;
    // Two million bytes, so that the page is still far from read when Cancel comes.
    big.Bytes = 2000 * 1000;
    // Cancelled in the middle of a page: the next start is the device's own.
    {
        auto inner = std::make_unique<ScriptedFeeder>();
        ScriptedFeeder& feeder = *inner;
        feeder.Pages = {big, big, big};
        ReadAheadDevice d(std::move(inner));
        d.SetScanAhead(true);
        ASSERT_EQ(d.Start(), Status::Good);
        uint8_t buf[100];
        int got = 0;
        ASSERT_EQ(d.Read(buf, sizeof buf, got), Status::Good);
        d.Cancel();
        EXPECT_EQ(feeder.Cancels, 1);
        const int starts = feeder.Starts;
        ASSERT_EQ(d.Start(), Status::Good);
        // Starts may grow by two: one for the page the caller asked for and one when the next page
        // is read ahead.
        EXPECT_LE(feeder.Starts, starts + 2);  // its own, and perhaps one ahead
        std::vector<uint8_t> page;
        EXPECT_EQ(ReadFrame(d, page), Status::Eof);
        // Page 1, not page 0: the cancelled page is not taken up again.
        EXPECT_EQ(page, Expected(1, big.Bytes));
        EXPECT_EQ(feeder.Overlaps, 0);
    }
    // Without scanning ahead the device starts only when the caller does.
    {
        auto inner = std::make_unique<ScriptedFeeder>();
        ScriptedFeeder& feeder = *inner;
        // No SetScanAhead call here, so the feeder must see only the caller's own Start, even
        // after Cancel.
        feeder.Pages = {Page(), Page()};
        ReadAheadDevice d(std::move(inner));
        ASSERT_EQ(d.Start(), Status::Good);
        std::vector<uint8_t> page;
        EXPECT_EQ(ReadFrame(d, page), Status::Eof);
        EXPECT_EQ(feeder.Starts, 1);
        d.Cancel();
        EXPECT_EQ(feeder.Starts, 1);
    }
    // A frame of unknown length is read as it is asked for.
    {
        auto inner = std::make_unique<ScriptedFeeder>();
        ScriptedFeeder& feeder = *inner;
        Page unknown;
        // Lines of -1 announce an unknown length; the feeder still gives its 4000 bytes and no
        // second page may be started.
        unknown.Lines = -1;
        feeder.Pages = {unknown};
        ReadAheadDevice d(std::move(inner));
        d.SetScanAhead(true);
        ASSERT_EQ(d.Start(), Status::Good);
        std::vector<uint8_t> page;
        EXPECT_EQ(ReadFrame(d, page), Status::Eof);
        EXPECT_EQ(page, Expected(0, unknown.Bytes));
        EXPECT_EQ(feeder.Starts, 1);
    }
}

// The real SANE test backend through the read-ahead: the same bytes as a
// plain read, page after page.
TEST(ReadAhead, SaneTestBackendFeeder)
{
    // The test backend's feeder gives ten pages; each pass opens it anew with the same settings,
    // the second with read-ahead on.
    UseSaneTestBackend();
    std::vector<std::vector<uint8_t>> plain, ahead;
    for (int pass = 0; pass < 2; ++pass) {
        std::unique_ptr<Device> dev;
        ASSERT_EQ(OpenDevice("test:0", dev), Status::Good);
        ASSERT_EQ(dev->SetText("source", "Automatic Document Feeder"), Status::Good);
        ASSERT_EQ(dev->SetText("test-picture", "Color pattern"), Status::Good);
        ASSERT_EQ(dev->SetText("mode", "Color"), Status::Good);
        ASSERT_EQ(dev->SetNumber("resolution", 75), Status::Good);
        std::unique_ptr<ReadAheadDevice> wrapped;
        Device* d = dev.get();
        if (pass == 1) {
            wrapped = std::make_unique<ReadAheadDevice>(std::move(dev));
            wrapped->SetScanAhead(true);
            d = wrapped.get();
        }
        auto& pages = pass == 0 ? plain : ahead;
        while (d->Start() == Status::Good) {
            pages.emplace_back();
            ASSERT_EQ(ReadFrame(*d, pages.back()), Status::Eof);
            // Bounds the loop should Start never stop giving Good.
            ASSERT_LT(pages.size(), 20u);
        }
    }
    EXPECT_EQ(plain.size(), 10u);
    EXPECT_EQ(ahead, plain);
}
