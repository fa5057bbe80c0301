// TIEFileBuffer: one temporary file of fixed size behind a file-backed bitmap.
// Callers "map" byte ranges into heap blocks: a block is read from the file
// when mapped with iedRead and written back when released with iedWrite.
// Nothing is cached between maps. The file is deleted when the buffer is
// released.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ieutils_types.h"
#include "platform/base/SystemInfo.h"

class TFileStream;

class TIEFileBuffer : public TObject {
public:
    TIEFileBuffer();
    ~TIEFileBuffer() override;
    TIEFileBuffer(const TIEFileBuffer&) = delete;
    TIEFileBuffer& operator=(const TIEFileBuffer&) = delete;

    bool IsAllocated() const { return FStream != nullptr; }
    const std::string& FileName() const { return FFileName; }
    int64_t FileSize() const;

    // A new temporary file of `size` bytes (mode 0600, created exclusively) in
    // DefTEMPPATH or the system's temporary folder. False, with nothing left
    // on disk, when it cannot be created or the disk cannot hold `size` bytes.
    bool AllocateFile(int64_t size, const std::string& prefix);
    void ReAllocateFile(int64_t size);
    // Drops every map unwritten (the file goes with them), closes and
    // deletes the file; the result of the deletion (false when nothing was
    // allocated).
    bool DeAllocate();

    // A heap block holding `size` bytes at `position`, read from the file
    // when `access` holds iedRead. Raises EReadError past the end of the file.
    void* Map(int64_t position, int64_t size, TIEDataAccess access);
    // Releases one live map, writing it back when its access holds iedWrite
    // (unless writeBack is false: the range's bytes are no longer wanted).
    // Raises EListError for an address that is not a live block.
    void UnMap(void* block, bool writeBack = true);
    // Releases every live map, the most recent first.
    void UnMapAll();
    int32_t IndexOf(void* block) const;
    int32_t MapCount() const { return static_cast<int32_t>(FMaps.size()); }

    // Copies `size` bytes at `position` to the same position of the
    // destination's file; both must be allocated, else nothing happens.
    void CopyTo(TIEFileBuffer* destination, int64_t position, int64_t size);

private:
    // Large blocks come from the pixel allocator: kept and given again, and
    // faulted in by huge pages, where a fresh heap block faults page by page.
    using TBlock = std::vector<uint8_t, TPixelAllocator<uint8_t>>;
    struct TMapRec {
        int64_t Position;
        int64_t Size;
        TBlock Block;
        TIEDataAccess Access;
    };

    void ReleaseMap(size_t index, bool writeBack = true);

    std::unique_ptr<TFileStream> FStream;
    std::string FFileName;
    std::vector<TMapRec> FMaps;
    TBlock FSpare;  // the last released block
};
