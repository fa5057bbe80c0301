/*
 * Turns subtype names into GUIDs and back, names analog video standards, and runs TIEDirectShow,
 * which holds either an opened media file or a live capture device. Connect drops the old source,
 * opens SourceFile when it is set and otherwise the chosen video input, and then reads that
 * input's capture formats. Run, Pause and Stop drive the capture. Frames of a file are read on
 * SetPosition or Step and, with grabbing on, kept in FSample; the capture keeps its own latest
 * frame and posts a message for each one. GetSample copies whichever frame is current into a
 * 24-bit bitmap.
 */
#include "imaging/multi/ieds.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "imaging/core/iebitmap.h"
#include "platform/base/Exceptions.h"
#include "platform/gui/Messages.h"
#include "platform/media/MediaCapture.h"
#include "platform/media/MediaFile.h"
#include "platform/media/MediaWriter.h"

// IEDSSubtypeName returns the first entry whose GUID matches, so this order decides between names
// that would give the same GUID.
const char* const IEDSSubtypeNames[36] = {
    "CLPL", "YUYV", "IYUV", "YVU9", "Y411", "Y41P", "YUY2", "YVYU", "UYVY", "Y211", "YV12", "CLJR",
    "IF09", "CPLA", "MJPG", "TVMJ", "WAKE", "CFCC", "IJPG", "Plum", "DVCS", "DVSD", "MDVF", "RGB1",
    "RGB4", "RGB8", "RGB565", "RGB555", "RGB24", "RGB32", "ARGB1555", "ARGB4444", "ARGB32", "AYUV", "AI44", "IA44"};

namespace {

constexpr int64_t kTicks = 10000000;

// The published GUIDs of the entries that are no four-character codes.
const struct {
    // These entries are checked before the four-character formatting, so their names never go
    // through MediaFourCC.
    const char* Name;
    const char* GUID;
} kNamedSubtypes[] = {
    {"RGB1", "E436EB78-524F-11CE-9F53-0020AF0BA770"},     {"RGB4", "E436EB79-524F-11CE-9F53-0020AF0BA770"},
    {"RGB8", "E436EB7A-524F-11CE-9F53-0020AF0BA770"},     {"RGB565", "E436EB7B-524F-11CE-9F53-0020AF0BA770"},
    {"RGB555", "E436EB7C-524F-11CE-9F53-0020AF0BA770"},   {"RGB24", "E436EB7D-524F-11CE-9F53-0020AF0BA770"},
    {"RGB32", "E436EB7E-524F-11CE-9F53-0020AF0BA770"},    {"ARGB1555", "297C55AF-E209-4CB3-B5E8-C6BB6D1EE3B6"},
    {"ARGB4444", "6E6415E6-5C24-425F-93CD-80102B3D1CCA"}, {"ARGB32", "773C9AC0-3274-11D0-B724-00AA006C1A01"},
};

// Each value is one bit of the mask; "None" is 0, so IEDSVideoStandardsText never names it.
const struct {
    const char* Name;
    uint32_t Value;
} kStandards[] = {
    {"None", 0},           {"NTSC_M", 1},         {"NTSC_M_J", 2},       {"NTSC_433", 4},      {"PAL_B", 16},
    {"PAL_D", 32},         {"PAL_H", 128},        {"PAL_I", 256},        {"PAL_M", 512},       {"PAL_N", 1024},
    {"PAL_60", 2048},      {"SECAM_B", 4096},     {"SECAM_D", 8192},     {"SECAM_G", 16384},   {"SECAM_H", 32768},
    {"SECAM_K", 65536},    {"SECAM_K1", 131072},  {"SECAM_L", 262144},   {"SECAM_L1", 524288}, {"PAL_N_COMBO", 1048576},
};

} // namespace

// The match is case-sensitive, and an unlisted name falls back to the first entry, "CLPL". Names
// in kNamedSubtypes take their GUID from there; all others get MediaFourCC of the name as eight
// hex digits in front of the fixed tail.
std::string IEDSSubtypeGUID(const std::string& Name)
{
    std::string name = IEDSSubtypeNames[0];
    for (const char* n : IEDSSubtypeNames)
        if (Name == n)
            name = n;
    for (const auto& s : kNamedSubtypes)
        if (name == s.Name)
            return s.GUID;
    char text[40];
    std::snprintf(text, sizeof text, "%08X-0000-0010-8000-00AA00389B71", MediaFourCC(name));
    return text;
}

