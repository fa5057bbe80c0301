/*
 * Keeps the scanner settings of one owner component: the list of TWAIN sources, the selected
 * source, that source's capabilities, and the application identity texts. The source list and the
 * capabilities are read through the TWAIN entry points on first use, then cached behind
 * FSourceListFilled and FCapabilitiesFilled. Selecting a different source clears the capability
 * flag and reads them again at once. FShared keeps the loaded manager between calls until
 * FreeResources or the destructor releases it.
 */
#include "imaging/format/ietwain_params.h"

#include <QMetaClassInfo>
#include <QObject>

#include <algorithm>
#include <cstring>

#include "imaging/core/ieutils_ui.h"
#include "imaging/format/vivezuzio_defs.h"
#include "platform/base/Streams.h"
#include "platform/base/Strings.h"

namespace {

// The cap for the four application texts: a 40-character value keeps its first 32 characters.
constexpr size_t kAppTextMax = 32;

// The name's own length of the product name, compared in upper case: a
// prefix match in any case.
bool NameMatches(const TW_IDENTITY& Identity, const std::string& Name)
{
    const std::string product = IETWProductName(Identity);
    // An empty Name matches every product, since both sides are empty; "scan" matches a product
    // named "ScanMaster 3".
    return UpperCase(product.substr(0, Name.size())) == UpperCase(Name);
}

int32_t FirstMatch(const std::vector<TW_IDENTITY>& List, const std::string& Name)
{
    for (size_t i = 0; i < List.size(); ++i)
        if (NameMatches(List[i], Name))
            return static_cast<int32_t>(i);
    // The first match in list order wins; -1 means no source matched.
    return -1;
}

}  // namespace

TIETWainParams::TIETWainParams(QObject* Owner) : FOwner(Owner)
{
    // FOwner is already set by the initializer, so the multi-image test inside SetDefaultParams
    // can see it.
    SetDefaultParams();
}

TIETWainParams::~TIETWainParams()
{
    // Every component frees one: without a loaded source manager this must
    // not even look for the owner's window.
    if (FShared.ManagerModule || FShared.ProxyWindow)
        IETW_FreeResources(&FShared, OwnerWindow());
}

// The multi-image component is known by its class name, so this unit needs
// nothing of it; a class may name itself through "FrameworkClass".
bool TIETWainParams::OwnerIsMultiIO() const
{
    if (!FOwner)
        return false;
    // The walk goes up through the superclasses, so any subclass of TVivezUzMIO also counts.
    for (const QMetaObject* mo = FOwner->metaObject(); mo; mo = mo->superClass()) {
        const int info = mo->indexOfClassInfo("FrameworkClass");
        // The check info >= classInfoOffset() accepts only this class's own "FrameworkClass" entry
        // (and rejects -1). Inherited entries are checked when the loop reaches their class.
        if (std::strcmp(mo->className(), "TVivezUzMIO") == 0 ||
            (info >= mo->classInfoOffset() && std::strcmp(mo->classInfo(info).value(), "TVivezUzMIO") == 0))
            return true;
    }
    return false;
}

QWidget* TIETWainParams::OwnerWindow() const
{
    // With no owner there is no window, and null is passed on to the TWAIN calls.
    return FOwner ? IEFindHandle(FOwner) : nullptr;
}

