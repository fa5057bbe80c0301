/*
 * Wraps a device so that a frame of known size up to kMaxBuffered is read into memory by a worker
 * thread while the caller's Read copies out what has arrived; other frames go straight to the
 * device. Every call into the wrapped device takes FDevice, and FMutex guards the snapshot, the
 * two frame pointers and each frame's progress, with FChanged signalled on every change; no code
 * here holds both locks at once. Start either takes the page the worker started ahead in FNext or
 * stops the worker, snapshots the options and starts a frame itself; Cancel and the destructor
 * stop and join the worker first.
 */
#include "platform/scan/ReadAhead.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/SystemInfo.h"

namespace scan {

namespace {
// Each device read while filling a frame asks at most this much, so Filled grows and Read can
// serve early, and a stop is seen between reads: a 3.5 MiB frame takes at least four reads.
constexpr size_t kChunk = size_t(1) << 20;  // the most asked of the device at once
}

struct ReadAheadDevice::Buffered {
    Status Started = Status::Good;
    Status ParamsStatus = Status::Good;
    Parameters Params;
    bool Direct = true;       // read from the device as the caller asks
    uint8_t* Data = nullptr;  // Size bytes
    size_t Size = 0;
    // Guarded by FMutex.
    size_t Filled = 0;
    bool Ended = false;
    Status End = Status::Eof;   // what follows the data: the end, or an error
    std::vector<uint8_t> Extra;  // bytes beyond Size
    bool TailDirect = false;     // and beyond kMaxExtra, the device's own
    // The caller's.
    size_t Served = 0;
    size_t ExtraServed = 0;

    Buffered() = default;
    Buffered(const Buffered&) = delete;
    Buffered& operator=(const Buffered&) = delete;
    ~Buffered() { LargeBlockFree(Data, Size); }
};

ReadAheadDevice::ReadAheadDevice(std::unique_ptr<Device> Inner) : FInner(std::move(Inner)) {}

ReadAheadDevice::~ReadAheadDevice()
{
    StopWorker();
}

void ReadAheadDevice::SetScanAhead(bool On)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FScanAhead = On;
}

const DeviceInfo& ReadAheadDevice::Info() const
{
    return FInner->Info();
}

// While the thread reads, the device is busy with the frame its options were
// read for: the snapshot answers without waiting for the device.
std::vector<OptionInfo> ReadAheadDevice::Options()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (!FWorkerDone && !FOptions.empty())
            return FOptions;
    }
    std::vector<OptionInfo> options;
    {
        std::lock_guard<std::mutex> lock(FDevice);
        options = FInner->Options();
    }
    // An empty list from the device falls back to the snapshot, which is itself empty when none
    // was taken or a set has cleared it.
    if (!options.empty())
        return options;
    std::lock_guard<std::mutex> lock(FMutex);
    return FOptions;
}

template <class T>
Status ReadAheadDevice::GetValue(int Index, T& Value, const std::map<int, T>& Snapshot,
                                 Status (Device::*Get)(int, T&))
{
    auto fromSnapshot = [&] {
        std::lock_guard<std::mutex> lock(FMutex);
        auto it = Snapshot.find(Index);
        if (it == Snapshot.end())
            return false;
        Value = it->second;
        return true;
    };
    bool running;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        running = !FWorkerDone;
    }
    if (running && fromSnapshot())
        return Status::Good;
    Status s;
    {
        std::lock_guard<std::mutex> lock(FDevice);
        s = (FInner.get()->*Get)(Index, Value);
    }
    // A device failure is hidden when the snapshot holds the value: a DeviceBusy for option 5 with
    // 300 in the snapshot leaves Value at 300 and returns Good.
    return s == Status::Good || !fromSnapshot() ? s : Status::Good;
}

Status ReadAheadDevice::GetNumber(int Index, double& Value)
{
    return GetValue(Index, Value, FNumbers, &Device::GetNumber);
}

Status ReadAheadDevice::GetText(int Index, std::string& Value)
{
    return GetValue(Index, Value, FTexts, &Device::GetText);
}

void ReadAheadDevice::ForgetSnapshot()
{
    // A set can change other options too: the next start reads them again.
    std::lock_guard<std::mutex> lock(FMutex);
    FOptions.clear();
    FNumbers.clear();
    FTexts.clear();
}

Status ReadAheadDevice::SetNumber(int Index, double Value)
{
    ForgetSnapshot();
    std::lock_guard<std::mutex> lock(FDevice);
    return FInner->SetNumber(Index, Value);
}

Status ReadAheadDevice::SetText(int Index, const std::string& Value)
{
    ForgetSnapshot();
    std::lock_guard<std::mutex> lock(FDevice);
    return FInner->SetText(Index, Value);
}