std::string IEDSSubtypeName(const std::string& GUID)
{
    // The GUIDs built by IEDSSubtypeGUID are upper case, so a lower-case input still matches.
    std::string upper = GUID;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // The GUID of each of the 36 names is built again on every call.
    for (const char* n : IEDSSubtypeNames)
        if (IEDSSubtypeGUID(n) == upper)
            return n;
    return "";
}

std::string IEDSVideoStandardsText(uint32_t Mask)
{
    std::string text;
    // Example: Mask 17 holds bits 1 and 16 and gives "NTSC_M PAL_B".
    for (const auto& s : kStandards)
        if (s.Value & Mask)
            text += (text.empty() ? "" : " ") + std::string(s.Name);
    return text;
}

void IEDSSetStreamFormat(TIEDSStreamFormat& Format, int32_t Width, int32_t Height, const std::string& Name)
{
    Format.Width = Width;
    Format.Height = Height;
    if (!Name.empty())
        Format.Subtype = IEDSSubtypeGUID(Name);
}

// --- the object -----------------------------------------------------------------

TIEDirectShow::TIEDirectShow() = default;

TIEDirectShow::~TIEDirectShow()
{
    // This runs before the members are destroyed, so the capture, whose frame callback captures
    // this, is closed first.
    Disconnect();
}

const std::vector<std::string>& TIEDirectShow::DeviceNames()
{
    // Only a non-empty list is cached; with no devices the query runs again on each call.
    if (FVideoInputs.empty())
        for (const TMediaDevice& d : MediaVideoInputs())
            FVideoInputs.push_back(d.Name);
    return FVideoInputs;
}

const std::vector<std::string>& TIEDirectShow::GetVideoInputs()
{
    return DeviceNames();
}

const std::vector<std::string>& TIEDirectShow::GetAudioInputs()
{
    return FAudioInputs;  // audio capture is not offered on this system
}

const std::vector<std::string>& TIEDirectShow::GetVideoCodecs()
{
    // FVideoCodecTags is filled in the same loop, so index i of both lists names the same encoder;
    // both lists are filled only once.
    if (FVideoCodecs.empty())
        for (const TMediaEncoderInfo& e : MediaVideoEncoders()) {
            FVideoCodecs.push_back(e.Name);
            FVideoCodecTags.push_back(e.FourCC);
        }
    return FVideoCodecs;
}

const std::vector<std::string>& TIEDirectShow::GetAudioCodecs()
{
    if (FAudioCodecs.empty())
        FAudioCodecs = MediaAudioEncoderNames();
    return FAudioCodecs;
}

bool TIEDirectShow::HasVideoInput() const
{
    return FVideoInput != nullptr;
}

// The devices are queried again here instead of being taken from the cached list. Example: devices
// "A", "B", "A" with Index 2 and Instance 1 choose the third device. When Instance finds no such
// device the choice ends up cleared, because the reset comes before the search.
void TIEDirectShow::SetVideoInput(int32_t Index, int32_t Instance)
{
    if (Index < 0) {
        FVideoInput.reset();
        return;
    }
    const std::vector<TMediaDevice> devices = MediaVideoInputs();
    if (Index >= static_cast<int32_t>(devices.size()))
        return;
    const std::string& name = devices[Index].Name;
    FVideoInput.reset();
    int32_t seen = 0;
    for (const TMediaDevice& d : devices)
        if (d.Name == name && seen++ == Instance) {
            FVideoInput = std::make_unique<TMediaDevice>(d);
            break;
        }
}

// Instance is ignored; the choice is the name itself.
void TIEDirectShow::SetAudioInput(int32_t Index, int32_t)
{
    const auto& list = GetAudioInputs();
    if (Index < 0)
        FAudioInput.clear();
    else if (Index < static_cast<int32_t>(list.size()))
        FAudioInput = list[Index];
}

// The codec's four-character code is stored, not its name. A non-empty value is what Connect hands
// to the capture, and it turns frame grabbing off.
void TIEDirectShow::SetVideoCodec(int32_t Index)
{
    const auto& list = GetVideoCodecs();
    if (Index < 0)
        FVideoCodec.clear();
    else if (Index < static_cast<int32_t>(list.size()))
        FVideoCodec = FVideoCodecTags[Index];
}

