// The TWAIN 1.9 protocol as the standard publishes it: records (two-byte
// packing), the entry point's signature and the constants by their standard
// names. Handles and memory references are pointers of this platform, so the
// records holding them are larger than on 32-bit Windows.
#pragma once

#include <cstddef>
#include <cstdint>

using TW_UINT16 = uint16_t;
using TW_UINT32 = uint32_t;
using TW_INT16 = int16_t;
using TW_INT32 = int32_t;
using TW_BOOL = uint16_t;
using TW_HANDLE = void*;
using TW_MEMREF = void*;

#pragma pack(push, 2)
// The value is Whole + Frac/65536. Frac is unsigned, so a negative number has Whole rounded toward
// minus infinity: -0.25 is Whole -1, Frac 0xC000.
struct TW_FIX32 {
    TW_INT16 Whole;
    TW_UINT16 Frac;
};
struct TW_FRAME {
    TW_FIX32 Left, Top, Right, Bottom;
};
// Info is 34 bytes, so four two-byte fields plus Info give the 42 bytes asserted below.
struct TW_VERSION {
    uint16_t MajorNum;
    uint16_t MinorNum;
    uint16_t Language;
    uint16_t Country;
    char Info[34];
};
// The offsets add up as 4 + 42 + 2 + 2 + 4 + 34 + 34, which puts ProductName at 122 and makes the
// whole record 156 bytes, as asserted below.
struct TW_IDENTITY {
    uint32_t Id;
    TW_VERSION Version;
    uint16_t ProtocolMajor;
    uint16_t ProtocolMinor;
    uint32_t SupportedGroups;
    char Manufacturer[34];
    char ProductFamily[34];
    char ProductName[34];
};
// hContainer is a global handle whose block holds the container record that ConType names (one of
// the TWON_ records below); since it is a pointer, this record's size follows the platform's
// pointer size.
struct TW_CAPABILITY {
    TW_UINT16 Cap;
    TW_UINT16 ConType;
    TW_HANDLE hContainer;
};
// Item carries the value in 32 bits whatever ItemType says, and a FIX32 goes in as TwainFix32Bits
// gives it. Two-byte packing leaves no gap after ItemType, so the record is 6 bytes.
struct TW_ONEVALUE {
    TW_UINT16 ItemType;
    TW_UINT32 Item;
};
// ItemList is a variable tail at offset 6 holding NumItems items of TwainItemSize(ItemType) bytes
// each, so three TWTY_UINT16 items need 6 + 3 × 2 = 12 bytes. Size such blocks from offsetof, not
// from sizeof, which also counts the one-byte array and any padding.
struct TW_ARRAY {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    uint8_t ItemList[1];
};
// This has the same tail as TW_ARRAY but at offset 14; CurrentIndex and DefaultIndex are positions
// in ItemList, not values.
struct TW_ENUMERATION {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    TW_UINT32 CurrentIndex;
    TW_UINT32 DefaultIndex;
    uint8_t ItemList[1];
};
// Every bound is a 32-bit field whatever ItemType is, which gives 2 + 5 × 4 = 22 bytes.
struct TW_RANGE {
    TW_UINT16 ItemType;
    TW_UINT32 MinValue, MaxValue, StepSize, DefaultValue, CurrentValue;
};
struct TW_USERINTERFACE {
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    TW_HANDLE hParent;
};
struct TW_EVENT {
    TW_MEMREF pEvent;
    TW_UINT16 TWMessage;
};
struct TW_PENDINGXFERS {
    TW_UINT16 Count;
    TW_UINT32 Reserved;
};
// ConditionCode takes a TWCC_ value, fetched with DAT_STATUS after a call answers TWRC_FAILURE.
struct TW_STATUS {
    TW_UINT16 ConditionCode;
    TW_UINT16 Reserved;
};
struct TW_IMAGEINFO {
    TW_FIX32 XResolution, YResolution;
    TW_INT32 ImageWidth, ImageLength;
    TW_INT16 SamplesPerPixel;
    TW_INT16 BitsPerSample[8];
    TW_INT16 BitsPerPixel;
    TW_BOOL Planar;
    TW_INT16 PixelType;
    TW_UINT16 Compression;
};
struct TW_IMAGELAYOUT {
    TW_FRAME Frame;
    TW_UINT32 DocumentNumber, PageNumber, FrameNumber;
};
struct TW_SETUPMEMXFER {
    TW_UINT32 MinBufSize, MaxBufSize, Preferred;
};
// Flags combine one TWMF_*OWNS bit with TWMF_POINTER or TWMF_HANDLE, saying who frees TheMem and
// whether it is a plain pointer or a global handle.
struct TW_MEMORY {
    TW_UINT32 Flags;
    TW_UINT32 Length;
    TW_MEMREF TheMem;
};
// This is one strip of a memory transfer: Rows rows of BytesPerRow bytes placed at XOffset,
// YOffset, of which BytesWritten bytes of Memory were filled.
struct TW_IMAGEMEMXFER {
    TW_UINT16 Compression;
    TW_UINT32 BytesPerRow, Columns, Rows, XOffset, YOffset, BytesWritten;
    TW_MEMORY Memory;
};
// FileName is 256 bytes, so with two two-byte fields the record is 260 bytes.
struct TW_SETUPFILEXFER {
    char FileName[256];
    TW_UINT16 Format;
    TW_INT16 VRefNum;
};
#pragma pack(pop)

