// The test source: a TWAIN source manager with one source of our own, made for
// what the SANE test backend cannot show: feeder pages that differ, brightness
// and contrast, and failures on request. Its pages are computed: red grows
// along a row, green down the page, blue with the page number; brightness
// and contrast apply to every sample.
//
// Besides DSM_Entry it exports:
//   DolmarinTestSource_Script(text): ';'-separated settings, applied anew:
//     pages=N   pages in the feeder (default 3)
//     jam=N     the feeder jams at page N
//     fail=NAME:RC[@K]  the K-th call (default: every call) of the triplet
//               NAME answers RC with condition code TWCC_BUMMER, without
//               being carried out. NAME is a message name (OPENDSM, OPENDS,
//               ENABLEDS, USERSELECT, ...), CAPxxxx (hex) for a capability,
//               or NATIVE, MEMORY, FILE, IMAGEINFO for the transfers.
//     choose=N  MSG_USERSELECT picks source N (-1: cancelled)
//   DolmarinTestSource_Calls(): the triplets received so far, one line each,
//     "NAME=RC".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/scan/dsm/SourceManager.h"

namespace {

// Holds the settings DolmarinTestSource_Script parses, plus the counters DSM_Entry keeps. A new
// script replaces it whole, so Seen, Calls and Condition restart. Jam 0 never matches, because
// Start compares it with FPage + 1, which is at least 1.
struct Script {
    int Pages = 3;
    int Jam = 0;
    int Choose = 0;
    struct Failure {
        TW_UINT16 Rc;
        int At;  // 0: every call
    };
    // Keyed by message or transfer name, or by CAPxxxx for gets and sets alike. SETCAPxxxx, which
    // applies to sets only, is tried when no CAPxxxx entry exists.
    std::map<std::string, Failure> Fail;
    // Counted per lookup key before the failure check, so @K is 1-based. Gets and sets of one
    // capability share the CAPxxxx count, so fail=SETCAP0101:1@2 fails a set only if it is the
    // second call to that capability overall.
    std::map<std::string, int> Seen;
    std::string Calls;
    // Set only when a scripted code equals TWRC_FAILURE; the next DAT_STATUS get reports it once.
    TW_UINT16 Condition = TWCC_SUCCESS;  // of the last scripted failure
};

// One Script per process, shared by the exports, the chooser and TestDevice.
Script& Current()
{
    static Script s;
    return s;
}

// Indices into Options() and into FNumbers and FTexts. OptCount has no option behind it, and
// OptEnd sizes all three.
enum Opt { OptCount, OptMode, OptDepth, OptResolution, OptBrightness, OptContrast, OptSource, OptWidth, OptHeight, OptEnd };

class TestDevice final : public scan::Device {
public:
    // At 100 dpi, 2 × 1.5 inches gives 200 pixels by 150 lines. Brightness and contrast start at 0
    // through zero initialisation.
    TestDevice()
    {
        FInfo = {"Dolmarin Test Source", "Dolmarin", "Test Source", "virtual device"};
        FNumbers[OptDepth] = 8;
        FNumbers[OptResolution] = 100;
        FNumbers[OptWidth] = 50.8;   // 2 inches
        FNumbers[OptHeight] = 38.1;  // 1.5 inches
        FTexts[OptMode] = "Color";
        FTexts[OptSource] = "Flatbed";
    }
    const scan::DeviceInfo& Info() const override { return FInfo; }

    std::vector<scan::OptionInfo> Options() override
    {
        using scan::Constraint;
        using scan::ValueType;
        // Rebuilt on every call; SetNumber and SetText take their constraints from here.
        std::vector<scan::OptionInfo> o(OptEnd);
        o[OptMode] = {"mode", "Mode", ValueType::String, scan::Unit::None, 1, true, true, Constraint::StringList, 0, 0, 0, {}, {"Color", "Gray", "Lineart"}};
        o[OptDepth] = {"depth", "Depth", ValueType::Int, scan::Unit::Bit, 1, true, true, Constraint::WordList, 0, 0, 0, {1, 8, 16}, {}};
        o[OptResolution] = {"resolution", "Resolution", ValueType::Int, scan::Unit::Dpi, 1, true, true, Constraint::Range, 25, 600, 1, {}, {}};
        o[OptBrightness] = {"brightness", "Brightness", ValueType::Fixed, scan::Unit::Percent, 1, true, true, Constraint::Range, -100, 100, 1, {}, {}};
        o[OptContrast] = {"contrast", "Contrast", ValueType::Fixed, scan::Unit::Percent, 1, true, true, Constraint::Range, -100, 100, 1, {}, {}};
        o[OptSource] = {"source", "Source", ValueType::String, scan::Unit::None, 1, true, true, Constraint::StringList, 0, 0, 0, {}, {"Flatbed", "Automatic Document Feeder"}};
        o[OptWidth] = {"br-x", "Width", ValueType::Fixed, scan::Unit::Mm, 1, true, true, Constraint::Range, 1, 215.9, 0, {}, {}};
        o[OptHeight] = {"br-y", "Height", ValueType::Fixed, scan::Unit::Mm, 1, true, true, Constraint::Range, 1, 297, 0, {}, {}};
        return o;
    }