void TIEDirectShow::SetAudioCodec(int32_t Index)
{
    const auto& list = GetAudioCodecs();
    if (Index < 0)
        FAudioCodec.clear();
    else if (Index < static_cast<int32_t>(list.size()))
        FAudioCodec = list[Index];
}

// --- the graph ------------------------------------------------------------------

void TIEDirectShow::Connect()
{
    // Any earlier source is closed first. The graph counts as created even when opening fails, so
    // Run and the other calls then act on state alone. SourceFile wins over a chosen video input.
    Disconnect();
    FGraphCreated = true;
    FTimeFormat = tfTime;
    FPosition = 0;
    FFrameIndex = -1;
    FEvents.clear();
    if (!SourceFile.empty()) {
        auto file = std::make_unique<TMediaFile>();
        if (file->Open(SourceFile))
            FFile = std::move(file);
    } else if (FVideoInput) {
        auto capture = std::make_unique<TMediaCapture>();
        if (capture->Open(*FVideoInput, CaptureFile, FVideoCodec, FAskWidth, FAskHeight)) {
            // This callback is called on the capture thread for each frame.
            capture->OnFrame = [this] { Deliver(); };
            FCapture = std::move(capture);
        }
    }
    // The formats of the chosen input are read even when a file was opened instead.
    FillVideoFormats();
}

void TIEDirectShow::Disconnect()
{
    // The reader thread ends before anything it uses goes.
    if (FCapture)
        FCapture->Close();
    FCapture.reset();
    FFile.reset();
    FGraphCreated = false;
    // The device and codec choices stay, so a later Connect can rebuild the same source.
    FState = gsStopped;
}

void TIEDirectShow::Deliver()
{
    // On the capture thread: only a message, which the window handles on its own.
    if (FNotifyWindow && Grabbing() && FNewFrameMessage)
        PostMessage(FNotifyWindow, FNewFrameMessage, 0, Handle());
}

void TIEDirectShow::Run()
{
    if (!FGraphCreated)
        return;
    // The state becomes running even for a file, which has nothing to start; a file's frames come
    // only from SetPosition and Step.
    FState = gsRunning;
    if (FCapture)
        FCapture->Start();
}

void TIEDirectShow::Pause()
{
    if (!FGraphCreated)
        return;
    if (FCapture)
        FCapture->Stop();
    FState = gsPaused;
}

void TIEDirectShow::Stop()
{
    if (!FGraphCreated)
        return;
    if (FCapture)
        FCapture->Stop();
    FState = gsStopped;
}

TIEDirectShowState TIEDirectShow::State() const
{
    // Without a graph the state is always stopped, whatever FState holds.
    return FGraphCreated ? FState : gsStopped;
}

void TIEDirectShow::SetRate(double Rate)
{
    // The rate is kept only with a media file and a positive value; zero and negative rates are
    // ignored.
    if (FFile && Rate > 0)
        FRate = Rate;
}

double TIEDirectShow::GetRate() const
{
    return FFile ? FRate : 0;
}

void TIEDirectShow::SetXTimeFormat(TIETimeFormat Format)
{
    if (!FFile)
        return;
    // Any other format, and tfFrame for a file without a stated frame count, leaves the format as
    // it was.
    if (Format == tfTime || (Format == tfFrame && FFile->StatedFrameCount() > 0))
        FTimeFormat = Format;
}

TIETimeFormat TIEDirectShow::GetXTimeFormat() const
{
    return FFile ? FTimeFormat : tfNone;
}

int64_t TIEDirectShow::ConvertTimeFormat(int64_t Value, TIETimeFormat Source, TIETimeFormat Target) const
{
    // Example with 400000 units per frame (25 per second): frame 10 converts to time 4000000, and
    // time 4100000 converts back to frame 10 because the division truncates. An unknown frame time
    // gives 0 unless Source equals Target.
    const int64_t a = GetAverageTimePerFrame();
    if (!FFile || (Source != tfTime && Source != tfFrame) || (Target != tfTime && Target != tfFrame))
        return 0;
    if (Source == Target)
        return Value;
    if (a <= 0)
        return 0;
    return Source == tfFrame ? Value * a : Value / a;
}

int64_t TIEDirectShow::GetDuration() const
{
    if (!FFile)
        return 0;
    return FTimeFormat == tfFrame ? FFile->StatedFrameCount() : FFile->Duration();
}

