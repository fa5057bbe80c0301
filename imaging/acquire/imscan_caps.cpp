// Capability negotiation: TWAIN containers to and from the settings' value
// lists, reading the selected source's capabilities and sending the changed
// values before an acquisition.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imaging/acquire/imscan_context.h"
#include "platform/scan/TwainMemory.h"

namespace {

// One item as a double: FIX32 items by their value, integers by theirs.
double ItemValue(const uint8_t* P, uint16_t Type)
{
    // Each case copies the item with memcpy, so P may sit at any alignment inside the container;
    // TWTY_BOOL is read as a 16-bit unsigned value, and any type not listed gives 0.
    switch (Type) {
    case TWTY_INT8: return int8_t(*P);
    case TWTY_UINT8: return *P;
    case TWTY_INT16: {
        int16_t v;
        std::memcpy(&v, P, 2);
        return v;
    }
    case TWTY_UINT16:
    case TWTY_BOOL: {
        uint16_t v;
        std::memcpy(&v, P, 2);
        return v;
    }
    case TWTY_INT32: {
        int32_t v;
        std::memcpy(&v, P, 4);
        return v;
    }
    case TWTY_UINT32: {
        uint32_t v;
        std::memcpy(&v, P, 4);
        return v;
    }
    // FIX32 items are copied as the whole/fraction structure and converted by TwainFix32ToDouble
    // rather than read as a plain integer.
    case TWTY_FIX32: {
        TW_FIX32 f;
        std::memcpy(&f, P, 4);
        return TwainFix32ToDouble(f);
    }
    default: return 0;
    }
}

// A 32-bit container field (range values) read as its item type.
double RangeField(uint32_t Raw, uint16_t Type)
{
    // The 32-bit field is copied to bytes so that an item narrower than 32 bits can be read from
    // the start of the field, the way a range container stores it.
    uint8_t b[4];
    std::memcpy(b, &Raw, 4);
    if (Type == TWTY_INT16) {
        int16_t v;
        std::memcpy(&v, b, 2);
        return v;
    }
    if (Type == TWTY_INT32)
        return int32_t(Raw);
    // FIX32 fields decode as fixed point, other 4-byte types are read as UINT32, and narrower
    // types (UINT16, UINT8, BOOL) are read from the leading bytes; for example, a UINT16 range
    // whose field starts with the bytes of 600 yields 600.
    return Type == TWTY_FIX32 || TwainItemSize(Type) == 4 ? ItemValue(b, Type == TWTY_FIX32 ? Type : TWTY_UINT32)
                                                       : ItemValue(b, Type);
}

// A container returned by the source, locked for reading with its size.
struct Held {
    // Cap keeps the handle the source allocated; the destructor frees it on every path, so callers
    // can return early without releasing it. P points into the locked block and is only valid
    // while this object lives.
    TW_CAPABILITY Cap{};
    const uint8_t* P = nullptr;
    size_t Size = 0;
    ~Held() { scan::GlobalFree(Cap.hContainer); }
};

bool GetCapability(TIETWContext& C, uint16_t Cap, Held& Out)
{
    IETW_Log("GetCapability : $" + IETW_Hex4(Cap));
    // TWON_DONTCARE16 and a null handle let the source choose the container type and allocate the
    // container itself.
    Out.Cap = {Cap, TWON_DONTCARE16, nullptr};
    const bool ok = IETW_DS(C, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &Out.Cap);
    if (ok) {
        Out.P = static_cast<const uint8_t*>(scan::GlobalLock(Out.Cap.hContainer));
        Out.Size = scan::GlobalSize(Out.Cap.hContainer);
    }
    IETW_Log(ok && Out.P ? "  GetCapability : Ok" : "  GetCapability : FAILED!");
    // Success needs both the source's approval and a usable locked pointer; Size is the block's
    // allocated size, which can exceed the container's own length.
    return ok && Out.P;
}

uint16_t TypeOf(const Held& H)
{
    // Every container type begins with its 16-bit ItemType, so reading the first two bytes gives
    // the item type whatever the container is; a block under 2 bytes leaves 0.
    uint16_t t = 0;
    if (H.Size >= 2)
        std::memcpy(&t, H.P, 2);
    return t;
}

// The value of a TWON_ONEVALUE.
bool OneValue(const Held& H, double& Value, uint16_t* Type = nullptr)
{
    // Only a one-value container large enough for TW_ONEVALUE is accepted, and an item type
    // without a known size is rejected before its value is read.
    if (H.Cap.ConType != TWON_ONEVALUE || H.Size < sizeof(TW_ONEVALUE))
        return false;
    const uint16_t type = TypeOf(H);
    if (!TwainItemSize(type))
        return false;
    Value = ItemValue(H.P + offsetof(TW_ONEVALUE, Item), type);
    if (Type)
        *Type = type;
    return true;
}

template <class List>
bool ReadList(TIETWContext& C, List& L, uint16_t Cap, const char* Name)
{
    Held h;
    if (!GetCapability(C, Cap, h))
        return false;
    // The list is cleared only after the capability was read, so an unsupported capability leaves
    // the list and its Changed bits untouched; callers clear or default it themselves.
    L.Clear();
    IETW_Log(Name);
    using T = decltype(L.CurrentValue());
    const uint16_t type = TypeOf(h);
    const size_t item = TwainItemSize(type);
    // Integer lists round to the nearest value, so a FIX32 resolution of 299.6 is stored as 300.
    auto value = [](double v) { return std::is_integral_v<T> ? T(std::lround(v)) : T(v); };
    bool ok = item != 0;
    if (ok) {
        switch (h.Cap.ConType) {
        case TWON_ARRAY:
        case TWON_ENUMERATION: {
            // The item list starts at a different offset in arrays and enumerations, so the header
            // size is chosen per container type.
            const size_t head = h.Cap.ConType == TWON_ARRAY ? offsetof(TW_ARRAY, ItemList) : offsetof(TW_ENUMERATION, ItemList);
            if (h.Size < head) {
                ok = false;
                break;
            }
            uint32_t n;
            // NumItems follows the 2-byte ItemType in both structures, at offset 2.
            std::memcpy(&n, h.P + 2, 4);
            // Only the items the block holds.
            const size_t count = std::min<size_t>(n, (h.Size - head) / item);
            for (size_t i = 0; i < count; ++i)
                L.Add(value(ItemValue(h.P + head + i * item, type)));
            // Only enumerations carry a current index; an array fills the items but leaves the
            // current value as it was after Clear.
            if (h.Cap.ConType == TWON_ENUMERATION) {
                uint32_t cur;
                std::memcpy(&cur, h.P + offsetof(TW_ENUMERATION, CurrentIndex), 4);
                // An index outside the items leaves the current value unset.
                if (cur < count)
                    L.SetCurrentValue(L.GetItem(int32_t(cur)));
            }
            break;
        }
        case TWON_ONEVALUE: {
            double v = 0;
            ok = OneValue(h, v);
            if (ok) {
                // A negative or NaN resolution (the negated comparison also catches NaN) is
                // replaced by 300.
                if ((Cap == ICAP_XRESOLUTION || Cap == ICAP_YRESOLUTION) && !(v >= 0))
                    v = 300;
                L.Add(value(v));
                L.SetCurrentValue(value(v));
            }
            break;
        }
        case TWON_RANGE: {
            if (h.Size < sizeof(TW_RANGE)) {
                ok = false;
                break;
            }
            TW_RANGE r;
            std::memcpy(&r, h.P, sizeof r);
            // Integer lists take each range field as a signed 32-bit number without decoding the
            // item type, while double lists decode it through RangeField.
            if (std::is_integral_v<T>) {
                L.SetRangeMin(T(int32_t(r.MinValue)));
                L.SetRangeMax(T(int32_t(r.MaxValue)));
                L.SetRangeStep(T(int32_t(r.StepSize)));
                L.SetCurrentValue(T(int32_t(r.CurrentValue)));
            } else {
                L.SetRangeMin(value(RangeField(r.MinValue, type)));
                L.SetRangeMax(value(RangeField(r.MaxValue, type)));
                L.SetRangeStep(value(RangeField(r.StepSize, type)));
                L.SetCurrentValue(value(RangeField(r.CurrentValue, type)));
            }
            break;
        }
        // Any other container type fails, but the list has already been cleared by this point.
        default: ok = false;
        }
    }
    // Changed is reset even on failure, so values just read from the source are not later taken
    // for user edits and sent back.
    L.Changed = 0;
    IETW_Log(std::string("  ") + Name + (ok ? " : ok" : " : FAILED!"));
    return ok;
}

bool GetFix32asDouble(TIETWContext& C, TIEDoubleList& L, uint16_t Cap)
{
    return ReadList(C, L, Cap, "GetFix32asDouble");
}

bool GetUINT16asInteger(TIETWContext& C, TIEIntegerList& L, uint16_t Cap)
{
    return ReadList(C, L, Cap, "GetUINT16asInteger");
}

bool GetOnFIX32asDouble(TIETWContext& C, uint16_t Cap, double& Value)
{
    Held h;
    if (!GetCapability(C, Cap, h))
        return false;
    IETW_Log("GetOnFIX32asDouble");
    double v = 0;
    uint16_t type = 0;
    // Only a FIX32 one-value container is accepted; on any failure Value keeps what the caller had
    // in it.
    const bool ok = OneValue(h, v, &type) && type == TWTY_FIX32;
    if (ok)
        Value = v;
    IETW_Log(ok ? "  GetOneFIX32asDouble : ok" : "  GetOneFIX32asDouble : FAILED!");
    return ok;
}

bool GetBool(TIETWContext& C, uint16_t Cap, bool& Value)
{
    Held h;
    double v = 0;
    if (!GetCapability(C, Cap, h) || !OneValue(h, v))
        return false;
    // Any nonzero item counts as true; if the read fails, Value is left unchanged.
    Value = v != 0;
    return true;
}

bool GetInteger(TIETWContext& C, uint16_t Cap, int32_t& Value)
{
    Held h;
    if (!GetCapability(C, Cap, h) || h.Cap.ConType != TWON_ONEVALUE || h.Size < sizeof(TW_ONEVALUE))
        return false;
    uint32_t raw;
    // The item is read as raw 32 bits instead of through ItemValue, so the width is chosen from
    // the item size alone.
    std::memcpy(&raw, h.P + offsetof(TW_ONEVALUE, Item), 4);
    // Item as 32 bits; a 16-bit item has its value in the low half.
    Value = TwainItemSize(TypeOf(h)) == 2 ? int32_t(raw & 0xFFFF) : int32_t(raw);
    return true;
}

bool SendContainer(TIETWContext& C, uint16_t Cap, uint16_t ConType, TW_HANDLE H)
{
    TW_CAPABILITY cap{Cap, ConType, H};
    // SendContainer owns H: it frees H whether or not the source accepted it. A null H, from a
    // failed allocation, fails without calling the source.
    const bool ok = H && IETW_DS(C, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    scan::GlobalFree(H);
    return ok;
}

TW_HANDLE MakeOneValue(uint16_t Type, uint32_t Item)
{
    // The container carries Item in its 32-bit field whatever Type says; the caller hands the
    // handle straight to SendContainer, which frees it.
    TW_HANDLE h = scan::GlobalAlloc(sizeof(TW_ONEVALUE));
    if (auto* p = static_cast<TW_ONEVALUE*>(scan::GlobalLock(h))) {
        p->ItemType = Type;
        p->Item = Item;
    }
    return h;
}

bool SetOne(TIETWContext& C, uint16_t Cap, uint16_t Type, uint32_t Item, const char* Name, const char* Ok)
{
    {
        // The GET only checks that the source knows the capability; the block scope frees that
        // container before the SET is sent.
        Held h;
        if (!GetCapability(C, Cap, h))
            return false;
    }
    IETW_Log(Name);
    const bool ok = SendContainer(C, Cap, TWON_ONEVALUE, MakeOneValue(Type, Item));
    IETW_Log(std::string("  ") + Name + (ok ? Ok : " : FAILED!"));
    return ok;
}

bool SetOnBoolCapability(TIETWContext& C, bool Value, uint16_t Cap)
{
    return SetOne(C, Cap, TWTY_BOOL, Value ? 1 : 0, "SetOnBoolCapability", " : Ok");
}

bool SetOneUINT16Capability(TIETWContext& C, uint16_t Value, uint16_t Cap)
{
    return SetOne(C, Cap, TWTY_UINT16, Value, "SetOneUINT16Capability", " : ok");
}

template <class List>
bool SetList(TIETWContext& C, List& L, uint16_t Cap, const char* Name)
{
    // The container type comes from the list's element type: double lists are sent as FIX32 and
    // integer lists always as UINT16.
    constexpr bool fix32 = !std::is_integral_v<decltype(L.CurrentValue())>;
    const uint16_t type = fix32 ? TWTY_FIX32 : TWTY_UINT16;
    const size_t item = fix32 ? 4 : 2;
    // Integers are cut to 16 bits, so 70000 would be sent as 4464 (70000 − 65536).
    auto raw = [](auto v) -> uint32_t { return fix32 ? TwainFix32Bits(double(v)) : uint32_t(uint16_t(v)); };
    {
        Held h;
        if (!GetCapability(C, Cap, h))
            return false;
    }
    IETW_Log(Name);
    bool result = true;
    // Changed is a bit set, and each set bit sends its own container in the order items, current
    // value, range; result reports only the last one sent. With no bits set nothing is sent and
    // the result is true.
    if (L.Changed & ielItems) {
        // A negative count is treated as an empty list.
        const size_t n = size_t(std::max(0, L.Count()));
        // 16 bytes of header are sent where 14 are used.
        TW_HANDLE h = scan::GlobalAlloc(16 + item * n);
        if (auto* p = static_cast<uint8_t*>(scan::GlobalLock(h))) {
            TW_ENUMERATION e{};
            e.ItemType = type;
            e.NumItems = uint32_t(n);
            e.CurrentIndex = uint32_t(L.IndexOf(L.CurrentValue()));
            e.DefaultIndex = 0;
            // Only the header fields up to ItemList are copied; the items follow at a stride of
            // the item size (2 or 4 bytes).
            std::memcpy(p, &e, offsetof(TW_ENUMERATION, ItemList));
            for (size_t i = 0; i < n; ++i) {
                const uint32_t v = raw(L.GetItem(int32_t(i)));
                std::memcpy(p + offsetof(TW_ENUMERATION, ItemList) + i * item, &v, item);
            }
        }
        result = SendContainer(C, Cap, TWON_ENUMERATION, h);
    }
    if (L.Changed & ielCurrentValue)
        result = SendContainer(C, Cap, TWON_ONEVALUE, MakeOneValue(type, raw(L.CurrentValue())));
    // A range is sent only for double lists; for integer lists the range bit is ignored.
    if (fix32 && (L.Changed & ielRange)) {
        TW_HANDLE h = scan::GlobalAlloc(sizeof(TW_RANGE));
        if (auto* p = static_cast<TW_RANGE*>(scan::GlobalLock(h))) {
            p->ItemType = TWTY_FIX32;
            p->MinValue = raw(L.RangeMin());
            p->MaxValue = raw(L.RangeMax());
            p->StepSize = raw(L.RangeStep());
            p->DefaultValue = 0;
            p->CurrentValue = raw(L.CurrentValue());
        }
        result = SendContainer(C, Cap, TWON_RANGE, h);
    }
    IETW_Log(std::string("  ") + Name + (result ? " : ok" : " : FAILED!"));
    return result;
}

bool SetIntegerAsUINT16Capability(TIETWContext& C, TIEIntegerList& L, uint16_t Cap)
{
    return SetList(C, L, Cap, "SetIntegerAsUINT16Capability");
}

bool SetDoubleAsFIX32Capability(TIETWContext& C, TIEDoubleList& L, uint16_t Cap)
{
    return SetList(C, L, Cap, "SetDoubleAsFIX32Capability");
}

void GetAcquireFrame(TIETWContext& C, TIETWSourceCaps& Caps)
{
    IETW_Log("GetAcquireFrame");
    TW_IMAGELAYOUT layout{};
    // The frame is read from the image layout triplet rather than from a capability; if the source
    // refuses it, Caps keeps its previous frame.
    if (IETW_DS(C, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout)) {
        Caps.AcquireFrameLeft = TwainFix32ToDouble(layout.Frame.Left);
        Caps.AcquireFrameTop = TwainFix32ToDouble(layout.Frame.Top);
        Caps.AcquireFrameRight = TwainFix32ToDouble(layout.Frame.Right);
        Caps.AcquireFrameBottom = TwainFix32ToDouble(layout.Frame.Bottom);
        IETW_Log("  GetAcquireFrame : ok");
    } else {
        IETW_Log("  GetAcquireFrame : FAILED!");
    }
}

void SetAcquireFrame(TIETWContext& C, double Left, double Top, double Right, double Bottom)
{
    IETW_Log("SetAcquireFrame");
    TW_IMAGELAYOUT layout{};
    layout.Frame.Left = TwainDoubleToFix32(Left);
    layout.Frame.Top = TwainDoubleToFix32(Top);
    layout.Frame.Right = TwainDoubleToFix32(Right);
    layout.Frame.Bottom = TwainDoubleToFix32(Bottom);
    // The layout's document, page and frame numbers are sent as zero, and the source's answer is
    // not checked; the log reports the end either way.
    IETW_DS(C, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
    IETW_Log("  SetAcquireFrame : end");
}

void Step(const char* Name)
{
    IETW_Log(std::string("  IETW_SetCapabilities : ") + Name);
}

void ForceInches(TIETWContext& C)
{
    Step("ICAP_UNITS");
    TIEIntegerList units;
    // The units are set only when the source reports a unit other than inches. Under TWAIN, frame
    // and resolution values are read in the current unit, so these values are in inches from here
    // on.
    if (GetUINT16asInteger(C, units, ICAP_UNITS) && units.CurrentValue() != TWUN_INCHES) {
        units.SetCurrentValue(TWUN_INCHES);
        SetIntegerAsUINT16Capability(C, units, ICAP_UNITS);
    }
}

}  // namespace

bool IETW_GetCapText(TIETWContext& C, uint16_t Cap, std::string& Text)
{
    Held h;
    if (!GetCapability(C, Cap, h))
        return false;
    // The text starts at the container's item and ends at a NUL or at the
    // end of the block, whatever the container type.
    const size_t start = offsetof(TW_ONEVALUE, Item);
    Text.clear();
    // A block too short to reach the item gives empty text, and the call still returns true.
    if (h.Size > start)
        Text.assign(reinterpret_cast<const char*>(h.P + start), strnlen(reinterpret_cast<const char*>(h.P + start), h.Size - start));
    return true;
}

bool IETW_SetCapabilities(TIETWContext& C)
{
    IETW_Log("IETW_SetCapabilities");
    TIETWainParams& params = *C.Params;
    // The record as it stands: reading it here would open the source again.
    TIETWSourceCaps& caps = params.Capabilities();
    // Skipping negotiation forces file transfer and sends nothing at all, not even the units.
    if (params.SkipNegotiation) {
        C.TransferMode = ietwFile;
        IETW_Log("  IETW_SetCapabilities : end");
        return true;
    }
    // Units go first so that the resolution and frame values sent afterwards are taken as inches.
    ForceInches(C);

    Step("ICAP_PIXELFLAVOR");
    // The request for chocolate (zero as black) is read back; InvertedBlackWhite records a source
    // that stays vanilla, whether the set failed or the source ignored it.
    SetOneUINT16Capability(C, TWPF_CHOCOLATE, ICAP_PIXELFLAVOR);
    {
        TIEIntegerList flavour;
        C.InvertedBlackWhite = GetUINT16asInteger(C, flavour, ICAP_PIXELFLAVOR) && flavour.CurrentValue() == TWPF_VANILLA;
    }
    if (caps.UndefinedImageSize) {
        Step("ICAP_UNDEFINEDIMAGESIZE");
        SetOnBoolCapability(C, true, ICAP_UNDEFINEDIMAGESIZE);
    }
    auto sendDouble = [&](TIEDoubleList& L, uint16_t Cap, const char* Name) {
        // Only lists with a Changed bit are sent, and a failed send does not stop the sequence.
        if (L.Changed) {
            Step(Name);
            SetDoubleAsFIX32Capability(C, L, Cap);
        }
    };
    auto sendInteger = [&](TIEIntegerList& L, uint16_t Cap, const char* Name) {
        if (L.Changed) {
            Step(Name);
            SetIntegerAsUINT16Capability(C, L, Cap);
        }
    };
    sendDouble(caps.Contrast, ICAP_CONTRAST, "ICAP_CONTRAST");
    sendDouble(caps.Brightness, ICAP_BRIGHTNESS, "ICAP_BRIGHTNESS");
    sendDouble(caps.Threshold, ICAP_THRESHOLD, "ICAP_THRESHOLD");
    sendDouble(caps.Rotation, ICAP_ROTATION, "ICAP_ROTATION");

    Step("ICAP_PIXELTYPE");
    // Pixel types above RGB are lowered to RGB before sending.
    if (caps.PixelType.CurrentValue() > TWPT_RGB)
        caps.PixelType.SetCurrentValue(TWPT_RGB);
    // Unlike the others, this call is not guarded by Changed: when no bit is set it sends nothing,
    // but it still returns true if the source knows ICAP_PIXELTYPE, and that result is used below.
    const bool pixelType = SetIntegerAsUINT16Capability(C, caps.PixelType, ICAP_PIXELTYPE);

    sendInteger(caps.BitDepth, ICAP_BITDEPTH, "ICAP_BITDEPTH");
    sendDouble(caps.XResolution, ICAP_XRESOLUTION, "ICAP_XRESOLUTION");
    sendDouble(caps.YResolution, ICAP_YRESOLUTION, "ICAP_YRESOLUTION");
    sendDouble(caps.XScaling, ICAP_XSCALING, "ICAP_XSCALING");
    sendDouble(caps.YScaling, ICAP_YSCALING, "ICAP_YSCALING");

    // Chunky is assumed when the pixel type step succeeded; planar data is switched to chunky only
    // for RGB, and only when the source does not already report chunky.
    bool chunky = pixelType;
    {
        TIEIntegerList planar;
        if (GetUINT16asInteger(C, planar, ICAP_PLANARCHUNKY) && planar.CurrentValue() != TWPC_CHUNKY && pixelType &&
            caps.PixelType.CurrentValue() == TWPT_RGB) {
            Step("TWPC_CHUNKY - ICAP_PLANARCHUNKY");
            chunky = SetOneUINT16Capability(C, TWPC_CHUNKY, ICAP_PLANARCHUNKY);
        }
    }
    // Memory transfer is kept only if the data is chunky, the source lists TWSX_MEMORY, and
    // reading the capability back after setting it shows memory; in every other case the mode
    // falls back to native.
    if (C.TransferMode == ietwMemory) {
        bool memory = false;
        if (chunky) {
            TIEIntegerList mech;
            if (GetUINT16asInteger(C, mech, ICAP_XFERMECH) && mech.IndexOf(TWSX_MEMORY) >= 0) {
                Step("TWSX_MEMORY - ICAP_XFERMECH");
                if (SetOneUINT16Capability(C, TWSX_MEMORY, ICAP_XFERMECH)) {
                    TIEIntegerList again;
                    memory = GetUINT16asInteger(C, again, ICAP_XFERMECH) && again.CurrentValue() == TWSX_MEMORY;
                }
            }
        }
        if (!memory)
            C.TransferMode = ietwNative;
    }
    Step("CAP_FEEDERENABLED");
    // The feeder, indicators and duplex settings are always sent, true or false, while the
    // automatic switches below are sent only when on, so a source's own "on" is never turned off
    // here.
    SetOnBoolCapability(C, caps.FeederEnabled, CAP_FEEDERENABLED);
    auto sendSwitch = [&](bool On, uint16_t Cap, const char* Name) {
        if (On) {
            Step(Name);
            SetOnBoolCapability(C, true, Cap);
        }
    };
    sendSwitch(caps.AutoFeed, CAP_AUTOFEED, "CAP_AUTOFEED");
    sendSwitch(caps.AutoDeskew, ICAP_AUTOMATICDESKEW, "ICAP_AUTOMATICDESKEW");
    sendSwitch(caps.AutoBorderDetection, ICAP_AUTOMATICBORDERDETECTION, "ICAP_AUTOMATICBORDERDETECTION");
    sendSwitch(caps.AutoBright, ICAP_AUTOBRIGHT, "ICAP_AUTOBRIGHT");
    sendSwitch(caps.AutoRotate, ICAP_AUTOMATICROTATE, "ICAP_AUTOMATICROTATE");
    if (caps.Filter != ietwUndefined) {
        Step("ICAP_FILTER");
        // The settings' filter values are one above TWAIN's, with ietwUndefined meaning "send
        // nothing"; settings value 1 goes out as TWAIN value 0, matching the +1 applied when
        // reading.
        SetOneUINT16Capability(C, uint16_t(caps.Filter - 1), ICAP_FILTER);
    }
    sendInteger(caps.StandardSize, ICAP_SUPPORTEDSIZES, "ICAP_SUPPORTEDSIZES");
    sendInteger(caps.Orientation, ICAP_ORIENTATION, "ICAP_ORIENTATION");
    Step("CAP_INDICATORS");
    SetOnBoolCapability(C, caps.Indicators, CAP_INDICATORS);
    Step("CAP_DUPLEXENABLED");
    SetOnBoolCapability(C, caps.DuplexEnabled, CAP_DUPLEXENABLED);
    if (caps.AcquireFrameEnabled) {
        Step("SETACQUIREFRAME");
        // The frame is set last, after the units have been forced to inches.
        SetAcquireFrame(C, caps.AcquireFrameLeft, caps.AcquireFrameTop, caps.AcquireFrameRight, caps.AcquireFrameBottom);
    }
    IETW_Log("  IETW_SetCapabilities : end");
    // The result is true whatever the individual sets returned; failures show only in the log.
    return true;
}

bool IETW_GetCapabilitiesImpl(TIETWainParams& Params, TIETWSourceCaps& Caps, bool Send, TIETWainShared* Shared,
                              QWidget* Window)
{
    TIETWContext c;
    IETW_SetupContext(c);
    c.ProxyParent = Window;
    c.Shared = Shared;
    c.Params = &Params;
    // Skipping negotiation also switches Params to file transfer, so the mode chosen below is
    // file.
    if (Params.SkipNegotiation)
        Params.SetFileTransfer(true);
    // File transfer takes precedence over buffered (memory) transfer, and native is the fallback.
    c.TransferMode = Params.GetFileTransfer() ? ietwFile : Params.GetBufferedTransfer() ? ietwMemory : ietwNative;
    IETW_TakeSourceName(c);
    scan::MsgWindow* proxy = IETW_CreateProxyWindow(c);
    // If any opening step fails, the close and unload calls are made without closing the source,
    // since it was never opened.
    if (!IETW_LoadSourceManager(c) || !IETW_OpenSourceManager(c, proxy) || !IETW_OpenSource(c)) {
        IETW_CloseSourceManager(c);
        IETW_UnloadSourceManager(c, false);
        IETW_DestroyProxyWindow(c, false);
        return false;
    }
    // Sending comes before reading, so the values read below show what the source accepted.
    if (Send)
        IETW_SetCapabilities(c);
    TIEList* lists[] = {&Caps.XResolution, &Caps.YResolution, &Caps.XScaling, &Caps.YScaling,
                        &Caps.PixelType,   &Caps.BitDepth,    &Caps.Orientation, &Caps.Contrast,
                        &Caps.Brightness,  &Caps.Threshold,   &Caps.Rotation,    &Caps.StandardSize};
    // ReadList resets Changed, so the twelve lists' bits are saved here to be restored after the
    // reads.
    TIEListChanges remembered[12];
    for (int i = 0; i < 12; ++i)
        remembered[i] = lists[i]->Changed;
    // Units are forced before the reads, so resolutions and physical sizes come back in inches.
    if (!Params.SkipNegotiation)
        ForceInches(c);
    // The resolutions are read even when negotiation is skipped; the other capabilities are not.
    if (!GetFix32asDouble(c, Caps.XResolution, ICAP_XRESOLUTION))
        Caps.XResolution.Clear();
    if (!GetFix32asDouble(c, Caps.YResolution, ICAP_YRESOLUTION))
        Caps.YResolution.Clear();
    if (!Params.SkipNegotiation) {
        for (TIEDoubleList* l : {&Caps.XScaling, &Caps.YScaling})
            if (!GetFix32asDouble(c, *l, l == &Caps.XScaling ? ICAP_XSCALING : ICAP_YSCALING)) {
                l->Clear();
                l->Add(1.0);
            }
        const std::pair<TIEDoubleList*, uint16_t> doubles[] = {{&Caps.Contrast, ICAP_CONTRAST},
                                                               {&Caps.Brightness, ICAP_BRIGHTNESS},
                                                               {&Caps.Threshold, ICAP_THRESHOLD},
                                                               {&Caps.Rotation, ICAP_ROTATION}};
        for (const auto& [l, cap] : doubles)
            if (!GetFix32asDouble(c, *l, cap))
                l->Clear();
        if (!GetUINT16asInteger(c, Caps.PixelType, ICAP_PIXELTYPE))
            Caps.PixelType.Clear();
        if (!GetUINT16asInteger(c, Caps.BitDepth, ICAP_BITDEPTH))
            Caps.BitDepth.Clear();
        // Defaults when the source does not report a value: gamma 2.2, and physical height and
        // width 0.
        if (!GetOnFIX32asDouble(c, ICAP_GAMMA, Caps.Gamma))
            Caps.Gamma = 2.2;
        if (!GetOnFIX32asDouble(c, ICAP_PHYSICALHEIGHT, Caps.PhysicalHeight))
            Caps.PhysicalHeight = 0;
        if (!GetOnFIX32asDouble(c, ICAP_PHYSICALWIDTH, Caps.PhysicalWidth))
            Caps.PhysicalWidth = 0;
        const std::pair<bool*, uint16_t> bools[] = {
            {&Caps.FeederEnabled, CAP_FEEDERENABLED},       {&Caps.AutoFeed, CAP_AUTOFEED},
            {&Caps.AutoDeskew, ICAP_AUTOMATICDESKEW},       {&Caps.AutoBorderDetection, ICAP_AUTOMATICBORDERDETECTION},
            {&Caps.AutoBright, ICAP_AUTOBRIGHT},            {&Caps.AutoRotate, ICAP_AUTOMATICROTATE}};
        for (const auto& [b, cap] : bools)
            if (!GetBool(c, cap, *b))
                *b = false;
        int32_t filter = 0;
        // The TWAIN filter value is shifted up by one, so TWAIN 0 becomes settings value 1; an
        // unreadable filter becomes ietwUndefined.
        Caps.Filter = GetInteger(c, ICAP_FILTER, filter) ? TIETWFilter(uint8_t(filter + 1)) : ietwUndefined;
        const std::pair<bool*, uint16_t> more[] = {{&Caps.FeederLoaded, CAP_FEEDERLOADED},
                                                   {&Caps.PaperDetectable, CAP_PAPERDETECTABLE},
                                                   {&Caps.DuplexEnabled, CAP_DUPLEXENABLED},
                                                   {&Caps.DuplexSupported, CAP_DUPLEX}};
        for (const auto& [b, cap] : more)
            if (!GetBool(c, cap, *b))
                *b = false;
        // A missing orientation becomes a single 0, while missing standard sizes leave the list
        // empty.
        if (!GetUINT16asInteger(c, Caps.Orientation, ICAP_ORIENTATION)) {
            Caps.Orientation.Clear();
            Caps.Orientation.Add(0);
        }
        if (!GetUINT16asInteger(c, Caps.StandardSize, ICAP_SUPPORTEDSIZES))
            Caps.StandardSize.Clear();
        // Indicators default to on when the source does not report them.
        if (!GetBool(c, CAP_INDICATORS, Caps.Indicators))
            Caps.Indicators = true;
        // The frame is read only when the settings use an acquisition frame.
        if (Caps.AcquireFrameEnabled)
            GetAcquireFrame(c, Caps);
        // After a send, the saved bits are restored so the user's edits stay marked; after a plain
        // read, every list is marked unchanged so the values just read are not sent back later.
        for (int i = 0; i < 12; ++i)
            lists[i]->Changed = Send ? remembered[i] : 0;
    }
    // Teardown runs in the reverse order of opening, and then the saved window or state is
    // reactivated.
    IETW_CloseSource(c);
    IETW_CloseSourceManager(c);
    IETW_UnloadSourceManager(c, false);
    IETW_DestroyProxyWindow(c, false);
    IETW_ReactivateSaved(c);
    return true;
}