    scan::Status GetNumber(int I, double& V) override
    {
        // Only numeric options answer; the two text options give Inval.
        if (I <= OptCount || I >= OptEnd || I == OptMode || I == OptSource)
            return scan::Status::Inval;
        V = FNumbers[I];
        return scan::Status::Good;
    }
    // Refused while a page is read. Ranges clamp rather than refuse, so brightness 150 becomes
    // 100. Word lists must match exactly, so depth 4 gives Inval. Int options are rounded, so
    // resolution 99.6 stores 100.
    scan::Status SetNumber(int I, double V) override
    {
        const std::vector<scan::OptionInfo> o = Options();
        if (I <= OptCount || I >= OptEnd || o[size_t(I)].Type == scan::ValueType::String || FScanning)
            return scan::Status::Inval;
        const scan::OptionInfo& d = o[size_t(I)];
        if (d.Kind == scan::Constraint::Range)
            V = std::clamp(V, d.Min, d.Max);
        if (d.Kind == scan::Constraint::WordList && std::find(d.Words.begin(), d.Words.end(), V) == d.Words.end())
            return scan::Status::Inval;
        FNumbers[I] = d.Type == scan::ValueType::Int ? std::round(V) : V;
        return scan::Status::Good;
    }
    scan::Status GetText(int I, std::string& V) override
    {
        if (I != OptMode && I != OptSource)
            return scan::Status::Inval;
        V = FTexts[I];
        return scan::Status::Good;
    }
    // Only the two list options take text, only values from their list, and never while scanning.
    // Setting either source, even the current one, restarts the feeder.
    scan::Status SetText(int I, const std::string& V) override
    {
        if ((I != OptMode && I != OptSource) || FScanning)
            return scan::Status::Inval;
        const std::vector<std::string> list = Options()[size_t(I)].Strings;
        if (std::find(list.begin(), list.end(), V) == list.end())
            return scan::Status::Inval;
        FTexts[I] = V;
        if (I == OptSource)
            FPage = 0;  // a fresh batch
        return scan::Status::Good;
    }

    scan::Status GetParameters(scan::Parameters& P) override
    {
        const double res = FNumbers[OptResolution];
        // Millimetres at the resolution give pixels: 50.8 mm at 100 dpi is 200, with a minimum of
        // 1.
        P.PixelsPerLine = std::max(1, int(std::lround(res * FNumbers[OptWidth] / 25.4)));
        P.Lines = std::max(1, int(std::lround(res * FNumbers[OptHeight] / 25.4)));
        const bool colour = FTexts[OptMode] == "Color";
        // Lineart is always 1-bit and Color never is, so defaults give 200 × 3 = 600 bytes per
        // line. Grey at 16 bits gives 400, and lineart gives (200 + 7) / 8 = 25.
        P.Depth = FTexts[OptMode] == "Lineart" ? 1 : int(FNumbers[OptDepth]);
        if (colour && P.Depth == 1)
            P.Depth = 8;
        P.Format = colour ? scan::Frame::RGB : scan::Frame::Gray;
        P.LastFrame = true;
        P.BytesPerLine = P.Depth == 1 ? (P.PixelsPerLine + 7) / 8 : P.PixelsPerLine * (colour ? 3 : 1) * P.Depth / 8;
        return scan::Status::Good;
    }

    scan::Status Start() override
    {
        const bool feeder = FTexts[OptSource] != "Flatbed";
        // With pages=3 the fourth Start gives NoDocs. With jam=2 the second Start gives Jammed
        // without advancing, so retries keep jamming until the source is set anew.
        if (feeder && FPage >= Current().Pages)
            return scan::Status::NoDocs;
        if (feeder && Current().Jam == FPage + 1)
            return scan::Status::Jammed;
        // The flatbed is always page 1.
        FPage = feeder ? FPage + 1 : 1;
        // Taken once per page; settings are refused until the page ends, so FParams stays true to
        // them.
        GetParameters(FParams);
        FScanning = true;
        FPos = 0;
        return scan::Status::Good;
    }