int64_t TIEDirectShow::GetPosition() const
{
    if (!FFile)
        return 0;
    const int64_t a = GetAverageTimePerFrame();
    // The position is stored as time, so frame format divides it back; without a frame time that
    // gives 0.
    return FTimeFormat == tfFrame ? (a > 0 ? FPosition / a : 0) : FPosition;
}

void TIEDirectShow::SetPosition(int64_t Position)
{
    if (!FFile || Position < 0)
        return;
    const int64_t a = GetAverageTimePerFrame();
    // Three bytes per pixel, in rows of Width*3 with no padding, which is the size GetSample
    // checks for.
    std::vector<uint8_t> px(static_cast<size_t>(FFile->Width()) * FFile->Height() * 3);
    const int32_t stride = FFile->Width() * 3;
    bool ok;
    // Position and frame index move even when the read fails; only the sample stays. Example: in
    // frame format with a = 400000, Position 25 sets FPosition to 10000000.
    if (FTimeFormat == tfFrame) {
        ok = FFile->ReadFrame(Position, px.data(), stride);
        FPosition = Position * a;
        FFrameIndex = Position;
    } else {
        ok = FFile->ReadFrameAtTime(Position, px.data(), stride);
        FPosition = Position;
        FFrameIndex = a > 0 ? Position / a : -1;
    }
    if (ok && Grabbing())
        FSample = std::move(px);
    if (!ok)
        FEvents.push_back(1);  // past the end
}

bool TIEDirectShow::GetEndOfStream() const
{
    // Live: the stream has ended when the state is running but the capture no longer runs.
    if (FCapture)
        return !FCapture->Running() && FState == gsRunning;
    // File: no file counts as ended, and a file without a stated frame count never ends. With 100
    // frames, index 99 is the end.
    return !FFile || (FFile->StatedFrameCount() > 0 && FFrameIndex + 1 >= FFile->StatedFrameCount());
}

bool TIEDirectShow::GetEventCode(int32_t& EventCode)
{
    if (FEvents.empty())
        return false;
    // Events come out in the order SetPosition queued them.
    EventCode = FEvents.front();
    FEvents.erase(FEvents.begin());
    return true;
}

void TIEDirectShow::SetNotifyWindow(QObject* Window, int NewFrameMessage, int EventMessage)
{
    FNotifyWindow = Window;
    FNewFrameMessage = NewFrameMessage;
    FEventMessage = EventMessage;
}

bool TIEDirectShow::Step(int32_t Frames)
{
    if (!FFile || Frames < 1)
        return false;
    const int64_t a = GetAverageTimePerFrame();
    std::vector<uint8_t> px(static_cast<size_t>(FFile->Width()) * FFile->Height() * 3);
    bool ok = true;
    // Reading stops at the first failed frame; only the last frame read can become the sample.
    for (int32_t i = 0; i < Frames && ok; ++i)
        ok = FFile->ReadNextFrame(px.data(), FFile->Width() * 3);
    // On failure the frame index and position stay as they were.
    if (!ok)
        return false;
    // Starting from -1 after Connect, Step(1) lands on frame 0 at time 0.
    FFrameIndex += Frames;
    FPosition = FFrameIndex * a;
    if (Grabbing())
        FSample = std::move(px);
    return true;
}

int64_t TIEDirectShow::FramesCaptured() const
{
    return FCapture ? FCapture->FramesSeen() : 0;
}

// --- frames -----------------------------------------------------------------------

