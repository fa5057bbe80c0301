// Camera identification, second half: the defaults, the settings that come
// from the make, the chain of camera rules (first match wins), the Kodak
// rules, the file-content model tests, the fixed colour matrices and the
// final step. The final step also refuses geometry a hostile header could
// use against the loaders: sizes beyond the limits, and an active area that
// does not fit inside the stored one.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/codecs/camraw.h"
#include "imaging/codecs/camraw_state.h"

namespace {

// Copies at most 63 characters and always writes a terminator at index 63, so dest must hold at
// least 64 bytes. Longer text is cut to its first 63 characters.
void SetText(char* dest, const char* text)
{
    std::strncpy(dest, text, 63);
    dest[63] = 0;
}

// Exact, case-sensitive equality of two terminated strings.
bool Is(const char* s, const char* t)
{
    return std::strcmp(s, t) == 0;
}

// True when s begins with prefix. An empty prefix matches every string.
bool StartsWith(const char* s, const char* prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Sentinel that means "keep the current pattern". Zero cannot serve here, because a rule may
// really set the pattern to 0. No 32-bit pattern can equal this all-ones 64-bit value.
constexpr uint64_t kKeep = ~uint64_t(0);

// One rule of the chain. Zero (or kKeep for the pattern) leaves a value as
// it is; Extra handles what depends on the file or the model.
struct TCameraRule {
    // Called with the rule's own A and B. The chain applies the first rule whose Match returns
    // true.
    bool (*Match)(const TCameraRawState& st, const char* a, const char* b);
    const char* A = nullptr;
    const char* B = nullptr;
    // Each of these fields is written into the state only when it is non-zero, so a zero keeps the
    // default or the value an earlier step set.
    int32_t Height = 0, Width = 0, RawWidth = 0, Top = 0, Left = 0;
    uint64_t Pattern = kKeep;
    int32_t Colours = 0;
    TRawLoader Loader = nullptr;
    // Passed to Gains: a zero entry leaves that channel's gain unchanged.
    float Gain[4] = {0, 0, 0, 0};
    int32_t White = 0, Black = 0, Offset = 0;
    // Runs after every fixed field has been applied, so it can read and override them. For
    // example, ActiveFromRaw uses the crop that the rule just set.
    void (*Extra)(TCameraRawState& st) = nullptr;
};

// Exact model match against a, or against b when b is given.
bool Model(const TCameraRawState& st, const char* a, const char* b)
{
    return Is(st.model, a) || (b && Is(st.model, b));
}
// Prefix match, so one rule covers a model name and any longer name that starts with it.
bool ModelPrefix(const TCameraRawState& st, const char* a, const char*)
{
    return StartsWith(st.model, a);
}
// Exact, case-sensitive match on the make.
bool Make(const TCameraRawState& st, const char* a, const char*)
{
    return Is(st.make, a);
}
// Canon with a stored width: a is the width in decimal.
bool CanonRawWidth(const TCameraRawState& st, const char* a, const char*)
{
    // a is parsed with atoi, so "2144" matches a stored width of 2144. canon_camera must already
    // be set, which identify_camera_parameters does before walking the chain.
    return st.canon_camera && st.raw_width == std::atoi(a);
}
bool MinoltaModel(const TCameraRawState& st, const char* a, const char*)
{
    // The make is compared ignoring case. A null a matches any model of this make, so the
    // catch-all rule must come after the rules that pass a prefix.
    return strcasecmp(st.make, "MINOLTA") == 0 && (!a || StartsWith(st.model, a));
}

// The first bytes and the size of the file being identified, for the rules
// that look at them (one identification per thread at a time).
thread_local const uint8_t* gHead = nullptr;
// Read by is_dimage_z2 and by KodakRules' small-file test. Unlike gHead, it is not cleared when
// identification ends.
thread_local int64_t gFileSize = 0;

// Sets four colours and the gains of channels 0, 1 and 3. Channel 2 keeps whatever gain it already
// had.
void RuleC(TCameraRawState& st)
{
    st.colour_count = 4;
    st.channel_gain[0] = 1.3f;
    st.channel_gain[1] = 1.3f;
    st.channel_gain[3] = 1.148f;
}

// Reads four words from the current file position, so the caller must seek first, as KonicaD does.
// The red and blue camera gains are the ratios w0/w2 and w1/w3. A zero denominator skips that gain
// and keeps its previous value.
void RuleD(TCameraRawState& st)
{
    st.raw_loader = unpacked_bem4_load_raw;
    st.white_level = 15856;
    st.byte_order = 0x4D4D;
    double w[4];
    for (double& x : w)
        x = st.read_word();
    if (w[2] != 0)
        st.camera_red_gain = float(w[0] / w[2]);
    if (w[3] != 0)
        st.camera_blue_gain = float(w[1] / w[3]);
    st.channel_gain[0] = 1.42f;
    st.channel_gain[2] = 1.25f;
}

// Moves the file position. Any compression other than 34713 means false. With 34713, every model
// except the one named here gives true. That one model is decided from the data: it reads 256
// bytes at raw_data_offset and tests every 16th byte from index 15 (15, 31, … 255). Any non-zero
// byte means true. The buffer starts zeroed, so bytes a short read leaves untouched count as zero.
bool nikon_uses_huffman(TCameraRawState& st)
{
    if (st.raw_compression != 34713)
        return false;
    if (!Is(st.model, "D100"))
        return true;
    st.seek(st.raw_data_offset);
    uint8_t b[256] = {};
    st.read_bytes(b, 256);
    for (int i = 15; i < 256; i += 16)
        if (b[i])
            return true;
    return false;
}

// Reads 2000 bytes at a fixed offset and counts how often each byte value occurs. The result is
// true when any of the four listed values occurs more than 400 times, which is over a fifth of the
// sample.
bool is_e990(TCameraRawState& st)
{
    st.seek(2383920);
    uint8_t b[2000] = {};
    st.read_bytes(b, 2000);
    int count[256] = {};
    for (uint8_t v : b)
        ++count[v];
    return count[0x00] > 400 || count[0x55] > 400 || count[0xAA] > 400 || count[0xFF] > 400;
}

// Reads 1024 records of 12 bytes from the start of the file (12288 bytes). In each record, the
// bytes at 2, 4, 7 and 9 are ANDed and the high nibble is shifted down. That is then ANDed with
// the bytes at 1, 6, 8 and 11, and the low two bits must both be set. The first record that fails
// gives false.
bool is_e2100(TCameraRawState& st)
{
    st.seek(0);
    for (int k = 0; k < 1024; ++k) {
        uint8_t t[12] = {};
        st.read_bytes(t, 12);
        if ((((t[2] & t[4] & t[7] & t[9]) >> 4) & t[1] & t[6] & t[8] & t[11] & 3) != 3)
            return false;
    }
    return true;
}

// Looks at the last 424 bytes of the file and is true if any of them is non-zero. Files shorter
// than 424 bytes give false without reading.
bool is_dimage_z2(TCameraRawState& st)
{
    if (gFileSize < 424)
        return false;
    st.seek(gFileSize - 424);
    uint8_t b[424] = {};
    st.read_bytes(b, 424);
    return std::any_of(std::begin(b), std::end(b), [](uint8_t v) { return v != 0; });
}

// Only non-zero arguments are applied. Gains(st, 1.785f, 0, 1.266f, 0) changes channels 0 and 2
// and leaves 1 and 3.
void Gains(TCameraRawState& st, float g0, float g1, float g2, float g3)
{
    const float g[4] = {g0, g1, g2, g3};
    for (int i = 0; i < 4; ++i)
        if (g[i] != 0)
            st.channel_gain[i] = g[i];
}

// --- conditional parts of rules -------------------------------------------------------

void Canon2144(TCameraRawState& st)
{
    // Among files with this stored width, the model named here also gets a four-colour pattern and
    // three gains. All other models get only the red and blue gains.
    if (Is(st.model, "PowerShot G1")) {
        st.cfa_pattern = 0xB4B4B4B4;
        st.colour_count = 4;
        Gains(st, 1.446f, 1.405f, 1.016f, 0);
    } else {
        Gains(st, 1.785f, 0, 1.266f, 0);
    }
}
void Canon2376(TCameraRawState& st)
{
    if (Is(st.model, "PowerShot G2") || Is(st.model, "PowerShot S40"))
        Gains(st, 1.965f, 0, 1.208f, 0);
    else
        Gains(st, 1.855f, 0, 1.339f, 0);
}
void Canon3152(TCameraRawState& st)
{
    if (Is(st.model, "EOS Kiss Digital"))
        Gains(st, 1.882f, 0, 1.094f, 0);
    else
        Gains(st, 2.242f, 0, 1.245f, 0);
}
// Active = stored less the top and left crop.
void ActiveFromRaw(TCameraRawState& st)
{
    st.height = st.raw_height - st.crop_top;
    st.width = st.raw_width - st.crop_left;
}
void Eos1DMk2(TCameraRawState& st)
{
    // With the rule's crop of 12 and 74, this gives height 2360 - 12 = 2348 and width 3596 - 74 =
    // 3522.
    st.raw_height = 2360;
    st.raw_width = 3596;
    ActiveFromRaw(st);
}
void Eos1DsMk2(TCameraRawState& st)
{
    st.raw_height = 3349;
    st.raw_width = 5108;
    ActiveFromRaw(st);
}
void D1X(TCameraRawState& st)
{
    st.row_repeat = 2;
}
void D100(TCameraRawState& st)
{
    // Acts only when nikon_uses_huffman chose the packed loader for this compression. width grows
    // by 3, and raw_width becomes the new width plus 3. A width of 3034, for example, becomes
    // 3037, with raw_width 3040.
    if (st.raw_compression == 34713 && st.raw_loader == nikon_packed_load_raw) {
        st.width += 3;
        st.raw_width = st.width + 3;
    }
}
void E950(TCameraRawState& st)
{
    coolpix_matrix(st);
}
void E990(TCameraRawState& st)
{
    // Four colours are set on both paths. The content test then decides between keeping the model
    // and renaming it, with different patterns and gains. The renamed path sets channels 0, 1 and
    // 3.
    st.colour_count = 4;
    if (is_e990(st)) {
        st.cfa_pattern = 0xB4B4B4B4;
        Gains(st, 1.196f, 1.246f, 1.018f, 0);
        coolpix_matrix(st);
    } else {
        SetText(st.model, "E995");
        st.cfa_pattern = 0xE1E1E1E1;
        Gains(st, 1.253f, 1.178f, 0, 1.035f);
    }
}
void E2100(TCameraRawState& st)
{
    // The width is the same on both paths; only the height, loader and colour layout depend on the
    // content test.
    st.width = 1616;
    if (is_e2100(st)) {
        st.height = 1206;
        st.raw_loader = coolpix_12bit_load_raw;
        Gains(st, 1.945f, 0, 1.04f, 0);
    } else {
        SetText(st.model, "E2500");
        st.height = 1204;
        st.cfa_pattern = 0x4B4B4B4B;
        st.colour_count = 4;
        // RuleC runs last, so its gains replace any set earlier for this file.
        RuleC(st);
    }
}
void E4300(TCameraRawState& st)
{
    // A positive content test renames both make and model. The chain has already stopped at this
    // rule, so the new names are not matched again.
    if (is_dimage_z2(st)) {
        SetText(st.make, "Minolta");
        SetText(st.model, "DiMAGE Z2");
        st.raw_loader = coolpix_12bit_load_raw;
    }
}
// Positions the file at the given offset so that RuleD reads its four words from there.
void KonicaD(TCameraRawState& st, int64_t at)
{
    st.seek(at);
    RuleD(st);
}
void KD400Z(TCameraRawState& st)
{
    KonicaD(st, 2032);
}
void MinoltaA(TCameraRawState& st)
{
    // Index 8 is the character right after the 8-character prefix that MinoltaModel matched. '1'
    // selects 15916; any other character selects 16380.
    st.white_level = st.model[8] == '1' ? 15916 : 16380;
}
void MinoltaG(TCameraRawState& st)
{
    // Index 8 again selects the variant. Each known digit fixes the size, the data offset and
    // where RuleD reads. An unknown digit leaves the size alone and reads from the current file
    // position.
    int64_t at = 0;
    switch (st.model[8]) {
    case '4':
        st.height = 1716, st.width = 2304, st.raw_data_offset = 5056, at = 2078;
        break;
    case '5':
        st.height = 1956, st.width = 2607, st.raw_width = 2624, st.raw_data_offset = 4016, at = 1936;
        break;
    case '6':
        st.height = 2136, st.width = 2848, st.raw_data_offset = 4032, at = 2030;
        break;
    default: at = st.tell(); break;
    }
    KonicaD(st, at);
}
void PhaseOne(TCameraRawState& st)
{
    struct Row {
        int32_t rawHeight;
        const char* model;
        int32_t h, w, top, left;
        float g0, g2;
    };
    static const Row rows[] = {{2060, "LightPhase", 2048, 3080, 5, 22, 1.331f, 1.154f},
                               {2682, "H10", 2672, 4012, 5, 26, 0, 0},
                               {4128, "H20", 4098, 4098, 20, 26, 1.963f, 1.43f},
                               {5488, "H25", 5458, 4098, 20, 26, 2.8f, 1.2f}};
    // The table is keyed on stored height. There is no break, but the keys are distinct, so at
    // most one row applies. With no match, the model and size stay as they were. Zero gains in a
    // row keep the existing gains.
    for (const Row& r : rows)
        if (st.raw_height == r.rawHeight) {
            SetText(st.model, r.model);
            st.height = r.h;
            st.width = r.w;
            st.crop_top = r.top;
            st.crop_left = r.left;
            Gains(st, r.g0, 0, r.g2, 0);
        }
    // The pattern depends on the parity of the top crop. A crop of 5 (odd) gives 0x94949494, and
    // 20 (even) gives 0x49494949. When no row matched, crop_top keeps its default of 0 and takes
    // the even choice.
    st.cfa_pattern = (st.crop_top & 1) ? 0x94949494 : 0x49494949;
}
bool Sinar8BPS(const TCameraRawState& st, const char*, const char*)
{
    // gHead is only set during identify_camera_parameters, so this test can match only while that
    // call is walking the chain.
    return Is(st.make, "Sinar") && gHead && std::memcmp(gHead, "8BPS", 4) == 0;
}
void Sinar(TCameraRawState& st)
{
    // Height and then width are read as two dwords at offset 14. They come straight from the file,
    // and only the final step's limits check them.
    st.seek(14);
    st.height = int32_t(st.read_dword());
    st.width = int32_t(st.read_dword());
}
void Leaf(TCameraRawState& st)
{
    // Only portrait files (width below height) switch pattern; the others keep the rule's pattern.
    if (st.width < st.height)
        st.cfa_pattern = 0x16161616;
}
void DscF828(TCameraRawState& st)
{
    sony_matrix(st);
}
void Rollei(TCameraRawState& st)
{
    // Layout is chosen by stored width. Any other width keeps the defaults, where the active size
    // equals the stored size with no crop.
    if (st.raw_width == 1316)
        st.height = 1030, st.width = 1300, st.crop_top = 1, st.crop_left = 6;
    else if (st.raw_width == 2568)
        st.height = 1960, st.width = 2560, st.crop_top = 2, st.crop_left = 8;
}
void Sigma(TCameraRawState& st)
{
    // Height and width crops are chosen independently, so a file can match one table and not the
    // other.
    if (st.raw_height == 763)
        st.height = 756, st.crop_top = 2;
    else if (st.raw_height == 1531)
        st.height = 1514, st.crop_top = 7;
    if (st.raw_width == 1152)
        st.width = 1136, st.crop_left = 8;
    else if (st.raw_width == 2304)
        st.width = 2271, st.crop_left = 17;
    // Scales the gains the rule already set. Red becomes 1.179 × 2.07 ≈ 2.44 and blue becomes
    // 0.713 × 2.3 ≈ 1.64.
    if (Is(st.model, "SD10")) {
        st.channel_gain[0] *= 2.07f;
        st.channel_gain[2] *= 2.3f;
    }
    st.foveon_sensor = 1;
    // Rows are doubled when the width is more than twice the height.
    if (2 * st.height < st.width)
        st.row_repeat = 2;
    // Must come last. foveon_matrix folds the current channel gains into the matrix, so the gains
    // must be final first.
    foveon_matrix(st);
}

// Kodak: per-model settings, then the loader by compression and the
// older models' fixed layouts. False refuses the file.
bool KodakRules(TCameraRawState& st)
{
    // Default pattern for this make. A row can set it to 0, and the YUV branch also clears it.
    st.cfa_pattern = 0x61616161;
    struct Row {
        const char* model;
        bool anyCase;
        int32_t widthLess, left, black, colours;
        float g0, g1, g2;
        bool mono, cmy;
    };
    static const Row rows[] = {
        {"NC2000F", false, 4, 1, 0, 0, 1.509f, 0, 2.686f, false, false},
        {"EOSDCS3B", false, 4, 2, 0, 0, 1.629f, 0, 2.767f, false, false},
        {"EOSDCS1", false, 4, 2, 0, 0, 1.386f, 0, 2.405f, false, false},
        {"DCS315C", false, 0, 0, 32, 0, 0, 1.068f, 1.036f, false, false},
        {"DCS330C", false, 0, 0, 32, 0, 0, 1.012f, 1.804f, false, false},
        {"DCS420", false, 4, 2, 0, 0, 1.327f, 0, 2.074f, false, false},
        {"DCS460", false, 4, 2, 0, 0, 1.724f, 0, 2.411f, false, false},
        {"DCS460A", false, 4, 2, 0, 1, 0, 0, 0, true, false},
        {"DCS520C", false, 0, 0, 720, 0, 1.006f, 0, 1.858f, false, false},
        {"DCS560C", false, 0, 0, 750, 0, 0, 1.053f, 1.703f, false, false},
        {"DCS620C", false, 0, 0, 720, 0, 0, 1.002f, 1.818f, false, false},
        {"DCS62$", false, 0, 0, 740, 0, 1.486f, 0, 1.28f, false, true},
        {"DCS660C", false, 0, 0, 855, 0, 1.156f, 0, 1.626f, false, false},
        {"DCS660M", false, 0, 0, 855, 1, 0, 0, 0, true, false},
        {"DCS72$", false, 0, 0, 0, 0, 1.35f, 0, 1.18f, false, true},
        {"DCS760C", false, 0, 0, 0, 0, 1.06f, 0, 1.72f, false, false},
        {"DCS760M", false, 0, 0, 0, 1, 0, 0, 0, true, false},
        {"ProBack", false, 0, 0, 0, 0, 1.06f, 0, 1.385f, false, false},
        {"DCS Pro 14n", true, 0, 0, 0, 0, 0, 1.0323f, 1.258f, false, false},
        {"DCS Pro 14nx", true, 0, 0, 0, 0, 1.336f, 0, 1.3155f, false, false},
        {"DCS Pro SLR/c", true, 0, 0, 0, 0, 1.425f, 0, 1.293f, false, false},
        {"DCS Pro SLR/n", true, 0, 0, 0, 0, 1.324f, 0, 1.483f, false, false},
    };
    bool matched = false;
    // Only the first matching row is used. Rows marked anyCase are compared ignoring case; the
    // others compare exactly, character for character as written.
    for (const Row& r : rows) {
        if (r.anyCase ? strcasecmp(st.model, r.model) != 0 : !Is(st.model, r.model))
            continue;
        matched = true;
        // Unlike the chain, crop_left is assigned even when the row holds 0. widthLess is
        // subtracted from the width taken from the file.
        st.width -= r.widthLess;
        st.crop_left = r.left;
        if (r.black)
            st.black_level = r.black;
        if (r.colours)
            st.colour_count = r.colours;
        if (r.mono)
            st.cfa_pattern = 0;
        if (r.cmy)
            st.cmy_sensor = 1;
        if (Is(r.model, "NC2000F"))
            st.tone_curve_count = 176;
        Gains(st, r.g0, r.g1, r.g2, 0);
        break;
    }
    // Runs only when no table row matched. It then tests prefixes of model2 rather than of model.
    if (!matched) {
        if (StartsWith(st.model2, "PB645C"))
            Gains(st, 1.0497f, 0, 1.3306f, 0);
        else if (StartsWith(st.model2, "PB645H"))
            Gains(st, 1.201f, 0, 1.5061f, 0);
        else if (StartsWith(st.model2, "PB645M"))
            Gains(st, 1.01755f, 0, 1.5424f, 0);
    }

    // The loader is chosen by compression. Any value not listed refuses the file. 32867 keeps the
    // loader already chosen, which may still be null; a later branch can set one, or the final
    // step refuses it.
    switch (st.raw_compression) {
    case 0:
    case 1: st.raw_loader = kodak_easy_load_raw; break;
    case 7: st.raw_loader = lossless_huffman_load_raw; break;
    case 32867: break;
    case 65000:
        if (st.raw_photometric == 32803) {
            st.raw_loader = kodak_block_load_raw;
        } else {
            st.raw_loader = kodak_yuv_load_raw;
            // Odd sizes are rounded up to even, so 1001 becomes 1002. The final step allows one
            // column of slack for this loader because of it.
            st.height += st.height & 1;
            st.width += st.width & 1;
            st.cfa_pattern = 0;
        }
        break;
    default: return false;
    }

    // Files under 100000 bytes take the smaller of the two layouts, for example width 249 instead
    // of 501.
    const bool small = gFileSize < 100000;
    if (Is(st.model, "DC20")) {
        st.height = 242;
        st.width = small ? 249 : 501;
        st.raw_width = small ? 256 : 512;
        // The data offset follows the stored width: 257 or 513.
        st.raw_data_offset = st.raw_width + 1;
        st.colour_count = 4;
        st.cfa_pattern = 0x8D8D8D8D;
        // j = 0.5 blends the two fixed matrices equally.
        dc20_matrix(st, 0.5f);
        Gains(st, 0, 1.179f, 1.209f, 1.036f);
        st.raw_loader = kodak_easy_load_raw;
    } else if (std::strstr(st.model, "DC25")) {
        SetText(st.model, "DC25");
        st.height = 242;
        st.width = small ? 249 : 501;
        st.raw_width = small ? 256 : 512;
        st.raw_data_offset = small ? 15681 : 15937;
        st.colour_count = 4;
        st.cfa_pattern = 0xB4B4B4B4;
        st.raw_loader = kodak_easy_load_raw;
    } else if (Is(st.model, "Digital Camera 40") || std::strstr(st.model, "DC50")) {
        // The model is told apart by its first two characters, "Di", which only the long-form name
        // here starts with.
        const bool dc40 = st.model[0] == 'D' && st.model[1] == 'i';
        SetText(st.model, dc40 ? "DC40" : "DC50");
        st.height = 512;
        st.width = 768;
        st.raw_data_offset = dc40 ? 1152 : 19712;
        st.raw_loader = kodak_predictive_load_raw;
    } else if (std::strstr(st.model, "DC120")) {
        SetText(st.model, "DC120");
        st.height = 976;
        st.width = 848;
        // These branches run after the compression switch, so their loader overrides the one the
        // switch chose.
        st.raw_loader = st.raw_compression == 7 ? kodak_jpeg_load_raw : kodak_shifted_rows_load_raw;
    }
    return true;
}

// Case-insensitive make test. The chain hands the whole Kodak case to KodakRules and ignores the
// rule's other fields.
bool KodakMake(const TCameraRawState& st, const char*, const char*)
{
    return strcasecmp(st.make, "KODAK") == 0;
}

// Order matters, because the first match wins. Each positional initializer fills Height, Width,
// RawWidth, Top, Left, Pattern, Colours, Loader, Gain, White, Black, Offset, Extra in that order.
// For example, the "EOS-1D" entry sets height 1662, width 2496, red and blue gains, and offset
// 288912. The MinoltaModel catch-all must follow the two Minolta prefix rules, or it would shadow
// them.
const TCameraRule kRules[] = {
    {Model, "PowerShot 600", nullptr, 613, 854, 0, 0, 0, 0xE1E4E1E4, 4, canon_ps600_load_raw, {1.137f, 1.257f}},
    {Model, "PowerShot A5", "PowerShot A5 Zoom", 776, 960, 992, 0, 0, 0x1E4E1E4E, 4, canon_10bit_load_raw,
     {1.5842f, 1.2966f, 1.0419f}},
    {Model, "PowerShot A50", nullptr, 968, 1290, 1320, 0, 0, 0x1B4E4B1E, 4, canon_10bit_load_raw,
     {1.75f, 1.381f, 0, 1.182f}},
    {Model, "PowerShot Pro70", nullptr, 1024, 1552, 0, 0, 0, 0x1E4B4E1B, 4, canon_10bit_load_raw,
     {1.389f, 1.343f, 0, 1.034f}},
    {Model, "PowerShot Pro90 IS", nullptr, 0, 1896, 0, 0, 0, 0xB4B4B4B4, 4, nullptr, {1.496f, 1.509f, 0, 1.009f}},
    {CanonRawWidth, "2144", nullptr, 1550, 2088, 0, 8, 4, kKeep, 0, nullptr, {}, 0, 0, 0, Canon2144},
    {CanonRawWidth, "2224", nullptr, 1448, 2176, 0, 6, 48, kKeep, 0, nullptr, {1.592f, 0, 1.261f}},
    {CanonRawWidth, "2376", nullptr, 1720, 2312, 0, 6, 12, kKeep, 0, nullptr, {}, 0, 0, 0, Canon2376},
    {CanonRawWidth, "2672", nullptr, 1960, 2616, 0, 6, 12, kKeep, 0, nullptr, {1.895f, 0, 1.403f}},
    {CanonRawWidth, "3152", nullptr, 2056, 3088, 0, 12, 64, kKeep, 0, nullptr, {}, 16000, 0, 0, Canon3152},
    {CanonRawWidth, "3160", nullptr, 2328, 3112, 0, 12, 44, kKeep, 0, nullptr, {1.85f, 0, 1.53f}},
    {CanonRawWidth, "3344", nullptr, 2472, 3288, 0, 6, 4, kKeep, 0, nullptr, {1.621f, 0, 1.528f}},
    {Model, "EOS-1D", nullptr, 1662, 2496, 0, 0, 0, kKeep, 0, nullptr, {1.976f, 0, 1.282f}, 0, 0, 288912},
    {Model, "EOS-1DS", nullptr, 2718, 4082, 0, 0, 0, kKeep, 0, nullptr, {1.66f, 0, 1.13f}, 14464, 0, 289168},
    {Model, "EOS-1D Mark II", "EOS 20D", 0, 0, 0, 12, 74, 0x94949494, 0, nullptr, {1.95f, 0, 1.36f}, 0, 0, 0,
     Eos1DMk2},
    {Model, "EOS-1Ds Mark II", nullptr, 0, 0, 0, 13, 98, 0x94949494, 0, nullptr, {1.609f, 0, 1.848f}, 14848, 0, 0,
     Eos1DsMk2},
    {Model, "EOS D2000C", nullptr, 0, 0, 0, 0, 0, kKeep, 0, nullptr, {0, 0, 1.25f}, 0, 800},
    {Model, "D1", nullptr, 0, 0, 0, 0, 0, 0x16161616, 0, nullptr, {0.838f, 0, 1.095f}},
    {Model, "D1H", nullptr, 0, 0, 0, 0, 0, 0x16161616, 0, nullptr, {2.301f, 0, 1.129f}},
    {Model, "D1X", nullptr, 0, 4024, 0, 0, 0, 0x16161616, 0, nullptr, {1.91f, 0, 1.22f}, 0, 0, 0, D1X},
    {Model, "D100", nullptr, 0, 0, 0, 0, 0, 0x61616161, 0, nullptr, {2.374f, 0, 1.677f}, 15632, 0, 0, D100},
    {Model, "D2H", nullptr, 0, 2482, 0, 0, 6, 0x49494949, 0, nullptr, {2.8f, 0, 1.2f}},
    {Model, "D70", nullptr, 0, 0, 0, 0, 0, 0x16161616, 0, nullptr, {2.043f, 0, 1.625f}},
    {Model, "E950", nullptr, 1203, 1616, 0, 0, 0, 0x4B4B4B4B, 4, coolpix_10bit_load_raw,
     {1.18193f, 0, 1.16452f, 1.1725f}, 0, 0, 0, E950},
    {Model, "E990", nullptr, 1540, 2064, 0, 0, 0, kKeep, 0, nullptr, {}, 0, 0, 0, E990},
    {Model, "E2100", nullptr, 0, 0, 0, 0, 0, kKeep, 0, nullptr, {}, 0, 0, 0, E2100},
    {Model, "E4300", nullptr, 1710, 2288, 0, 0, 0, 0x16161616, 0, nullptr, {}, 0, 0, 0, E4300},
    {Model, "E4500", nullptr, 1708, 2288, 0, 0, 0, 0xB4B4B4B4, 0, nullptr, {}, 0, 0, 0, RuleC},
    {Model, "E5000", "E5700", 0, 0, 0, 0, 0, 0xB4B4B4B4, 0, nullptr, {}, 0, 0, 0, RuleC},
    {Model, "E5400", nullptr, 0, 0, 0, 0, 0, 0x16161616, 0, nullptr, {1.7f, 0, 1.344f}},
    {Model, "E8700", "E8800", 0, 0, 0, 0, 0, 0x16161616, 0, nullptr, {2.131f, 0, 1.3f}},
    {Model, "FinePixS2Pro", nullptr, 3584, 3583, 0, 0, 0, 0x61616161, 0, fuji_s2pro_load_raw, {1.424f, 0, 1.718f},
     0, 512},
    {Model, "FinePix S5000", nullptr, 2499, 2500, 0, 0, 0, 0x49494949, 0, fuji_rows1472_load_raw,
     {1.639f, 0, 1.438f}, 63488},
    {Model, "FinePix S7000", nullptr, 3587, 3588, 0, 0, 0, 0x49494949, 0, fuji_rows2048_load_raw,
     {1.62f, 0, 1.38f}, 63488},
    {Model, "FinePix E550", nullptr, 3587, 3588, 0, 0, 0, 0x49494949, 0, fuji_rows2048_load_raw,
     {1.45f, 0, 1.25f}, 63488},
    {Model, "FinePix F700", "FinePix S20Pro", 2523, 2524, 0, 0, 0, 0x49494949, 0, fuji_dual_load_raw,
     {1.639f, 0, 1.438f}, 15872},
    {Model, "Digital Camera KD-400Z", nullptr, 1712, 2312, 2336, 0, 0, kKeep, 0, nullptr, {}, 0, 0, 4034, KD400Z},
    {Model, "Digital Camera KD-510Z", nullptr, 1956, 2607, 2624, 0, 0, 0x61616161, 0, nullptr, {}, 0, 0, 4032,
     KD400Z},
    {MinoltaModel, "DiMAGE A", nullptr, 0, 0, 0, 0, 0, kKeep, 0, packed_12bit_load_raw, {1.42f, 0, 1.25f}, 0, 0, 0,
     MinoltaA},
    {MinoltaModel, "DiMAGE G", nullptr, 0, 0, 0, 0, 0, 0x61616161, 0, nullptr, {}, 0, 0, 0, MinoltaG},
    {MinoltaModel, nullptr, nullptr, 0, 0, 0, 0, 0, kKeep, 0, unpacked_bem2_load_raw, {1.42f, 0, 1.25f}, 15860},
    {Model, "*ist D", nullptr, 2024, 3040, 0, 0, 0, kKeep, 0, unpacked_bem2_load_raw, {1.76f, 1.07f}, 0, 0, 65536},
    {Model, "Optio S", nullptr, 1544, 2068, 3136, 0, 0, kKeep, 0, packed_12bit_load_raw, {1.506f, 0, 1.152f}},
    {Model, "Optio S4", nullptr, 1737, 2324, 3520, 0, 0, kKeep, 0, packed_12bit_load_raw, {1.308f, 0, 1.275f}},
    {Make, "Phase One", nullptr, 0, 0, 0, 0, 0, kKeep, 0, phase_one_keyed_load_raw, {}, 65535, 0, 0, PhaseOne},
    {Model, "Ixpress", nullptr, 4084, 4080, 0, 0, 0, 0x49494949, 0, imacon_load_raw, {1.963f, 0, 1.43f}, 65535},
    {Sinar8BPS, nullptr, nullptr, 0, 0, 0, 0, 0, 0x61616161, 0, unpacked_be0_load_raw, {}, 65535, 0, 68, Sinar},
    {Make, "Leaf", nullptr, 0, 0, 0, 0, 0, kKeep, 0, unpacked_be0_load_raw, {1.1629f, 0, 1.3556f}, 65535, 0, 0,
     Leaf},
    {Model, "DIGILUX 2", "DMC-LC1", 1928, 2568, 0, 0, 0, kKeep, 0, unpacked_le2_load_raw, {1.883f, 0, 1.367f}, 0, 0,
     1024},
    {Model, "E-1", nullptr, 0, 0, 0, 0, 0, 0x61616161, 0, unpacked_le2_load_raw, {1.57f, 0, 1.48f}},
    {Model, "E-10", nullptr, 0, 0, 0, 0, 0, kKeep, 0, unpacked_be2_load_raw, {1.43f, 0, 1.77f}},
    {ModelPrefix, "E-20", nullptr, 0, 0, 0, 0, 0, kKeep, 0, unpacked_be2_load_raw, {1.43f, 0, 1.77f}, 0, 640},
    {Model, "C5050Z", nullptr, 0, 0, 0, 0, 0, 0x16161616, 0, olympus_interlaced_load_raw, {1.533f, 0, 1.88f}},
    {Model, "C5060WZ", nullptr, 0, 0, 0, 0, 0, kKeep, 0, olympus_interlaced_load_raw, {2.285f, 0, 1.023f}},
    {Model, "C8080WZ", nullptr, 0, 0, 0, 0, 0, 0x16161616, 0, olympus_interlaced_load_raw, {2.335f, 0, 1.323f}},
    {Model, "N DIGITAL", nullptr, 2047, 3072, 0, 0, 0, 0x61616161, 0, packed_12bit_load_raw, {1.366f, 0, 1.251f},
     0, 0, 6656},
    {Model, "DSC-F828", nullptr, 2460, 3288, 3360, 0, 5, 0xB4B4B4B4, 4, sony_pad_load_raw, {1.512f, 1.02f, 1.405f},
     0, 0, 0, DscF828},
    {KodakMake, nullptr, nullptr},
    {Make, "Rollei", nullptr, 0, 0, 0, 0, 0, 0x16161616, 0, rollei_10bit_load_raw, {1.8f, 0, 1.3f}, 0, 0, 0,
     Rollei},
    {Make, "SIGMA", nullptr, 0, 0, 0, 0, 0, 0, 0, foveon_diff_load_raw, {1.179f, 0, 0.713f}, 5600, 0, 0, Sigma},
    {Model, "PC-CAM 600", nullptr, 768, 1024, 0, 0, 0, 0x49494949, 0, eight_bit_load_raw, {1.14f, 0, 2.73f}, 0, 0,
     1024},
    {Model, "QV-2000UX", nullptr, 1208, 1632, 0, 0, 0, kKeep, 0, eight_bit_load_raw, {}, 0, 0, 3264},
    {Model, "QV-3*00EX", nullptr, 1546, 2070, 2080, 0, 0, kKeep, 0, eight_bit_load_raw},
    {Model, "QV-4000", nullptr, 1700, 2260, 0, 0, 0, kKeep, 0, unpacked_be2_load_raw},
    {Model, "QV-5700", nullptr, 1924, 2576, 0, 0, 0, kKeep, 0, casio_10bit_load_raw},
    {Model, "EX-P600", nullptr, 2142, 2844, 4288, 0, 0, kKeep, 0, packed_12bit_load_raw, {2.356f, 1.069f}},
    {Make, "Nucore", nullptr, 0, 0, 0, 0, 0, 0x61616161, 0, nucore_load_raw},
};

} // namespace

// Copies a fixed 3×4 matrix, so colour_matrix must hold at least three rows of four floats.
// Setting the flag stops the final step from deriving a four-colour matrix.
void coolpix_matrix(TCameraRawState& st)
{
    static const float m[3][4] = {{-1.93628f, 1.800443f, -1.448486f, 2.584324f},
                                  {1.405365f, -0.524955f, -0.28909f, 0.40868f},
                                  {-1.204965f, 1.082304f, 2.941367f, -1.818705f}};
    std::memcpy(st.colour_matrix, m, sizeof m);
    st.has_colour_matrix = 1;
}

void sony_matrix(TCameraRawState& st)
{
    static const float m[3][4] = {{1.321918f, 0, 0.149829f, -0.471747f},
                                  {-0.288764f, 1.129213f, -0.486517f, 0.646067f},
                                  {0.061336f, -0.199343f, 1.138007f, 0}};
    std::memcpy(st.colour_matrix, m, sizeof m);
    st.has_colour_matrix = 1;
}

// Each row is scaled by that row's channel gain, so the gains must be final when this is called.
// For example, entry [0][0] becomes 2.034395 × channel_gain[0]. The fourth column is zeroed.
void foveon_matrix(TCameraRawState& st)
{
    static const float m[3][3] = {{2.034395f, -0.727533f, -0.306746f},
                                  {-0.228719f, 1.231793f, -0.002829f},
                                  {-0.008615f, -0.153336f, 1.161781f}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            st.colour_matrix[i][j] = m[i][j] * st.channel_gain[i];
        st.colour_matrix[i][3] = 0;
    }
    st.has_colour_matrix = 1;
}

// A linear blend: j = 1 gives matrix a and j = 0 gives matrix b. With j = 0.5, entry [0][0] is
// 2.25 × 0.5 + 1 × 0.5 = 1.625.
void dc20_matrix(TCameraRawState& st, float j)
{
    static const float a[3][4] = {{2.25f, 0.75f, -1.75f, -0.25f}, {-0.25f, 0.75f, 0.75f, -0.25f},
                                  {-0.25f, -1.75f, 0.75f, 2.25f}};
    static const float b[3][4] = {{1, 0, 0, 0}, {0, 0.5f, 0.5f, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            st.colour_matrix[r][c] = a[r][c] * j + b[r][c] * (1 - j);
    st.has_colour_matrix = 1;
}

// Returns 0 when the file is accepted and 1 when it is refused. The make, model, stored sizes,
// compression and data offset must already be filled in by the caller. Defaults come first, then
// make-wide settings, then the first matching rule, then the checks. Finally the file is
// positioned at the raw data.
int32_t identify_camera_parameters(TCameraRawState& st, const uint8_t* head, int64_t fsize)
{
    gHead = head;
    gFileSize = fsize;
    // Reads bytes 6 to 13 of head, so head must hold at least 14 bytes.
    const bool ciff = std::memcmp(head + 6, "HEAPCCDR", 8) == 0;

    st.raw_loader = nullptr;
    // The active size starts equal to the stored size, so rules that set neither keep the stored
    // dimensions.
    st.height = st.raw_height;
    st.width = st.raw_width;
    st.crop_top = st.crop_left = 0;
    st.colour_count = 3;
    st.cfa_pattern = 0x94949494;
    st.black_level = 0;
    st.cmy_sensor = st.foveon_sensor = st.has_colour_matrix = 0;
    std::fill(std::begin(st.channel_gain), std::end(st.channel_gain), 1.0f);
    st.row_repeat = 1;
    st.white_level = 16384;

    // Must be set before the chain, because the stored-width rules test it.
    st.canon_camera = Is(st.make, "Canon");
    if (st.canon_camera) {
        if (!ciff) {
            st.cfa_pattern = 0x61616161;
            st.raw_loader = lossless_huffman_load_raw;
        } else if (st.raw_width) {
            st.raw_loader = canon_compressed_load_raw;
        }
    }
    // Chosen before the chain because the D100 rule's Extra checks which loader was picked here.
    if (Is(st.make, "NIKON"))
        st.raw_loader = nikon_uses_huffman(st) ? nikon_compressed_load_raw : nikon_packed_load_raw;

    for (const TCameraRule& rule : kRules) {
        if (!rule.Match(st, rule.A, rule.B))
            continue;
        // Any refusal from KodakRules refuses the whole file. A successful Kodak match also ends
        // the chain.
        if (rule.Match == KodakMake) {
            if (!KodakRules(st))
                return 1;
            break;
        }
        if (rule.Height)
            st.height = rule.Height;
        if (rule.Width)
            st.width = rule.Width;
        if (rule.RawWidth)
            st.raw_width = rule.RawWidth;
        if (rule.Top)
            st.crop_top = rule.Top;
        if (rule.Left)
            st.crop_left = rule.Left;
        if (rule.Pattern != kKeep)
            st.cfa_pattern = uint32_t(rule.Pattern);
        if (rule.Colours)
            st.colour_count = rule.Colours;
        if (rule.Loader)
            st.raw_loader = rule.Loader;
        // Called for every matching rule; zero entries keep the existing gains.
        Gains(st, rule.Gain[0], rule.Gain[1], rule.Gain[2], rule.Gain[3]);
        if (rule.White)
            st.white_level = rule.White;
        if (rule.Black)
            st.black_level = rule.Black;
        if (rule.Offset)
            st.raw_data_offset = rule.Offset;
        if (rule.Extra)
            rule.Extra(st);
        break;
    }
    // Cleared so that a later call on this thread never sees this call's header pointer.
    gHead = nullptr;

    // The final step.
    if (!st.raw_loader || st.height <= 0 || st.width <= 0)
        return 1;
    // Zero stored sizes are taken from the active size.
    if (!st.raw_height)
        st.raw_height = st.height;
    if (!st.raw_width)
        st.raw_width = st.width;
    // Sizes a loader could be made to misuse: beyond the limits, negative, an
    // active area reaching past the stored one, or far more pixels than the
    // file has bytes for.
    const int64_t rawPixels = int64_t(st.raw_height) * st.raw_width;
    // The last test caps active pixels at 64 per file byte. A 1000-byte file, for example, may
    // describe at most 64000 pixels.
    if (st.raw_height < 0 || st.raw_width < 0 || st.crop_top < 0 || st.crop_left < 0 ||
        st.height > kCameraRawMaxSide || st.width > kCameraRawMaxSide || st.raw_height > kCameraRawMaxSide ||
        st.raw_width > kCameraRawMaxSide || int64_t(st.height) * st.width > kCameraRawMaxPixels ||
        rawPixels > kCameraRawMaxPixels || int64_t(st.height) * st.width > fsize * 64)
        return 1;
    // Loaders index stored rows at col + crop_left for col < width. The
    // 45-degree loaders place fixed rows of their own; the YUV loader's width
    // was raised to even.
    const bool ownLayout = st.raw_loader == fuji_s2pro_load_raw || st.raw_loader == fuji_rows1472_load_raw ||
                           st.raw_loader == fuji_rows2048_load_raw || st.raw_loader == fuji_dual_load_raw;
    // With the even rounding, a stored width of 2001 gives width 2002. That passes because 0 +
    // 2002 ≤ 2001 + 1.
    const int64_t slack = st.raw_loader == kodak_yuv_load_raw ? 1 : 0;
    // For example, crop_left 74 plus width 3522 is 3596, which a stored width of 3596 allows.
    if (!ownLayout && int64_t(st.crop_left) + st.width > int64_t(st.raw_width) + slack)
        return 1;
    // Four-colour files without a fixed matrix get one derived by derive_cmyg_matrix.
    if (st.colour_count == 4 && !st.has_colour_matrix)
        derive_cmyg_matrix(st);
    // Rows 0 and 2 are scaled by the red and blue scales across the first colour_count columns,
    // with at most 4 columns.
    if (st.has_colour_matrix)
        for (int i = 0; i < st.colour_count && i < 4; ++i) {
            st.colour_matrix[0][i] *= st.red_scale;
            st.colour_matrix[2][i] *= st.blue_scale;
        }
    // Each 4-bit field of the pattern is rewritten: 9 becomes 9 | 2 = 11 and 6 becomes 6 | 8 = 14,
    // and other fields stay. So 0x94949494 becomes 0xB4B4B4B4.
    if (st.four_colour_rgb && st.cfa_pattern && st.colour_count == 3) {
        uint32_t p = st.cfa_pattern;
        for (int k = 0; k < 32; k += 4) {
            const uint32_t field = (p >> k) & 15;
            if (field == 9)
                p |= 2u << k;
            else if (field == 6)
                p |= 8u << k;
        }
        st.cfa_pattern = p;
        st.colour_count = 4;
        // The new fourth channel takes the gain of channel 1.
        st.channel_gain[3] = st.channel_gain[1];
        if (st.has_colour_matrix)
            for (auto& row : st.colour_matrix) {
                // Column 1 is halved and copied into column 3, so the two columns together weigh
                // as column 1 did before.
                row[1] /= 2;
                row[3] = row[1];
            }
    }
    // The content tests, RuleD and the dword reads moved the file position, so it is reset to the
    // data offset before the loader runs.
    st.seek(st.raw_data_offset);
    return 0;
}