void TIETWainParams::SetDefaultParams()
{
    // FShared is left as it is, so a manager that is already loaded stays loaded.
    FSourceList.clear();
    ShowSourceDialog = true;
    SkipNegotiation = false;
    FSelectedSource = 0;
    FSourceListFilled = false;
    FCapabilitiesFilled = false;
    TIETWSourceCaps& c = FCapabilities;
    for (TIEList* l : std::initializer_list<TIEList*>{&c.XResolution, &c.YResolution, &c.XScaling, &c.YScaling,
                                                      &c.PixelType, &c.BitDepth, &c.Contrast, &c.Brightness,
                                                      &c.Threshold, &c.Rotation, &c.Orientation, &c.StandardSize})
        l->Clear();
    c.Gamma = 2.2;
    c.PhysicalHeight = 0;
    c.PhysicalWidth = 0;
    // Feeder, duplex and auto-feed start on only when the owner is a multi-image component.
    const bool multi = OwnerIsMultiIO();
    c.FeederEnabled = multi;
    c.DuplexEnabled = multi;
    c.AutoFeed = multi;
    c.AutoDeskew = false;
    c.AutoBorderDetection = false;
    c.AutoBright = false;
    c.AutoRotate = false;
    c.Filter = ietwUndefined;
    c.AcquireFrameEnabled = false;
    c.Indicators = true;
    c.AcquireFrameLeft = c.AcquireFrameTop = c.AcquireFrameRight = c.AcquireFrameBottom = 0;
    c.BufferedTransfer = true;
    c.UseMemoryHandle = true;
    c.FileTransfer = false;
    c.UndefinedImageSize = false;
    FAppVersionInfo.clear();
    FAppManufacturer.clear();
    FAppProductFamily.clear();
    FAppProductName.clear();
    LastReturnCode = 0;
    LastReturnText.clear();
}

void TIETWainParams::Assign(const TIETWainParams* Source)
{
    // A null source or self-assignment changes nothing.
    if (!Source || Source == this)
        return;
    // FShared, FCapabilitiesFilled and LastReturnCode/LastReturnText keep this object's values;
    // FeederLoaded, PaperDetectable and DuplexSupported are not copied either.
    ShowSourceDialog = Source->ShowSourceDialog;
    SkipNegotiation = Source->SkipNegotiation;
    FSelectedSource = Source->FSelectedSource;
    FSourceListFilled = Source->FSourceListFilled;
    FSourceList = Source->FSourceList;

    TIETWSourceCaps& d = FCapabilities;
    const TIETWSourceCaps& s = Source->FCapabilities;
    d.XResolution.Assign(&s.XResolution);
    d.YResolution.Assign(&s.YResolution);
    d.XScaling.Assign(&s.XScaling);
    d.YScaling.Assign(&s.YScaling);
    d.PixelType.Assign(&s.PixelType);
    d.BitDepth.Assign(&s.BitDepth);
    d.Contrast.Assign(&s.Contrast);
    d.Brightness.Assign(&s.Brightness);
    d.Threshold.Assign(&s.Threshold);
    d.Rotation.Assign(&s.Rotation);
    d.Orientation.Assign(&s.Orientation);
    d.StandardSize.Assign(&s.StandardSize);
    d.Gamma = s.Gamma;
    d.PhysicalHeight = s.PhysicalHeight;
    d.PhysicalWidth = s.PhysicalWidth;
    d.FeederEnabled = s.FeederEnabled;
    d.DuplexEnabled = s.DuplexEnabled;
    d.AutoFeed = s.AutoFeed;
    d.AutoDeskew = s.AutoDeskew;
    d.AutoBorderDetection = s.AutoBorderDetection;
    d.AutoBright = s.AutoBright;
    d.AutoRotate = s.AutoRotate;
    d.Indicators = s.Indicators;
    d.AcquireFrameEnabled = s.AcquireFrameEnabled;
    d.UndefinedImageSize = s.UndefinedImageSize;
    d.Filter = s.Filter;
    d.AcquireFrameLeft = s.AcquireFrameLeft;
    d.AcquireFrameTop = s.AcquireFrameTop;
    d.AcquireFrameRight = s.AcquireFrameRight;
    d.AcquireFrameBottom = s.AcquireFrameBottom;
    d.BufferedTransfer = s.BufferedTransfer;
    d.UseMemoryHandle = s.UseMemoryHandle;
    d.FileTransfer = s.FileTransfer;
    FAppVersionInfo = Source->FAppVersionInfo;
    FAppManufacturer = Source->FAppManufacturer;
    FAppProductFamily = Source->FAppProductFamily;
    FAppProductName = Source->FAppProductName;
}

// --- Sources -----------------------------------------------------------------

