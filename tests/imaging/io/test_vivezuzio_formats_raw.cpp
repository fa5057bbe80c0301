// The component's camera RAW operation: content detection finds a sensor
// dump no other probe takes, loading goes through the camera RAW reader, and
// the preview read fills the parameters only.
#include <gtest/gtest.h>

#include <atomic>

#include "imaging/codecs/jpegfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_registry.h"
#include "platform/base/Streams.h"
#include "tests/imaging/codecs/CamRawFixtures.h"
#include "tests/platform/TestFiles.h"

TEST(CameraRawFormat, DetectedLoadedAndPreviewed)
{
    IEIOInitialize();
    TScratchDir dir;
    const std::string path = dir.Path() + "/sensor.raw";
    WriteWhole(path, camrawfix::BRFile(64, 48));

    TStringStream probe(camrawfix::BRFile(64, 48));
    EXPECT_EQ(FindStreamFormat(probe), ioRAW);
    EXPECT_EQ(FindFileFormat(path, false), ioRAW);

    TVivezUzIO io;
    io.LoadFromFile(path);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioRAW);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 62);
    EXPECT_EQ(io.IEBitmap()->GetHeight(), 46);
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);

    TVivezUzIO info;
    info.ParamsFromFileFormat(path, ioRAW);
    EXPECT_EQ(info.Params().FILETYPE, ioRAW);
    EXPECT_EQ(info.Params().RAW_CAMERA, "Nucore RAW ");
    EXPECT_EQ(info.Params().WIDTH, 62);

    // Unknown bytes stay unknown and a load of them aborts.
    WriteWhole(path, std::string(5000, 'x'));
    TVivezUzIO bad;
    bad.LoadFromFileRAW(path);
    EXPECT_TRUE(bad.Aborting());
}

TEST(CameraRawFormat, EmbeddedJpegLoadsAsTheImage)
{
    IEIOInitialize();
    TScratchDir dir;
    TIEBitmap picture(40, 30, ie24RGB);
    picture.Fill(0x3366CC);
    TIOParamsVals params;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    TStringStream jpeg;
    WriteJPegStream(jpeg, &picture, params, progress);
    const std::string path = dir.Path() + "/photo.crw";
    WriteWhole(path, camrawfix::HeapFile(camrawfix::Heap({{0x2007, jpeg.DataString()}})));

    TVivezUzIO io;
    io.IEBitmap()->Allocate(5, 5, ie24RGB);
    int finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    io.LoadJpegFromFileCRW("");
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 5);
    EXPECT_EQ(finished, 0);

    io.LoadJpegFromFileCRW(path);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 40);
    EXPECT_EQ(io.IEBitmap()->GetHeight(), 30);
    EXPECT_EQ(io.Params().FILETYPE, ioRAW);
    EXPECT_EQ(io.Params().FILENAME, path);

    // A heap without a JPEG leaves the image as it was.
    WriteWhole(path, camrawfix::HeapFile(camrawfix::Heap({{0x080B, std::string("x\0", 2)}})));
    io.LoadJpegFromFileCRW(path);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 40);
    EXPECT_FALSE(io.Aborting());

    // A damaged embedded JPEG (its header whole, its scan data ending at
    // once) still ends in the finish event, with the abort flag up.
    std::string bad = jpeg.DataString();
    const size_t sos = bad.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    const size_t data = sos + 2 + (size_t(uint8_t(bad[sos + 2])) << 8 | uint8_t(bad[sos + 3]));
    bad = bad.substr(0, data) + "\xFF\xD9";
    WriteWhole(path, camrawfix::HeapFile(camrawfix::Heap({{0x2007, bad}})));
    io.LoadJpegFromFileCRW(path);
    EXPECT_EQ(finished, 3);
    EXPECT_TRUE(io.Aborting());
    EXPECT_THROW(io.LoadJpegFromFileCRW(dir.Path() + "/missing.crw"), EFOpenError);
}
