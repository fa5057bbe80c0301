// TIETWainParams: what TWAIN acquisition needs to know or remember for one
// owner component (the source list, the selected source, the capability
// values read from it and those to send, the transfer switches, the
// application identity texts, the last failed call). Every input/output
// component owns one. The source list and the capabilities are read lazily,
// on first use, so creating and freeing one touches no scanner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/ieutils_lists.h"
#include "imaging/format/ietwain.h"
#include "platform/base/Object.h"

class QObject;

// ICAP_FILTER plus one; ietwUndefined leaves the source's filter alone.
enum TIETWFilter : uint8_t {
    ietwUndefined,
    ietwRed,
    ietwGreen,
    ietwBlue,
    ietwNone,
    ietwWhite,
    ietwCyan,
    ietwMagenta,
    ietwYellow,
    ietwBlack,
};

// The capability values, as read from the selected source and as the user
// sets them. The lists carry change sets that say what to send back.
struct TIETWSourceCaps {
    TIEDoubleList XResolution, YResolution;
    TIEDoubleList XScaling, YScaling;
    TIEIntegerList PixelType;
    TIEIntegerList BitDepth;
    double Gamma = 2.2;
    double PhysicalHeight = 0;  // inches
    double PhysicalWidth = 0;
    bool FeederEnabled = false;
    TIEIntegerList Orientation;
    bool Indicators = true;
    double AcquireFrameLeft = 0, AcquireFrameTop = 0, AcquireFrameRight = 0, AcquireFrameBottom = 0;  // inches
    bool BufferedTransfer = true;
    bool UseMemoryHandle = true;
    bool FileTransfer = false;
    bool DuplexEnabled = false;
    bool AcquireFrameEnabled = false;
    bool FeederLoaded = false;
    bool DuplexSupported = false;
    bool PaperDetectable = false;
    TIEDoubleList Contrast, Brightness;
    TIEDoubleList Threshold;
    TIEDoubleList Rotation;
    bool UndefinedImageSize = false;
    TIEIntegerList StandardSize;
    bool AutoFeed = false;
    bool AutoDeskew = false;
    bool AutoBorderDetection = false;
    bool AutoBright = false;
    bool AutoRotate = false;
    TIETWFilter Filter = ietwUndefined;
};

class TIETWainParams : public TObject {
public:
    explicit TIETWainParams(QObject* Owner);
    ~TIETWainParams() override;
    TIETWainParams(const TIETWainParams&) = delete;
    TIETWainParams& operator=(const TIETWainParams&) = delete;

    QObject* Owner() const { return FOwner; }

    void SetDefaultParams();
    // Everything but the capabilities-read flag, the read-only source facts,
    // the shared state and the last error.
    void Assign(const TIETWainParams* Source);

    void FillSourceListData();
    int32_t GetSourceCount();
    // Empty for an index outside the list.
    std::string GetSourceName(int32_t Index);
    // The first source whose product name begins with Name, in any case.
    bool SelectSourceByName(const std::string& Name);
    int32_t GetDefaultSource();
    int32_t GetSelectedSource() const { return FSelectedSource; }
    // A different index invalidates the capabilities and reads them again.
    void SetSelectedSource(int32_t Index);
    // The identities read so far (filled on first use).
    const std::vector<TW_IDENTITY>& SourceList() const { return FSourceList; }

    void FillCapabilities();
    bool GetFromScanner();
    bool Update();
    bool CapabilitiesFilled() const { return FCapabilitiesFilled; }
    // The record as it stands, without reading anything.
    TIETWSourceCaps& Capabilities() { return FCapabilities; }

