/*
 * Keeps one process-wide registry, built on first use, that holds the format entries handed to
 * callers, the entries taken out of the list, a copy of the format table's rows, and the detection
 * steps sorted by rank. FillBuiltIns rebuilds the rows, steps and built-in entries from the table.
 * Lookups scan the entries in order and return the first match. Detection walks the steps, runs
 * each test with the stream position put back, and gives the plug-ins' probes their own turn at
 * their rank. Removed entries move to Retired, so pointers to them stay alive until IEIOFinalize
 * clears both lists.
 */
#include "imaging/io/vivezuzio_registry.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "imaging/acquire/imscan.h"
#include "imaging/format/vivezuzio_defs.h"
#include "imaging/io/ieextioplugin.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_formattable.h"
#include "imaging/pixel/vivezuzio_colors.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Files.h"
#include "platform/base/Streams.h"
#include "platform/base/Strings.h"

namespace {

// The limit IEFileFormatAdd cuts FullName and Extensions to.
constexpr size_t MaxShortString = 80;

// One test of the detection order: a row's signature (0 to 2) or probe (3),
// or the plug-ins' turn (no row).
struct TDetectionStep {
    // The sort key: lower ranks are tested first.
    int32_t Rank;
    // An index into Rows, or PlugIns for the plug-ins' turn.
    size_t Row;
    // 0 to 2 picks Signatures[Which]; ProbeStep picks the row's Probe.
    int Which;
};
// SIZE_MAX can never be a row index, so it marks the plug-in step.
constexpr size_t PlugIns = SIZE_MAX;
constexpr int ProbeStep = 3;

// The row's codec in its entry; GIF only with its LZW hooks.
void OfferCodec(TIEFileFormatInfo& e, const TIEFormatRow& row)
{
    const bool gif = row.Id == ioGIF;
    // A non-GIF row always offers its codec. A GIF row offers nothing while the matching LZW hook
    // is unset, so the entry reads as unreadable or unwritable.
    e.ReadFunction = !gif || DefGIF_LZWDECOMPFUNC ? row.Read : nullptr;
    e.WriteFunction = !gif || DefGIF_LZWCOMPFUNC ? row.Write : nullptr;
}

struct TRegistry {
    std::vector<std::unique_ptr<TIEFileFormatInfo>> Entries;
    // Removed entries: callers may still hold pointers into them.
    std::vector<std::unique_ptr<TIEFileFormatInfo>> Retired;
    // The rows in use, and their tests in detection order.
    std::vector<TIEFormatRow> Rows;
    std::vector<TDetectionStep> Steps;

    // Registry() builds it on its first call, so the table entries exist before any lookup.
    TRegistry() { FillBuiltIns(); }

    // Starts from scratch each time. Entries added earlier by IEFileFormatAdd are dropped, and the
    // copied rows lose codecs set by IERegisterBuiltInCodec until those are registered again.
    void FillBuiltIns()
    {
        const std::span<const TIEFormatRow> table = IEFormatTable();
        Rows.assign(table.begin(), table.end());
        Steps.clear();
        // Pushed first so that, after the stable sort, the plug-ins come before any table test of
        // the same rank.
        Steps.push_back({IEPlugInProbeRank, PlugIns, 0});
        for (size_t r = 0; r < Rows.size(); ++r) {
            // A rank of 0 means the signature slot is unused and adds no step.
            for (int k = 0; k < ProbeStep; ++k)
                if (Rows[r].Signatures[k].Rank > 0)
                    Steps.push_back({Rows[r].Signatures[k].Rank, r, k});
            if (Rows[r].Probe.Rank > 0)
                Steps.push_back({Rows[r].Probe.Rank, r, ProbeStep});
        }
        // A stable sort keeps table order among equal ranks: two rows of rank 10 stay tested in
        // row order.
        std::stable_sort(Steps.begin(), Steps.end(),
                         [](const TDetectionStep& a, const TDetectionStep& b) { return a.Rank < b.Rank; });
        Entries.clear();
        for (const TIEFormatRow& row : Rows) {
            // Rows outside the registry still keep their detection steps, so detection can return
            // ids that have no entry.
            if (!row.InRegistry)
                continue;
            auto e = std::make_unique<TIEFileFormatInfo>();
            e->FileType = row.Id;
            e->FullName = row.Name;
            e->Extensions = row.Extensions;
            e->InternalFormat = true;
            e->DialogPage = row.DialogPage;
            OfferCodec(*e, row);
            // The built-in formats are detected by the table's tests, never
            // through the entry's probe.
            e->TryFunction = nullptr;
            Entries.push_back(std::move(e));
        }
    }

