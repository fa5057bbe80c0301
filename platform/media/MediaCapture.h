// Live video sources: video4linux2 cameras and virtual devices made of the
// media libraries' filter graphs (lavfi, for example
// "testsrc=size=160x120:rate=10"), listed by friendly name. A capture reads
// its device on a thread of its own, keeps the latest frame as 24-bit BGR,
// optionally writes the frames into an AVI or ASF file, and calls OnFrame
// for every frame from that thread.
//
// Virtual devices are listed when the environment variable
// DC_VIRTUAL_VIDEO_INPUTS names them: entries separated by newlines, each
// "friendly name|graph" or a bare graph (then named "Test source").
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TMediaDevice {
    std::string Name;    // friendly name
    std::string Format;  // "video4linux2" or "lavfi"
    std::string Url;     // device node or graph
};

// Video inputs: cameras first, then the virtual devices.
std::vector<TMediaDevice> MediaVideoInputs();
// The names of the audio encoders that have a code in AVI files.
std::vector<std::string> MediaAudioEncoderNames();

// One capture format of a camera: a four-character pixel format and the
// range of frame sizes it offers.
struct TMediaCaptureFormat {
    std::string FourCC;
    int32_t MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0, StepX = 0, StepY = 0;
};
// Empty for devices that are no camera, or that cannot be asked.
std::vector<TMediaCaptureFormat> MediaCaptureFormats(const TMediaDevice& Device);

class TMediaCapture {
public:
    TMediaCapture();
    ~TMediaCapture();  // stops
    TMediaCapture(const TMediaCapture&) = delete;
    TMediaCapture& operator=(const TMediaCapture&) = delete;

    // Opens the device; with a CaptureFile ending in ".avi" or ".asf" (any
    // letter case) its frames are also written there, compressed by the
    // encoder of VideoCodec ("" for uncompressed frames in AVI). Width and
    // Height other than 0 ask a camera for that size. False, with ErrorText,
    // when the device cannot be opened.
    bool Open(const TMediaDevice& Device, const std::string& CaptureFile, const std::string& VideoCodec,
              int32_t Width = 0, int32_t Height = 0);
    bool IsOpen() const;
    // Frames flow between Start and Stop; Close ends the file.
    void Start();
    void Stop();
    bool Running() const { return FRunning.load(); }
    void Close();

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // 100-nanosecond units a frame; 0 when the device does not say.
    int64_t AverageTimePerFrame() const { return FTimePerFrame; }
    // The latest frame as top-down BGR rows; false before the first.
    bool LatestFrame(std::vector<uint8_t>& Pixels);
    int64_t FramesSeen() const { return FFrames.load(); }
    const std::string& ErrorText() const { return FError; }

    // Called on the reader thread after each frame is stored.
    std::function<void()> OnFrame;

private:
    struct TImpl;
    void Run();
    std::unique_ptr<TImpl> F;
    std::thread FThread;
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FStop{false};
    std::atomic<int64_t> FFrames{0};
    std::mutex FLock;  // the latest frame
    std::vector<uint8_t> FLatest;
    int32_t FWidth = 0, FHeight = 0;
    int64_t FTimePerFrame = 0;
    std::string FError;
};