// These checks pin the packed layout to the sizes and offsets worked out above, so a change of
// packing or of a field type stops the build instead of silently shifting fields that the source
// manager reads.
static_assert(sizeof(TW_VERSION) == 42);
static_assert(sizeof(TW_IDENTITY) == 156);
static_assert(offsetof(TW_IDENTITY, ProductName) == 122);
static_assert(sizeof(TW_ONEVALUE) == 6);
static_assert(sizeof(TW_RANGE) == 22);
static_assert(offsetof(TW_ENUMERATION, ItemList) == 14);
static_assert(offsetof(TW_ARRAY, ItemList) == 6);
static_assert(sizeof(TW_IMAGELAYOUT) == 28);
static_assert(sizeof(TW_SETUPFILEXFER) == 260);

// The source manager's one entry point.
using DSMENTRYPROC = TW_UINT16 (*)(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT,
                                   TW_UINT16 MSG, TW_MEMREF pData);

// Each DSM_Entry call names an operation by data group, data type and message, as in DG_CONTROL,
// DAT_IDENTITY, MSG_OPENDS.
constexpr TW_UINT32 DG_CONTROL = 1, DG_IMAGE = 2;

constexpr TW_UINT16 DAT_CAPABILITY = 1, DAT_EVENT = 2, DAT_IDENTITY = 3, DAT_PARENT = 4, DAT_PENDINGXFERS = 5,
                    DAT_SETUPMEMXFER = 6, DAT_SETUPFILEXFER = 7, DAT_STATUS = 8, DAT_USERINTERFACE = 9,
                    DAT_IMAGEINFO = 0x101, DAT_IMAGELAYOUT = 0x102, DAT_IMAGEMEMXFER = 0x103,
                    DAT_IMAGENATIVEXFER = 0x104, DAT_IMAGEFILEXFER = 0x105;

constexpr TW_UINT16 MSG_NULL = 0, MSG_GET = 1, MSG_GETCURRENT = 2, MSG_GETDEFAULT = 3, MSG_GETFIRST = 4,
                    MSG_GETNEXT = 5, MSG_SET = 6, MSG_RESET = 7, MSG_XFERREADY = 0x101, MSG_CLOSEDSREQ = 0x102,
                    MSG_CLOSEDSOK = 0x103, MSG_OPENDSM = 0x301, MSG_CLOSEDSM = 0x302, MSG_OPENDS = 0x401,
                    MSG_CLOSEDS = 0x402, MSG_USERSELECT = 0x403, MSG_DISABLEDS = 0x501, MSG_ENABLEDS = 0x502,
                    MSG_PROCESSEVENT = 0x601, MSG_ENDXFER = 0x701;

// These are the return codes of DSM_Entry; on TWRC_FAILURE the cause has to be asked for
// separately as a condition code.
constexpr TW_UINT16 TWRC_SUCCESS = 0, TWRC_FAILURE = 1, TWRC_CHECKSTATUS = 2, TWRC_CANCEL = 3, TWRC_DSEVENT = 4,
                    TWRC_NOTDSEVENT = 5, TWRC_XFERDONE = 6, TWRC_ENDOFLIST = 7;

constexpr TW_UINT16 TWCC_SUCCESS = 0, TWCC_BUMMER = 1, TWCC_LOWMEMORY = 2, TWCC_NODS = 3, TWCC_MAXCONNECTIONS = 4,
                    TWCC_OPERATIONERROR = 5, TWCC_BADCAP = 6, TWCC_BADPROTOCOL = 9, TWCC_BADVALUE = 10,
                    TWCC_SEQERROR = 11, TWCC_BADDEST = 12, TWCC_CAPUNSUPPORTED = 13, TWCC_CAPBADOPERATION = 14,
                    TWCC_CAPSEQERROR = 15, TWCC_DENIED = 16, TWCC_FILEEXISTS = 17, TWCC_FILENOTFOUND = 18,
                    TWCC_NOTEMPTY = 19, TWCC_PAPERJAM = 20, TWCC_PAPERDOUBLEFEED = 21;