    // A linear search; returns the first row with the id, or nullptr.
    TIEFormatRow* Row(int32_t id)
    {
        for (TIEFormatRow& row : Rows)
            if (row.Id == id)
                return &row;
        return nullptr;
    }
};

TRegistry& Registry()
{
    static TRegistry r;
    return r;
}

// The extension as the lookups compare it: lower case, one leading dot gone.
std::string NormalisedExt(std::string_view ext)
{
    // For example, ".JPG" becomes "jpg", while "..jpg" keeps one dot.
    std::string e = LowerCase(ext);
    if (!e.empty() && e[0] == '.')
        e.erase(0, 1);
    return e;
}

// Splits the list at ";" and compares each lower-cased piece with ext, which must already be lower
// case. The loop runs while start <= size, so the last piece is tested too. With "JPG;JPEG" and
// "jpeg", the second piece matches. An empty ext returns false at once, so the empty pieces of
// "A;;B" or a trailing ";" never match.
bool ListHasExt(const std::string& list, const std::string& ext)
{
    if (ext.empty())
        return false;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        if (LowerCase(std::string_view(list).substr(start, end - start)) == ext)
            return true;
        start = end + 1;
    }
    return false;
}

// Runs a test and puts the position back, whatever it answers.
bool Try(TStream& s, bool (*test)(TStream&))
{
    const int64_t pos = s.Position();
    const bool r = test(s);
    s.SetPosition(pos);
    return r;
}

bool Holds(TStream& s, int64_t size, const TIEFormatProbe& p)
{
    // Matches only when the test exists, the stream is strictly larger than MoreThan, the test
    // passes, and no Unless test passes. Each test starts from the same position.
    return p.Test && size > p.MoreThan && Try(s, p.Test) && !(p.Unless && Try(s, p.Unless));
}

// The plug-ins' probes, in registration order.
int32_t PlugInAt(TStream& s)
{
    // The list is copied first: a probe may not change it under us.
    std::vector<std::pair<TIETryImageStream, int32_t>> probes;
    // Only entries with a probe take part; built-in entries have TryFunction cleared.
    for (const auto& e : Registry().Entries)
        if (e->TryFunction)
            probes.emplace_back(e->TryFunction, e->FileType);
    for (const auto& [probe, id] : probes) {
        const int64_t pos = s.Position();
        const bool r = probe(s, id);
        s.SetPosition(pos);
        if (r)
            return id;
    }
    return ioUnknown;
}

// The first step that matches decides; a plug-in step goes on when no probe claimed the content.
int32_t DetectAt(TStream& s)
{
    TRegistry& r = Registry();
    const int64_t size = s.Size();
    for (const TDetectionStep& step : r.Steps) {
        if (step.Row == PlugIns) {
            if (const int32_t id = PlugInAt(s))
                return id;
            continue;
        }
        const TIEFormatRow& row = r.Rows[step.Row];
        if (Holds(s, size, step.Which == ProbeStep ? row.Probe : row.Signatures[step.Which]))
            return row.Id;
    }
    return ioUnknown;
}

} // namespace

int32_t IEFileFormatCount()
{
    return static_cast<int32_t>(Registry().Entries.size());
}

PIEFileFormatInfo IEFileFormatByIndex(int32_t Index)
{
    auto& list = Registry().Entries;
    // Indexes shift when an entry is removed, so an index is only meaningful until the next
    // removal.
    if (Index < 0 || Index >= static_cast<int32_t>(list.size()))
        return nullptr;
    return list[static_cast<size_t>(Index)].get();
}

PIEFileFormatInfo IEFileFormatGetInfo(int32_t FileType)
{
    for (const auto& e : Registry().Entries)
        if (e->FileType == FileType)
            return e.get();
    return nullptr;
}

