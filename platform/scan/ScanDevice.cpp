/*
 * Defines the Device helpers built on its virtual calls, a SANE backend behind that interface, and
 * the calls that list and open devices. Name lookups, ReadFull and ScanImage use only Options,
 * Read, Start, GetParameters and Cancel, so they work the same over any Device, wrapped or not.
 * SaneDevice translates SANE's statuses, option descriptors, 16.16 fixed values and frame
 * parameters; ListDevices and OpenDevice set SANE up once per process before their first call into
 * it.
 */
#include "platform/scan/ScanDevice.h"

#include <sane/sane.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace scan {

const char* StatusText(Status S)
{
    switch (S) {
    case Status::Good: return "Success";
    case Status::Unsupported: return "Operation not supported";
    case Status::Cancelled: return "Operation was cancelled";
    case Status::DeviceBusy: return "Device busy";
    case Status::Inval: return "Invalid argument";
    case Status::Eof: return "End of file reached";
    case Status::Jammed: return "Document feeder jammed";
    case Status::NoDocs: return "Document feeder out of documents";
    case Status::CoverOpen: return "Scanner cover is open";
    case Status::IoError: return "Error during device I/O";
    case Status::NoMem: return "Out of memory";
    case Status::AccessDenied: return "Access to resource has been denied";
    }
    // Reached only for a value outside the listed statuses.
    return "Unknown status";
}

Device::~Device() = default;

int Device::FindOption(const std::string& Name)
{
    // A fresh option list is read on every lookup; index 0 is never matched and the first of two
    // equal names wins.
    const std::vector<OptionInfo> opts = Options();
    for (size_t i = 1; i < opts.size(); ++i)
        if (opts[i].Name == Name)
            return static_cast<int>(i);
    return -1;
}

Status Device::GetNumber(const std::string& Name, double& Value)
{
    const int i = FindOption(Name);
    // A name the device lacks gives Unsupported, without calling the index form.
    return i < 0 ? Status::Unsupported : GetNumber(i, Value);
}

Status Device::SetNumber(const std::string& Name, double Value)
{
    const int i = FindOption(Name);
    return i < 0 ? Status::Unsupported : SetNumber(i, Value);
}

Status Device::GetText(const std::string& Name, std::string& Value)
{
    const int i = FindOption(Name);
    return i < 0 ? Status::Unsupported : GetText(i, Value);
}

Status Device::SetText(const std::string& Name, const std::string& Value)
{
    const int i = FindOption(Name);
    return i < 0 ? Status::Unsupported : SetText(i, Value);
}

Status Device::ReadFull(uint8_t* Buffer, int MaxLen, int& Len)
{
    Len = 0;
    // A MaxLen of zero or less returns Good with Len 0 without reading.
    while (Len < MaxLen) {
        int got = 0;
        const Status s = Read(Buffer + Len, MaxLen - Len, got);
        // Eof after some bytes is reported as Good with the partial length, and the next call
        // gives Eof: with MaxLen 1000 and reads of 600 then Eof, Len is 600.
        if (s == Status::Eof)
            return Len ? Status::Good : Status::Eof;
        if (s != Status::Good)
            return s;
        // A count the read could not have given ends as an I/O error rather than moving Len past
        // the buffer.
        if (got < 0 || got > MaxLen - Len)
            return Status::IoError;
        Len += got;
    }
    return Status::Good;
}

