/*
 * Exercises the scan device layer against SANE's test backend, which UseSaneTestBackend sets up
 * before every open. It covers listing, option descriptions, setting and reading values by name,
 * whole-image scans compared byte for byte with scanimage's output, and the statuses of a jammed
 * read and of a feeder that runs out.
 */
#include <gtest/gtest.h>

#include "SaneTestBackend.h"
#include "platform/scan/ScanDevice.h"

using namespace scan;

namespace {

// EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions returning
// void; a failed open leaves the pointer empty, which callers check.
std::unique_ptr<Device> OpenTest0()
{
    UseSaneTestBackend();
    std::unique_ptr<Device> d;
    EXPECT_EQ(OpenDevice("test:0", d), Status::Good);
    return d;
}

}  // namespace

TEST(ScanDevice, ListsAndDescribesTheTestBackend)
{
    UseSaneTestBackend();
    std::vector<DeviceInfo> list;
    ASSERT_EQ(ListDevices(list), Status::Good);
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0].Name, "test:0");
    EXPECT_FALSE(list[0].Vendor.empty());

    auto d = OpenTest0();
    ASSERT_TRUE(d);
    const auto opts = d->Options();
    // FindOption gives an index into Options(); a name that is found gives an index above 0 and an
    // unknown name gives -1.
    const int res = d->FindOption("resolution");
    ASSERT_GT(res, 0);
    EXPECT_EQ(opts[size_t(res)].Kind, Constraint::Range);
    EXPECT_EQ(opts[size_t(res)].Units, Unit::Dpi);
    const int mode = d->FindOption("mode");
    ASSERT_GT(mode, 0);
    EXPECT_EQ(opts[size_t(mode)].Kind, Constraint::StringList);
    EXPECT_EQ(d->FindOption("no-such-option"), -1);
    const int depth = d->FindOption("depth");
    ASSERT_GT(depth, 0);
    EXPECT_EQ(opts[size_t(depth)].Kind, Constraint::WordList);

    ASSERT_EQ(d->SetNumber("resolution", 50), Status::Good);
    double v = 0;
    ASSERT_EQ(d->GetNumber("resolution", v), Status::Good);
    EXPECT_EQ(v, 50);
    ASSERT_EQ(d->SetText("mode", "Gray"), Status::Good);
    std::string m;
    ASSERT_EQ(d->GetText("mode", m), Status::Good);
    EXPECT_EQ(m, "Gray");
    // A 5000-character value is refused with Inval.
    EXPECT_EQ(d->SetText("mode", std::string(5000, 'x')), Status::Inval);
    // An unknown name gives Unsupported, not Inval.
    EXPECT_EQ(d->GetNumber("no-such-option", v), Status::Unsupported);

    std::unique_ptr<Device> none;
    EXPECT_NE(OpenDevice("nosuch:9", none), Status::Good);
    EXPECT_FALSE(none);
}

TEST(ScanDevice, ScanEqualsScanimage)
{
    struct Case {
        const char* Mode;
        int Depth;
    } cases[] = {{"Color", 8}, {"Gray", 16}, {"Gray", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        auto d = OpenTest0();
        ASSERT_TRUE(d);
        ASSERT_EQ(d->SetText("mode", c.Mode), Status::Good);
        ASSERT_EQ(d->SetNumber("depth", c.Depth), Status::Good);
        ASSERT_EQ(d->SetText("test-picture", "Color pattern"), Status::Good);
        ASSERT_EQ(d->SetNumber("resolution", 25), Status::Good);
        std::vector<uint8_t> pixels;
        Parameters p;
        ASSERT_EQ(d->ScanImage(pixels, p), Status::Good);
        EXPECT_EQ(p.Depth, c.Depth);
        EXPECT_GT(p.Lines, 0);
        // The image is the rows back to back, BytesPerLine each.
        EXPECT_EQ(pixels.size(), size_t(p.BytesPerLine) * size_t(p.Lines));
        QStringList args{"--mode", c.Mode, "--test-picture", "Color pattern", "--resolution", "25"};
        args << "--depth" << QString::number(c.Depth);
        std::vector<uint8_t> expected = ScanimagePixels("test:0", args);
        if (c.Depth == 16)  // PNM samples are big-endian, SANE's native
            for (size_t i = 0; i + 1 < expected.size(); i += 2)
                std::swap(expected[i], expected[i + 1]);
        EXPECT_EQ(pixels, expected);
    }
}

TEST(ScanDevice, ReadErrorsAndFeederEnd)
{
    auto d = OpenTest0();
    ASSERT_TRUE(d);
    ASSERT_EQ(d->SetNumber("resolution", 25), Status::Good);
    // The read-return-value option is only reachable once enable-test-options is set.
    ASSERT_EQ(d->SetNumber("enable-test-options", 1), Status::Good);
    ASSERT_EQ(d->SetText("read-return-value", "SANE_STATUS_JAMMED"), Status::Good);
    std::vector<uint8_t> pixels;
    Parameters p;
    EXPECT_EQ(d->ScanImage(pixels, p), Status::Jammed);
    // The test backend keeps option values across opens, and opens each
    // device once at a time.
    ASSERT_EQ(d->SetText("read-return-value", "Default"), Status::Good);
    // Closing here lets the next open of test:0 succeed.
    d.reset();

    auto f = OpenTest0();
    ASSERT_TRUE(f);
    ASSERT_EQ(f->SetNumber("resolution", 25), Status::Good);
    ASSERT_EQ(f->SetText("source", "Automatic Document Feeder"), Status::Good);
    int pages = 0;
    Status s;
    // The pages < 50 limit bounds the loop should NoDocs never come.
    while ((s = f->ScanImage(pixels, p)) == Status::Good && pages < 50)
        ++pages;
    EXPECT_EQ(s, Status::NoDocs);
    EXPECT_EQ(pages, 10);
}
