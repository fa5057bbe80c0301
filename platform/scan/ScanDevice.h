// Scanners and cameras as devices with options: an abstract device (listing,
// options with their constraints, scan parameters, reading, cancel) and its
// implementation over SANE. The TWAIN source manager and the WIA interfaces
// both stand on it; a test device of our own implements the same interface.
// SANE's headers stay inside this folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scan {

enum class Status {
    Good,
    Unsupported,
    Cancelled,
    DeviceBusy,
    Inval,
    Eof,
    Jammed,
    NoDocs,
    CoverOpen,
    IoError,
    NoMem,
    AccessDenied,
};
const char* StatusText(Status S);

struct DeviceInfo {
    std::string Name;    // "test:0"
    std::string Vendor;
    std::string Model;
    std::string Type;    // "flatbed scanner", "still camera", ...
};

enum class ValueType { Bool, Int, Fixed, String, Button, Group };
enum class Constraint { None, Range, WordList, StringList };
enum class Unit { None, Pixel, Bit, Mm, Dpi, Percent, Microsecond };

struct OptionInfo {
    std::string Name;  // empty for option 0 and groups
    std::string Title;
    ValueType Type = ValueType::Int;
    Unit Units = Unit::None;
    int Count = 1;     // values the option holds (1 for scalars)
    bool Active = true;
    bool Settable = true;
    Constraint Kind = Constraint::None;
    double Min = 0, Max = 0, Quant = 0;   // Range
    std::vector<double> Words;            // WordList
    std::vector<std::string> Strings;     // StringList
};

enum class Frame { Gray, RGB, Red, Green, Blue };

struct Parameters {
    Frame Format = Frame::Gray;
    bool LastFrame = true;
    int BytesPerLine = 0;
    int PixelsPerLine = 0;
    int Lines = 0;  // -1: unknown until the scan ends (hand scanners)
    int Depth = 0;  // bits per sample: 1, 8 or 16
};

class Device {
public:
    virtual ~Device();
    virtual const DeviceInfo& Info() const = 0;

    // The option descriptors, index as SANE numbers them (0 is the count).
    // Read again after a set that reports ReloadOptions.
    virtual std::vector<OptionInfo> Options() = 0;
    // -1 when no option has that name.
    int FindOption(const std::string& Name);

    // Numeric options (Bool, Int, Fixed) read and written as doubles; an
    // option of several values gives and takes its first one.
    virtual Status GetNumber(int Index, double& Value) = 0;
    virtual Status SetNumber(int Index, double Value) = 0;
    virtual Status GetText(int Index, std::string& Value) = 0;
    virtual Status SetText(int Index, const std::string& Value) = 0;
    // By name; Unsupported when the device has no such option.
    Status GetNumber(const std::string& Name, double& Value);
    Status SetNumber(const std::string& Name, double Value);
    Status GetText(const std::string& Name, std::string& Value);
    Status SetText(const std::string& Name, const std::string& Value);

    // Before Start an estimate, after it the exact parameters of the frame.
    virtual Status GetParameters(Parameters& P) = 0;
    // Starts the next frame (the next page with a feeder). NoDocs when the
    // feeder is empty.
    virtual Status Start() = 0;
    // Up to MaxLen bytes of the frame; Eof when it has ended.
    virtual Status Read(uint8_t* Buffer, int MaxLen, int& Len) = 0;
    virtual void Cancel() = 0;

    // Fills Buffer completely unless the frame ends first; Len is what was
    // read. Eof only when nothing was left.
    Status ReadFull(uint8_t* Buffer, int MaxLen, int& Len);
    // Starts a frame (unless Started says the first is started already) and
    // reads all of it (every frame of a three-pass scan, interleaved as RGB).
    // Out holds BytesPerLine x Lines bytes; P the parameters with Lines set
    // to the lines read. At most MaxBytes.
    Status ScanImage(std::vector<uint8_t>& Out, Parameters& P, size_t MaxBytes = size_t(1) << 31,
                     bool Started = false);
};

// The SANE devices found now (local only). An empty list when SANE has none.
Status ListDevices(std::vector<DeviceInfo>& Out);
// Opens a SANE device by name (empty: the first one).
Status OpenDevice(const std::string& Name, std::unique_ptr<Device>& Out);

}  // namespace scan
