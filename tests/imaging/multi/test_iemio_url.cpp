// The multi-image component loading from internet addresses: every frame of
// an animated GIF and of a multi-page TIFF from memory, other formats through
// a temporary file named after the content type, failures reported.
#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/core/iebitmap.h"
#include "imaging/core/vivezuzio_defs_temp.h"
#include "imaging/multi/iemio.h"
#include "imaging/multi/iemview.h"
#include "platform/base/Streams.h"
#include "tests/imaging/multi/MViewTestEnv.h"
#include "tests/platform/HttpTestServer.h"

namespace {

// A view of N images of W x H, each in its own colour.
std::unique_ptr<TVivezUzMView> ViewOf(int N, int W, int H)
{
    auto v = std::make_unique<TVivezUzMView>();
    for (int i = 0; i < N; ++i) {
        TIEBitmap b(W, H, ie24RGB);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(40 * i), uint8_t(200 - 40 * i), uint8_t(x + y)});
        v->SetIEBitmap(v->AppendImage(), &b);
    }
    return v;
}

template <class TSave>
std::string Encoded(int N, TSave Save)
{
    auto v = ViewOf(N, 16, 12);
    TStringStream s;
    (v->GetVivezUzMIO()->*Save)(s);
    return s.DataString();
}

struct TTempFolder {
    std::filesystem::path Dir;
    std::string Saved = DefTEMPPATH;
    TTempFolder()
    {
        char tmpl[] = "/tmp/dc-mio-url-XXXXXX";
        Dir = mkdtemp(tmpl);
        DefTEMPPATH = Dir.string();
    }
    ~TTempFolder()
    {
        DefTEMPPATH = Saved;
        std::filesystem::remove_all(Dir);
    }
    // No file of the loaders' own is left (the view keeps its images here too).
    bool Empty() const
    {
        for (const auto& e : std::filesystem::directory_iterator(Dir))
            if (e.path().filename().string().rfind("ietemp", 0) == 0)
                return false;
        return true;
    }
};

} // namespace

TEST(MultiIOURL, FramesOfGIFAndTIFFLandAtTheSelectedImage)
{
    THttpTestServer server;
    server.Serve("/anim.gif", {200, "image/gif", Encoded(3, &TVivezUzMIO::SaveToStreamGIF)});
    // A wrong content type does not matter: the data decides.
    server.Serve("/pages", {200, "application/octet-stream", Encoded(4, &TVivezUzMIO::SaveToStreamTIFF)});
    auto view = ViewOf(2, 5, 5);
    view->SetSelectedItem(1);
    TVivezUzMIO& mio = *view->GetVivezUzMIO();
    int finished = 0;
    mio.OnFinishWork = [&](TObject*) { ++finished; };
    mio.LoadFromFile(server.Address() + "/anim.gif");
    EXPECT_FALSE(mio.Aborting());
    ASSERT_EQ(view->GetImageCount(), 5);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(view->GetImageWidth(i), 16) << i;
    EXPECT_EQ(view->GetImageWidth(4), 5);  // the old image 1 moved behind them
    EXPECT_EQ(mio.GetParamsCount(), 5);
    EXPECT_EQ(finished, 1);

    view->Deselect();
    mio.LoadFromURL(server.Address() + "/pages");
    EXPECT_FALSE(mio.Aborting());
    EXPECT_EQ(view->GetImageCount(), 9);
    EXPECT_EQ(view->GetImageHeight(8), 12);
}

// Other formats go through a temporary file that is gone afterwards; a
// content type cannot put a path into its name.
TEST(MultiIOURL, OtherFormatsThroughATemporaryFile)
{
    TTempFolder temp;
    THttpTestServer server;
    TVivezUzIO io;
    io.IEBitmap()->Allocate(20, 10, ie24RGB);
    io.IEBitmap()->Fill(0x336699);
    TStringStream jpeg;
    io.SaveToStreamJpeg(jpeg);
    server.Serve("/p", {200, "image/jpeg", jpeg.DataString()});
    server.Serve("/q", {200, "image/../../../x", jpeg.DataString()});
    auto view = ViewOf(0, 1, 1);
    TVivezUzMIO& mio = *view->GetVivezUzMIO();
    mio.LoadFromURL(server.Address() + "/p");
    EXPECT_FALSE(mio.Aborting());
    ASSERT_EQ(view->GetImageCount(), 1);
    EXPECT_EQ(view->GetImageWidth(0), 20);
    EXPECT_TRUE(temp.Empty());

    mio.LoadFromURL(server.Address() + "/q");
    EXPECT_TRUE(temp.Empty());
    EXPECT_FALSE(std::filesystem::exists(temp.Dir.parent_path().parent_path() / "x"));
}

TEST(MultiIOURL, FailuresAbortAndFinish)
{
    THttpTestServer server;
    auto view = ViewOf(1, 5, 5);
    TVivezUzMIO& mio = *view->GetVivezUzMIO();
    int finished = 0;
    mio.OnFinishWork = [&](TObject*) { ++finished; };
    const std::pair<std::string, bool> cases[] = {
        {server.Address() + "/missing", true},
        {"https://127.0.0.1/x.gif", true},
        {"http://127.0.0.1", false},
    };
    for (const auto& [url, aborting] : cases) {
        finished = 0;
        mio.LoadFromURL(url);
        EXPECT_EQ(mio.Aborting(), aborting) << url;
        EXPECT_EQ(finished, 1) << url;
        EXPECT_EQ(view->GetImageCount(), 1) << url;
    }
}