    // Copies up to MaxLen bytes. After all BytesPerLine × Lines bytes have gone (90000 for the
    // default page), the next call returns Eof and ends the page, so Eof never carries data.
    scan::Status Read(uint8_t* Buffer, int MaxLen, int& Len) override
    {
        Len = 0;
        if (!FScanning)
            return scan::Status::Inval;
        const size_t total = size_t(FParams.BytesPerLine) * size_t(FParams.Lines);
        if (FPos >= total) {
            FScanning = false;
            return scan::Status::Eof;
        }
        while (Len < MaxLen && FPos < total) {
            Buffer[Len++] = ByteAt(FPos++);
        }
        return scan::Status::Good;
    }

    // On the feeder the count stays, so the next Start takes the following page.
    void Cancel() override
    {
        FScanning = false;
        if (FTexts[OptSource] == "Flatbed")
            FPage = 0;
    }

    // The sample value (0..255) of page Page, colour C, at X, Y.
    uint8_t Sample(int X, int Y, int C) const
    {
        const int w = FParams.PixelsPerLine, h = FParams.Lines;
        // Red goes from 0 to 255 across a row, so x 199 of 200 gives 255, and green does the same
        // down the page. Blue is 37 per page, so page 2 gives 74, which tells feeder pages apart.
        double v = C == 0 ? X * 255.0 / std::max(1, w - 1) : C == 1 ? Y * 255.0 / std::max(1, h - 1) : (FPage * 37) % 256;
        // Contrast scales the distance from 128, and brightness adds up to ±255. Contrast 50 turns
        // 200 into 236, while contrast −100 flattens every sample to 128 plus the brightness.
        v = (v - 128) * (100 + FNumbers[OptContrast]) / 100 + 128 + FNumbers[OptBrightness] * 2.55;
        return uint8_t(std::clamp(std::lround(v), 0L, 255L));
    }

private:
    // Maps a byte offset of the page to its value; Start must have set FParams first.
    uint8_t ByteAt(size_t Pos) const
    {
        const size_t bpl = size_t(FParams.BytesPerLine);
        const int y = int(Pos / bpl);
        const size_t b = Pos % bpl;
        const bool colour = FParams.Format == scan::Frame::RGB;
        // Packs eight pixels per byte with the leftmost in the high bit, setting a bit where grey
        // is under 128. So 1 is black, and bits past the line end stay 0.
        if (FParams.Depth == 1) {
            uint8_t out = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = int(b * 8) + bit;
                if (x < FParams.PixelsPerLine && Grey(x, y) < 128)
                    out |= uint8_t(0x80 >> bit);
            }
            return out;
        }
        // Colour bytes interleave R, G and B per pixel; at 16 bits each sample spans two equal
        // bytes.
        const size_t bps = size_t(FParams.Depth / 8);
        const size_t sample = b / bps;
        const int x = int(colour ? sample / 3 : sample);
        const uint8_t v = colour ? Sample(x, y, int(sample % 3)) : Grey(x, y);
        return v;  // 16-bit samples repeat the byte: v * 257
    }
    uint8_t Grey(int X, int Y) const { return uint8_t((Sample(X, Y, 0) + Sample(X, Y, 1) + Sample(X, Y, 2)) / 3); }

    scan::DeviceInfo FInfo;
    double FNumbers[OptEnd] = {};
    std::string FTexts[OptEnd];
    scan::Parameters FParams;
    bool FScanning = false;
    int FPage = 0;
    size_t FPos = 0;
};

class TestProvider final : public scan::DeviceProvider {
public:
    scan::Status List(std::vector<scan::DeviceInfo>& Out) override
    {
        // Both List and Open build a temporary TestDevice only to read its name.
        Out = {TestDevice().Info()};
        return scan::Status::Good;
    }
    scan::Status Open(const std::string& Name, std::unique_ptr<scan::Device>& Out) override
    {
        // Only the exact device name opens, and each Open gets a fresh device with default
        // settings.
        if (Name != TestDevice().Info().Name)
            return scan::Status::Inval;
        Out = std::make_unique<TestDevice>();
        return scan::Status::Good;
    }
};

scan::SourceManager& Manager()
{
    static TestProvider provider;
    static scan::SourceManager manager(provider);
    // Runs once, on the first call. It ties the chooser to the script and accepts every scan, so
    // no dialog appears.
    static bool once = [] {
        manager.Chooser = [](const std::vector<std::string>& Names) {
            // choose=N answers N while N is below the number of sources, and -1 otherwise.
            return Current().Choose < int(Names.size()) ? Current().Choose : -1;
        };
        manager.ScanDialog = [](const std::string&) { return true; };
        return true;
    }();
    (void)once;
    return manager;
}

std::string Hex4(unsigned V)
{
    char b[8];
    // Gives four upper-case hex digits of the low 16 bits, so 0x1101 becomes "1101".
    std::snprintf(b, sizeof b, "%04X", V & 0xFFFF);
    return b;
}

