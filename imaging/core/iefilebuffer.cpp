#include "imaging/core/iefilebuffer.h"

#include <algorithm>

#include "imaging/core/ieutils_streams.h"
#include "imaging/core/vivezuzio_defs_temp.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Files.h"
#include "platform/base/Streams.h"

TIEFileBuffer::TIEFileBuffer() = default;

TIEFileBuffer::~TIEFileBuffer()
{
    try {
        DeAllocate();
    } catch (...) {
        // A failed write-back while the bitmap goes away has nobody to tell.
    }
}

int64_t TIEFileBuffer::FileSize() const
{
    return FStream ? FStream->GetSize() : 0;
}

bool TIEFileBuffer::AllocateFile(int64_t size, const std::string& prefix)
{
    if (size < 0)
        return false;
    DeAllocate();
    const std::string folder = DefTEMPPATH.empty() ? GetTempPath() : IncludeTrailingPathDelimiter(DefTEMPPATH);
    std::string name;
    try {
        name = IEGetTempFileName(prefix, folder);  // created exclusively, mode 0600
    } catch (const Exception&) {
        return false;
    }
    try {
        // The file is sparse until written; a disk that cannot hold the image
        // would fail only later, in the middle of row writes.
        int64_t free = DiskFreeSpace(name);
        if (free >= 0 && free < size)
            throw EWriteError("Not enough disk space");
        FStream = std::make_unique<TFileStream>(name, fmOpenReadWrite);
        FStream->SetSize(size);
    } catch (const Exception&) {
        FStream.reset();
        DeleteFile(name);
        return false;
    }
    FFileName = name;
    return true;
}

void TIEFileBuffer::ReAllocateFile(int64_t size)
{
    if (FStream)
        FStream->SetSize(size);
}

bool TIEFileBuffer::DeAllocate()
{
    if (!FStream)
        return false;
    // The file goes: what the live maps hold has nowhere to be written.
    FMaps.clear();
    FStream.reset();
    FSpare = TBlock();
    bool deleted = DeleteFile(FFileName);
    FFileName.clear();
    return deleted;
}

void* TIEFileBuffer::Map(int64_t position, int64_t size, TIEDataAccess access)
{
    if (!FStream)
        throw EStreamError("Temporary file not allocated");
    if (size < 0 || size > INT32_MAX || position < 0)
        throw EReadError("Stream read error");
    // The last released block is reused when it fits: a row walker maps and
    // releases a block of the same size for every row.
    TBlock block;
    if (!FSpare.empty() && int64_t(FSpare.size()) >= size)
        block = std::move(FSpare);
    else
        block.resize(static_cast<size_t>(std::max<int64_t>(size, 1)));
    TMapRec rec{position, size, std::move(block), access};
    if (access & iedRead)
        FStream->ReadBufferAt(rec.Block.data(), size, position);
    void* address = rec.Block.data();
    FMaps.push_back(std::move(rec));
    return address;
}

int32_t TIEFileBuffer::IndexOf(void* block) const
{
    for (size_t i = 0; i < FMaps.size(); ++i)
        if (FMaps[i].Block.data() == block)
            return static_cast<int32_t>(i);
    return -1;
}

void TIEFileBuffer::ReleaseMap(size_t index, bool writeBack)
{
    // Removed from the list first: a failed write-back must not leave a
    // record whose release would be tried again.
    TMapRec rec = std::move(FMaps[index]);
    FMaps.erase(FMaps.begin() + static_cast<ptrdiff_t>(index));
    if (writeBack && (rec.Access & iedWrite) && FStream)
        FStream->WriteBufferAt(rec.Block.data(), rec.Size, rec.Position);
    if (rec.Block.size() >= FSpare.size())
        FSpare = std::move(rec.Block);
}

void TIEFileBuffer::UnMap(void* block, bool writeBack)
{
    int32_t i = IndexOf(block);
    if (i < 0)
        throw EListError("List index out of bounds (-1)");
    ReleaseMap(static_cast<size_t>(i), writeBack);
}

void TIEFileBuffer::UnMapAll()
{
    while (!FMaps.empty())
        ReleaseMap(FMaps.size() - 1);
}

void TIEFileBuffer::CopyTo(TIEFileBuffer* destination, int64_t position, int64_t size)
{
    if (!destination || destination == this || !FStream || !destination->FStream)
        return;
    UnMapAll();
    destination->UnMapAll();
    TFileStream& src = *FStream;
    TFileStream& dst = *destination->FStream;
    if (position == 0 && size == src.GetSize()) {
        // The whole file: let the kernel copy it (and share extents where it
        // can); the destination keeps its name and its 0600 mode.
        dst.SetSize(size);
        const int64_t copied = src.KernelCopyTo(dst, size);
        position = copied;  // not supported here: stream the rest
        size -= copied;
        if (size == 0)
            return;
    }
    constexpr int64_t chunk = 1048576;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[chunk]);
    while (size > 0) {
        int64_t n = std::min(size, chunk);
        src.ReadBufferAt(buffer.get(), n, position);
        dst.WriteBufferAt(buffer.get(), n, position);
        position += n;
        size -= n;
    }
}
