// TIEDirectShow: one media graph, either live capture from a video input
// (a camera or a virtual test device, optionally written into an .avi or
// .asf file through a chosen compressor) or a media file played so that
// single frames can be taken out of it. With frame grabbing on, each frame
// is kept as 24-bit RGB for GetSample, and a notify window gets the
// new-frame message with the source's handle (TIEDirectShowLink), which a
// view turns back into the source only while it lives.
//
// Crossbars, tuners and property pages have no counterpart on this system:
// their operations answer 0 or false. SaveGraph writes a text description.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/view/ieds_link.h"

class QObject;
class TIEBitmap;
class TMediaCapture;
class TMediaFile;
struct TMediaDevice;

enum TIEDirectShowState { gsStopped, gsPaused, gsRunning };
enum TIETimeFormat { tfNone, tfFrame, tfSample, tfField, tfByte, tfTime };
enum TIEPropertyPages { iepVideoInput, iepAudioInput, iepVideoCodec, iepAudioCodec, iepVideoInputSource, iepTuner };
enum TIEPropertyPagesType { ietFilter, ietInput, ietOutput };

// One capture format of the video input.
struct TIEVideoFormat {
    std::string Format;  // subtype name, "" when not listed
    int32_t BitRate = 0;
    std::string VideoStandards;
    int32_t MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
    int32_t GranularityX = 0, GranularityY = 0;
};

// The 36 subtype names, in lookup order, and their GUIDs ("XXXXXXXX-0000-
// 0010-8000-00AA00389B71" for four-character codes); an unlisted name gives
// the first entry's GUID, an unlisted GUID the name "".
extern const char* const IEDSSubtypeNames[36];
std::string IEDSSubtypeGUID(const std::string& Name);
std::string IEDSSubtypeName(const std::string& GUID);
// The analog standards of Mask by name, in table order, one space apart.
std::string IEDSVideoStandardsText(uint32_t Mask);

// A capture format being changed: the size always, the subtype only for a
// name other than "".
struct TIEDSStreamFormat {
    int32_t Width = 0, Height = 0;
    std::string Subtype;  // GUID
};
void IEDSSetStreamFormat(TIEDSStreamFormat& Format, int32_t Width, int32_t Height, const std::string& Name);

class TIEDirectShow : public TIEDirectShowLink {
public:
    TIEDirectShow();
    ~TIEDirectShow() override;

    // Friendly names by category, read on first use.
    const std::vector<std::string>& GetVideoInputs();
    const std::vector<std::string>& GetAudioInputs();
    const std::vector<std::string>& GetVideoCodecs();
    const std::vector<std::string>& GetAudioCodecs();
    // Index below 0 clears the choice; an index in the list chooses the
    // Instance-th device (from 0) of that friendly name; past the list: no
    // change.
    void SetVideoInput(int32_t Index, int32_t Instance = 0);
    void SetAudioInput(int32_t Index, int32_t Instance = 0);
    void SetVideoCodec(int32_t Index);
    void SetAudioCodec(int32_t Index);
    bool HasVideoInput() const;
    bool HasVideoCodec() const { return !FVideoCodec.empty(); }

    std::string SourceFile;
    // Written only when it ends in ".avi" or ".asf", in any letter case.
    std::string CaptureFile;
    bool GrabFrames = false;
    bool PlayAudio = false;  // no audio is played on this system

    void Connect();
    void Disconnect();
    bool GetGraphCreated() override { return FGraphCreated; }
    void Run();
    void Pause();
    void Stop();
    TIEDirectShowState State() const;
    void SetRate(double Rate);
    double GetRate() const;

    // tfTime always; tfFrame only for a media file that counts its frames.
    void SetXTimeFormat(TIETimeFormat Format);
    TIETimeFormat GetXTimeFormat() const;
    int64_t ConvertTimeFormat(int64_t Value, TIETimeFormat Source, TIETimeFormat Target) const;
    int64_t GetDuration() const;
    int64_t GetPosition() const;
    // A media file's frame at the position, ready for GetSample when the
    // call returns (no frame there: the sample stays).
    void SetPosition(int64_t Position);
    bool GetEndOfStream() const;
    // The oldest pending graph event (1: the stream ended); false when none.
    bool GetEventCode(int32_t& EventCode);
    void SetNotifyWindow(QObject* Window, int NewFrameMessage, int EventMessage);

    // The current frame as ie24RGB; nothing without frame grabbing.
    void GetSample(TIEBitmap* Bitmap);
    // Bottom-up BGR rows padded to four bytes, at most Length bytes of them,
    // as the current format's image.
    void BufferToTIEBitmap(const uint8_t* Buffer, int64_t Length, TIEBitmap* Bitmap);
    void GetCurrentVideoFormat(int32_t& Width, int32_t& Height, std::string& Format);
    // Taken by the video input at the next Connect.
    void SetCurrentVideoFormat(int32_t Width, int32_t Height, const std::string& Format);
    int64_t GetAverageTimePerFrame() const;
    void FillVideoFormats();
    void ClearVideoFormats() { FVideoFormats.clear(); }
    TIEVideoFormat& GetVideoFormats(int32_t Index);  // raises EListError outside
    int32_t GetVideoFormatsCount() const { return static_cast<int32_t>(FVideoFormats.size()); }
    void FillVideoInputSources() { FVideoInputSources.clear(); }
    const std::vector<std::string>& VideoInputSources() const { return FVideoInputSources; }
    int32_t GetInputSource() const { return 0; }
    void SetInputSource(int32_t) {}
    void SetVideoTunerChannel(int32_t) {}
    int32_t GetVideoTunerChannel() const { return 0; }
    bool TunerFindSignal() { return false; }
    // Frames further on in a media file.
    bool Step(int32_t Frames);
    void SetVideoCodecQuality(double Value) { FQuality = Value; }
    double GetVideoCodecQuality() const { return HasVideoCodec() ? FQuality : 0; }
    bool ShowPropertyPages(TIEPropertyPages, TIEPropertyPagesType, bool) { return false; }
    void SaveGraph(const std::string& FileName);

    // Frames delivered by the live source so far.
    int64_t FramesCaptured() const;

protected:
    bool FGraphCreated = false;

private:
    bool Grabbing() const { return GrabFrames && FVideoCodec.empty(); }
    void Deliver();
    const std::vector<std::string>& DeviceNames();

    TIEDirectShowState FState = gsStopped;
    TIETimeFormat FTimeFormat = tfTime;
    double FRate = 1.0;
    std::unique_ptr<TMediaFile> FFile;
    std::unique_ptr<TMediaCapture> FCapture;
    std::unique_ptr<TMediaDevice> FVideoInput;
    std::string FAudioInput;
    std::string FVideoCodec;  // four-character code
    std::string FAudioCodec;
    double FQuality = 0;
    int64_t FPosition = 0;  // in 100-nanosecond units
    int64_t FFrameIndex = -1;
    std::vector<uint8_t> FSample;  // top-down BGR rows of the current frame
    std::vector<std::string> FVideoInputs, FAudioInputs, FVideoCodecs, FAudioCodecs, FVideoCodecTags;
    std::vector<TIEVideoFormat> FVideoFormats;
    std::vector<std::string> FVideoInputSources;
    std::vector<int32_t> FEvents;
    int32_t FAskWidth = 0, FAskHeight = 0;
    QObject* FNotifyWindow = nullptr;
    int FNewFrameMessage = 0, FEventMessage = 0;
};
