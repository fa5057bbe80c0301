// Camera identification, first half: the container's header tests, the
// size table, the TIFF/EXIF/maker-note walker, the heap walker, the text
// header and string-table parsers, and the make and model clean-up. Every
// walk is bounded by the file: visited IFDs are remembered, sub-heaps lie
// inside their parent, are smaller than it and nest at most eight deep, counts are
// capped by the bytes there are, and gains with a zero denominator are
// ignored.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "imaging/codecs/camraw.h"
#include "imaging/codecs/camraw_state.h"

namespace {

// Distinct directory offsets one read_tiff_ifds walk follows; the 65th new offset ends the chain.
constexpr int32_t kMaxIfds = 64;
// Directory entries one walk reads at most, whatever the counts claim (a
// real file has a few hundred).
constexpr int64_t kEntryBudget = 65536;
// Deepest nesting read_ciff_heap enters. The top heap is depth 0, so depths 0 through 8 are read
// and anything deeper returns at once.
constexpr int32_t kMaxHeapDepth = 8;

// Copies at most 63 characters and always stores a terminator at index 63, so dest must have room
// for 64 bytes. Shorter text is terminated and zero-padded by strncpy.
void SetText(char* dest, const char* text)
{
    std::strncpy(dest, text, 63);
    dest[63] = 0;
}

// 64 bytes from the stream; at most 63 characters are kept.
void ReadText(TCameraRawState& st, char* dest)
{
    // Zero-filled first, so any bytes read_bytes does not fill stay zero, and the forced zero at
    // index 63 keeps the result terminated whatever the file holds.
    char b[64] = {};
    st.read_bytes(b, 64);
    b[63] = 0;
    // All 64 bytes are copied, so dest needs room for 64.
    std::memcpy(dest, b, 64);
}

bool StartsWith(const char* s, const char* prefix)
{
    // Only the prefix's length is compared. An empty prefix matches anything, and an s shorter
    // than the prefix fails at its terminator.
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// num / den, or nothing when den is 0.
void SetGain(float& gain, double num, double den)
{
    // With a zero denominator the gain keeps whatever it held before, such as the zero
    // identify_camera sets.
    if (den != 0)
        gain = float(num / den);
}

void skip_timestamp(TCameraRawState& st)
{
    // Reads and discards 19 bytes from the current position.
    char b[19];
    st.read_bytes(b, 19);
}

// The entry's value: a word (and a skipped word) for short counts of type 3,
// else a dword.
uint32_t EntryValue(TCameraRawState& st, uint16_t type, uint32_t count)
{
    // A type-3 value with a count of 0, 1 or 2 sits in the first word of the four-byte value slot.
    // The second word is read and dropped so both branches consume four bytes, which leaves the
    // stream at the next 12-byte entry.
    if (type == 3 && count < 3) {
        const uint16_t v = st.read_word();
        st.read_word();
        return v;
    }
    return st.read_dword();
}

// One 12-byte directory entry. value is either inline data or an offset, depending on how the
// caller uses it.
struct TIfdEntry {
    uint16_t tag, type;
    uint32_t count, value;
};
// Fields are read in file order. The stream ends just past the entry, where the next one begins.
TIfdEntry ReadEntry(TCameraRawState& st)
{
    TIfdEntry e;
    e.tag = st.read_word();
    e.type = st.read_word();
    e.count = st.read_dword();
    e.value = EntryValue(st, e.type, e.count);
    return e;
}

// Entries a directory of n may read: within the file and the budget.
int64_t Entries(TCameraRawState& st, int64_t n, int64_t& budget)
{
    // Caps n by the claimed count, by the most 12-byte entries the whole file could hold, and by
    // the budget left. For example, a count of 60000 in a 120000-byte file gives min(60000, 10000,
    // budget).
    n = std::min({n, st.source_size / 12, budget});
    // Even an empty directory costs one, so a run of empty directories still drains the budget.
    // Once it is at or below zero, n is never positive and no entries are read.
    budget -= std::max<int64_t>(n, 1);
    return n;
}

// Reads one directory at the current position into the raw_* fields and the tone-curve fields of
// st. Offsets it follows are relative to base.
void read_raw_subifd(TCameraRawState& st, int64_t base, int64_t& budget)
{
    const int64_t n = Entries(st, st.read_word(), budget);
    for (int64_t k = 0; k < n; ++k) {
        const auto [tag, type, count, value] = ReadEntry(st);
        switch (tag) {
        case 256: st.raw_width = int32_t(value); break;
        case 257: st.raw_height = int32_t(value); break;
        case 259: st.raw_compression = int32_t(value); break;
        case 262: st.raw_photometric = int32_t(value); break;
        // With one strip the value is the data offset itself. Otherwise the value points at a list
        // of offsets and only its first dword is taken. The position is restored so the next entry
        // is read in place.
        case 273:
            if (count == 1) {
                st.raw_data_offset = int32_t(value);
            } else {
                const int64_t save = st.tell();
                st.seek(base + value);
                st.raw_data_offset = int32_t(st.read_dword());
                st.seek(save);
            }
            break;
        // The offset and count are stored as given, not added to base. kodak_tone_curve and
        // nikon_compressed_load_raw seek to this offset later.
        case 291:
            st.tone_curve_offset = int32_t(value);
            st.tone_curve_count = int32_t(count);
            break;
        default: break;
        }
    }
}

// Walks a maker-note directory at the current position, keeping the byte order it was entered with
// and restoring it at the end. For the first signature, offsets inside the note are relative to
// the point just after the 10-byte signature, and the note carries its own byte order. Otherwise
// base stays 0.
void read_maker_note(TCameraRawState& st, int64_t& budget)
{
    const uint16_t order = st.byte_order;
    char sig[10] = {};
    st.read_bytes(sig, 10);
    int64_t base = 0;
    // Six bytes are compared, so the literal's terminator must match too: the five letters must be
    // followed by a zero byte.
    if (std::memcmp(sig, "Nikon", 6) == 0) {
        // Offsets in this note count from here, where its own byte-order word starts.
        base = st.tell();
        st.byte_order = st.read_word();
        st.read_word();
        // The dword is the directory's offset from base, and the stream is now at base + 8.
        // Subtracting 8 lands on base + offset; an offset of 8 means no skip.
        const int64_t skip = int64_t(st.read_dword()) - 8;
        st.seek(st.tell() + skip);
    } else if (std::memcmp(sig, "OLYMP", 6) == 0) {
        // Stepping back two of the ten signature bytes leaves the stream eight bytes past the
        // signature start, where this note's entry count is read.
        st.seek(st.tell() - 2);
    } else {
        // No known signature: the note is read as a plain directory from its first byte.
        st.seek(st.tell() - 10);
    }
    const int64_t n = Entries(st, st.read_word(), budget);
    for (int64_t k = 0; k < n; ++k) {
        const auto [tag, type, count, value] = ReadEntry(st);
        // Each tag's handler seeks freely, and the walk resumes from this saved position.
        const int64_t after = st.tell();
        if (tag == 12) {
            // Two ratios from four dwords: red = a / b and blue = c / d, each kept only when its
            // divisor is non-zero.
            st.seek(base + value);
            const double a = st.read_dword(), b = st.read_dword(), c = st.read_dword(), d = st.read_dword();
            SetGain(st.camera_red_gain, a, b);
            SetGain(st.camera_blue_gain, c, d);
        } else if (tag == 140) {
            // Tags 140 and 150 both give tone-curve offsets relative to base, at fixed distances
            // into the tag's data.
            st.tone_curve_offset = int32_t(base + value + 2112);
        } else if (tag == 150) {
            st.tone_curve_offset = int32_t(base + value + 2);
        } else if (tag == 151) {
            // Only the exact model strings compared here are handled, including the trailing space
            // in the first. Other models leave the gains alone.
            if (std::strcmp(st.model, "NIKON D100 ") == 0) {
                st.seek(base + value + 72);
                st.camera_red_gain = st.read_word() / 256.0f;
                st.camera_blue_gain = st.read_word() / 256.0f;
            } else if (std::strcmp(st.model, "NIKON D2H") == 0 || std::strcmp(st.model, "NIKON D70") == 0) {
                // The character at index 7 tells apart the two models named on the line above;
                // only the first has a '2' there. It picks both the data offset (10 or 20) and the
                // order of the blue ratio's words.
                const bool d2h = st.model[7] == '2';
                st.seek(base + value + (d2h ? 10 : 20));
                double w[4];
                for (double& x : w)
                    x = st.read_word();
                SetGain(st.camera_red_gain, w[0], w[1]);
                if (d2h)
                    SetGain(st.camera_blue_gain, w[3], w[2]);
                else
                    SetGain(st.camera_blue_gain, w[2], w[3]);
            }
        } else if (tag == 4119) {
            // Tags 4119 and 4120 carry the gain inline in units of 1/256, so a value of 512 gives
            // 2.0.
            st.camera_red_gain = float(value) / 256.0f;
        } else if (tag == 4120) {
            st.camera_blue_gain = float(value) / 256.0f;
        }
        st.seek(after);
    }
    st.byte_order = order;
}

// Every entry is read as tag, type, count and a dword value, and that value is always treated as
// an offset from base. The maker note is read only if make was already set by an entry walked
// earlier.
void read_exif_ifd(TCameraRawState& st, int64_t base, int64_t& budget)
{
    const int64_t n = Entries(st, st.read_word(), budget);
    for (int64_t k = 0; k < n; ++k) {
        const uint16_t tag = st.read_word();
        st.read_word();
        st.read_dword();
        const uint32_t value = st.read_dword();
        const int64_t after = st.tell();
        st.seek(base + value);
        if (tag == 36867 || tag == 36868)
            skip_timestamp(st);
        else if (tag == 37500 && (StartsWith(st.make, "NIKON") || StartsWith(st.make, "OLYMPUS")))
            read_maker_note(st, budget);
        // A maker note draws on the same budget, so a deep chain of notes cannot read more entries
        // than one walk allows.
        st.seek(after);
    }
}

// Reads the byte-order word at base, then follows the chain of directories, with every offset
// relative to base. Each entry's value is both kept as a number and seeked to as an offset, so the
// cases that read text or sub-directories find their data in place. After the chain, the width,
// height and strip values gathered are applied for particular makes.
void read_tiff_ifds(TCameraRawState& st, int64_t base)
{
    st.seek(base);
    st.byte_order = st.read_word();
    // The next dword, read at the top of the loop, is the first directory's offset. Each entry
    // handler restores the position, so after a directory's entries the stream sits on the next
    // link dword.
    st.read_word();
    int32_t width = 0, height = 0;
    uint32_t stripValue = 0, firstStrip = 0;
    std::set<int64_t> visited;
    int64_t budget = kEntryBudget;
    for (;;) {
        const uint32_t o = st.read_dword();
        // A zero link ends the chain, as does a directory that would start at or past the end of
        // the file.
        if (o == 0 || base + int64_t(o) >= st.source_size)
            break;
        // A chain that comes back to an IFD it has read would never end.
        if (!visited.insert(base + o).second || int32_t(visited.size()) > kMaxIfds)
            break;
        st.seek(base + o);
        const int64_t n = Entries(st, st.read_word(), budget);
        for (int64_t k = 0; k < n; ++k) {
            // Not const: count is capped in the tag 330 case.
            auto [tag, type, count, value] = ReadEntry(st);
            const int64_t after = st.tell();
            // The seek happens for every tag, inline values included. Cases that use value as a
            // number ignore the position, and the position is restored below.
            st.seek(base + value);
            switch (tag) {
            // Tags 17 and 18 hold the gains inline in 1/256 units, the same as the maker-note
            // tags.
            case 17: st.camera_red_gain = float(value) / 256.0f; break;
            case 18: st.camera_blue_gain = float(value) / 256.0f; break;
            case 256: width = int32_t(value); break;
            case 257: height = int32_t(value); break;
            case 271: ReadText(st, st.make); break;
            case 272: ReadText(st, st.model); break;
            // stripValue keeps the value itself, whether that is an offset or the inline first
            // strip. firstStrip is the dword it points at, the first entry of a strip list. Only
            // the make checks after the loop use them.
            case 273:
                stripValue = value;
                firstStrip = st.read_dword();
                break;
            case 274: {
                // The mask keeps the index in 0 to 7 for any value. Value 1 gives 0, value 6 gives
                // 6, and value 0 wraps to index 7, giving 5.
                static const int32_t map[8] = {0, 1, 3, 2, 4, 6, 7, 5};
                st.orientation = map[(value - 1) & 7];
                break;
            }
            case 291:
                st.tone_curve_offset = int32_t(value);
                st.tone_curve_count = int32_t(count);
                break;
            case 305: {
                char software[64];
                ReadText(st, software);
                if (StartsWith(software, "Adobe"))
                    st.make[0] = 0;  // converted files are refused
                break;
            }
            case 306: skip_timestamp(st); break;
            // Width and height are taken from entries already walked, so tags 256 and 257 count
            // only if they came earlier. For a count of 2 or more the offset is the first dword of
            // the list.
            case 324:
                SetText(st.make, "Leaf");
                st.raw_width = width;
                st.raw_height = height;
                st.raw_data_offset = count < 2 ? int32_t(value) : int32_t(st.read_dword());
                break;
            case 330:
                if (count > 2 && std::strcmp(st.make, "Kodak") == 0)
                    count = 2;
                // The stream is already at base + value, so a single sub-directory is read in
                // place. Otherwise value points at a list of dword offsets.
                if (count < 2) {
                    read_raw_subifd(st, base, budget);
                } else {
                    // Caps the list at one entry per four bytes of the file, and the loop also
                    // stops when the budget runs out.
                    const uint32_t most = uint32_t(std::min<int64_t>(st.source_size / 4, 0xFFFFFFFF));
                    count = std::min(count, most);
                    for (uint32_t i = 0; i < count && budget > 0; ++i) {
                        // First to the i-th slot of the list, then to the sub-directory that slot
                        // names, relative to base.
                        st.seek(base + value + 4 * int64_t(i));
                        st.seek(base + st.read_dword());
                        read_raw_subifd(st, base, budget);
                    }
                }
                break;
            case 33405: ReadText(st, st.model2); break;
            case 34665: read_exif_ifd(st, base, budget); break;
            default: break;
            }
            st.seek(after);
        }
    }
    // The make is cut to the seven characters of the prefix and the height is rounded up to even,
    // so 1535 becomes 1536. The data offset comes from the first strip in the list.
    if (StartsWith(st.make, "OLYMPUS")) {
        st.make[7] = 0;
        st.raw_width = width;
        st.raw_height = height + (height & 1);
        st.raw_data_offset = int32_t(firstStrip);
    }
    if (std::strcmp(st.make, "Canon") == 0 && std::strcmp(st.model, "EOS D2000C") != 0)
        st.raw_data_offset = int32_t(stripValue);
    // A file with no make left and a 680 by 680 image is named from these fixed strings.
    if (!st.make[0] && width == 680 && height == 680) {
        SetText(st.make, "Imacon");
        SetText(st.model, "Ixpress");
    }
}

// The white-sample block's two key words are the maker's constants, which
// this reader does not have: the block is checked and the camera gains are
// left as they are.
void read_canon_white_block(TCameraRawState& st)
{
    st.read_word();
    if (st.read_dword() != 0x80008 || st.read_dword() == 0)
        return;
}

// Rule W: red and blue gains from four words, each division only by a
// non-zero word.
void RuleW(TCameraRawState& st)
{
    // Reads r0, r1, b0, b1 in order and sets red = r1 / r0 and blue = b0 / b1. Unlike SetGain,
    // both gains are always written. For example, 256, 512, 600, 300 gives red 2.0 and blue 2.0.
    double red = st.read_word();
    if (red != 0)
        red = st.read_word() / red;
    double blue = st.read_word();
    const double t = st.read_word();
    if (t != 0)
        blue = blue / t;
    st.camera_red_gain = float(red);
    st.camera_blue_gain = float(blue);
}

// A heap's last four bytes hold its directory's offset from the heap start. The directory is a
// word count followed by 10-byte entries of type, length and heap-relative offset. Each entry is
// read by type and nested heaps recurse. wbi and budget are shared across all heaps, so a type
// that reads wbi sees whatever an earlier entry, in this heap or an enclosing one, stored there.
void read_ciff_heap(TCameraRawState& st, int64_t offset, int64_t length, int32_t depth, int32_t& wbi,
                    int64_t& budget)
{
    // Under six bytes there is no room for the count word and the trailing offset. A heap reaching
    // past the file end is ignored.
    if (depth > kMaxHeapDepth || length < 6 || offset < 0 || offset + length > st.source_size)
        return;
    st.seek(offset + length - 4);
    const int64_t dir = offset + st.read_dword();
    // The directory must start inside the heap, with room for its count word.
    if (dir < offset || dir + 2 > offset + length)
        return;
    st.seek(dir);
    // The count is capped by the 10-byte entries that fit between the count word and the heap end.
    // For example, a heap at 26 of length 1000 with its directory at 900 allows (1026 - 900 - 2) /
    // 10 = 12 entries.
    const int64_t n = std::min<int64_t>({st.read_word(), (offset + length - dir - 2) / 10, budget});
    budget -= std::max<int64_t>(n, 1);
    for (int64_t k = 0; k < n; ++k) {
        const uint16_t type = st.read_word();
        const uint32_t len = st.read_dword();
        const uint32_t roff = st.read_dword();
        const int64_t after = st.tell();
        const int64_t aoff = offset + roff;
        switch (type) {
        // Make and model are consecutive zero-terminated strings, so the model starts one byte
        // past the make's end.
        case 0x080A: {
            st.seek(aoff);
            ReadText(st, st.make);
            st.seek(aoff + int64_t(std::strlen(st.make)) + 1);
            ReadText(st, st.model);
            break;
        }
        // The word at 14 is the white-balance index the later types use. For the two models named
        // here, index 6 becomes 7.
        case 0x102A:
            st.seek(aoff + 14);
            wbi = st.read_word();
            if ((std::strcmp(st.model, "Canon EOS DIGITAL REBEL") == 0 ||
                 std::strcmp(st.model, "Canon EOS 300D DIGITAL") == 0) &&
                wbi == 6)
                wbi = 7;
            break;
        case 0x102C:
            // For the two models named here, four words at 120 go to white_sample in the order
            // (0,1), (0,0), (1,0), (1,1), each shifted left 4 bits. Other models take rule W at
            // 100, unless wbi is 6 and the dword there is zero; then wbi becomes 15, which the
            // 0x1030 type tests for.
            if (std::strcmp(st.model, "Canon PowerShot G1") == 0 ||
                std::strcmp(st.model, "Canon PowerShot Pro90 IS") == 0) {
                st.seek(aoff + 120);
                static const int pos[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
                for (const auto& p : pos)
                    st.white_sample[p[0]][p[1]] = uint16_t(st.read_word() << 4);
            } else {
                st.seek(aoff + 100);
                if (wbi == 6 && st.read_dword() == 0) {
                    wbi = 15;
                } else {
                    st.seek(aoff + 100);
                    RuleW(st);
                }
            }
            break;
        case 0x0032:
            if (std::strcmp(st.model, "Canon EOS D30") == 0) {
                st.seek(aoff + 72);
                RuleW(st);
            } else {
                static const int step[6] = {1, 2, 3, 4, 5, 1};
                // For wbi 0 to 5 the words lie 8 * step[wbi] past 80, so wbi 2 reads at 104. Any
                // other wbi reads at 80. Gains an earlier entry set are kept, because rule W runs
                // only while red is still zero.
                st.seek(aoff + 80 + ((wbi >= 0 && wbi < 6) ? 8 * step[wbi] : 0));
                if (st.camera_red_gain == 0)
                    RuleW(st);
            }
            break;
        case 0x10A9: {
            // For the model named here, wbi is remapped before use.
            if (std::strcmp(st.model, "Canon EOS 10D") == 0 && wbi >= 0 && wbi <= 9) {
                static const int map[10] = {0, 1, 3, 4, 5, 6, 0, 0, 2, 8};
                wbi = map[wbi];
            }
            // Each index has four words, eight bytes, after a two-byte lead, so wbi 3 reads at
            // offset 26.
            st.seek(aoff + 2 + 8 * int64_t(wbi));
            double w[4];
            for (double& x : w)
                x = st.read_word();
            SetGain(st.camera_red_gain, w[0], w[1]);
            SetGain(st.camera_blue_gain, w[3], w[2]);
            break;
        }
        case 0x1030:
            // Only reached with wbi above 14, as set by the 0x102C case or by the file's own
            // index.
            if (wbi > 14) {
                st.seek(aoff);
                read_canon_white_block(st);
            }
            break;
        case 0x1031:
            // One word is skipped; width and height follow.
            st.seek(aoff + 2);
            st.raw_width = st.read_word();
            st.raw_height = st.read_word();
            break;
        case 0x180E:
            st.seek(aoff);
            st.timestamp = int32_t(st.read_dword());
            break;
        // This type keeps its value in the length field itself and has no data to seek to.
        case 0x580E: st.timestamp = int32_t(len); break;
        case 0x1810: {
            st.seek(aoff + 12);
            // Only 90, 180 and 270 change orientation, to 6, 3 and 5; any other angle leaves it as
            // it was.
            const uint32_t rot = st.read_dword();
            if (rot == 90)
                st.orientation = 6;
            else if (rot == 180)
                st.orientation = 3;
            else if (rot == 270)
                st.orientation = 5;
            break;
        }
        case 0x1835:
            st.seek(aoff);
            // The dword picks the code-table set, which load_crw_tables clamps to 0 through 2.
            load_crw_tables(st, int32_t(st.read_dword()));
            break;
        default:
            // A sub-heap lies inside this one and is smaller.
            if ((type >> 8) == 0x28 || (type >> 8) == 0x30) {
                // Requiring a strictly smaller length means each level shrinks. Together with the
                // depth cap, this keeps recursion bounded even when a heap points at itself.
                if (aoff >= offset && aoff + int64_t(len) <= offset + length && int64_t(len) < length)
                    read_ciff_heap(st, aoff, len, depth + 1, wbi, budget);
            }
            break;
        }
        st.seek(after);
    }
}

// Reads 128-byte text records from the start of the file. Each holds KEY=value, and the key is
// compared with its padding, so "X  =2000" sets raw_width to 2000. Reading stops at a record
// starting EOHD, at a failed read, or after source_size / 128 + 1 records.
void read_rollei_header(TCameraRawState& st)
{
    st.seek(0);
    int32_t tx = 0, ty = 0;
    char rec[129];
    for (int64_t k = 0; k <= st.source_size / 128; ++k) {
        // The buffer has one byte more than a record and is cleared each time, so strchr and
        // strtol always stop inside it.
        std::memset(rec, 0, sizeof rec);
        if (st.read_bytes(rec, 128) <= 0)
            break;
        if (std::memcmp(rec, "EOHD", 4) == 0)
            break;
        const char* eq = std::strchr(rec, '=');
        if (!eq)
            continue;
        const std::string key(rec, size_t(eq - rec));
        const int32_t val = int32_t(std::strtol(eq + 1, nullptr, 10));
        if (key == "HDR")
            st.raw_data_offset = val;
        else if (key == "X  ")
            st.raw_width = val;
        else if (key == "Y  ")
            st.raw_height = val;
        else if (key == "TX ")
            tx = val;
        else if (key == "TY ")
            ty = val;
    }
    // The data starts after the header plus TX * TY two-byte values, multiplied in 64 bits. For
    // example, HDR 1024, TX 80 and TY 60 give 1024 + 9600 = 10624.
    st.raw_data_offset = int32_t(int64_t(st.raw_data_offset) + int64_t(tx) * ty * 2);
    SetText(st.make, "Rollei");
    SetText(st.model, "d530flex");
}

// Little-endian throughout. The file's last dword gives the offset of the end marker, and dwords
// are scanned from there for the camera block. Its next dword leads to a count whose 8-byte
// records are followed, 24 bytes on, by a string table. The table ends at the end marker and holds
// key and value strings in turn.
void parse_foveon(TCameraRawState& st)
{
    st.byte_order = 0x4949;
    if (st.source_size < 8)
        return;
    // Without the eight bytes checked above, there is no trailing dword to read.
    st.seek(st.source_size - 4);
    const int64_t off2 = st.read_dword();
    st.seek(off2);
    for (;;) {
        if (st.tell() + 4 > st.source_size)
            return;  // no camera block: no make
        if (st.read_dword() == 0x464D4143)
            break;
    }
    int64_t off1 = st.read_dword();
    st.seek(off1 + 8);
    // For example, off1 1000 and a count of 5 place the table at 1000 + 40 + 24 = 1064.
    off1 = off1 + 8 * int64_t(st.read_dword()) + 24;
    // The string table must lie before the end marker, inside the file.
    if (off1 < 0 || off1 >= off2 || off2 > st.source_size)
        return;
    // The table holds two-byte characters. buf has one extra zero so the last string is always
    // terminated.
    const int64_t len = (off2 - off1) / 2;
    std::string buf(size_t(len) + 1, '\0');
    st.seek(off1);
    for (int64_t i = 0; i < len; ++i)
        buf[size_t(i)] = char(st.read_word() & 0xFF);
    size_t p = 0;
    const char* want = nullptr;
    // A string equal to one of the three keys is remembered, and the string after it is stored as
    // that key's value. So a key followed by its value sets the field, and a key at the very end
    // sets nothing.
    while (p < size_t(len)) {
        const char* s = buf.c_str() + p;
        if (want) {
            if (std::strcmp(want, "CAMMANUF") == 0)
                SetText(st.make, s);
            else if (std::strcmp(want, "CAMMODEL") == 0)
                SetText(st.model, s);
            else if (std::strcmp(want, "TIME") == 0)
                st.timestamp = int32_t(std::strtol(s, nullptr, 10));
            want = nullptr;
        } else if (!std::strcmp(s, "CAMMANUF") || !std::strcmp(s, "CAMMODEL") || !std::strcmp(s, "TIME")) {
            want = s;
        }
        p += std::strlen(s) + 1;
    }
    // Width and height are read from fixed offsets 248 and 252, whatever the tables held.
    st.seek(248);
    st.raw_width = int32_t(st.read_dword());
    st.raw_height = int32_t(st.read_dword());
}

// Make and model for a file whose size matches exactly when no header test does.
struct TSizeRow {
    int64_t size;
    const char* make;
    const char* model;
};
// Searched in order and the first exact size wins. Several sizes may map to the same camera.
constexpr TSizeRow kSizeTable[] = {
    {62464, "Kodak", "DC20"},          {124928, "Kodak", "DC20"},       {2465792, "NIKON", "E950"},
    {2940928, "NIKON", "E2100"},       {4771840, "NIKON", "E990"},      {5865472, "NIKON", "E4500"},
    {5869568, "NIKON", "E4300"},       {787456, "Creative", "PC-CAM 600"}, {1976352, "Casio", "QV-2000UX"},
    {3217760, "Casio", "QV-3*00EX"},   {6218368, "Casio", "QV-5700"},   {7684000, "Casio", "QV-4000"},
    {9313536, "Casio", "EX-P600"},     {4841984, "Pentax", "Optio S"},  {6114240, "Pentax", "Optio S4"},
    {12582980, "Sinar", ""},
};

// Skips the number of bytes a dword gives, plus Extra.
void SkipBy(TCameraRawState& st, int64_t extra)
{
    // The skip counts from just past the dword. For example, n = 20 with extra 4 moves 28 bytes
    // beyond the dword's end.
    const int64_t n = st.read_dword();
    st.seek(st.tell() + n + extra);
}

// Adds the dword at 10 to the data offset the caller set: 4096 on the BM path, and 0 on the BR
// path, as cleared by identify_camera. The dword at 14 is skipped, and width and height follow at
// 18 and 22.
void Nucore(TCameraRawState& st)
{
    SetText(st.make, "Nucore");
    st.byte_order = 0x4949;
    st.seek(10);
    st.raw_data_offset = int32_t(int64_t(st.raw_data_offset) + st.read_dword());
    st.read_dword();
    st.raw_width = int32_t(st.read_dword());
    st.raw_height = int32_t(st.read_dword());
    // A model starting with 'B' and a width of 2597 is widened by one column, and its data starts
    // 4096 bytes earlier.
    if (st.model[0] == 'B' && st.raw_width == 2597) {
        st.raw_width = 2598;
        st.raw_data_offset -= 4096;
    }
}

} // namespace

// Clears everything identification sets, reads the first 32 bytes, and runs the first container
// test that matches them, each filling make, model, sizes, offsets and gains. The names are then
// cleaned up. It returns 1 when no make was found, and otherwise whatever
// identify_camera_parameters returns.
int32_t identify_camera(TCameraRawState& st)
{
    st.raw_height = st.raw_width = 0;
    st.orientation = 0;
    st.make[0] = st.model[0] = st.model2[0] = 0;
    std::memset(st.white_sample, 0, sizeof st.white_sample);
    st.camera_red_gain = st.camera_blue_gain = 0;
    st.timestamp = 0;
    st.unused_cleared = 0;
    st.raw_data_offset = 0;
    st.tone_curve_offset = 0;
    st.raw_compression = 0;
    st.ff_stuffing = 0;
    // The size is asked of the source only when the caller has not set it.
    if (st.source_size <= 0)
        st.source_size = st.source->Size();

    st.seek(0);
    // The first word is taken as the byte order, so hlen, the dword at offset 2, is read in that
    // order. Only the heap path uses hlen.
    st.byte_order = st.read_word();
    const uint32_t hlen = st.read_dword();
    uint8_t head[32] = {};
    st.seek(0);
    st.read_bytes(head, 32);
    const int64_t fsize = st.source_size;
    const bool orderMark = st.byte_order == 0x4949 || st.byte_order == 0x4D4D;

    const uint8_t* raw = nullptr;
    // The eight-byte marker may start at any offset from 0 to 24 of the header.
    for (int k = 0; k + 8 <= 32; ++k)
        if (std::memcmp(head + k, "MMMMRawT", 8) == 0) {
            raw = head + k;
            break;
        }
    if (raw) {
        const int32_t k = int32_t(raw - head);
        SetText(st.make, "Phase One");
        st.raw_data_offset = k;
        // The marker's offset is where the raw data starts. After the marker, a dword-sized block
        // plus 136 bytes is skipped, then the width is read; the height comes 12 bytes after the
        // width.
        st.seek(k + 8);
        SkipBy(st, 136);
        st.raw_width = int32_t(st.read_dword());
        st.seek(st.tell() + 12);
        st.raw_height = int32_t(st.read_dword());
    } else if (orderMark && std::memcmp(head + 6, "HEAPCCDR", 8) == 0) {
        // hlen is where the heap starts, and the heap covers the rest of the file.
        st.raw_data_offset = int32_t(hlen);
        int32_t wbi = -1;
        int64_t budget = kEntryBudget;
        if (hlen < uint64_t(fsize))
            read_ciff_heap(st, hlen, fsize - hlen, 0, wbi, budget);
        if (wbi == 0 && std::strcmp(st.model, "Canon EOS D30") == 0)
            st.camera_red_gain = -1;
    } else if (orderMark) {
        // A match on the first make checked below, with no raw width found, is cleared so the
        // function returns 1.
        read_tiff_ifds(st, 0);
        if (StartsWith(st.make, "NIKON") && st.raw_width == 0)
            st.make[0] = 0;
    } else if (head[0] == 0 && std::memcmp(head + 1, "MRM", 3) == 0) {
        // The directories start at 48. Data starts 8 bytes past the dword at 4, and height
        // precedes width at 24. The two SkipBy calls step over two sized blocks, starting at
        // offset 12, to the four gain words.
        read_tiff_ifds(st, 48);
        st.seek(4);
        st.raw_data_offset = int32_t(st.read_dword() + 8);
        st.seek(24);
        st.raw_height = st.read_word();
        st.raw_width = st.read_word();
        st.seek(12);
        SkipBy(st, 4);
        SkipBy(st, 12);
        double w[4];
        for (double& x : w)
            x = st.read_word();
        SetGain(st.camera_red_gain, w[0], w[1]);
        SetGain(st.camera_blue_gain, w[3], w[2]);
    } else if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && head[3] == 0xE1 &&
               std::memcmp(head + 6, "Exif", 4) == 0) {
        // The word at 4 is the length of the first segment, so 4 + length is just past it. The
        // directories, which start 12 bytes in, are read only when the byte there is not 0xFF.
        st.seek(4);
        st.seek(4 + int64_t(st.read_word()));
        if (st.read_byte() != 0xFF)
            read_tiff_ifds(st, 12);
    } else if (head[0] == 'B' && head[1] == 'M') {
        // Little-endian; the file is taken as this format only when the dwords at 38 and 42 both
        // equal 2834.
        st.raw_data_offset = 4096;
        st.byte_order = 0x4949;
        st.seek(38);
        const uint32_t x = st.read_dword();
        const uint32_t y = st.read_dword();
        if (x == 2834 && y == 2834) {
            SetText(st.model, "BMQ");
            Nucore(st);
        }
    } else if (head[0] == 'B' && head[1] == 'R') {
        SetText(st.model, "RAW");
        Nucore(st);
    } else if (std::memcmp(head + 25, "ARECOYK", 7) == 0) {
        SetText(st.make, "CONTAX");
        SetText(st.model, "N DIGITAL");
    } else if (std::memcmp(head, "FUJIFILM", 8) == 0) {
        // The dword at 84, plus 12, is where the directories start. The byte order is set after
        // the walk because read_tiff_ifds overwrote it, and the data offset is read at 100 in that
        // order.
        st.seek(84);
        read_tiff_ifds(st, int64_t(st.read_dword()) + 12);
        st.byte_order = 0x4D4D;
        st.seek(100);
        st.raw_data_offset = int32_t(st.read_dword());
    } else if (std::memcmp(head, "DSC-Image", 9) == 0) {
        read_rollei_header(st);
    } else if (std::memcmp(head, "FOVb", 4) == 0) {
        parse_foveon(st);
    } else {
        // No header test matched, so the file size alone is matched against the table.
        for (const TSizeRow& row : kSizeTable)
            if (row.size == fsize) {
                SetText(st.make, row.make);
                SetText(st.model, row.model);
                break;
            }
    }

    // A make that contains any of these strings is replaced by that string alone.
    static const char* const simple[] = {"Canon", "NIKON", "Kodak", "PENTAX", "MINOLTA", "Minolta", "Konica"};
    for (const char* m : simple)
        if (std::strstr(st.make, m))
            SetText(st.make, m);
    // Both strings are cut to 16 characters for this make.
    if (StartsWith(st.make, "KODAK")) {
        st.make[16] = 0;
        st.model[16] = 0;
    }
    // Trailing spaces are dropped from make and model before they are compared below.
    for (char* s : {st.make, st.model}) {
        size_t n = std::strlen(s);
        while (n > 0 && s[n - 1] == ' ')
            s[--n] = 0;
    }
    const size_t n = std::strlen(st.make);
    // A model that begins with the make loses the make and the following character: make "ACME"
    // with model "ACME X100" leaves "X100". A model equal to the make becomes empty.
    if (n > 0 && std::strncmp(st.model, st.make, n) == 0) {
        const size_t rest = std::strlen(st.model) >= n + 1 ? n + 1 : std::strlen(st.model);
        std::memmove(st.model, st.model + rest, std::strlen(st.model + rest) + 1);
    }
    if (!st.make[0])
        return 1;
    return identify_camera_parameters(st, head, fsize);
}