Status Device::ScanImage(std::vector<uint8_t>& Out, Parameters& P, size_t MaxBytes, bool Started)
{
    Out.clear();
    std::vector<uint8_t> planes[3];
    bool planar = false;
    for (;;) {
        Status s = Started ? Status::Good : Start();
        // Started covers only the first frame, which the caller already began; every later frame
        // of a three-pass scan is started here.
        Started = false;
        if (s != Status::Good)
            return s;
        Parameters fp;
        s = GetParameters(fp);
        if (s != Status::Good) {
            Cancel();
            return s;
        }
        // A zero line width is refused here, which also keeps the division below from dividing by
        // zero.
        if (fp.BytesPerLine <= 0 || fp.PixelsPerLine <= 0) {
            Cancel();
            return Status::IoError;
        }
        std::vector<uint8_t> data;
        if (fp.Lines > 0)
            data.reserve(std::min(MaxBytes, size_t(fp.BytesPerLine) * size_t(fp.Lines)));
        uint8_t chunk[65536];
        for (;;) {
            int got = 0;
            s = Read(chunk, sizeof chunk, got);
            if (s == Status::Eof)
                break;
            if (s != Status::Good) {
                Cancel();
                return s;
            }
            // Outgrowing MaxBytes cancels the frame and returns NoMem rather than keeping a
            // partial image.
            if (got < 0 || size_t(got) > sizeof chunk || data.size() + size_t(got) > MaxBytes) {
                Cancel();
                return Status::NoMem;
            }
            data.insert(data.end(), chunk, chunk + got);
        }
        // A partial last line is dropped and Lines recounted from the data: 1,020,300 bytes at
        // 5100 bytes a line keep 1,020,000, that is 200 lines.
        data.resize(data.size() - data.size() % size_t(fp.BytesPerLine));
        fp.Lines = static_cast<int>(data.size() / size_t(fp.BytesPerLine));
        if (fp.Format == Frame::Gray || fp.Format == Frame::RGB) {
            Out = std::move(data);
            P = fp;
            return Status::Good;
        }
        // One colour of a three-pass scan.
        planar = true;
        // Each colour goes to its own plane; P keeps the last frame's parameters, and a colour
        // sent twice replaces the earlier one.
        const int plane = fp.Format == Frame::Red ? 0 : fp.Format == Frame::Green ? 1 : 2;
        planes[plane] = std::move(data);
        P = fp;
        if (fp.LastFrame)
            break;
    }
    if (!planar)
        return Status::IoError;
    if (P.Depth != 8 && P.Depth != 16)
        return Status::Unsupported;
    const size_t n = planes[0].size();
    // A plane never sent stays empty, so this fails unless all three are empty.
    if (planes[1].size() != n || planes[2].size() != n)
        return Status::IoError;
    const size_t bps = size_t(P.Depth / 8);
    Out.resize(n * 3);
    // Samples are interleaved bps bytes at a time: at depth 16, bytes 0–1 of each plane become
    // output bytes 0–1, 2–3 and 4–5 as red, green and blue.
    for (size_t i = 0, o = 0; i < n; i += bps)
        for (int c = 0; c < 3; ++c, o += bps)
            std::memcpy(&Out[o], &planes[c][i], bps);
    P.Format = Frame::RGB;
    P.BytesPerLine *= 3;
    return Status::Good;
}

namespace {

Status FromSane(SANE_Status S)
{
    switch (S) {
    case SANE_STATUS_GOOD: return Status::Good;
    case SANE_STATUS_UNSUPPORTED: return Status::Unsupported;
    case SANE_STATUS_CANCELLED: return Status::Cancelled;
    case SANE_STATUS_DEVICE_BUSY: return Status::DeviceBusy;
    case SANE_STATUS_INVAL: return Status::Inval;
    case SANE_STATUS_EOF: return Status::Eof;
    case SANE_STATUS_JAMMED: return Status::Jammed;
    case SANE_STATUS_NO_DOCS: return Status::NoDocs;
    case SANE_STATUS_COVER_OPEN: return Status::CoverOpen;
    case SANE_STATUS_IO_ERROR: return Status::IoError;
    case SANE_STATUS_NO_MEM: return Status::NoMem;
    case SANE_STATUS_ACCESS_DENIED: return Status::AccessDenied;
    }
    return Status::IoError;
}

void InitSane()
{
    static std::once_flag once;
    // call_once makes sane_init run a single time even when threads list or open devices together;
    // no authorisation callback is given.
    std::call_once(once, [] {
        SANE_Int version = 0;
        sane_init(&version, nullptr);
    });
}

std::string Text(SANE_String_Const S)
{
    return S ? std::string(S) : std::string();
}

class SaneDevice final : public Device {
public:
    SaneDevice(SANE_Handle H, DeviceInfo I) : FHandle(H), FInfo(std::move(I)) {}
    ~SaneDevice() override
    {
        // Any frame in progress is cancelled before the handle is closed.
        sane_cancel(FHandle);
        sane_close(FHandle);
    }
    const DeviceInfo& Info() const override { return FInfo; }

