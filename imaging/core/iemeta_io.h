// Little-endian fields of the metadata containers' stream forms and of the
// blocks they parse; every read is checked against what is there.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

namespace iemeta {

inline void WriteInt32(TStream& Stream, int32_t Value)
{
    const uint32_t v = static_cast<uint32_t>(Value);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Stream.WriteBuffer(b, 4);
}

inline int32_t ReadInt32(TStream& Stream)
{
    uint8_t b[4];
    Stream.ReadBuffer(b, 4);
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

// A count or length read from a stream: negative, or more than the bytes left
// allow (each element taking at least MinBytes), is the stream-read error a
// short stream would have raised, before anything is allocated for it.
inline void CheckStreamCount(TStream& Stream, int32_t Count, int64_t MinBytes)
{
    if (Count < 0 || (MinBytes > 0 && Count > (Stream.Size() - Stream.Position()) / MinBytes))
        throw EReadError("Stream read error");
}

inline uint32_t GetLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void PutLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t GetBE32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace iemeta
