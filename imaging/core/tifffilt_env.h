// The TIFF container's directory entries and the reading state over one
// directory: below the parameters record, which keeps one directory (the
// EXIF maker note) of its own. The TIFF codec reads and writes them
// (imaging/codecs/tifffilt.h).
#pragma once

#include <cstdint>
#include <vector>

class TStream;

// One IFD entry, kept in host order (see TIFFReadIFD).
struct TTIFFTAG {
    uint16_t IdTag = 0;
    uint16_t DataType = 0;
    uint32_t DataNum = 0;     // count of values
    uint32_t DataPos = 0;     // the value itself when it fits in 4 bytes, else its offset
};

// Reading state over one IFD.
struct TTIFFEnv {
    bool Intel = true;                // "II": little-endian
    TStream* Stream = nullptr;        // not owned
    std::vector<TTIFFTAG> Tags;       // the IFD's entries
    int64_t StreamBase = 0;           // added to every offset of the file
    // Set by TIFFReadIFD when the chain came back to an IFD it had passed
    // (other than by a link to itself), or an IFD lay outside the stream.
    bool ChainError = false;

    uint16_t TagsCount() const { return static_cast<uint16_t>(Tags.size()); }
};