void TIEDirectShow::GetSample(TIEBitmap* Bitmap)
{
    if (!Bitmap || !FGraphCreated || !Grabbing())
        return;
    // w and h start at 0, so with no open source the size check below fails.
    int32_t w = 0, h = 0;
    std::string name;
    GetCurrentVideoFormat(w, h, name);
    std::vector<uint8_t> px;
    if (FCapture) {
        if (!FCapture->LatestFrame(px))
            return;
    } else {
        px = FSample;
    }
    // A frame whose size differs from the current format is dropped, not copied.
    if (w <= 0 || h <= 0 || px.size() != static_cast<size_t>(w) * h * 3)
        return;
    if (Bitmap->GetLocation() != ieMemory)
        Bitmap->SetLocation(ieMemory);
    // The bitmap is reallocated only when its format or size changes, so repeated calls reuse it.
    if (Bitmap->GetPixelFormat() != ie24RGB || Bitmap->GetWidth() != w || Bitmap->GetHeight() != h)
        Bitmap->Allocate(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(Bitmap->GetScanLine(y), px.data() + static_cast<size_t>(y) * w * 3, static_cast<size_t>(w) * 3);
}

void TIEDirectShow::BufferToTIEBitmap(const uint8_t* Buffer, int64_t Length, TIEBitmap* Bitmap)
{
    if (!Buffer || Length <= 0 || !Bitmap || !FGraphCreated || !Grabbing())
        return;
    int32_t w = 0, h = 0;
    std::string name;
    GetCurrentVideoFormat(w, h, name);
    if (w <= 0 || h <= 0)
        return;
    if (Bitmap->GetLocation() != ieMemory)
        Bitmap->SetLocation(ieMemory);
    if (Bitmap->GetPixelFormat() != ie24RGB || Bitmap->GetWidth() != w || Bitmap->GetHeight() != h)
        Bitmap->Allocate(w, h, ie24RGB);
    // The first row of the buffer is the image's bottom row; no more is
    // read than the buffer holds.
    const int64_t rowLen = (int64_t{w} * 3 + 3) & ~int64_t{3};
    // Rows are padded to four bytes: w 5 gives 15 bytes, rounded up to 16. Buffer row y goes to
    // bitmap row h-1-y, and a short last row copies only what remains.
    for (int32_t y = 0; y < h; ++y) {
        const int64_t at = y * rowLen;
        if (at >= Length)
            break;
        std::memcpy(Bitmap->GetScanLine(h - 1 - y), Buffer + at,
                    static_cast<size_t>(std::min<int64_t>(int64_t{w} * 3, Length - at)));
    }
}

void TIEDirectShow::GetCurrentVideoFormat(int32_t& Width, int32_t& Height, std::string& Format)
{
    (void)Format;  // the subtype is known only to a camera's own format
    // Width and Height are left unchanged when no source is open.
    if (FCapture && FCapture->IsOpen()) {
        Width = FCapture->Width();
        Height = FCapture->Height();
    } else if (FFile) {
        Width = FFile->Width();
        Height = FFile->Height();
    }
}

void TIEDirectShow::SetCurrentVideoFormat(int32_t Width, int32_t Height, const std::string& Format)
{
    TIEDSStreamFormat f;
    // Only the size is kept, for the next Connect.
    IEDSSetStreamFormat(f, Width, Height, Format);
    FAskWidth = f.Width;
    FAskHeight = f.Height;
}

int64_t TIEDirectShow::GetAverageTimePerFrame() const
{
    if (FCapture)
        return FCapture->AverageTimePerFrame();
    return FFile ? FFile->AverageTimePerFrame() : 0;
}

void TIEDirectShow::FillVideoFormats()
{
    FVideoFormats.clear();
    if (!FVideoInput)
        return;
    for (const TMediaCaptureFormat& c : MediaCaptureFormats(*FVideoInput)) {
        TIEVideoFormat f;
        // The name survives only if it is listed. An unlisted code maps to CLPL's GUID and back to
        // "CLPL", which differs, so Format becomes "". BitRate and VideoStandards keep their
        // defaults.
        f.Format = IEDSSubtypeName(IEDSSubtypeGUID(c.FourCC)) == c.FourCC ? c.FourCC : "";
        f.MinWidth = c.MinWidth;
        f.MinHeight = c.MinHeight;
        f.MaxWidth = c.MaxWidth;
        f.MaxHeight = c.MaxHeight;
        f.GranularityX = c.StepX;
        f.GranularityY = c.StepY;
        FVideoFormats.push_back(f);
    }
}

TIEVideoFormat& TIEDirectShow::GetVideoFormats(int32_t Index)
{
    if (Index < 0 || Index >= GetVideoFormatsCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FVideoFormats[Index];
}

void TIEDirectShow::SaveGraph(const std::string& FileName)
{
    // No graph file format here: a description of what is connected.
    std::ofstream out(FileName, std::ios::trunc);
    // The source is SourceFile when it is set, else the chosen device's name, else empty, which is
    // the same order Connect uses.
    out << "source: " << (!SourceFile.empty() ? SourceFile : FVideoInput ? FVideoInput->Name : "") << "\n"
        << "video codec: " << FVideoCodec << "\n"
        << "capture file: " << CaptureFile << "\n"
        << "grabber: " << (Grabbing() ? "yes" : "no") << "\n";
}