void TIETWainParams::FillSourceListData()
{
    // An empty result is cached as well; only SetDefaultParams or Assign clears the flag.
    if (FSourceListFilled)
        return;
    FSourceList.clear();
    IETW_GetSourceList(FSourceList, &FShared, OwnerWindow());
    FSourceListFilled = true;
}

int32_t TIETWainParams::GetSourceCount()
{
    FillSourceListData();
    return static_cast<int32_t>(FSourceList.size());
}

std::string TIETWainParams::GetSourceName(int32_t Index)
{
    FillSourceListData();
    // An index out of range gives an empty name.
    if (Index < 0 || Index >= static_cast<int32_t>(FSourceList.size()))
        return std::string();
    return IETWProductName(FSourceList[static_cast<size_t>(Index)]);
}

bool TIETWainParams::SelectSourceByName(const std::string& Name)
{
    FillSourceListData();
    const int32_t index = FirstMatch(FSourceList, Name);
    if (index < 0)
        return false;
    // Reselecting the current source still returns true but does not read the capabilities again.
    if (index != FSelectedSource)
        SetSelectedSource(index);
    return true;
}

int32_t TIETWainParams::GetDefaultSource()
{
    const std::string name = IETW_GetDefaultSource(&FShared, OwnerWindow());
    FillSourceListData();
    // When no name comes back, the empty name matches entry 0. With no match, or an empty list,
    // the result is still 0.
    return std::max(0, FirstMatch(FSourceList, name));
}

void TIETWainParams::SetSelectedSource(int32_t Index)
{
    // Any other index is stored and the capabilities of that source are read straight away.
    if (Index == FSelectedSource)
        return;
    FSelectedSource = Index;
    FCapabilitiesFilled = false;
    FillCapabilities();
}

// --- Capabilities ------------------------------------------------------------

void TIETWainParams::FillCapabilities()
{
    if (FCapabilitiesFilled)
        return;
    IETW_GetCapabilities(*this, FCapabilities, false, &FShared, OwnerWindow());
    // The flag is set even when the read fails, so later getters do not ask a failing source
    // again.
    FCapabilitiesFilled = true;
}

bool TIETWainParams::GetFromScanner()
{
    // Reads again whatever the flag says, without sending anything; Update does the same but sends
    // the changed values first.
    const bool ok = IETW_GetCapabilities(*this, FCapabilities, false, &FShared, OwnerWindow());
    FCapabilitiesFilled = true;
    return ok;
}

bool TIETWainParams::Update()
{
    const bool ok = IETW_GetCapabilities(*this, FCapabilities, true, &FShared, OwnerWindow());
    FCapabilitiesFilled = true;
    return ok;
}

// Each capability getter reads the source's values first.
#define IE_TW_LIST(Type, Name, Field) \
    Type* TIETWainParams::Name()      \
    {                                 \
        FillCapabilities();           \
        return &FCapabilities.Field;  \
    }
#define IE_TW_VALUE(Type, Name, Field) \
    Type TIETWainParams::Name()        \
    {                                  \
        FillCapabilities();            \
        return FCapabilities.Field;    \
    }

