/*
 * Checks the scanner parameter record: which defaults it picks from its owner's class info, what
 * it answers when no source manager is reachable, how its text and frame setters bound their
 * input, how sources are chosen by name, what Assign copies, and how the shared log file opens and
 * closes. The FakeDriver fixture replaces the global IETWainDriver hooks with lambdas that list
 * three sources, name a default and fill capabilities, counting each listing and each open. Tests
 * can then check how often a record goes back to the driver. Tests outside the fixture run against
 * the driver as it is installed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QObject>

#include <cstring>
#include <fstream>
#include <memory>

#include "imaging/format/ietwain_params.h"
#include "imaging/format/vivezuzio_defs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

// Stands for the multi-image component, which names itself so.
class FakeMultiIO : public QObject {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TVivezUzMIO")
};

namespace {

// Builds an identity that carries only a product name, with every other byte zero, as the fake
// listing hands out.
TW_IDENTITY Identity(const char* product)
{
    TW_IDENTITY id{};
    std::strncpy(id.ProductName, product, sizeof(id.ProductName));
    return id;
}

// A source manager with three sources that counts how often a source was
// opened to read its capabilities.
class FakeDriver : public ::testing::Test {
protected:
    // The driver is global, so it is saved before any hook is replaced and TearDown puts it back.
    // Every lambda captures this, so no record made in a test may call the driver after the
    // fixture is gone.
    void SetUp() override
    {
        Saved = IETWainDriver();
        // Each call appends the same three names in the same order, so index 0 is "Alpha Scan", 1
        // is "alpha scan 2" and 2 is "Beta".
        IETWainDriver().GetSourceList = [this](std::vector<TW_IDENTITY>& list, TIETWainShared*, QWidget*) {
            ++Listings;
            for (const char* name : {"Alpha Scan", "alpha scan 2", "Beta"})
                list.push_back(Identity(name));
        };
        // DefaultName is read at call time, so a test can change it between calls.
        IETWainDriver().GetDefaultSource = [this](TIETWainShared*, QWidget*) { return DefaultName; };
        // The resolution list is left with Changed at 0, so a copy shows only changes made after
        // the read. DuplexSupported gives Assign a read-only fact to leave out.
        IETWainDriver().GetCapabilities = [this](TIETWainParams&, TIETWSourceCaps& caps, bool, TIETWainShared*,
                                                 QWidget*) {
            ++Opens;
            caps.XResolution.Clear();
            caps.XResolution.Add(100);
            caps.XResolution.Add(300);
            caps.XResolution.Changed = 0;
            caps.DuplexSupported = true;
            return true;
        };
    }
    void TearDown() override { IETWainDriver() = Saved; }

    TIETWainDriver Saved;
    int Listings = 0;
    int Opens = 0;
    std::string DefaultName;
};

// Feeder, duplex and auto feed start on only for an owner whose class info names the multi-image
// component; a plain QObject owner and a null owner get them off.
TEST(TWainParams, DefaultsDependOnOwner)
{
    QObject plain;
    FakeMultiIO multi;
    TIETWainParams single(&plain), many(&multi), none(nullptr);
    for (TIETWainParams* p : {&single, &none}) {
        EXPECT_FALSE(p->GetFeederEnabled());
        EXPECT_FALSE(p->GetDuplexEnabled());
        EXPECT_FALSE(p->GetAutoFeed());
    }
    EXPECT_TRUE(many.GetFeederEnabled());
    EXPECT_TRUE(many.GetDuplexEnabled());
    EXPECT_TRUE(many.GetAutoFeed());
    EXPECT_TRUE(single.ShowSourceDialog);
    EXPECT_TRUE(single.GetBufferedTransfer());
    EXPECT_TRUE(single.GetUseMemoryHandle());
    EXPECT_FALSE(single.GetFileTransfer());
    EXPECT_EQ(single.GetFilter(), ietwUndefined);
}

TEST(TWainParams, NoSourceManagerGivesFallbacksAndLoadsNothing)
{
    TIETWainParams p(nullptr);
    EXPECT_EQ(p.GetSourceCount(), 0);
    EXPECT_EQ(p.GetSourceName(0), "");
    // With no listed source, even the empty name fails; under FakeDriver the same call selects
    // index 0.
    EXPECT_FALSE(p.SelectSourceByName(""));
    EXPECT_EQ(p.GetDefaultSource(), 0);
    EXPECT_EQ(p.GetGamma(), 2.2);
    EXPECT_TRUE(p.GetIndicators());
    EXPECT_EQ(p.GetXResolution()->Count(), 0);
    EXPECT_FALSE(p.GetFromScanner());
    // Reports filled even though nothing was read.
    EXPECT_TRUE(p.CapabilitiesFilled());
    EXPECT_EQ(p.Shared()->ManagerModule, nullptr);
    EXPECT_EQ(p.Shared()->ProxyWindow, nullptr);
    p.FreeResources();
}

TEST(TWainParams, BoundsOfTextsAndFrame)
{
    TIETWainParams p(nullptr);
    // 40 characters are cut to 32.
    p.SetAppProductName(std::string(40, 'x'));
    EXPECT_EQ(p.GetAppProductName(), std::string(32, 'x'));
    p.SetAppManufacturer("short");
    EXPECT_EQ(p.GetAppManufacturer(), "short");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.GetAcquireFrame(i), 0);
    // Only indices 0 to 3 are stored; 4 and -1 are ignored, and reads outside that range give 0.
    p.SetAcquireFrame(2, 8.5);
    p.SetAcquireFrame(4, 1);
    p.SetAcquireFrame(-1, 1);
    EXPECT_EQ(p.GetAcquireFrame(2), 8.5);
    EXPECT_EQ(p.GetAcquireFrame(4), 0);
    EXPECT_EQ(p.GetAcquireFrame(0) + p.GetAcquireFrame(1) + p.GetAcquireFrame(3), 0);
    p.SetDefaultParams();
    EXPECT_EQ(p.GetAcquireFrame(2), 0);
}

TEST(TWainParams, SkipNegotiationTurnsFileTransferOn)
{
    TIETWainParams p(nullptr);
    p.SkipNegotiation = true;
    // File transfer ends up on even though no source manager answers.
    p.GetFromScanner();
    EXPECT_TRUE(p.GetFileTransfer());
}

TEST(TWainParams, IdentityLayout)
{
    // Pins the packed field offsets, so the record matches the byte layout a source manager uses.
    EXPECT_EQ(offsetof(TW_IDENTITY, Manufacturer), 54u);
    EXPECT_EQ(offsetof(TW_IDENTITY, ProductFamily), 88u);
    TW_IDENTITY full{};
    std::memset(full.ProductName, 'N', sizeof(full.ProductName));
    // The product name fills the whole field with no terminator, and the reader still stops at the
    // field's end: 34 characters.
    EXPECT_EQ(IETWProductName(full), std::string(34, 'N'));
    // The filter constants are the TWAIN values shifted up by one.
    EXPECT_EQ(ietwBlack, TWFT_BLACK + 1);
    EXPECT_EQ(ietwRed, TWFT_RED + 1);
}

TEST_F(FakeDriver, SelectSourceByNamePrefixInAnyCase)
{
    // Matching is a case-blind prefix test that takes the first hit in list order. "ALPHA"
    // therefore picks index 0 over "alpha scan 2", the empty name matches index 0, and "b" reaches
    // "Beta" at 2.
    const struct {
        const char* name;
        bool found;
        int32_t index;
    } cases[] = {
        {"ALPHA", true, 0}, {"alpha scan 2", true, 1}, {"", true, 0}, {"Gamma", false, -1}, {"b", true, 2},
    };
    for (const auto& c : cases) {
        // A new record for each case reads the list once: five cases plus the record at the end
        // make six listings.
        TIETWainParams p(nullptr);
        EXPECT_EQ(p.SelectSourceByName(c.name), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(p.GetSelectedSource(), c.index) << c.name;
        }
    }
    TIETWainParams p(nullptr);
    EXPECT_EQ(p.GetSourceCount(), 3);
    EXPECT_EQ(p.GetSourceName(1), "alpha scan 2");
    EXPECT_EQ(p.GetSourceName(3), "");
    EXPECT_EQ(Listings, 6);  // read once per object
}

TEST_F(FakeDriver, ReselectingTheCurrentSourceRereadsNothing)
{
    TIETWainParams p(nullptr);
    // Selecting a source opens it once to read its capabilities.
    ASSERT_TRUE(p.SelectSourceByName("beta"));
    EXPECT_EQ(Opens, 1);
    // The same index under a different case reopens nothing, and the resolution list comes from
    // the capabilities already read.
    EXPECT_TRUE(p.SelectSourceByName("Beta"));
    EXPECT_EQ(Opens, 1);
    EXPECT_EQ(p.GetXResolution()->Count(), 2);  // already read
    EXPECT_EQ(Opens, 1);
    EXPECT_TRUE(p.GetDuplexSupported());
}

TEST_F(FakeDriver, DefaultSourceByPrefix)
{
    TIETWainParams p(nullptr);
    DefaultName = "alpha scan 2";
    // "Nothing" matches no source and falls back to index 0.
    EXPECT_EQ(p.GetDefaultSource(), 1);
    DefaultName = "Beta";
    EXPECT_EQ(p.GetDefaultSource(), 2);
    DefaultName = "Nothing";
    EXPECT_EQ(p.GetDefaultSource(), 0);
}

TEST_F(FakeDriver, AssignCopiesListsByValue)
{
    // Held on the heap so the source can be destroyed before the copy is checked.
    auto a = std::make_unique<TIETWainParams>(nullptr);
    a->SelectSourceByName("Beta");
    a->GetXResolution()->SetCurrentValue(300);
    a->SetAppProductFamily("fam");
    a->LastReturnCode = 7;
    a->SetFilter(ietwCyan);
    a->SetAcquireFrame(3, 11);

    auto b = std::make_unique<TIETWainParams>(nullptr);
    // The copy takes the source list, the selection, the app texts, the filter, the frame and the
    // changed resolution list with its current value. It resets CapabilitiesFilled and
    // LastReturnCode.
    b->Assign(a.get());
    a.reset();  // the copy owns everything it holds
    EXPECT_EQ(b->GetSourceCount(), 3);
    EXPECT_EQ(b->GetSourceName(2), "Beta");
    EXPECT_EQ(b->GetSelectedSource(), 2);
    EXPECT_FALSE(b->CapabilitiesFilled());
    EXPECT_EQ(b->LastReturnCode, 0);
    EXPECT_EQ(b->GetAppProductFamily(), "fam");
    EXPECT_EQ(b->Capabilities().XResolution.Count(), 2);
    EXPECT_EQ(b->Capabilities().XResolution.CurrentValue(), 300);
    EXPECT_EQ(b->Capabilities().XResolution.Changed, ielCurrentValue);
    EXPECT_FALSE(b->Capabilities().DuplexSupported);  // read-only facts are not copied
    EXPECT_EQ(b->Capabilities().Filter, ietwCyan);
    EXPECT_EQ(b->Capabilities().AcquireFrameBottom, 11);

    // Copying a copy keeps the chosen value as item 1 of the list.
    TIETWainParams c(nullptr);
    c.Assign(b.get());
    b.reset();
    EXPECT_EQ(c.Capabilities().XResolution.GetItem(1), 300);
}

TEST(TWainParams, LogFileIsCreatedAnewAndShared)
{
    // The temp file is given some content, so the test can check that SetLogFile truncates it.
    char name[] = "/tmp/dc-twainlog-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "old", 3), 3);
    close(fd);
    TIETWainParams::SetLogFile(name);
    EXPECT_EQ(TIETWainParams::GetLogFile(), name);
    // The log is one global stream: a name opens it, and an empty name closes it and leaves the
    // global null.
    ASSERT_NE(iegTWainLogFile, nullptr);
    EXPECT_EQ(iegTWainLogFile->Size(), 0);
    TIETWainParams::SetLogFile("");
    EXPECT_EQ(iegTWainLogFile, nullptr);
    EXPECT_EQ(TIETWainParams::GetLogFile(), "");
    unlink(name);
    // A path in a missing folder throws EFCreateError. The last call makes sure no global log
    // stays open for later tests.
    EXPECT_THROW(TIETWainParams::SetLogFile("/nonexistent-folder/log.txt"), EFCreateError);
    TIETWainParams::SetLogFile("");
}

}  // namespace

#include "test_ietwain_params.moc"
