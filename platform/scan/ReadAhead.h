// A device that reads ahead of its caller. Once a frame has started, a thread
// of its own reads it into memory while the caller takes it piece by piece;
// with scanning ahead on (a document feeder) the next page is started and read
// as soon as a page has ended, so the device never waits while the caller
// works on a page. The caller sees the statuses the device gave, at the calls
// where it would have seen them; calls into the wrapped device never overlap.
// Many devices refuse to describe or read options while a frame runs: the
// options and values read just before the caller's own start answer when the
// device does not, as it would have answered before the page started ahead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/scan/ScanDevice.h"

namespace scan {

class ReadAheadDevice final : public Device {
public:
    explicit ReadAheadDevice(std::unique_ptr<Device> Inner);
    ~ReadAheadDevice() override;
    ReadAheadDevice(const ReadAheadDevice&) = delete;
    ReadAheadDevice& operator=(const ReadAheadDevice&) = delete;

    // Whether the next page starts as soon as a page has been read: only for
    // a feeder, where the caller starts it anyway once it has the page.
    void SetScanAhead(bool On);

    using Device::GetNumber;
    using Device::GetText;
    using Device::SetNumber;
    using Device::SetText;
    const DeviceInfo& Info() const override;
    std::vector<OptionInfo> Options() override;
    Status GetNumber(int Index, double& Value) override;
    Status SetNumber(int Index, double Value) override;
    Status GetText(int Index, std::string& Value) override;
    Status SetText(int Index, const std::string& Value) override;
    Status GetParameters(Parameters& P) override;
    Status Start() override;
    Status Read(uint8_t* Buffer, int MaxLen, int& Len) override;
    void Cancel() override;

    // Frames of unknown length or larger than this are read as they are asked
    // for; bytes a device gives beyond the length it announced are kept up to
    // kMaxExtra, and the rest again comes as it is asked for.
    static constexpr size_t kMaxBuffered = size_t(128) << 20;
    static constexpr size_t kMaxExtra = size_t(16) << 20;

private:
    struct Buffered;
    std::unique_ptr<Buffered> StartFrame();
    // One read of the device, a length it could not have given an I/O error.
    Status ReadDevice(uint8_t* Buffer, int Ask, int& Got);
    void ReadFrame(Buffered& F);
    void Work(Buffered* First);
    void StopWorker();
    void TakeSnapshot();
    void ForgetSnapshot();
    template <class T>
    Status GetValue(int Index, T& Value, const std::map<int, T>& Snapshot, Status (Device::*Get)(int, T&));

    std::unique_ptr<Device> FInner;
    std::mutex FDevice;  // one call into the device at a time
    std::mutex FMutex;   // what follows
    // The options and their values from before the caller's last start.
    std::vector<OptionInfo> FOptions;
    std::map<int, double> FNumbers;
    std::map<int, std::string> FTexts;
    // The frames' progress.
    std::condition_variable FChanged;
    std::unique_ptr<Buffered> FCurrent;  // the frame the caller reads
    std::unique_ptr<Buffered> FNext;     // the page started ahead
    std::thread FWorker;
    bool FWorkerDone = true;
    bool FScanAhead = false;
    std::atomic<bool> FStop{false};
};

}  // namespace scan