    // Each reads the capabilities first; the lists are edited in place.
    TIEDoubleList* GetXResolution();
    TIEDoubleList* GetYResolution();
    TIEDoubleList* GetXScaling();
    TIEDoubleList* GetYScaling();
    TIEDoubleList* GetContrast();
    TIEDoubleList* GetBrightness();
    TIEDoubleList* GetThreshold();
    TIEDoubleList* GetRotation();
    TIEIntegerList* GetPixelType();
    TIEIntegerList* GetBitDepth();
    TIEIntegerList* GetOrientation();
    TIEIntegerList* GetStandardSize();
    double GetGamma();
    double GetPhysicalHeight();
    double GetPhysicalWidth();
    bool GetFeederLoaded();
    bool GetPaperDetectable();
    bool GetDuplexSupported();
    bool GetFeederEnabled();
    bool GetAutoFeed();
    bool GetAutoDeskew();
    bool GetAutoBorderDetection();
    bool GetAutoBright();
    bool GetAutoRotate();
    TIETWFilter GetFilter();
    bool GetDuplexEnabled();
    bool GetAcquireFrameEnabled();
    bool GetIndicators();
    // Left (0), top (1), right (2) or bottom (3) in inches; 0 for others.
    double GetAcquireFrame(int32_t Index);

    // These touch no scanner.
    bool GetUndefinedImageSize() const { return FCapabilities.UndefinedImageSize; }
    bool GetBufferedTransfer() const { return FCapabilities.BufferedTransfer; }
    bool GetUseMemoryHandle() const { return FCapabilities.UseMemoryHandle; }
    bool GetFileTransfer() const { return FCapabilities.FileTransfer; }

    void SetFeederEnabled(bool Value) { FCapabilities.FeederEnabled = Value; }
    void SetAutoFeed(bool Value) { FCapabilities.AutoFeed = Value; }
    void SetAutoDeskew(bool Value) { FCapabilities.AutoDeskew = Value; }
    void SetAutoBorderDetection(bool Value) { FCapabilities.AutoBorderDetection = Value; }
    void SetAutoBright(bool Value) { FCapabilities.AutoBright = Value; }
    void SetAutoRotate(bool Value) { FCapabilities.AutoRotate = Value; }
    void SetFilter(TIETWFilter Value) { FCapabilities.Filter = Value; }
    void SetUndefinedImageSize(bool Value) { FCapabilities.UndefinedImageSize = Value; }
    void SetDuplexEnabled(bool Value) { FCapabilities.DuplexEnabled = Value; }
    void SetAcquireFrameEnabled(bool Value) { FCapabilities.AcquireFrameEnabled = Value; }
    void SetIndicators(bool Value) { FCapabilities.Indicators = Value; }
    void SetBufferedTransfer(bool Value) { FCapabilities.BufferedTransfer = Value; }
    void SetUseMemoryHandle(bool Value) { FCapabilities.UseMemoryHandle = Value; }
    void SetFileTransfer(bool Value) { FCapabilities.FileTransfer = Value; }
    // Other indices are ignored.
    void SetAcquireFrame(int32_t Index, double Value);

    // The application identity; each keeps at most 32 characters.
    const std::string& GetAppVersionInfo() const { return FAppVersionInfo; }
    const std::string& GetAppManufacturer() const { return FAppManufacturer; }
    const std::string& GetAppProductFamily() const { return FAppProductFamily; }
    const std::string& GetAppProductName() const { return FAppProductName; }
    void SetAppVersionInfo(const std::string& Value);
    void SetAppManufacturer(const std::string& Value);
    void SetAppProductFamily(const std::string& Value);
    void SetAppProductName(const std::string& Value);

    // The process-wide acquisition log. A new name closes the old file and
    // creates the new one (truncating it); an empty name means no log.
    // Raises EFCreateError when the file cannot be created.
    static void SetLogFile(const std::string& Name);
    static std::string GetLogFile();

    // Destroys the proxy window and unloads the source manager.
    void FreeResources();
    TIETWainShared* Shared() { return &FShared; }

    bool ShowSourceDialog = true;
    // Send nothing, read only the resolutions, and transfer through a file.
    bool SkipNegotiation = false;
    int32_t LastReturnCode = 0;
    std::string LastReturnText;

private:
    QWidget* OwnerWindow() const;
    bool OwnerIsMultiIO() const;

    QObject* FOwner;
    std::vector<TW_IDENTITY> FSourceList;
    int32_t FSelectedSource = 0;
    bool FSourceListFilled = false;
    bool FCapabilitiesFilled = false;
    TIETWSourceCaps FCapabilities;
    std::string FAppVersionInfo, FAppManufacturer, FAppProductFamily, FAppProductName;
    TIETWainShared FShared;
};