void ReadAheadDevice::TakeSnapshot()
{
    std::vector<OptionInfo> options;
    std::map<int, double> numbers;
    std::map<int, std::string> texts;
    {
        std::lock_guard<std::mutex> lock(FDevice);
        options = FInner->Options();
        // Index 0 is skipped as in FindOption; inactive options, buttons, groups and values the
        // device will not give are left out, so reads of those go to the device.
        for (size_t i = 1; i < options.size(); ++i) {
            const OptionInfo& o = options[i];
            if (!o.Active)
                continue;
            const int index = int(i);
            if (o.Type == ValueType::String) {
                std::string text;
                if (FInner->GetText(index, text) == Status::Good)
                    texts[index] = text;
            } else if (o.Type == ValueType::Bool || o.Type == ValueType::Int || o.Type == ValueType::Fixed) {
                double number = 0;
                if (FInner->GetNumber(index, number) == Status::Good)
                    numbers[index] = number;
            }
        }
    }
    std::lock_guard<std::mutex> lock(FMutex);
    FOptions = std::move(options);
    FNumbers = std::move(numbers);
    FTexts = std::move(texts);
}

Status ReadAheadDevice::GetParameters(Parameters& P)
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // Once a frame has started, the parameters read right after its start answer, with the
        // status that read had, whether or not the frame is buffered.
        if (FCurrent) {
            P = FCurrent->Params;
            return FCurrent->ParamsStatus;
        }
    }
    std::lock_guard<std::mutex> lock(FDevice);
    return FInner->GetParameters(P);
}

std::unique_ptr<ReadAheadDevice::Buffered> ReadAheadDevice::StartFrame()
{
    auto b = std::make_unique<Buffered>();
    {
        std::lock_guard<std::mutex> lock(FDevice);
        b->Started = FInner->Start();
        if (b->Started != Status::Good)
            return b;
        b->ParamsStatus = FInner->GetParameters(b->Params);
    }
    const Parameters& p = b->Params;
    if (b->ParamsStatus == Status::Good && p.Lines > 0 && p.BytesPerLine > 0 &&
        size_t(p.Lines) <= kMaxBuffered / size_t(p.BytesPerLine)) {
        const size_t size = size_t(p.Lines) * size_t(p.BytesPerLine);
        if (void* data = LargeBlockAlloc(size)) {
            b->Data = static_cast<uint8_t*>(data);
            b->Size = size;
            b->Direct = false;
        }
    }
    return b;
}

Status ReadAheadDevice::ReadDevice(uint8_t* Buffer, int Ask, int& Got)
{
    Got = 0;
    Status s;
    {
        std::lock_guard<std::mutex> lock(FDevice);
        s = FInner->Read(Buffer, Ask, Got);
    }
    return s == Status::Good && (Got < 0 || Got > Ask) ? Status::IoError : s;
}

void ReadAheadDevice::ReadFrame(Buffered& F)
{
    size_t filled = 0;
    Status end = Status::Eof;
    std::vector<uint8_t> extra;
    bool tail = false;
    bool whole = true;
    while (filled < F.Size) {
        if (FStop) {
            end = Status::Cancelled;
            whole = false;
            break;
        }
        int got = 0;
        const Status s = ReadDevice(F.Data + filled, int(std::min(F.Size - filled, kChunk)), got);
        if (s != Status::Good) {
            end = s;  // Eof: a frame shorter than announced
            whole = false;
            break;
        }
        filled += size_t(got);
        {
            std::lock_guard<std::mutex> lock(FMutex);
            F.Filled = filled;
        }
        FChanged.notify_all();
    }
    // The device sees the end of the frame when it is asked once more; what it
    // gives beyond the announced length is the caller's too.
    while (whole) {
        if (FStop) {
            end = Status::Cancelled;
            break;
        }
        const size_t at = extra.size();
        if (at >= kMaxExtra) {
            // At kMaxExtra the rest is left on the device, and Read passes the caller through to
            // it once the kept bytes are served.
            tail = true;
            break;
        }
        // Extra bytes come 64 KiB a read, the last ask trimmed to the room left below kMaxExtra,
        // and the vector is cut back to what the device gave.
        const size_t ask = std::min<size_t>(kMaxExtra - at, 65536);
        extra.resize(at + ask);
        int got = 0;
        const Status s = ReadDevice(extra.data() + at, int(ask), got);
        extra.resize(at + (s == Status::Good ? size_t(got) : 0));
        if (s != Status::Good) {
            end = s;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(FMutex);
        F.Extra = std::move(extra);
        F.TailDirect = tail;
        F.End = end;
        F.Ended = true;
    }
    FChanged.notify_all();
}

void ReadAheadDevice::Work(Buffered* First)
{
    Buffered* f = First;
    for (;;) {
        ReadFrame(*f);
        bool ahead;
        {
            // One page ahead at most: the next starts once the caller has
            // taken this one as its own.
            std::unique_lock<std::mutex> lock(FMutex);
            FChanged.wait(lock, [&] { return FStop || FCurrent.get() == f; });
            // A page follows only with scan-ahead on, after a frame that ended with Eof, left
            // nothing on the device and was the last frame of its image, so the red and green
            // frames of a three-pass scan never have a frame started after them.
            ahead = !FStop && FScanAhead && f->End == Status::Eof && !f->TailDirect && f->Params.LastFrame;
        }
        if (!ahead)
            break;
        std::unique_ptr<Buffered> next = StartFrame();
        Buffered* n = next.get();
        const bool read = n->Started == Status::Good && !n->Direct;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            // FNext is published even when its start failed or it is not buffered, so the caller's
            // Start returns that status or reads that frame directly; only a buffered frame keeps
            // the worker going.
            FNext = std::move(next);
        }
        FChanged.notify_all();
        if (!read)
            break;
        f = n;
    }
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FWorkerDone = true;
    }
    FChanged.notify_all();
}