// Each getter first fills the capabilities. List getters return a pointer into the cache, so
// changes made by the caller go into FCapabilities; value getters return a copy.
IE_TW_LIST(TIEDoubleList, GetXResolution, XResolution)
IE_TW_LIST(TIEDoubleList, GetYResolution, YResolution)
IE_TW_LIST(TIEDoubleList, GetXScaling, XScaling)
IE_TW_LIST(TIEDoubleList, GetYScaling, YScaling)
IE_TW_LIST(TIEDoubleList, GetContrast, Contrast)
IE_TW_LIST(TIEDoubleList, GetBrightness, Brightness)
IE_TW_LIST(TIEDoubleList, GetThreshold, Threshold)
IE_TW_LIST(TIEDoubleList, GetRotation, Rotation)
IE_TW_LIST(TIEIntegerList, GetPixelType, PixelType)
IE_TW_LIST(TIEIntegerList, GetBitDepth, BitDepth)
IE_TW_LIST(TIEIntegerList, GetOrientation, Orientation)
IE_TW_LIST(TIEIntegerList, GetStandardSize, StandardSize)
IE_TW_VALUE(double, GetGamma, Gamma)
IE_TW_VALUE(double, GetPhysicalHeight, PhysicalHeight)
IE_TW_VALUE(double, GetPhysicalWidth, PhysicalWidth)
IE_TW_VALUE(bool, GetFeederLoaded, FeederLoaded)
IE_TW_VALUE(bool, GetPaperDetectable, PaperDetectable)
IE_TW_VALUE(bool, GetDuplexSupported, DuplexSupported)
IE_TW_VALUE(bool, GetFeederEnabled, FeederEnabled)
IE_TW_VALUE(bool, GetAutoFeed, AutoFeed)
IE_TW_VALUE(bool, GetAutoDeskew, AutoDeskew)
IE_TW_VALUE(bool, GetAutoBorderDetection, AutoBorderDetection)
IE_TW_VALUE(bool, GetAutoBright, AutoBright)
IE_TW_VALUE(bool, GetAutoRotate, AutoRotate)
IE_TW_VALUE(TIETWFilter, GetFilter, Filter)
IE_TW_VALUE(bool, GetDuplexEnabled, DuplexEnabled)
IE_TW_VALUE(bool, GetAcquireFrameEnabled, AcquireFrameEnabled)
IE_TW_VALUE(bool, GetIndicators, Indicators)

#undef IE_TW_LIST
#undef IE_TW_VALUE

void TIETWainParams::SetAcquireFrame(int32_t Index, double Value)
{
    // 0 is left, 1 top, 2 right and 3 bottom; any other index is ignored. The write does not fill
    // the capabilities first.
    switch (Index) {
    case 0: FCapabilities.AcquireFrameLeft = Value; break;
    case 1: FCapabilities.AcquireFrameTop = Value; break;
    case 2: FCapabilities.AcquireFrameRight = Value; break;
    case 3: FCapabilities.AcquireFrameBottom = Value; break;
    default: break;
    }
}

double TIETWainParams::GetAcquireFrame(int32_t Index)
{
    FillCapabilities();
    switch (Index) {
    case 0: return FCapabilities.AcquireFrameLeft;
    case 1: return FCapabilities.AcquireFrameTop;
    case 2: return FCapabilities.AcquireFrameRight;
    case 3: return FCapabilities.AcquireFrameBottom;
    // An unknown index reads as 0.
    default: return 0;
    }
}

// --- Identity texts and the log ----------------------------------------------

void TIETWainParams::SetAppVersionInfo(const std::string& Value)
{
    FAppVersionInfo = Value.substr(0, kAppTextMax);
}

void TIETWainParams::SetAppManufacturer(const std::string& Value)
{
    FAppManufacturer = Value.substr(0, kAppTextMax);
}

void TIETWainParams::SetAppProductFamily(const std::string& Value)
{
    FAppProductFamily = Value.substr(0, kAppTextMax);
}

void TIETWainParams::SetAppProductName(const std::string& Value)
{
    FAppProductName = Value.substr(0, kAppTextMax);
}

void TIETWainParams::SetLogFile(const std::string& Name)
{
    // iegTWainLogName and the log stream are shared by every object. The old stream is closed
    // before a new one opens, and an empty Name leaves logging closed.
    if (!iegTWainLogName.empty())
        iegTWainLogFile.reset();
    iegTWainLogName = Name;
    if (!Name.empty())
        iegTWainLogFile = std::make_unique<TFileStream>(Name, fmCreate);
}

std::string TIETWainParams::GetLogFile()
{
    return iegTWainLogName;
}

void TIETWainParams::FreeResources()
{
    IETW_FreeResources(&FShared, OwnerWindow());
    // FShared is reset after freeing, so the destructor later finds nothing to release.
    FShared = TIETWainShared{};
}
