// The table of the file formats the library knows. One row per format says
// everything the library does with it: its registry entry, its tests in the
// detection by content, its codec's reader and writer, its frame counter and
// the input/output component's load and save operations. The registry, the
// detector, the component's dispatch and the program's list of output formats
// are all made from it.
//
// A new format is its codec (reader, writer, probe) plus one row in
// vivezuzio_formattable.cpp. Without operations of its own, the component
// loads and saves it through the codec's reader and writer in the common frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/io/vivezuzio_registry.h"

class TStream;
class TVivezUzIO;
struct TIEFormatRow;

// What a format's save does to the attached image first: nothing, or to
// ie24RGB unless it is ie24RGB or ie1g.
enum TIEFrameConversion { iefcNone, iefcTo24Bit };

// One test of the detection by content. Detection runs the tests of every
// row by rank, lowest first; the first that holds gives the row's id.
struct TIEFormatProbe {
    int32_t Rank = 0;
    int64_t MoreThan = -1;  // runs only on a stream longer than this
    // Empty while the codec has no probe: the test never holds.
    bool (*Test)(TStream& Stream) = nullptr;
    // When this holds as well, the content is left to the later tests.
    bool (*Unless)(TStream& Stream) = nullptr;
};

// Where the plug-ins' probes run among the tests of the table.
constexpr int32_t IEPlugInProbeRank = 210;

// The component's own operations of a format. An empty one is an operation
// the format does not have; one that answers false is given but its codec is
// not in the library yet, so the format is treated as one without reader or
// writer.
struct TIEFormatOperations {
    bool (*LoadFile)(TVivezUzIO& IO, const TIEFormatRow& Row, const std::string& FileName) = nullptr;
    bool (*LoadStream)(TVivezUzIO& IO, const TIEFormatRow& Row, TStream& Stream) = nullptr;
    bool (*SaveFile)(TVivezUzIO& IO, const TIEFormatRow& Row, const std::string& FileName) = nullptr;
    bool (*SaveStream)(TVivezUzIO& IO, const TIEFormatRow& Row, TStream& Stream) = nullptr;
};

struct TIEFormatRow {
    int32_t Id = ioUnknown;
    // The registry entry: display name, extensions (upper case, ";" between),
    // page of the save-parameters dialog. A row outside the registry is only
    // detected (AVI).
    const char* Name = "";
    const char* Extensions = "";
    TPreviewParams DialogPage = 0;
    bool InRegistry = true;
    // The detector's own signature tests, then the codec's probe.
    std::array<TIEFormatProbe, 3> Signatures{};
    TIEFormatProbe Probe{};
    TIEReadImageStream Read = nullptr;
    TIEWriteImageStream Write = nullptr;
    // Pages or frames of a file; empty counts 1.
    int32_t (*CountFrames)(const std::string& FileName) = nullptr;
    // Empty: the operations made from Read and Write, with the settings below.
    const TIEFormatOperations* Operations = nullptr;
    // The extensions SaveToFile writes this format for, when not Extensions.
    const char* SaveExtensions = nullptr;
    TIEFrameConversion SaveConversion = iefcNone;
    // Loading passes the resolution to the attached view.
    bool ViewDPIFile = true;
    bool ViewDPIStream = true;
};

// The built-in rows in registration order, as the library ships them.
std::span<const TIEFormatRow> IEFormatTable();

// The rows in use (vivezuzio_registry.cpp), filled from the table at start
// (IEIOInitialize): a host or a test may swap a row's probe, codec or counter.
// nullptr for an unknown id.
TIEFormatRow* IEFormatRow(int32_t FileType);
// The component's operations of a format: its own, or those made from its
// codec; all empty for an unknown id.
TIEFormatOperations IEFormatOperationsOf(int32_t FileType);
// The ids in the order detection tries its tests, one per test; the
// plug-ins' turn is ioUSER (vivezuzio_registry.cpp).
std::vector<int32_t> IEDetectionOrder();
// The format SaveToFile writes with the component's own operation for an
// extension (with or without its dot, any case); 0 when none. The list is
// the table's, not the registry's.
int32_t IESaveFormatOfExtension(std::string_view Extension);

// Library start: the LZW hooks of the GIF and TIFF codecs (IEIOInitialize
// calls it before it fills the registry from the table).
void IEInstallCodecHooks();
