/*
 * Lists video inputs by probing /dev/video* nodes through V4L2, then adds the virtual lavfi
 * sources named in the environment, and asks cameras for their formats. TMediaCapture opens a
 * device through the media libraries with Open. Start runs Run on its own thread, which reads
 * packets, decodes them, paces the frames by their time stamps and converts each one to BGR24.
 * Each frame then goes to an optional TMediaWriter file and to FLatest, which is guarded by FLock.
 * Run uses F without a lock, so Close first stops and joins the thread and only then ends the file
 * and releases F.
 */
#include "platform/media/MediaCapture.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/media/MediaInternal.h"
#include "platform/media/MediaWriter.h"

namespace {

// The static local registers the device formats only once per process, and C++ makes that first
// call thread-safe. When the libraries are missing, the check fails again on each call and sets
// Error.
bool DevicesReady(std::string& Error)
{
    if (!MediaLibrariesReady(Error))
        return false;
    static const bool registered = [] {
        Av().avdevice_register_all();
        return true;
    }();
    return registered;
}

std::string Lower(std::string S)
{
    // Each char goes through unsigned char before std::tolower, which is undefined for negative
    // values.
    std::transform(S.begin(), S.end(), S.begin(), [](unsigned char c) { return std::tolower(c); });
    return S;
}

} // namespace

std::vector<TMediaDevice> MediaVideoInputs()
{
    std::vector<TMediaDevice> list;
    std::error_code ec;
    // The set sorts the nodes and drops duplicates; it sorts them as text, so "/dev/video10" comes
    // before "/dev/video2".
    std::set<std::string> nodes;
    // With the error_code overload, a /dev that cannot be read ends the loop quietly instead of
    // throwing.
    for (const auto& e : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("video", 0) == 0)
            nodes.insert(e.path().string());
    }
    for (const std::string& node : nodes) {
        // O_NONBLOCK keeps the open from waiting on a busy device. A node that cannot be opened is
        // skipped.
        const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0)
            continue;
        v4l2_capability cap{};
        // A nonzero device_caps describes this node alone, while capabilities covers the whole
        // device. Nodes without video capture, such as metadata nodes, are left out.
        const bool camera = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 &&
                            ((cap.device_caps ? cap.device_caps : cap.capabilities) & V4L2_CAP_VIDEO_CAPTURE);
        ::close(fd);
        if (camera)
            list.push_back({std::string(reinterpret_cast<const char*>(cap.card),
                                        strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card)),
                            "video4linux2", node});
    }
    if (const char* env = std::getenv("DC_VIRTUAL_VIDEO_INPUTS")) {
        std::string all = env;
        size_t start = 0;
        // The test uses <= so that the last entry is read even without a newline after it. For
        // example, "Cam|testsrc\n" yields "Cam|testsrc" and then an empty entry, which is skipped.
        // The loop ends when start reaches size + 1.
        while (start <= all.size()) {
            size_t end = all.find('\n', start);
            if (end == std::string::npos)
                end = all.size();
            const std::string entry = all.substr(start, end - start);
            if (!entry.empty()) {
                // The split is at the first bar, so "A|b|c" becomes the name "A" and the graph
                // "b|c".
                const size_t bar = entry.find('|');
                if (bar == std::string::npos)
                    list.push_back({"Test source", "lavfi", entry});
                else
                    list.push_back({entry.substr(0, bar), "lavfi", entry.substr(bar + 1)});
            }
            start = end + 1;
        }
    }
    return list;
}

std::vector<std::string> MediaAudioEncoderNames()
{
    std::vector<std::string> names;
    std::string error;
    if (!MediaLibrariesReady(error))
        return names;
    // av_codec_get_tag expects a list of tag tables that ends in nullptr. Only audio encoders with
    // a RIFF code are named.
    const AVCodecTag* const tags[] = {Av().avformat_get_riff_audio_tags(), nullptr};
    void* it = nullptr;
    while (const AVCodec* c = Av().av_codec_iterate(&it))
        if (Av().av_codec_is_encoder(c) && c->type == AVMEDIA_TYPE_AUDIO && Av().av_codec_get_tag(tags, c->id) != 0)
            names.push_back(c->long_name ? c->long_name : c->name);
    return names;
}