PIEFileFormatInfo IEFileFormatGetInfo2(std::string_view Extension)
{
    const std::string ext = NormalisedExt(Extension);
    for (const auto& e : Registry().Entries)
        if (ListHasExt(e->Extensions, ext))
            return e.get();
    return nullptr;
}

std::string IEFileFormatGetExt(int32_t FileType, int32_t Index)
{
    const PIEFileFormatInfo e = IEFileFormatGetInfo(FileType);
    // A negative index, or an id without an entry, gives "".
    if (!e || Index < 0)
        return "";
    const std::string& list = e->Extensions;
    size_t start = 0;
    // Stops once start reaches the end, so an empty list has no extensions and a trailing ";" adds
    // no empty one.
    for (int32_t i = 0; start < list.size(); ++i) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        if (i == Index)
            return list.substr(start, end - start);
        start = end + 1;
    }
    return "";
}

int32_t IEFileFormatGetExtCount(int32_t FileType)
{
    int32_t n = 0;
    // Counts until the first empty result, so "A;;B" counts 1.
    while (!IEFileFormatGetExt(FileType, n).empty())
        ++n;
    return n;
}

int32_t IEFileFormatAdd(const TIEFileFormatInfo& Info)
{
    auto e = std::make_unique<TIEFileFormatInfo>(Info);
    if (e->FullName.size() > MaxShortString)
        e->FullName.resize(MaxShortString);
    if (e->Extensions.size() > MaxShortString)
        e->Extensions.resize(MaxShortString);
    auto& list = Registry().Entries;
    list.push_back(std::move(e));
    // The new entry is always last, so its index is the count minus one.
    return static_cast<int32_t>(list.size()) - 1;
}

void IEFileFormatRemove(int32_t FileType)
{
    TRegistry& r = Registry();
    for (auto it = r.Entries.begin(); it != r.Entries.end(); ++it) {
        if ((*it)->FileType == FileType) {
            // Moved rather than destroyed: earlier pointers to the entry stay usable. Only the
            // first entry with the id goes.
            r.Retired.push_back(std::move(*it));
            r.Entries.erase(it);
            return;
        }
    }
}

int32_t IEExtToFileFormat(std::string_view Extension)
{
    const PIEFileFormatInfo e = IEFileFormatGetInfo2(LowerCase(Extension));
    return e ? e->FileType : ioUnknown;
}

bool IEIsInternalFormat(std::string_view Extension)
{
    const PIEFileFormatInfo e = IEFileFormatGetInfo2(Extension);
    return e && e->InternalFormat;
}

bool IsKnownFormat(const std::string& FileName)
{
    const PIEFileFormatInfo e = IEFileFormatGetInfo2(ExtractFileExt(FileName));
    // An entry without a reader, such as GIF with no decompression hook, counts as unknown.
    return e && e->ReadFunction;
}

bool IERegisterBuiltInCodec(int32_t FileType, TIEReadImageStream Read, TIEWriteImageStream Write)
{
    TIEFormatRow* row = Registry().Row(FileType);
    // Only rows that have a registry entry accept a codec.
    if (!row || !row->InRegistry)
        return false;
    row->Read = Read;
    row->Write = Write;
    if (const PIEFileFormatInfo e = IEFileFormatGetInfo(FileType)) {
        e->ReadFunction = Read;
        e->WriteFunction = Write;
    }
    // Passes back through OfferCodec, so GIF still stays closed while its LZW hooks are missing,
    // whatever Read and Write are.
    if (FileType == ioGIF)
        IEUpdateGIFStatus();
    return true;
}

void IEUpdateGIFStatus()
{
    const PIEFileFormatInfo e = IEFileFormatGetInfo(ioGIF);
    const TIEFormatRow* row = Registry().Row(ioGIF);
    if (e && row)
        OfferCodec(*e, *row);
}

TIEFormatRow* IEFormatRow(int32_t FileType)
{
    return Registry().Row(FileType);
}

int32_t IESaveFormatOfExtension(std::string_view Extension)
{
    const std::string ext = NormalisedExt(Extension);
    for (const TIEFormatRow& row : Registry().Rows) {
        // Rows without SaveExtensions are matched on their ordinary extensions. A row also needs a
        // SaveFile operation to be chosen.
        const char* list = row.SaveExtensions ? row.SaveExtensions : row.Extensions;
        if (IEFormatOperationsOf(row.Id).SaveFile && ListHasExt(list, ext))
            return row.Id;
    }
    return ioUnknown;
}

