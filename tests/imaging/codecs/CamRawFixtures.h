// Synthetic camera RAW files, built byte by byte from the containers'
// layouts: TIFF with a raw sub-IFD, the heap (CIFF) container, the "BR"
// sensor dump, Phase One, Foveon, Rollei and the Exif JPEG header. The
// fuzz corpus of the RAW reader holds each of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace camrawfix {

inline void Put16(std::string& s, size_t at, uint32_t v, bool big = false)
{
    if (s.size() < at + 2)
        s.resize(at + 2, '\0');
    s[at + (big ? 1 : 0)] = char(v & 0xFF);
    s[at + (big ? 0 : 1)] = char((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, size_t at, uint32_t v, bool big = false)
{
    if (s.size() < at + 4)
        s.resize(at + 4, '\0');
    for (int i = 0; i < 4; ++i)
        s[at + size_t(big ? 3 - i : i)] = char((v >> (8 * i)) & 0xFF);
}
inline std::string LE16(uint32_t v)
{
    std::string s;
    Put16(s, 0, v);
    return s;
}
inline std::string LE32(uint32_t v)
{
    std::string s;
    Put32(s, 0, v);
    return s;
}

// One IFD entry: a value, or data placed after the IFDs (its offset becomes
// the value). Tag 330 with no value points at the raw sub-IFD.
struct TEntry {
    uint16_t Tag;
    uint16_t Type;
    uint32_t Count;
    uint32_t Value;
    std::string Data;
};
inline TEntry Text(uint16_t tag, const std::string& text)
{
    return {tag, 2, uint32_t(text.size() + 1), 0, text + std::string(64, '\0')};
}
inline TEntry Long(uint16_t tag, uint32_t v)
{
    return {tag, 4, 1, v, {}};
}

// A little-endian TIFF: IFD 0, then the raw sub-IFD, then the data. Next:
// the offset stored after IFD 0 (0 ends the chain).
inline std::string Tiff(const std::vector<TEntry>& ifd0, const std::vector<TEntry>& sub = {}, uint32_t next = 0)
{
    std::string s = "II*";
    s.push_back('\0');
    Put32(s, 4, 8);
    const size_t subAt = 8 + 2 + 12 * ifd0.size() + 4;
    size_t dataAt = subAt + (sub.empty() ? 0 : 2 + 12 * sub.size() + 4);
    auto write = [&](size_t at, const std::vector<TEntry>& ifd, uint32_t nextIfd) {
        Put16(s, at, uint32_t(ifd.size()));
        for (size_t i = 0; i < ifd.size(); ++i) {
            const TEntry& e = ifd[i];
            const size_t p = at + 2 + 12 * i;
            uint32_t value = e.Value;
            if (!e.Data.empty()) {
                value = uint32_t(dataAt);
                if (s.size() < dataAt + e.Data.size())
                    s.resize(dataAt + e.Data.size(), '\0');
                s.replace(dataAt, e.Data.size(), e.Data);
                dataAt += e.Data.size() + (e.Data.size() & 1);
            } else if (e.Tag == 330 && !sub.empty() && value == 0) {
                value = uint32_t(subAt);
            }
            Put16(s, p, e.Tag);
            Put16(s, p + 2, e.Type);
            Put32(s, p + 4, e.Count);
            Put32(s, p + 8, value);
        }
        Put32(s, at + 2 + 12 * ifd.size(), nextIfd);
    };
    write(8, ifd0, next);
    if (!sub.empty())
        write(subAt, sub, 0);
    if (s.size() < dataAt)
        s.resize(dataAt, '\0');
    return s;
}

// A camera TIFF: make and model in IFD 0, the raw image's size,
// compression, photometric and data offset in a sub-IFD.
inline std::string CameraTiff(const std::string& make, const std::string& model, uint32_t rawW, uint32_t rawH,
                              uint32_t compression = 1, uint32_t photometric = 32803, uint32_t dataOffset = 0,
                              size_t padTo = 0)
{
    std::string s = Tiff({Text(271, make), Text(272, model), {330, 4, 1, 0, {}}},
                         {Long(256, rawW), Long(257, rawH), Long(259, compression), Long(262, photometric),
                          Long(273, dataOffset)});
    if (s.size() < padTo)
        s.resize(padTo, '\0');
    return s;
}

// One heap record: types of 0x4000 and above keep 8 bytes in the record.
struct TRecord {
    uint16_t Type;
    std::string Data;
};
// The heap bytes: record data, the directory, and the directory's offset
// in the last 4 bytes.
inline std::string Heap(const std::vector<TRecord>& records)
{
    std::string data, dir = LE16(uint32_t(records.size()));
    for (const TRecord& r : records) {
        dir += LE16(r.Type);
        if (r.Type >= 0x4000) {
            dir += (r.Data + std::string(8, '\0')).substr(0, 8);
            continue;
        }
        dir += LE32(uint32_t(r.Data.size())) + LE32(uint32_t(data.size()));
        data += r.Data;
        if (data.size() & 1)
            data.push_back('\0');
    }
    return data + dir + LE32(uint32_t(data.size()));
}
// Pad: zero bytes between the header and the heap (a longer header), so
// that the file holds as many bytes as a sensor of its size would need.
inline std::string HeapFile(const std::string& heap, uint32_t pad = 0)
{
    return "II" + LE32(26 + pad) + "HEAPCCDR" + LE32(0x10002) + std::string(8 + pad, '\0') + heap;
}

// The "BR" sensor dump: header, data offset, width and height, then
// little-endian 16-bit samples (zero unless given). HeaderOnly: the 26
// header bytes alone (for sizes no test should write out).
inline std::string BRFile(uint32_t w, uint32_t h, const std::vector<uint16_t>& samples = {}, bool headerOnly = false)
{
    std::string s = "BR";
    Put32(s, 10, 26);
    Put32(s, 14, 0);
    Put32(s, 18, w);
    Put32(s, 22, h);
    if (headerOnly)
        return s;
    const size_t n = size_t(w) * h;
    s.resize(26 + 2 * n, '\0');
    for (size_t i = 0; i < n && i < samples.size(); ++i)
        Put16(s, 26 + 2 * i, samples[i]);
    return s;
}

// A BMP header whose resolution dwords are both Res.
inline std::string BmpFile(uint32_t res)
{
    std::string s = "BM";
    Put32(s, 2, 4096 + 54);
    Put32(s, 10, 54);
    Put32(s, 14, 40);
    Put32(s, 18, 8);
    Put32(s, 22, 8);
    Put16(s, 26, 1);
    Put16(s, 28, 24);
    Put32(s, 38, res);
    Put32(s, 42, res);
    s.resize(4096 + 54, '\0');
    return s;
}

// Phase One: "MMMMRawT", then (big-endian) a skip count, the width after
// 136 more bytes, the height 12 bytes after it.
inline std::string PhaseOneFile(uint32_t rawW, uint32_t rawH)
{
    std::string s = "MMMMRawT";
    Put32(s, 8, 0, true);
    Put32(s, 12 + 136, rawW, true);
    Put32(s, 12 + 136 + 4 + 12, rawH, true);
    s.resize(size_t(rawW) * rawH / 60, '\0');
    return s;
}

// Foveon: "FOVb", the size at 248, a camera block ("CAMF") whose string
// table holds the make and model as 16-bit characters.
inline std::string FoveonFile(uint32_t rawW, uint32_t rawH, const std::string& make, const std::string& model)
{
    std::string s = "FOVb";
    Put32(s, 248, rawW);
    Put32(s, 252, rawH);
    s.resize(size_t(rawW) * rawH / 60, '\0');
    const uint32_t off1 = uint32_t(s.size());
    // off1 -> count at off1 + 8 = 0, strings at off1 + 24.
    s += std::string(24, '\0');
    std::string strings;
    for (const std::string& t : {std::string("CAMMANUF"), make, std::string("CAMMODEL"), model})
        strings += t + '\0';
    for (char c : strings)
        s += LE16(uint8_t(c));
    const uint32_t off2 = uint32_t(s.size());
    s += LE32(0x464D4143);
    s += LE32(off1);
    s += LE32(off2);
    return s;
}

inline std::string RolleiFile(int rawW, int rawH)
{
    std::string s;
    for (const std::string& kv : {std::string("HDR=4096"), "X  =" + std::to_string(rawW), "Y  =" + std::to_string(rawH),
                                  std::string("TX =0"), std::string("TY =0"), std::string("EOHD")}) {
        std::string rec = kv;
        rec.resize(128, '\0');
        s = (s.empty() ? std::string("DSC-Image") + std::string(119, '\0') : s) + rec;
    }
    s.resize(size_t(rawW) * rawH / 60, '\0');
    return s;
}

// A JPEG that begins with an Exif APP1 holding a camera TIFF; FollowedByFF
// puts a marker byte right after the segment.
inline std::string ExifJpegFile(const std::string& make, const std::string& model, bool followedByFF,
                                size_t padTo = 0)
{
    const std::string tiff = Tiff({Text(271, make), Text(272, model)});
    std::string s = "\xFF\xD8\xFF\xE1";
    std::string len;
    Put16(len, 0, uint32_t(2 + 6 + tiff.size()), true);
    s += len + std::string("Exif\0\0", 6) + tiff;
    s += followedByFF ? "\xFF\xDB" : std::string("\x00\x00", 2);
    s.resize(std::max(s.size() + 512, padTo), '\0');
    return s;
}

} // namespace camrawfix