std::vector<TMediaCaptureFormat> MediaCaptureFormats(const TMediaDevice& Device)
{
    std::vector<TMediaCaptureFormat> list;
    // Only video4linux2 devices are asked, so lavfi sources get an empty list.
    if (Device.Format != "video4linux2")
        return list;
    const int fd = ::open(Device.Url.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return list;
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The cap of 256 indices bounds the loop even if a driver keeps answering.
    for (desc.index = 0; desc.index < 256 && ::ioctl(fd, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
        TMediaCaptureFormat f;
        for (int i = 0; i < 4; ++i)
            f.FourCC += static_cast<char>((desc.pixelformat >> (8 * i)) & 0xFF);
        v4l2_frmsizeenum size{};
        size.pixel_format = desc.pixelformat;
        for (size.index = 0; size.index < 256 && ::ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            int32_t w0, h0, w1, h1, sx = 0, sy = 0;
            // A discrete size is a single point. Stepwise and continuous sizes give a range and
            // the steps within it.
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                w0 = w1 = static_cast<int32_t>(size.discrete.width);
                h0 = h1 = static_cast<int32_t>(size.discrete.height);
            } else {
                w0 = static_cast<int32_t>(size.stepwise.min_width);
                h0 = static_cast<int32_t>(size.stepwise.min_height);
                w1 = static_cast<int32_t>(size.stepwise.max_width);
                h1 = static_cast<int32_t>(size.stepwise.max_height);
                sx = static_cast<int32_t>(size.stepwise.step_width);
                sy = static_cast<int32_t>(size.stepwise.step_height);
            }
            // The first size sets the range and later sizes widen it. For example, discrete sizes
            // 640x480 and then 320x240 give a minimum of 320x240 and a maximum of 640x480.
            if (size.index == 0) {
                f.MinWidth = w0, f.MinHeight = h0, f.MaxWidth = w1, f.MaxHeight = h1;
            } else {
                f.MinWidth = std::min(f.MinWidth, w0), f.MinHeight = std::min(f.MinHeight, h0);
                f.MaxWidth = std::max(f.MaxWidth, w1), f.MaxHeight = std::max(f.MaxHeight, h1);
            }
            // The steps come from the last size read, and they are 0 for discrete sizes.
            f.StepX = sx, f.StepY = sy;
            // A stepwise or continuous entry covers the format's whole range, so enumeration stops
            // after it.
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
        }
        list.push_back(f);
    }
    ::close(fd);
    return list;
}

// Owns the media library objects of one open device. The free functions take the address and
// accept pointers that are still null, so a TImpl left half-built by a failed Open is released by
// this same destructor.
struct TMediaCapture::TImpl {
    AVFormatContext* Format = nullptr;
    AVCodecContext* Codec = nullptr;
    AVStream* Stream = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    TMediaScaler Scaler;
    TMediaWriter Writer;
    // One BGR24 frame, Width * Height * 3 bytes, reused for every frame.
    std::vector<uint8_t> Rows;

    ~TImpl()
    {
        Av().av_frame_free(&Frame);
        Av().av_packet_free(&Packet);
        Av().avcodec_free_context(&Codec);
        Av().avformat_close_input(&Format);
    }
};

TMediaCapture::TMediaCapture() = default;

TMediaCapture::~TMediaCapture()
{
    // Close joins the reader thread before the members it uses are destroyed.
    Close();
}

bool TMediaCapture::IsOpen() const
{
    return F != nullptr;
}

bool TMediaCapture::Open(const TMediaDevice& Device, const std::string& CaptureFile, const std::string& VideoCodec,
                         int32_t Width, int32_t Height)
{
    // A capture that is already open is closed first, so Open can be called again.
    Close();
    FError.clear();
    if (!DevicesReady(FError))
        return false;
    auto f = std::make_unique<TImpl>();
    const AVInputFormat* input = Av().av_find_input_format(Device.Format.c_str());
    AVDictionary* options = nullptr;
    // The size is asked for only when both Width and Height are positive, for example "640x480".
    if (Width > 0 && Height > 0)
        Av().av_dict_set(&options, "video_size", (std::to_string(Width) + "x" + std::to_string(Height)).c_str(), 0);
    // An unknown input format counts as a failed open. The dictionary is freed whether or not the
    // open succeeded.
    const int opened = input ? Av().avformat_open_input(&f->Format, Device.Url.c_str(), input, &options) : -1;
    Av().av_dict_free(&options);
    // On every failure below, f goes out of scope and its destructor frees whatever was made so
    // far.
    if (opened < 0 || Av().avformat_find_stream_info(f->Format, nullptr) < 0) {
        FError = "cannot open " + Device.Name;
        return false;
    }
    const int index = Av().av_find_best_stream(f->Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = index >= 0 ? Av().avcodec_find_decoder(f->Format->streams[index]->codecpar->codec_id) : nullptr;
    if (!codec) {
        FError = "no video from " + Device.Name;
        return false;
    }
    f->Stream = f->Format->streams[index];
    f->Codec = Av().avcodec_alloc_context3(codec);
    f->Packet = Av().av_packet_alloc();
    f->Frame = Av().av_frame_alloc();
    if (!f->Codec || !f->Packet || !f->Frame || Av().avcodec_parameters_to_context(f->Codec, f->Stream->codecpar) < 0 ||
        Av().avcodec_open2(f->Codec, codec, nullptr) < 0 ||
        !MediaSizeAcceptable(f->Stream->codecpar->width, f->Stream->codecpar->height)) {
        FError = "cannot decode the video of " + Device.Name;
        return false;
    }
    FWidth = f->Stream->codecpar->width;
    FHeight = f->Stream->codecpar->height;
    const AVRational rate = f->Stream->avg_frame_rate.num > 0 ? f->Stream->avg_frame_rate : f->Stream->r_frame_rate;
    // With 30/1 frames a second, a frame lasts 10000000 * 1 / 30 = 333333 units of 100 ns.
    FTimePerFrame = rate.num > 0 && rate.den > 0 ? Av().av_rescale(10000000, rate.den, rate.num) : 0;
    // The extension is lowercased, so ".AVI" also selects the writer.
    const std::string ext = Lower(std::filesystem::path(CaptureFile).extension().string());
    if (ext == ".avi" || ext == ".asf") {
        // Whole frames a second, at least 1: 30000/1001 gives 29, and an unknown rate gives 25.
        const int32_t fps = rate.num > 0 && rate.den > 0 ? std::max(1, rate.num / rate.den) : 25;
        std::string fourcc = VideoCodec;
        if (fourcc.empty() && ext == ".asf")
            fourcc = "WMV2";  // ASF holds no uncompressed frames
        // The writer takes 24-bit frames, and ext.substr(1) turns ".avi" into "avi".
        if (!f->Writer.Create(CaptureFile, ext.substr(1), fps, 1, FWidth, FHeight, 24, fourcc)) {
            FError = f->Writer.ErrorText();
            return false;
        }
    }
    f->Rows.resize(static_cast<size_t>(FWidth) * FHeight * 3);
    // F is set only when every step has succeeded, so IsOpen stays false after any failure.
    F = std::move(f);
    return true;
}

void TMediaCapture::Start()
{
    // Does nothing when no device is open or the reader is already running.
    if (!F || FRunning.load())
        return;
    // Both flags are set before the thread exists, so Running() is true at once and Run does not
    // see an old stop request.
    FStop = false;
    FRunning = true;
    FThread = std::thread([this] { Run(); });
}

void TMediaCapture::Stop()
{
    // Run checks FStop between reads and during its waits, and this thread then joins it.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    // Cleared here too, because Run may already have ended on its own.
    FRunning = false;
}

void TMediaCapture::Close()
{
    Stop();
    // The file is ended before F goes away, since the writer lives inside F.
    if (F && F->Writer.IsOpen())
        F->Writer.Close();
    F.reset();
}

bool TMediaCapture::LatestFrame(std::vector<uint8_t>& Pixels)
{
    // The copy is made under the lock, so the reader thread cannot replace FLatest halfway through
    // it.
    std::lock_guard<std::mutex> guard(FLock);
    if (FLatest.empty())
        return false;
    Pixels = FLatest;
    return true;
}

void TMediaCapture::Run()
{
    TImpl& f = *F;
    int64_t firstTs = AV_NOPTS_VALUE;
    auto started = std::chrono::steady_clock::now();
    while (!FStop.load()) {
        const int r = Av().av_read_frame(f.Format, f.Packet);
        // EAGAIN means no packet is ready yet; the loop waits 2 ms and reads again.
        if (r == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (r < 0)
            break;  // the device went away or the source ended
        // Packets of other streams are dropped.
        const bool ours = f.Packet->stream_index == f.Stream->index;
        const int sent = ours ? Av().avcodec_send_packet(f.Codec, f.Packet) : -1;
        // The packet is unreferenced right after it is sent, so the same AVPacket can be used for
        // the next read.
        Av().av_packet_unref(f.Packet);
        if (sent < 0)
            continue;
        while (!FStop.load() && Av().avcodec_receive_frame(f.Codec, f.Frame) == 0) {
            // Frames come at their own pace: a virtual device makes them as
            // fast as they are read, a camera when it has them.
            const int64_t ts = f.Frame->best_effort_timestamp;
            if (ts != AV_NOPTS_VALUE) {
                const auto now = std::chrono::steady_clock::now();
                if (firstTs == AV_NOPTS_VALUE) {
                    firstTs = ts;
                    started = now;
                }
                const auto due = started + std::chrono::microseconds(
                                               Av().av_rescale_q(ts - firstTs, f.Stream->time_base, AVRational{1, 1000000}));
                // Sleeps are at most 20 ms at a time, so that a Stop is noticed while waiting.
                while (!FStop.load() && std::chrono::steady_clock::now() < due)
                    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                        due - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
            }
            // A frame that cannot be converted is skipped: it is neither written, stored nor
            // counted.
            if (!f.Scaler.ToBGR24(f.Frame, FWidth, FHeight, f.Rows.data(), FWidth * 3))
                continue;
            if (f.Writer.IsOpen())
                f.Writer.WriteFrame(f.Rows.data(), FWidth * 3);
            {
                std::lock_guard<std::mutex> guard(FLock);
                FLatest = f.Rows;
            }
            // FFrames counts only the frames that were stored, and OnFrame runs on this thread.
            ++FFrames;
            if (OnFrame)
                OnFrame();
        }
    }
    // Reached both after a Stop and when the device ends or fails.
    FRunning = false;
}
