// The media graph object: its name tables, a media file positioned by time
// and by frame, and live virtual devices delivering frames to a notify
// window, chosen by name and instance, with and without a capture file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <filesystem>

#include "imaging/core/iebitmap.h"
#include "imaging/multi/ieds.h"
#include "platform/gui/Messages.h"
#include "tests/platform/media/MediaFixtures.h"

namespace {

// Collects the new-frame messages it is sent.
class TNotifyTarget : public QObject {
public:
    // The LParam of each new-frame message, in arrival order; the live-device test expects every
    // entry to equal the graph's handle.
    std::vector<intptr_t> Frames;
    // Only IEM_DSHOWNEWFRAME messages are recorded and reported as handled; every other event goes
    // on to QObject::event, so ordinary object events still work.
    bool event(QEvent* e) override
    {
        if (e->type() == static_cast<QEvent::Type>(IEM_DSHOWNEWFRAME)) {
            Frames.push_back(static_cast<TMessageEvent*>(e)->LParam);
            return true;
        }
        return QObject::event(e);
    }
};

// Polls Done, processing queued events in slices of up to 10 ms and sleeping 5 ms between tries,
// so that messages posted by the graph reach TNotifyTarget; returns false as soon as more than Ms
// milliseconds have passed.
bool WaitUntil(const std::function<bool()>& Done, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > Ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// The virtual devices of these tests, listed as the environment names them.
struct TVirtualDevices {
    // Three inputs, one per line: two named Camera that differ only in colour (red first, blue
    // second) at 8x6, and Dark at 64x48, all at 10 frames a second in bgr24. Each test builds this
    // object before its TIEDirectShow.
    TVirtualDevices()
    {
        ::setenv("DC_VIRTUAL_VIDEO_INPUTS",
                 "Camera|color=c=0xFF0000:size=8x6:rate=10,format=bgr24\n"
                 "Camera|color=c=0x0000FF:size=8x6:rate=10,format=bgr24\n"
                 "Dark|color=c=0x102030:size=64x48:rate=10,format=bgr24",
                 1);
    }
    // Removing the variable keeps these inputs out of any test that runs later in the same
    // process.
    ~TVirtualDevices() { ::unsetenv("DC_VIRTUAL_VIDEO_INPUTS"); }
};

// The centre pixel, at (W/2, H/2); for the 64x48 Dark device that is (32, 24).
TRGB Pixel(TIEBitmap& B)
{
    return B.GetPixels_ie24RGB(B.GetWidth() / 2, B.GetHeight() / 2);
}

TEST(DirectShow, NameTables)
{
    // Standards combine as bit flags: 1|16 gives two names joined by a space, while 0 and the
    // unlisted bit 64 give an empty string.
    EXPECT_EQ(IEDSVideoStandardsText(1 | 16), "NTSC_M PAL_B");
    EXPECT_EQ(IEDSVideoStandardsText(0), "");
    EXPECT_EQ(IEDSVideoStandardsText(64), "");
    EXPECT_EQ(IEDSSubtypeGUID("YUY2"), "32595559-0000-0010-8000-00AA00389B71");
    // Name lookup also accepts the GUID written in lower case.
    EXPECT_EQ(IEDSSubtypeName("32595559-0000-0010-8000-00aa00389b71"), "YUY2");
    EXPECT_EQ(IEDSSubtypeGUID("RGB24"), "E436EB7D-524F-11CE-9F53-0020AF0BA770");
    EXPECT_EQ(IEDSSubtypeName("E436EB7D-524F-11CE-9F53-0020AF0BA770"), "RGB24");
    // An unknown name gets the same GUID as CLPL.
    EXPECT_EQ(IEDSSubtypeGUID("nothing"), IEDSSubtypeGUID("CLPL"));
    EXPECT_EQ(IEDSSubtypeName("00000000-0000-0000-0000-000000000000"), "");
    TIEDSStreamFormat f{320, 240, IEDSSubtypeGUID("MJPG")};
    // An empty subtype name changes only the size and keeps MJPG, while an unlisted name sets the
    // CLPL subtype.
    IEDSSetStreamFormat(f, 640, 480, "");
    EXPECT_EQ(f.Width, 640);
    EXPECT_EQ(f.Subtype, IEDSSubtypeGUID("MJPG"));
    IEDSSetStreamFormat(f, 640, 480, "unlisted");
    EXPECT_EQ(f.Subtype, IEDSSubtypeGUID("CLPL"));
}

TEST(DirectShow, MediaFileByTimeAndByFrame)
{
    const std::string raw = TMediaFixtures::Get().RawAvi();
    TIEDirectShow ds;
    // Before Connect there is no graph, so the duration reads 0.
    EXPECT_EQ(ds.GetDuration(), 0);
    ds.SourceFile = raw;
    ds.GrabFrames = true;
    ds.Connect();
    ds.Pause();
    ASSERT_TRUE(ds.GetGraphCreated());
    EXPECT_EQ(ds.GetXTimeFormat(), tfTime);
    // Media time counts in 100 ns units: 100000000 is 10 s and 400000 is 40 ms, which is 25 frames
    // a second and so 250 frames once the format is tfFrame.
    EXPECT_EQ(ds.GetDuration(), 100000000);
    EXPECT_EQ(ds.GetAverageTimePerFrame(), 400000);
    ds.SetXTimeFormat(tfFrame);
    EXPECT_EQ(ds.GetXTimeFormat(), tfFrame);
    EXPECT_EQ(ds.GetDuration(), 250);
    // Frame 125 is the middle one; the grabbed rows are compared byte for byte with OracleFrame's
    // decode of the same frame.
    ds.SetPosition(125);
    TIEBitmap b;
    ds.GetSample(&b);
    std::string px;
    for (int y = 0; y < b.GetHeight(); ++y)
        px.append(static_cast<const char*>(b.GetScanLine(y)), size_t(b.GetWidth()) * 3);
    EXPECT_EQ(px, OracleFrame(raw, 125));
    // Positions are now in frames, so one step from 125 lands on 126.
    EXPECT_TRUE(ds.Step(1));
    EXPECT_EQ(ds.GetPosition(), 126);
    // Disconnect drops the graph, and with it the duration goes back to 0.
    ds.Disconnect();
    EXPECT_FALSE(ds.GetGraphCreated());
    EXPECT_EQ(ds.GetDuration(), 0);

    // A container without a frame count stays in media time.
    const std::string mkv =
        TMediaFixtures::Get().Make("ds.mkv", "-f lavfi -i testsrc=size=32x32:rate=25:duration=2 -c:v mjpeg");
    // The same object is reused: after Disconnect only SourceFile changes before the next Connect.
    ds.SourceFile = mkv;
    ds.Connect();
    ds.SetXTimeFormat(tfFrame);
    // tfFrame is refused here, so the format stays tfTime and the 2 s clip reads 20000000.
    EXPECT_EQ(ds.GetXTimeFormat(), tfTime);
    EXPECT_EQ(ds.GetDuration(), 20000000);
}

TEST(DirectShow, LiveDeviceDeliversFramesToTheNotifyWindow)
{
    TVirtualDevices devices;
    TIEDirectShow ds;
    // The three entries of TVirtualDevices; index 2 is Dark and the second argument of
    // SetVideoInput is the instance.
    ASSERT_EQ(ds.GetVideoInputs().size(), 3u);
    ds.SetVideoInput(2, 0);
    ASSERT_TRUE(ds.HasVideoInput());
    ds.GrabFrames = true;
    TNotifyTarget window;
    // New frames arrive as IEM_DSHOWNEWFRAME messages on window; IEM_DSHOWEVENT is given for graph
    // events.
    ds.SetNotifyWindow(&window, IEM_DSHOWNEWFRAME, IEM_DSHOWEVENT);
    ds.Connect();
    ds.Run();
    EXPECT_EQ(ds.State(), gsRunning);
    QElapsedTimer t;
    t.start();
    // At 10 frames a second five frames take about half a second; 10 s is only the upper bound.
    ASSERT_TRUE(WaitUntil([&] { return window.Frames.size() >= 5; }, 10000));
    // Paced at the device's rate, not as fast as it can be read.
    EXPECT_LE(ds.FramesCaptured(), 10 * t.elapsed() / 1000 + 5);
    // Every message carries the graph's own handle, and FromHandle maps it back to ds, so a
    // receiver can find the sender.
    for (intptr_t h : window.Frames)
        EXPECT_EQ(h, ds.Handle());
    EXPECT_EQ(TIEDirectShowLink::FromHandle(window.Frames[0]), &ds);
    TIEBitmap b;
    ds.GetSample(&b);
    // A width of 64 shows that Dark was opened and not a Camera; its centre pixel must be its
    // configured colour.
    ASSERT_EQ(b.GetWidth(), 64);
    const TRGB c = Pixel(b);
    EXPECT_EQ(c.r, 0x10);
    EXPECT_EQ(c.g, 0x20);
    EXPECT_EQ(c.b, 0x30);
    ds.Stop();
    ds.Disconnect();
}

TEST(DirectShow, DevicesChosenByNameAndInstance)
{
    TVirtualDevices devices;
    // Connects, runs, waits for a first frame, grabs it and disconnects; if no frame came the
    // bitmap is empty and TRGB{1,1,1} is returned, which fails the colour checks.
    auto colourOf = [](TIEDirectShow& ds) {
        ds.GrabFrames = true;
        ds.Connect();
        ds.Run();
        TIEBitmap b;
        WaitUntil([&] { return ds.FramesCaptured() > 0; }, 10000);
        ds.GetSample(&b);
        ds.Disconnect();
        return b.GetWidth() > 0 ? Pixel(b) : TRGB{1, 1, 1};
    };
    TIEDirectShow ds;
    ds.SetVideoInput(0, 1);  // the second "Camera"
    EXPECT_EQ(colourOf(ds).b, 0xFF);
    ds.SetVideoInput(1, 0);  // "Camera" by the second entry's name: the first
    EXPECT_EQ(colourOf(ds).r, 0xFF);
    ds.SetVideoInput(7, 0);  // past the list: kept
    EXPECT_EQ(colourOf(ds).r, 0xFF);
    // A negative index leaves no input chosen, unlike an index past the end.
    ds.SetVideoInput(-1, 0);
    EXPECT_FALSE(ds.HasVideoInput());
}

TEST(DirectShow, CaptureFilesAndCodecs)
{
    TVirtualDevices devices;
    const auto dir = TMediaFixtures::Get().Dir();
    TIEDirectShow ds;
    ds.SetVideoInput(2, 0);
    ds.GrabFrames = true;
    // The capture goes to X.AVI while GrabFrames still feeds samples; ffprobe must then report the
    // avi format.
    ds.CaptureFile = (dir / "X.AVI").string();
    ds.Connect();
    ds.Run();
    WaitUntil([&] { return ds.FramesCaptured() >= 3; }, 10000);
    // Disconnect ends the capture before ffprobe reads the file.
    ds.Disconnect();
    EXPECT_EQ(CommandOutput("ffprobe -v error -show_entries format=format_name -of csv=p=0 '" + ds.CaptureFile + "'"),
              "avi\n");

    // With a compressor chosen there is no grabber.
    const auto& codecs = ds.GetVideoCodecs();
    // Position of the first codec whose name contains JPEG; SetVideoCodec takes it as an index
    // into GetVideoCodecs.
    const auto mjpeg = std::find_if(codecs.begin(), codecs.end(),
                                    [](const std::string& n) { return n.find("JPEG") != std::string::npos; });
    ASSERT_NE(mjpeg, codecs.end());
    ds.SetVideoCodec(static_cast<int32_t>(mjpeg - codecs.begin()));
    ds.CaptureFile = (dir / "x.mp4").string();
    ds.Connect();
    ds.Run();
    WaitUntil([&] { return ds.FramesCaptured() >= 2; }, 10000);
    TIEBitmap b;
    ds.GetSample(&b);
    // With a compressor chosen the grab gives an empty bitmap.
    EXPECT_TRUE(b.IsEmpty());
    ds.Disconnect();
    // No x.mp4 exists after Disconnect.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.mp4"));
}

} // namespace