std::vector<int32_t> IEDetectionOrder()
{
    TRegistry& r = Registry();
    std::vector<int32_t> order;
    for (const TDetectionStep& step : r.Steps)
        order.push_back(step.Row == PlugIns ? ioUSER : r.Rows[step.Row].Id);
    return order;
}

int32_t FindStreamFormat(TStream& Stream)
{
    // Stays -1 when Position itself raises; then there is no position to restore.
    int64_t pos = -1;
    try {
        pos = Stream.Position();
        const int32_t id = DetectAt(Stream);
        Stream.SetPosition(pos);
        return id;
    } catch (...) {
        try {
            if (pos >= 0)
                Stream.SetPosition(pos);
        } catch (...) {
        }
        return ioUnknown;
    }
}

int32_t FindFileFormat(const std::string& FileName, bool Verify)
{
    if (FileName.empty())
        return ioUnknown;
    int32_t result = ioUnknown;
    try {
        TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
        result = FindStreamFormat(f);
    } catch (...) {
        result = ioUnknown;
    }
    const PIEFileFormatInfo e = IEFileFormatGetInfo2(ExtractFileExt(FileName));
    // Camera raw files are TIFF containers.
    if (result == ioTIFF && e && e->FileType == ioRAW)
        result = ioRAW;
    // With Verify, content of foo.ico detected as ioCUR becomes ioICO. A PNG named foo.jpg becomes
    // 0, and so does any file whose extension has no entry.
    if (Verify && result != ioUnknown) {
        if (!e)
            result = ioUnknown;
        else if (result == ioICO || result == ioCUR)
            result = e->FileType;  // icons and cursors share their layout
        else if (e->FileType != result)
            result = ioUnknown;
    }
    return result;
}

int32_t IEGetFileFramesCount(const std::string& FileName)
{
    const PIEFileFormatInfo e = IEFileFormatGetInfo2(ExtractFileExt(FileName));
    // Without an entry, or for AVI, the count comes from opening the file as a media file.
    if (!e || e->FileType == ioAVI) {
        TVivezUzIO io;
        const int32_t count = io.OpenMediaFile(FileName);
        io.CloseMediaFile();
        return count;
    }
    const TIEFormatRow* row = Registry().Row(e->FileType);
    if (row && row->CountFrames) {
        // The counters raise for a file that cannot be opened: no frames.
        try {
            return row->CountFrames(FileName);
        } catch (const Exception&) {
            return 0;
        }
    }
    // Registered formats without a counter count one frame without opening the file.
    return e->FileType != ioUnknown ? 1 : 0;
}

void IEIOInitialize()
{
    IEInstallCodecHooks();
    DefTEMPPATH.clear();
    // Runs after IEInstallCodecHooks, and IEUpdateGIFStatus follows so the rebuilt GIF entry
    // reflects the hooks now set.
    Registry().FillBuiltIns();
    IEUpdateGIFStatus();
    iegTWainLogName.clear();
    IEConvertColorFunction = IEDefaultConvertColorFunction;
    iegEnableCMS = false;
    IEInstallViewIO();
    IETW_InstallDriver();
}

void IEIOFinalize()
{
    // The plug-ins are freed before the entries, including the retired ones, are destroyed.
    FreeExtIOPlugins();
    TRegistry& r = Registry();
    r.Entries.clear();
    r.Retired.clear();
    iegTWainLogFile.reset();
    iegTWainLogName.clear();
    DefTEMPPATH.clear();
}

// The parameters record names its file type through the registry: the name
// is there as soon as the registry is part of the program, as it was when the
// record asked the registry itself.
namespace {
// Runs during static initialisation, so IEFileTypeName is set before any code in main runs.
[[maybe_unused]] const bool gFileTypeNameInstalled = [] {
    IEFileTypeName = [](int32_t FileType) -> std::string {
        const PIEFileFormatInfo info = IEFileFormatGetInfo(FileType);
        // The entry's name followed by its first extension in upper case in parentheses, or "" for
        // an id without an entry.
        return info ? info->FullName + " (" + UpperCase(IEFileFormatGetExt(FileType, 0)) + ")" : std::string();
    };
    return true;
}();
}  // namespace