std::string NameOf(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF Data)
{
    if (DG == DG_IMAGE) {
        switch (DAT) {
        case DAT_IMAGEINFO: return "IMAGEINFO";
        case DAT_IMAGENATIVEXFER: return "NATIVE";
        case DAT_IMAGEMEMXFER: return "MEMORY";
        case DAT_IMAGEFILEXFER: return "FILE";
        case DAT_IMAGELAYOUT: return MSG == MSG_SET ? "SETLAYOUT" : "GETLAYOUT";
        }
        return "IMAGE" + Hex4(DAT);
    }
    if (DAT == DAT_CAPABILITY)
        return std::string(MSG == MSG_SET ? "SET" : "GET") + "CAP" + (Data ? Hex4(static_cast<TW_CAPABILITY*>(Data)->Cap) : "");
    switch (MSG) {
    case MSG_OPENDSM: return "OPENDSM";
    case MSG_CLOSEDSM: return "CLOSEDSM";
    case MSG_OPENDS: return "OPENDS";
    case MSG_CLOSEDS: return "CLOSEDS";
    case MSG_USERSELECT: return "USERSELECT";
    case MSG_GETFIRST: return "GETFIRST";
    case MSG_GETNEXT: return "GETNEXT";
    case MSG_GETDEFAULT: return "GETDEFAULT";
    case MSG_ENABLEDS: return "ENABLEDS";
    case MSG_DISABLEDS: return "DISABLEDS";
    case MSG_PROCESSEVENT: return "PROCESSEVENT";
    case MSG_ENDXFER: return "ENDXFER";
    case MSG_RESET: return "RESET";
    }
    // Unknown triplets are named by their DAT and MSG in hex.
    return "DAT" + Hex4(DAT) + "/" + Hex4(MSG);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void DolmarinTestSource_Script(const char* Text)
{
    // Starts from a default Script, so omitted settings revert and the counters restart.
    Script s;
    std::stringstream in(Text ? Text : "");
    std::string item;
    while (std::getline(in, item, ';')) {
        const size_t eq = item.find('=');
        // Items without '=' are skipped, as are unknown keys; atoi reads non-numbers as 0.
        if (eq == std::string::npos)
            continue;
        const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        if (key == "pages")
            s.Pages = std::atoi(value.c_str());
        else if (key == "jam")
            s.Jam = std::atoi(value.c_str());
        else if (key == "choose")
            s.Choose = std::atoi(value.c_str());
        else if (key == "fail") {
            // "OPENDS:1@2" gives Rc 1 and At 2, because atoi stops at '@'. A later fail for the
            // same name replaces the earlier one.
            const size_t colon = value.find(':'), at = value.find('@');
            if (colon == std::string::npos)
                continue;
            s.Fail[value.substr(0, colon)] = {TW_UINT16(std::atoi(value.c_str() + colon + 1)),
                                              at == std::string::npos ? 0 : std::atoi(value.c_str() + at + 1)};
        }
    }
    Current() = s;
}

extern "C" __attribute__((visibility("default"))) const char* DolmarinTestSource_Calls()
{
    // The pointer is valid only until the log next changes or a new script replaces it.
    return Current().Calls.c_str();
}

extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest,
                                                                       TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                                                       TW_MEMREF pData)
{
    Script& s = Current();
    // A status get after a scripted failure is answered here, and it is neither counted nor
    // logged.
    if (DAT == DAT_STATUS && MSG == MSG_GET && pData && s.Condition != TWCC_SUCCESS) {
        static_cast<TW_STATUS*>(pData)->ConditionCode = s.Condition;
        s.Condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    std::string name = NameOf(DG, DAT, MSG, pData);
    std::string key = name.rfind("GETCAP", 0) == 0 || name.rfind("SETCAP", 0) == 0 ? name.substr(3) : name;
    const int seen = ++s.Seen[key];
    TW_UINT16 rc;
    auto f = s.Fail.find(key);
    if (f == s.Fail.end() && name.rfind("SETCAP", 0) == 0)
        f = s.Fail.find(name);
    // A scripted result skips the manager, so the source's state stays unchanged.
    if (f != s.Fail.end() && (f->second.At == 0 || f->second.At == seen)) {
        rc = f->second.Rc;
        s.Condition = rc == TWRC_FAILURE ? TWCC_BUMMER : TWCC_SUCCESS;
    } else {
        rc = Manager().Entry(pOrigin, pDest, DG, DAT, MSG, pData);
    }
    // Status calls and PROCESSEVENT still count in Seen but stay out of the log.
    if (MSG != MSG_PROCESSEVENT && DAT != DAT_STATUS)
        s.Calls += name + "=" + std::to_string(rc) + "\n";
    return rc;
}