void ReadAheadDevice::StopWorker()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // FStop is set under FMutex so a wait in Work cannot test its predicate between the change
        // and the notify and sleep through it.
        FStop = true;
    }
    FChanged.notify_all();
    if (FWorker.joinable())
        FWorker.join();
    std::lock_guard<std::mutex> lock(FMutex);
    FStop = false;
    FWorkerDone = true;
}

Status ReadAheadDevice::Start()
{
    bool unfinished;
    {
        std::unique_lock<std::mutex> lock(FMutex);
        // A buffered frame the worker has not finished counts as unfinished: any page ahead is
        // dropped and the device cancelled before a fresh start.
        unfinished = FCurrent && !FCurrent->Direct && !FCurrent->Ended;
        if (!unfinished && !FWorkerDone)
            FChanged.wait(lock, [&] { return FWorkerDone || FNext; });
        if (!unfinished && FNext) {
            // The page started ahead.
            FCurrent = std::move(FNext);
            const Status s = FCurrent->Started;
            if (s != Status::Good)
                FCurrent.reset();
            lock.unlock();
            // The notify lets Work, waiting for this frame to become current, move on; a page
            // whose start ahead failed returns that status here and is dropped.
            FChanged.notify_all();
            return s;
        }
    }
    StopWorker();
    if (unfinished) {
        // A frame left half read ends before the next starts.
        std::lock_guard<std::mutex> lock(FDevice);
        FInner->Cancel();
    }
    TakeSnapshot();
    std::unique_ptr<Buffered> b = StartFrame();
    const Status s = b->Started;
    std::lock_guard<std::mutex> lock(FMutex);
    FCurrent.reset();
    FNext.reset();
    if (s != Status::Good)
        return s;
    FCurrent = std::move(b);
    if (!FCurrent->Direct) {
        FWorkerDone = false;
        // Only a buffered frame gets a worker; FWorkerDone stays true for a direct one, so the
        // next Start does not wait.
        FWorker = std::thread(&ReadAheadDevice::Work, this, FCurrent.get());
    }
    return Status::Good;
}

Status ReadAheadDevice::Read(uint8_t* Buffer, int MaxLen, int& Len)
{
    Len = 0;
    Buffered* f = nullptr;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        f = FCurrent.get();
    }
    if (f && !f->Direct && MaxLen > 0) {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait(lock, [&] { return f->Filled > f->Served || f->Ended; });
        if (f->Served < f->Filled) {
            // Bytes below Filled are no longer written by the worker, so they are copied after the
            // lock is released.
            const size_t n = std::min(f->Filled - f->Served, size_t(MaxLen));
            lock.unlock();
            std::memcpy(Buffer, f->Data + f->Served, n);
            f->Served += n;
            Len = int(n);
            return Status::Good;
        }
        if (f->ExtraServed < f->Extra.size()) {
            const size_t n = std::min(f->Extra.size() - f->ExtraServed, size_t(MaxLen));
            std::memcpy(Buffer, f->Extra.data() + f->ExtraServed, n);
            f->ExtraServed += n;
            Len = int(n);
            return Status::Good;
        }
        // With no tail on the device, the frame's end status is returned, and again on every later
        // Read.
        if (!f->TailDirect)
            return f->End;
    }
    // Direct frames, no started frame, a MaxLen of zero or less, and the tail beyond kMaxExtra all
    // read the device directly.
    std::lock_guard<std::mutex> lock(FDevice);
    return FInner->Read(Buffer, MaxLen, Len);
}

void ReadAheadDevice::Cancel()
{
    // The worker is joined before the device is cancelled, so none of its reads is still running,
    // and dropping both frames frees their buffers.
    StopWorker();
    {
        std::lock_guard<std::mutex> lock(FDevice);
        FInner->Cancel();
    }
    std::lock_guard<std::mutex> lock(FMutex);
    FCurrent.reset();
    FNext.reset();
}

}  // namespace scan