    std::vector<OptionInfo> Options() override
    {
        std::vector<OptionInfo> out;
        SANE_Int count = 0;
        const SANE_Option_Descriptor* d0 = sane_get_option_descriptor(FHandle, 0);
        if (!d0 || sane_control_option(FHandle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
            return out;
        // Option 0's value is the option count; it is clamped to 1–4096, and entry 0 is left
        // default so indices match SANE's option numbers: a count of 25 fills entries 1 to 24.
        count = std::clamp<SANE_Int>(count, 1, 4096);
        out.resize(size_t(count));
        for (SANE_Int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(FHandle, i);
            if (!d)
                continue;
            OptionInfo& o = out[size_t(i)];
            o.Name = Text(d->name);
            o.Title = Text(d->title);
            switch (d->type) {
            case SANE_TYPE_BOOL: o.Type = ValueType::Bool; break;
            case SANE_TYPE_INT: o.Type = ValueType::Int; break;
            case SANE_TYPE_FIXED: o.Type = ValueType::Fixed; break;
            case SANE_TYPE_STRING: o.Type = ValueType::String; break;
            case SANE_TYPE_BUTTON: o.Type = ValueType::Button; break;
            case SANE_TYPE_GROUP: o.Type = ValueType::Group; break;
            }
            switch (d->unit) {
            case SANE_UNIT_NONE: o.Units = Unit::None; break;
            case SANE_UNIT_PIXEL: o.Units = Unit::Pixel; break;
            case SANE_UNIT_BIT: o.Units = Unit::Bit; break;
            case SANE_UNIT_MM: o.Units = Unit::Mm; break;
            case SANE_UNIT_DPI: o.Units = Unit::Dpi; break;
            case SANE_UNIT_PERCENT: o.Units = Unit::Percent; break;
            case SANE_UNIT_MICROSECOND: o.Units = Unit::Microsecond; break;
            }
            // Numeric options hold size / sizeof(SANE_Word) values, at least one; strings and the
            // other types count as one.
            o.Count = (o.Type == ValueType::Bool || o.Type == ValueType::Int || o.Type == ValueType::Fixed)
                          ? std::max<int>(1, d->size / int(sizeof(SANE_Word)))
                          : 1;
            o.Active = SANE_OPTION_IS_ACTIVE(d->cap);
            o.Settable = SANE_OPTION_IS_SETTABLE(d->cap);
            const bool fixed = o.Type == ValueType::Fixed;
            // Fixed values are 16.16 words: a word of 65536 unfixes to 1.0; other numeric words
            // convert as they are.
            auto num = [fixed](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
            switch (d->constraint_type) {
            case SANE_CONSTRAINT_RANGE:
                if (d->constraint.range) {
                    o.Kind = Constraint::Range;
                    o.Min = num(d->constraint.range->min);
                    o.Max = num(d->constraint.range->max);
                    o.Quant = num(d->constraint.range->quant);
                }
                break;
            case SANE_CONSTRAINT_WORD_LIST:
                if (const SANE_Word* w = d->constraint.word_list) {
                    o.Kind = Constraint::WordList;
                    // A word list starts with its length, clamped here to 4096, followed by the
                    // values.
                    const int n = std::clamp<SANE_Word>(w[0], 0, 4096);
                    for (int k = 1; k <= n; ++k)
                        o.Words.push_back(num(w[k]));
                }
                break;
            case SANE_CONSTRAINT_STRING_LIST:
                if (const SANE_String_Const* s = d->constraint.string_list) {
                    o.Kind = Constraint::StringList;
                    // The string list ends at a null entry, read for at most 4096 entries.
                    for (int k = 0; s[k] && k < 4096; ++k)
                        o.Strings.emplace_back(s[k]);
                }
                break;
            default: break;
            }
        }
        return out;
    }

    Status GetNumber(int Index, double& Value) override
    {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(FHandle, Index);
        if (!d || (d->type != SANE_TYPE_BOOL && d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
            return Status::Inval;
        // One word per value plus one spare, at least one value: with 4-byte words a 12-byte
        // option gets 4 words; only the first value is returned.
        std::vector<SANE_Word> buf(size_t(std::max<SANE_Int>(d->size, sizeof(SANE_Word))) / sizeof(SANE_Word) + 1);
        const Status s = FromSane(sane_control_option(FHandle, Index, SANE_ACTION_GET_VALUE, buf.data(), nullptr));
        if (s == Status::Good)
            Value = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(buf[0]) : double(buf[0]);
        return s;
    }

    Status SetNumber(int Index, double Value) override
    {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(FHandle, Index);
        if (!d || (d->type != SANE_TYPE_BOOL && d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
            return Status::Inval;
        std::vector<SANE_Word> buf(size_t(std::max<SANE_Int>(d->size, sizeof(SANE_Word))) / sizeof(SANE_Word) + 1);
        // Keep the other values of an array option.
        if (buf.size() > 2)
            sane_control_option(FHandle, Index, SANE_ACTION_GET_VALUE, buf.data(), nullptr);
        if (d->type == SANE_TYPE_FIXED)
            buf[0] = SANE_FIX(std::clamp(Value, -32767.0, 32767.0));
        else if (d->type == SANE_TYPE_BOOL)
            buf[0] = Value != 0 ? SANE_TRUE : SANE_FALSE;
        else
            buf[0] = static_cast<SANE_Word>(std::clamp(Value, -2147483647.0, 2147483647.0));
        return FromSane(sane_control_option(FHandle, Index, SANE_ACTION_SET_VALUE, buf.data(), nullptr));
    }

    Status GetText(int Index, std::string& Value) override
    {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(FHandle, Index);
        // Sizes outside 1 byte to 1 MiB are refused before a buffer is made.
        if (!d || d->type != SANE_TYPE_STRING || d->size <= 0 || d->size > (1 << 20))
            return Status::Inval;
        // One zeroed byte more than the option size, so strnlen stops within the size even if the
        // value fills it unterminated.
        std::vector<char> buf(size_t(d->size) + 1, '\0');
        const Status s = FromSane(sane_control_option(FHandle, Index, SANE_ACTION_GET_VALUE, buf.data(), nullptr));
        if (s == Status::Good)
            Value.assign(buf.data(), strnlen(buf.data(), size_t(d->size)));
        return s;
    }

    Status SetText(int Index, const std::string& Value) override
    {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(FHandle, Index);
        if (!d || d->type != SANE_TYPE_STRING || d->size <= 0 || d->size > (1 << 20))
            return Status::Inval;
        // The option size includes the terminator: a 32-byte option takes at most 31 characters,
        // and the zeroed buffer supplies the terminator.
        if (Value.size() + 1 > size_t(d->size))
            return Status::Inval;
        std::vector<char> buf(size_t(d->size), '\0');
        std::memcpy(buf.data(), Value.data(), Value.size());
        return FromSane(sane_control_option(FHandle, Index, SANE_ACTION_SET_VALUE, buf.data(), nullptr));
    }

    Status GetParameters(Parameters& P) override
    {
        SANE_Parameters sp{};
        const Status s = FromSane(sane_get_parameters(FHandle, &sp));
        if (s != Status::Good)
            return s;
        switch (sp.format) {
        case SANE_FRAME_GRAY: P.Format = Frame::Gray; break;
        case SANE_FRAME_RGB: P.Format = Frame::RGB; break;
        case SANE_FRAME_RED: P.Format = Frame::Red; break;
        case SANE_FRAME_GREEN: P.Format = Frame::Green; break;
        case SANE_FRAME_BLUE: P.Format = Frame::Blue; break;
        // Formats other than the five return Unsupported with P untouched.
        default: return Status::Unsupported;
        }
        P.LastFrame = sp.last_frame != SANE_FALSE;
        P.BytesPerLine = sp.bytes_per_line;
        P.PixelsPerLine = sp.pixels_per_line;
        P.Lines = sp.lines;
        P.Depth = sp.depth;
        return Status::Good;
    }

    Status Start() override { return FromSane(sane_start(FHandle)); }

    Status Read(uint8_t* Buffer, int MaxLen, int& Len) override
    {
        SANE_Int got = 0;
        const Status s = FromSane(sane_read(FHandle, Buffer, MaxLen, &got));
        // Len is 0 on every status but Good, whatever SANE left in its count.
        Len = s == Status::Good ? got : 0;
        return s;
    }

    void Cancel() override { sane_cancel(FHandle); }

private:
    SANE_Handle FHandle;
    DeviceInfo FInfo;
};

}  // namespace

Status ListDevices(std::vector<DeviceInfo>& Out)
{
    InitSane();
    Out.clear();
    const SANE_Device** list = nullptr;
    // SANE_TRUE asks SANE for local devices only; Out is cleared first, so a failure leaves it
    // empty.
    const Status s = FromSane(sane_get_devices(&list, SANE_TRUE));
    if (s != Status::Good || !list)
        return s;
    // The list ends at a null entry, read for at most 4096 devices.
    for (int i = 0; list[i] && i < 4096; ++i)
        Out.push_back({Text(list[i]->name), Text(list[i]->vendor), Text(list[i]->model), Text(list[i]->type)});
    return Status::Good;
}

Status OpenDevice(const std::string& Name, std::unique_ptr<Device>& Out)
{
    InitSane();
    Out.reset();
    std::vector<DeviceInfo> devices;
    ListDevices(devices);
    DeviceInfo info;
    info.Name = Name;
    for (const DeviceInfo& d : devices)
        if (Name.empty() ? &d == &devices.front() : d.Name == Name) {
            info = d;
            break;
        }
    // A name not in the list is still opened by that name, with vendor, model and type left empty;
    // only an empty Name with no match, or an empty first listed name, is refused.
    if (info.Name.empty())
        return devices.empty() && Name.empty() ? Status::Inval : Status::Inval;
    SANE_Handle h = nullptr;
    const Status s = FromSane(sane_open(info.Name.c_str(), &h));
    if (s != Status::Good)
        return s;
    Out = std::make_unique<SaneDevice>(h, std::move(info));
    return Status::Good;
}

}  // namespace scan