constexpr TW_UINT16 TWON_ARRAY = 3, TWON_ENUMERATION = 4, TWON_ONEVALUE = 5, TWON_RANGE = 6,
                    TWON_DONTCARE16 = 0xFFFF;
constexpr TW_UINT32 TWON_DONTCARE32 = 0xFFFFFFFF;

// These are the item types of containers; TwainItemSize maps the numeric ones to 1, 2 or 4 bytes
// and the rest to 0.
constexpr TW_UINT16 TWTY_INT8 = 0, TWTY_INT16 = 1, TWTY_INT32 = 2, TWTY_UINT8 = 3, TWTY_UINT16 = 4,
                    TWTY_UINT32 = 5, TWTY_BOOL = 6, TWTY_FIX32 = 7, TWTY_FRAME = 8, TWTY_STR32 = 9,
                    TWTY_STR64 = 10, TWTY_STR128 = 11, TWTY_STR255 = 12;

constexpr TW_UINT16 CAP_XFERCOUNT = 0x0001, ICAP_COMPRESSION = 0x0100, ICAP_PIXELTYPE = 0x0101,
                    ICAP_UNITS = 0x0102, ICAP_XFERMECH = 0x0103, CAP_CAPTION = 0x1001, CAP_FEEDERENABLED = 0x1002,
                    CAP_FEEDERLOADED = 0x1003, CAP_AUTOFEED = 0x1007, CAP_INDICATORS = 0x100B,
                    CAP_PAPERDETECTABLE = 0x100D, CAP_UICONTROLLABLE = 0x100E, CAP_DUPLEX = 0x1012,
                    CAP_DUPLEXENABLED = 0x1013, ICAP_AUTOBRIGHT = 0x1100, ICAP_BRIGHTNESS = 0x1101,
                    ICAP_CONTRAST = 0x1103, ICAP_FILTER = 0x1106, ICAP_GAMMA = 0x1108,
                    ICAP_IMAGEFILEFORMAT = 0x110C, ICAP_ORIENTATION = 0x1110, ICAP_PHYSICALWIDTH = 0x1111,
                    ICAP_PHYSICALHEIGHT = 0x1112, ICAP_XRESOLUTION = 0x1118, ICAP_YRESOLUTION = 0x1119,
                    ICAP_PIXELFLAVOR = 0x111F, ICAP_PLANARCHUNKY = 0x1120, ICAP_ROTATION = 0x1121,
                    ICAP_SUPPORTEDSIZES = 0x1122, ICAP_THRESHOLD = 0x1123, ICAP_XSCALING = 0x1124,
                    ICAP_YSCALING = 0x1125, ICAP_BITDEPTH = 0x112B, ICAP_UNDEFINEDIMAGESIZE = 0x112D,
                    ICAP_AUTOMATICBORDERDETECTION = 0x1150, ICAP_AUTOMATICDESKEW = 0x1151,
                    ICAP_AUTOMATICROTATE = 0x1152;

constexpr TW_UINT16 TWUN_INCHES = 0;
constexpr TW_UINT16 TWPF_CHOCOLATE = 0, TWPF_VANILLA = 1;
constexpr TW_UINT16 TWPT_BW = 0, TWPT_GRAY = 1, TWPT_RGB = 2, TWPT_PALETTE = 3;
constexpr TW_UINT16 TWPC_CHUNKY = 0, TWPC_PLANAR = 1;
constexpr TW_UINT16 TWSX_NATIVE = 0, TWSX_FILE = 1, TWSX_MEMORY = 2;
constexpr TW_UINT16 TWCP_NONE = 0;
constexpr TW_UINT16 TWFF_TIFF = 0, TWFF_PICT = 1, TWFF_BMP = 2, TWFF_JFIF = 4, TWFF_PNG = 7;
constexpr TW_UINT32 TWMF_APPOWNS = 1, TWMF_DSMOWNS = 2, TWMF_DSOWNS = 4, TWMF_POINTER = 8, TWMF_HANDLE = 16;
constexpr TW_UINT16 TWLG_ENGLISH = 13, TWCY_USA = 1;

// A FIX32 as a double and back (rounding half away from zero at 1/65536).
inline double TwainFix32ToDouble(TW_FIX32 F)
{
    // The conversion is exact, because 16 fraction bits and a 16-bit whole part fit well within a
    // double's mantissa.
    return F.Whole + F.Frac / 65536.0;
}
TW_FIX32 TwainDoubleToFix32(double X);
// The FIX32 of X as the 32 bits a container's item holds.
uint32_t TwainFix32Bits(double X);
// Bytes of one item of a TWTY_ type; 0 for the string and frame types.
size_t TwainItemSize(TW_UINT16 Type);
