// Packed DIBs checked against Pillow's BMP codec: our DIBs behind a 14-byte
// file header must decode in Pillow to the bitmap's pixels, and the DIB part
// of Pillow's BMP files (and of hand-made ones Pillow also reads) must decode
// here to Pillow's pixels.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/iedib.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "imaging/pixel/vivezuzproc_yuv.h"
#include "platform/gui/Graphics.h"

namespace {

// Reads the whole file as bytes; a missing or unreadable file gives an empty vector, which the
// pixel comparison then reports as a mismatch.
std::vector<uint8_t> ReadFile(const std::string& name)
{
    std::ifstream f(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Little-endian, low byte first, as every BMP and DIB field is stored; Put32(v, 40) appends 28 00
// 00 00.
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
// Reads a little-endian 32-bit value at byte offset at, and the caller keeps at + 3 inside the
// vector. The top byte is widened to uint32_t before shifting, so a byte of 0x80 or more does not
// shift into the sign bit of int.
uint32_t Get32(const std::vector<uint8_t>& v, size_t at)
{
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | uint32_t(v[at + 3]) << 24;
}

// A DIB header; the caller appends table, masks and rows.
std::vector<uint8_t> Header(int32_t w, int32_t h, int bits, uint32_t compression, uint32_t used = 0)
{
    // The 40-byte layout is: size 40, width, height (negative for top-down rows), one plane, the
    // bit count at offset 14 and the compression at offset 16. Then come three zero words, colours
    // used at offset 32 and colours important. Width and height go in as their two's-complement
    // bits, so a height of -3 is stored as 0xFFFFFFFD.
    std::vector<uint8_t> v;
    Put32(v, 40);
    Put32(v, static_cast<uint32_t>(w));
    Put32(v, static_cast<uint32_t>(h));
    Put16(v, 1);
    Put16(v, static_cast<uint32_t>(bits));
    Put32(v, compression);
    for (int i = 0; i < 3; ++i)
        Put32(v, 0);
    Put32(v, used);
    Put32(v, 0);
    return v;
}

// The BMP file Pillow opens: a 14-byte header pointing past header, masks
// and colour table.
std::vector<uint8_t> AsBmpFile(const std::vector<uint8_t>& dib, size_t pixelOffset)
{
    // The file size counts the 14 header bytes plus the DIB. pixelOffset is measured from the
    // start of the DIB, so 14 is added: a 24-bit DIB with no table gives 14 + 40 = 54.
    std::vector<uint8_t> f = {'B', 'M'};
    Put32(f, static_cast<uint32_t>(14 + dib.size()));
    Put32(f, 0);
    Put32(f, static_cast<uint32_t>(14 + pixelOffset));
    f.insert(f.end(), dib.begin(), dib.end());
    return f;
}

// Owns a temporary folder and every file named through File. Dir stays empty when mkdtemp fails,
// and each test asserts against that before using the folder.
class Scratch {
public:
    Scratch()
    {
        char tmpl[] = "/tmp/dc-dib-test-XXXXXX";
        if (mkdtemp(tmpl))
            Dir = tmpl;
    }
    ~Scratch()
    {
        // Only files registered through File are removed, and rmdir fails on a folder that still
        // holds anything. So the tests also register the .rgb names that the Python script
        // creates.
        for (const std::string& f : Made)
            unlink(f.c_str());
        rmdir(Dir.c_str());
    }
    std::string File(const std::string& name)
    {
        Made.push_back(Dir + "/" + name);
        return Made.back();
    }
    // Runs a Python script with Pillow in the folder; true on success.
    bool Python(const std::string& script)
    {
        // The script is registered too, so the destructor removes it. Its first lines import
        // Pillow and change to the folder passed as the first argument, which lets the test
        // scripts use bare file names.
        const std::string path = File("script.py");
        std::ofstream(path) << "import sys, os, glob\nfrom PIL import Image\nos.chdir(sys.argv[1])\n" << script;
        const std::string cmd = "/usr/bin/python3 " + path + " " + Dir;
        // std::system returns the shell's status. A missing interpreter, a missing Pillow or a
        // Python exception all make it non-zero and fail the calling assertion.
        return std::system(cmd.c_str()) == 0;
    }
    std::string Dir;
    std::vector<std::string> Made;
};

// Pillow decodes every *.bmp of the folder to raw RGB in *.rgb.
const char* DecodeAll =
    "for f in sorted(glob.glob('*.bmp')):\n"
    "    open(f[:-4] + '.rgb', 'wb').write(Image.open(f).convert('RGB').tobytes())\n";

// Gives pixels top row first, left to right, the same order as Pillow's tobytes. A TIEBitmap
// answers through GetPixels; any other bitmap, such as a DIB section, is read from its scan lines.
// There, 1 bit per pixel is most significant bit first with a set bit as white, and anything else
// is three bytes a pixel in blue, green, red order.
std::vector<TRGB> Pixels(TIEBaseBitmap* b)
{
    std::vector<TRGB> out;
    auto* ie = dynamic_cast<TIEBitmap*>(b);
    for (int32_t y = 0; y < b->GetHeight(); ++y)
        for (int32_t x = 0; x < b->GetWidth(); ++x) {
            if (ie) {
                out.push_back(ie->GetPixels(x, y));
            } else {
                auto* row = static_cast<uint8_t*>(b->GetScanLine(y));
                if (b->GetBitCount() == 1) {
                    // Example: x = 10 reads byte 1 with mask 0x80 >> 2 = 0x20.
                    const uint8_t v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                    out.push_back(TRGB{v, v, v});
                } else {
                    out.push_back(TRGB{row[3 * x], row[3 * x + 1], row[3 * x + 2]});
                }
            }
        }
    return out;
}

// Pillow's raw RGB stores red, green, blue per pixel, while TRGB's brace order is blue, green, red
// (the swap test below relies on the same), hence the reversed indices. The i + 2 bound drops a
// trailing partial pixel.
std::vector<TRGB> FromRGBFile(const std::vector<uint8_t>& raw)
{
    std::vector<TRGB> out;
    for (size_t i = 0; i + 2 < raw.size(); i += 3)
        out.push_back(TRGB{raw[i + 2], raw[i + 1], raw[i]});
    return out;
}

// Turns pixels into one string so a failed comparison prints every value, always as red, green,
// blue.
std::string Show(const std::vector<TRGB>& v)
{
    std::string s;
    char buf[32];
    for (const TRGB& c : v) {
        std::snprintf(buf, sizeof buf, "(%d,%d,%d)", c.r, c.g, c.b);
        s += buf;
    }
    return s;
}

// A fixed byte pattern, mirrored by pat() in the Python script, so both sides build the same
// pixels; Pat(1, 1, 0) = (53 + 97) ^ 1 = 151.
uint8_t Pat(int x, int y, int k)
{
    return static_cast<uint8_t>((x * 53 + y * 97 + k * 31) ^ (x * y));
}

}  // namespace

// Writes each case's bitmap, or a rectangle of it, as a packed DIB. It checks the header fields,
// the row padding and the block size, then wraps the block in a 14-byte file header. Pillow
// decodes all cases in one Python run before the pixels are compared.
TEST(DibWriter, DecodesInPillowToTheBitmapsPixels)
{
    struct Case {
        std::string name;
        std::function<void(TIEBitmap&)> make;
        // An x2 or y2 of zero means the right or bottom edge, so all zeros export the whole
        // bitmap.
        int32_t x1, y1, x2, y2;
        size_t size;      // expected block size (0: not checked)
        int bits;
    };
    // Each given size is the 40-byte header, the colour table, the padded rows and four more
    // bytes. For rgb3x2, a 3-pixel 24-bit row is 9 bytes padded to 12, two rows make 24, and 40 +
    // 24 + 4 = 68. The 48-bit case is written at 24 bits, so it has the same size.
    const std::vector<Case> cases = {
        {"rgb3x2",
         [](TIEBitmap& b) {
             b.Allocate(3, 2, ie24RGB);
             for (int y = 0; y < 2; ++y)
                 for (int x = 0; x < 3; ++x)
                     b.SetPixels_ie24RGB(x, y, TRGB{Pat(x, y, 0), Pat(x, y, 1), Pat(x, y, 2)});
         },
         0, 0, 0, 0, 68, 24},
        {"bw10x10",
         [](TIEBitmap& b) {
             b.Allocate(10, 10, ie1g);
             for (int y = 0; y < 10; ++y)
                 for (int x = 0; x < 10; ++x)
                     b.SetPixels_ie1g(x, y, (x * 3 + y * 5) % 7 < 3);
         },
         0, 0, 0, 0, 92, 1},
        {"grey5x3",
         [](TIEBitmap& b) {
             b.Allocate(5, 3, ie8g);
             for (int y = 0; y < 3; ++y)
                 for (int x = 0; x < 5; ++x)
                     b.SetPixels_ie8(x, y, Pat(x, y, 3));
         },
         0, 0, 0, 0, 40 + 1024 + 3 * 8 + 4, 8},
        {"pal4x2",
         [](TIEBitmap& b) {
             b.Allocate(4, 2, ie8p);
             for (int i = 0; i < 256; ++i)
                 b.SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
             for (int y = 0; y < 2; ++y)
                 for (int x = 0; x < 4; ++x)
                     b.SetPixels_ie8(x, y, Pat(x, y, 4));
         },
         0, 0, 0, 0, 0, 8},
        {"rgb48",
         [](TIEBitmap& b) {
             b.Allocate(3, 2, ie48RGB);
             for (int y = 0; y < 2; ++y)
                 for (int x = 0; x < 3; ++x)
                     b.SetPixels_ie48RGB(x, y, TRGB48{uint16_t(Pat(x, y, 5) * 257), uint16_t(Pat(x, y, 6) * 257),
                                                      uint16_t(Pat(x, y, 7) * 257)});
         },
         0, 0, 0, 0, 68, 24},
        {"rect8",
         [](TIEBitmap& b) {
             // The rectangle is x 2..5 and y 0..1: one row of 3 grey bytes padded to 4.
             b.Allocate(6, 3, ie8g);
             for (int y = 0; y < 3; ++y)
                 for (int x = 0; x < 6; ++x)
                     b.SetPixels_ie8(x, y, Pat(x, y, 8));
         },
         2, 0, 5, 1, 40 + 1024 + 4 + 4, 8},
        {"rgbrect",
         [](TIEBitmap& b) {
             // Width 8 - 3 = 5 and height 6 - 2 = 4; each row is 15 bytes padded to 16.
             b.Allocate(9, 7, ie24RGB);
             for (int y = 0; y < 7; ++y)
                 for (int x = 0; x < 9; ++x)
                     b.SetPixels_ie24RGB(x, y, TRGB{Pat(x, y, 9), Pat(x, y, 10), Pat(x, y, 11)});
         },
         3, 2, 8, 6, 40 + 4 * 16 + 4, 24},
        {"bwrect",
         [](TIEBitmap& b) {
             // The rectangle starts at bit 5 of a source row, so its bits must be shifted across
             // bytes. A width of 32 gives one 4-byte row, and there are two rows.
             b.Allocate(40, 3, ie1g);
             for (int y = 0; y < 3; ++y)
                 for (int x = 0; x < 40; ++x)
                     b.SetPixels_ie1g(x, y, Pat(x, y, 12) & 1);
         },
         5, 1, 37, 3, 40 + 8 + 2 * 4 + 4, 1},
    };

    Scratch dir;
    ASSERT_FALSE(dir.Dir.empty());
    std::vector<std::vector<TRGB>> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIEBitmap b;
        c.make(b);
        const TIEPixelFormat before = b.GetPixelFormat();
        TIEDIBBlock dib = _CopyBitmaptoDIBEx(&b, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(b.GetPixelFormat(), before);  // the image itself is not converted
        if (c.size) {
            EXPECT_EQ(dib.size(), c.size);
        }
        // At least the header plus the final word, so the fixed-offset reads below stay inside the
        // block.
        ASSERT_GE(dib.size(), 44u);
        EXPECT_EQ(Get32(dib, 0), 40u);
        // Offset 14 is the low byte of the bit count. Offset 16 is the compression, which must be
        // 0 (plain rows) for every case.
        EXPECT_EQ(dib[14], c.bits);
        EXPECT_EQ(Get32(dib, 16), 0u);
        // Spare bytes and padding are zero, so the block is the same every run.
        EXPECT_EQ(Get32(dib, dib.size() - 4), 0u);
        // Table bytes: two four-byte entries for 1 bit, 256 entries for 8 bits (grey and paletted
        // alike), none for 24.
        const size_t table = c.bits == 1 ? 8 : c.bits == 8 ? 1024 : 0;
        if (c.bits == 1) {
            // The 1-bit table must be black then white, with the fourth byte of the white entry
            // also 0xFF.
            EXPECT_EQ(Get32(dib, 40), 0u);
            EXPECT_EQ(Get32(dib, 44), 0xFFFFFFFFu);
        }
        const int32_t x2 = c.x2 ? c.x2 : b.GetWidth(), y2 = c.y2 ? c.y2 : b.GetHeight();
        const int32_t w = x2 - c.x1, h = y2 - c.y1;
        EXPECT_EQ(static_cast<int32_t>(Get32(dib, 4)), w);
        EXPECT_EQ(static_cast<int32_t>(Get32(dib, 8)), h);
        // Rows are padded to a multiple of 4 bytes. Example: w = 5 at 24 bits gives (120 + 31) /
        // 32 * 4 = 16, of which used = 15.
        const size_t rowLen = (size_t(w) * c.bits + 31) / 32 * 4;
        const size_t used = (size_t(w) * c.bits + 7) / 8;
        for (int32_t r = 0; r < h; ++r) {
            for (size_t i = used; i < rowLen; ++i)
                EXPECT_EQ(dib[40 + table + r * rowLen + i], 0) << "padding of row " << r;
            // In a 1-bit row, the bits past the width inside the last used byte must be zero too.
            // For w = 10, used = 2 and the mask 0xFF >> 2 = 0x3F covers the six unused low bits.
            if (c.bits == 1 && w % 8) {
                EXPECT_EQ(dib[40 + table + r * rowLen + used - 1] & (0xFF >> (w % 8)), 0);
            }
        }
        WriteFile(dir.File(c.name + ".bmp"), AsBmpFile(dib, 40 + table));
        // Registered only so the folder can be removed; Pillow writes this file.
        dir.File(c.name + ".rgb");

        std::vector<TRGB> e;
        // The header holds a positive height, so Pillow reads the rows bottom-up. Matching these
        // top-first pixels therefore also checks the row order of the block.
        for (int32_t y = c.y1; y < y2; ++y)
            for (int32_t x = c.x1; x < x2; ++x)
                e.push_back(b.GetPixels(x, y));
        expected.push_back(e);
    }
    // One interpreter start decodes every case; a Python failure fails the test before any
    // comparison.
    ASSERT_TRUE(dir.Python(DecodeAll));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto got = FromRGBFile(ReadFile(dir.Dir + "/" + cases[i].name + ".rgb"));
        EXPECT_EQ(Show(got), Show(expected[i]));
    }
}

// Decodes the DIB part of BMP files that Pillow writes, and of hand-made ones, then compares with
// Pillow's own decoding of the same files.
TEST(DibReader, ReadsPillowsBmpsAndHandMadeOnesAsPillowDoes)
{
    Scratch dir;
    ASSERT_FALSE(dir.Dir.empty());
    // Pillow writes 1, 8 (grey and paletted), 24 and 32 bits.
    const std::vector<std::string> pillowMade = {"p1", "pL", "pP", "pRGB", "pRGBA", "pRGBodd"};
    // Both the .bmp that Pillow saves and the .rgb it decodes are registered for removal.
    for (const std::string& n : pillowMade) {
        dir.File(n + ".bmp");
        dir.File(n + ".rgb");
    }
    // The script's pat() equals Pat, with & 255 standing for the byte cast, and the rule for p1 is
    // the one in the bw10x10 writer case. The 1-pixel-wide RGB image has a 3-byte row padded to 4.
    const char* make =
        "def pat(x, y, k): return ((x * 53 + y * 97 + k * 31) ^ (x * y)) & 255\n"
        "def img(mode, w, h, f):\n"
        "    im = Image.new(mode, (w, h))\n"
        "    im.putdata([f(x, y) for y in range(h) for x in range(w)])\n"
        "    return im\n"
        "img('1', 13, 5, lambda x, y: 255 if (x * 3 + y * 5) % 7 < 3 else 0).save('p1.bmp')\n"
        "img('L', 7, 4, lambda x, y: pat(x, y, 0)).save('pL.bmp')\n"
        "p = img('P', 6, 3, lambda x, y: pat(x, y, 1))\n"
        "p.putpalette([pat(i, 1, c) for i in range(256) for c in range(3)])\n"
        "p.save('pP.bmp')\n"
        "img('RGB', 5, 3, lambda x, y: (pat(x, y, 2), pat(x, y, 3), pat(x, y, 4))).save('pRGB.bmp')\n"
        "img('RGB', 1, 6, lambda x, y: (pat(x, y, 2), 9, pat(x, y, 4))).save('pRGBodd.bmp')\n"
        "img('RGBA', 3, 2, lambda x, y: (pat(x, y, 5), pat(x, y, 6), pat(x, y, 7), 128)).save('pRGBA.bmp')\n";

    // Depths and forms Pillow does not write: made here, read by both.
    struct Hand {
        std::string name;
        std::vector<uint8_t> dib;
        size_t pixelOffset;
        int bits;
    };
    std::vector<Hand> hand;
    {
        // 4 bits, 5 pixels wide (a half-used last byte), full 16-entry table.
        auto d = Header(5, 3, 4, 0);
        // Table entries are stored blue, green, red, zero, so Pat(i, 0, 0) is the blue byte.
        for (int i = 0; i < 16; ++i)
            Put32(d, uint32_t(Pat(i, 0, 0)) | uint32_t(Pat(i, 1, 0)) << 8 | uint32_t(Pat(i, 2, 0)) << 16);
        // Five 4-bit pixels take 20 bits, so each row has 3 bytes plus one padding byte. The low
        // nibble of the third byte lies beyond the width and must be ignored.
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 4; ++i)
                d.push_back(i < 3 ? Pat(i, y, 1) : 0);
        hand.push_back({"h4", d, 40 + 64, 4});
    }
    {
        // 8 bits with colours used 16: a 64-byte table, indices below 16.
        auto d = Header(6, 2, 8, 0, 16);
        // Colours used of 16 shrinks the table to 64 bytes, so the pixels begin at 40 + 64.
        for (int i = 0; i < 16; ++i)
            Put32(d, uint32_t(Pat(i, 3, 0)) | uint32_t(Pat(i, 4, 0)) << 8 | uint32_t(Pat(i, 5, 0)) << 16);
        // The modulo keeps every index inside the 16 entries; each 6-byte row is padded to 8.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 8; ++x)
                d.push_back(x < 6 ? Pat(x, y, 2) % 16 : 0);
        hand.push_back({"h8used16", d, 40 + 64, 8});
    }
    // Writes 16-bit pixels of two bytes each, and an odd width adds one zero word so each row
    // fills a multiple of 4 bytes. The 5-5-5 callers pass a mask that clears the unused top bit.
    auto words = [](std::vector<uint8_t>& d, int w, int h, uint32_t mask) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                Put16(d, (Pat(x, y, 3) << 8 | Pat(x, y, 4)) & mask);
            if (w % 2)
                Put16(d, 0);
        }
    };
    {
        // Compression 0 at 16 bits carries no masks, so the pixels start right after the header.
        auto d = Header(3, 2, 16, 0);  // 5-5-5
        words(d, 3, 2, 0x7FFF);
        hand.push_back({"h16x555", d, 40, 16});
    }
    {
        // Compression 3 puts three masks, red, green and blue, after the header, moving the pixel
        // offset to 52.
        auto d = Header(3, 2, 16, 3);  // 5-6-5 bit fields
        Put32(d, 0xF800);
        Put32(d, 0x07E0);
        Put32(d, 0x001F);
        words(d, 3, 2, 0xFFFF);
        hand.push_back({"h16x565", d, 52, 16});
    }
    {
        auto d = Header(3, 2, 32, 3);  // 32-bit bit fields
        Put32(d, 0x00FF0000);
        Put32(d, 0x0000FF00);
        Put32(d, 0x000000FF);
        for (int i = 0; i < 6; ++i)
            Put32(d, uint32_t(Pat(i, 0, 5)) | uint32_t(Pat(i, 1, 5)) << 8 | uint32_t(Pat(i, 2, 5)) << 16 | 0xAB000000u);
        hand.push_back({"h32bf", d, 52, 32});
    }
    {
        // A negative height stores the first image row first; each 2-pixel row is 6 bytes padded
        // to 8.
        auto d = Header(2, -3, 24, 0);  // top-down rows
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 8; ++i)
                d.push_back(i < 6 ? Pat(i, y, 6) : 0);
        hand.push_back({"h24topdown", d, 40, 24});
    }
    for (const Hand& h : hand) {
        WriteFile(dir.File(h.name + ".bmp"), AsBmpFile(h.dib, h.pixelOffset));
        dir.File(h.name + ".rgb");
    }
    // Pillow first writes its own files, then decodes all of them, the hand-made ones included.
    ASSERT_TRUE(dir.Python(std::string(make) + DecodeAll));

    // The reader returns the bit count it read, and the check expects every depth other than 1 to
    // arrive as 24-bit RGB.
    auto check = [&](const std::string& name, const std::vector<uint8_t>& dib, int bits) {
        SCOPED_TRACE(name);
        TIEBitmap b;
        ASSERT_EQ(_CopyDIB2BitmapEx(dib.data(), dib.size(), &b), bits);
        EXPECT_EQ(b.GetPixelFormat(), bits == 1 ? ie1g : ie24RGB);
        auto want = FromRGBFile(ReadFile(dir.Dir + "/" + name + ".rgb"));
        auto got = Pixels(&b);
        if (bits == 16) {
            // Pillow scales 5 and 6 bits up to 0..255; here they are shifted.
            const bool g6 = name == "h16x565";
            for (TRGB& c : want) {
                // Pillow's value is turned back into its 5- or 6-bit level and shifted. Level 31
                // arrives from Pillow as 255, 255 * 31 / 255 = 31, and 31 << 3 = 248.
                c.r = static_cast<uint8_t>(std::lround(c.r * 31 / 255.0) << 3);
                c.g = static_cast<uint8_t>(g6 ? std::lround(c.g * 63 / 255.0) << 2 : std::lround(c.g * 31 / 255.0) << 3);
                c.b = static_cast<uint8_t>(std::lround(c.b * 31 / 255.0) << 3);
            }
        }
        EXPECT_EQ(Show(got), Show(want));
    };
    // Bit counts of the files Pillow writes, in the order of pillowMade; RGBA is stored with 32.
    const std::vector<int> pillowBits = {1, 8, 8, 24, 32, 24};
    for (size_t i = 0; i < pillowMade.size(); ++i) {
        auto file = ReadFile(dir.Dir + "/" + pillowMade[i] + ".bmp");
        // More than the 14-byte file header plus a 40-byte DIB header; the DIB is everything after
        // the first 14 bytes.
        ASSERT_GT(file.size(), 54u);
        check(pillowMade[i], std::vector<uint8_t>(file.begin() + 14, file.end()), pillowBits[i]);
    }
    for (const Hand& h : hand)
        check(h.name, h.dib, h.bits);
}

TEST(DibReader, SixteenBitWhiteIsTwoFortyEight)
{
    auto d = Header(2, 1, 16, 0);
    // 0x7FFF sets all fifteen 5-5-5 bits, and each level 31 shifted left by 3 gives 248, not 255.
    // 0x7C00 is the red field alone.
    Put16(d, 0x7FFF);
    Put16(d, 0x7C00);
    TIEBitmap b;
    ASSERT_EQ(_CopyDIB2BitmapEx(d.data(), d.size(), &b), 16);
    EXPECT_EQ(Show(Pixels(&b)), "(248,248,248)(248,0,0)");
}

TEST(DibReader, OneBitIgnoresTheTableAndClampsIndices)
{
    // White first in the table: set bits still read as white.
    auto d = Header(8, 1, 1, 0);
    // Entry 0 is white and entry 1 black, the reverse of the table the writer emits.
    Put32(d, 0xFFFFFF);
    Put32(d, 0);
    // One pixel byte of 0xF0 plus three padding bytes: pixels 0 to 3 are set, 4 to 7 clear.
    Put32(d, 0xF0000000u >> 24);
    TIEBitmap b;
    ASSERT_EQ(_CopyDIB2BitmapEx(d.data(), d.size(), &b), 1);
    EXPECT_TRUE(b.GetPixels_ie1g(3, 0));
    EXPECT_FALSE(b.GetPixels_ie1g(4, 0));

    // An 8-bit index past a two-entry table takes the table's last entry.
    auto e = Header(3, 1, 8, 0, 2);
    // Index 200 lies past both entries and takes 0x102030, whose bytes give blue 0x30, green 0x20
    // and red 0x10, so Show prints (16,32,48).
    Put32(e, 0x000000);
    Put32(e, 0x102030);
    // Three index bytes and one padding byte.
    e.insert(e.end(), {0, 1, 200, 0});
    TIEBitmap c;
    ASSERT_EQ(_CopyDIB2BitmapEx(e.data(), e.size(), &c), 8);
    EXPECT_EQ(Show(Pixels(&c)), "(0,0,0)(16,32,48)(16,32,48)");
}

TEST(DibReader, RefusesWhatDoesNotFitTheBlockAndLeavesTheBitmap)
{
    // Appends n bytes of 0x55 standing for table, masks or rows.
    auto rows24 = [](std::vector<uint8_t> d, int n) {
        d.insert(d.end(), n, 0x55);
        return d;
    };
    // Overwrites the 32-bit field at offset at; offset 4 is the width and offset 8 the height.
    auto with = [](std::vector<uint8_t> d, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return d;
    };
    // Two 24-bit rows of 6 bytes padded to 8: 16 bytes is exactly enough, so 15 must be refused.
    const auto good = rows24(Header(2, 2, 24, 0), 16);
    struct Case {
        const char* what;
        std::vector<uint8_t> dib;
    };
    const std::vector<Case> cases = {
        {"colours used 0xFFFFFFFF", rows24(Header(2, 2, 8, 0, 0xFFFFFFFFu), 2048)},
        {"colours used above 2^bits", rows24(Header(2, 2, 4, 0, 17), 200)},
        {"RLE8", rows24(Header(4, 4, 8, 1), 1024 + 8)},
        {"RLE4", rows24(Header(4, 4, 4, 2), 64 + 8)},
        {"truncated after the header", Header(2, 2, 24, 0)},
        {"one row short", rows24(Header(2, 2, 24, 0), 15)},
        {"table past the end", rows24(Header(2, 2, 8, 0), 100)},
        {"header size below 40", with(good, 0, 12)},
        {"header size past the block", with(good, 0, 1000)},
        {"zero width", with(good, 4, 0)},
        {"negative width", with(good, 4, 0xFFFFFFFEu)},
        {"zero height", with(good, 8, 0)},
        {"most negative height", with(good, 8, 0x80000000u)},
        {"huge height", with(good, 8, 0x7FFFFFFFu)},
        {"all-zero bit-field masks", rows24(Header(2, 2, 16, 3), 12 + 8)},
        {"masks past the end", Header(2, 2, 16, 3)},
        {"split mask", rows24(with(rows24(Header(2, 1, 16, 3), 12), 40, 0x5400), 4)},
        {"16-bit mask above 16 bits", rows24(with(with(with(rows24(Header(1, 1, 16, 3), 12), 40, 0xF0000), 44, 0xF0),
                                                  48, 0xF), 4)},
        {"24-bit bit fields", rows24(Header(2, 2, 24, 3), 12 + 16)},
        {"unknown depth", rows24(Header(2, 2, 7, 0), 16)},
        {"unknown code", rows24(Header(2, 2, 24, 0x12345678u), 16)},
        {"short YUY2 frame", rows24(Header(4, 2, 16, IEFourCC('Y', 'U', 'Y', '2')), 15)},
        // Three bytes a pixel: the frame size does not fit in 64 bits.
        {"IYU2 frame beyond 64 bits", rows24(Header(0x7FFFFFFF, -0x7FFFFFFF, 24, IEFourCC('I', 'Y', 'U', '2')), 16)},
        {"fewer than 40 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 39)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Known content, so any partial write into the target would show.
        TIEBitmap b(3, 3, ie8g);
        b.Fill(7);
        EXPECT_EQ(_CopyDIB2BitmapEx(c.dib.data(), c.dib.size(), &b), 0);
        EXPECT_EQ(b.GetWidth(), 3);
        EXPECT_EQ(b.GetPixelFormat(), ie8g);
        EXPECT_EQ(b.GetPixels_ie8(2, 2), 7);
    }

    // Separate pixel data is checked against its own size.
    auto header = Header(2, 2, 24, 0);
    std::vector<uint8_t> pixels(16, 0x40);
    TIEBitmap b;
    // With a separate pixel pointer, the last argument is its byte count. 15 is one byte short of
    // the 16 the two rows need.
    EXPECT_EQ(_CopyDIB2BitmapEx(header.data(), header.size(), &b, pixels.data(), 15), 0);
    EXPECT_EQ(_CopyDIB2BitmapEx(header.data(), header.size(), &b, pixels.data(), 16), 24);
    // Every byte was 0x40, so any channel of any pixel shows it.
    EXPECT_EQ(b.GetPixels_ie24RGB(1, 1).g, 0x40);
}

TEST(DibReader, YuvFramesGoThroughTheirCopiers)
{
    // YUY2, 2 x 2: Y0 U Y1 V per pair; mid grey with no chroma.
    auto d = Header(2, 2, 16, IEFourCC('Y', 'U', 'Y', '2'));
    // Stored row 0 holds Y 16 then 235, and stored row 1 holds 235 then 16; U and V of 128 carry
    // no colour.
    const uint8_t frame[] = {16, 128, 235, 128, 235, 128, 16, 128};
    d.insert(d.end(), std::begin(frame), std::end(frame));
    TIEBitmap b;
    ASSERT_EQ(_CopyDIB2BitmapEx(d.data(), d.size(), &b), 16);
    ASSERT_EQ(b.GetHeight(), 2);
    TRGB p;
    YUV2RGB(235, 128, 128, p);
    // Row order follows the copier's rule for a positive height.
    const bool topDown = IEYUVLayoutOf(IEFourCC('Y', 'U', 'Y', '2')).TopDownWhenPositive;
    // The 235 sample sits at x = 1 of the first stored row. That row is image row 0 only when the
    // layout keeps a positive height top-down.
    EXPECT_EQ(b.GetPixels_ie24RGB(1, topDown ? 0 : 1).g, p.g);
    EXPECT_EQ(b.GetPixels_ie24RGB(0, topDown ? 0 : 1).g, 0);

    // A header claiming 1 bit per pixel still gets a 24-bit section to
    // write into.
    d[14] = 1;
    TIEDibbitmap section;
    ASSERT_EQ(_IECopyDIB2Bitmap2Ex(d.data(), d.size(), &section), 1);
    EXPECT_EQ(section.GetPixelFormat(), ie24RGB);
}

TEST(DibRoundTrip, WriterOutputReadsBackExactly)
{
    // For each format, random pixels are written, read back by both readers and must match
    // exactly.
    for (TIEPixelFormat f : {ie1g, ie8g, ie24RGB}) {
        SCOPED_TRACE(f);
        TIEBitmap b(11, 5, f);
        // Seeding with the format value makes each run repeat the same pixels.
        std::mt19937 rng(static_cast<unsigned>(f));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 11; ++x) {
                if (f == ie1g)
                    b.SetPixels_ie1g(x, y, rng() & 1);
                else if (f == ie8g)
                    b.SetPixels_ie8(x, y, static_cast<uint8_t>(rng()));
                else
                    b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
            }
        const TIEDIBBlock dib = _CopyBitmaptoDIBEx(&b);
        TIEDibbitmap section;
        const int bits = f == ie1g ? 1 : f == ie8g ? 8 : 24;
        ASSERT_EQ(_IECopyDIB2Bitmap2Ex(dib.data(), dib.size(), &section), bits);
        TIEBitmap back;
        ASSERT_EQ(_CopyDIB2BitmapEx(dib.data(), dib.size(), &back), bits);
        EXPECT_EQ(Show(Pixels(&back)), Show(Pixels(&b)));
        // The section is read by Pixels through its scan lines, the TIEBitmap through GetPixels.
        EXPECT_EQ(Show(Pixels(&section)), Show(Pixels(&b)));
    }

    // Into a framework bitmap.
    TIEBitmap src(4, 3, ie24RGB);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            src.SetPixels_ie24RGB(x, y, TRGB{Pat(x, y, 1), Pat(x, y, 2), Pat(x, y, 3)});
    const TIEDIBBlock dib = _CopyBitmaptoDIBEx(&src);
    TBitmap fb;
    ASSERT_EQ(_CopyDIB2Bitmap(dib.data(), dib.size(), &fb), 24);
    ASSERT_EQ(fb.Width(), 4);
    ASSERT_EQ(fb.Height(), 3);
    EXPECT_EQ(fb.PixelFormat(), pf24bit);
    const TRGB p = src.GetPixels_ie24RGB(2, 1);
    // TColor keeps red in the low byte, then green, then blue.
    EXPECT_EQ(fb.PixelColor(2, 1), TColor(p.r | p.g << 8 | p.b << 16));
}

TEST(CopyBits, KeepsTheDestinationsOtherBits)
{
    // 5 bits from source bit 6 to destination bit 3.
    const uint8_t src[2] = {0b00000011, 0b10100000};  // bits 6..10: 1 1 1 0 1
    uint8_t dst[2] = {0b10100101, 0b01011010};
    // The arguments are destination, source, destination bit, source bit, bit count and source
    // length in bytes. Bits count from the most significant bit of byte 0.
    _CopyBits(dst, src, 3, 6, 5, 2);
    // Bits 3 to 7 of the first byte become 1 1 1 0 1, turning 10100101 into 10111101; the second
    // byte is untouched.
    EXPECT_EQ(dst[0], 0b10111101);
    EXPECT_EQ(dst[1], 0b01011010);

    // Against a bit-by-bit model, with a source limit that cuts some runs.
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        uint8_t s[12], d[12], m[12];
        for (int k = 0; k < 12; ++k)
            s[k] = static_cast<uint8_t>(rng()), d[k] = m[k] = static_cast<uint8_t>(rng());
        const int len = 1 + static_cast<int>(rng() % 12);
        const int sb = static_cast<int>(rng() % 40), db = static_cast<int>(rng() % 40);
        // The count runs from -1 to 55. With positions below 40, every destination bit stays
        // inside the 12 bytes (39 + 55 = 94 < 96).
        const int count = static_cast<int>(rng() % 57) - 1;
        _CopyBits(d, s, db, sb, count, len);
        for (int k = 0; k < count; ++k) {
            const int si = sb + k, di = db + k;
            // In the model, source bits at or past len bytes read as zero.
            const bool bit = si / 8 < len && (s[si / 8] & (0x80 >> (si % 8)));
            if (bit)
                m[di / 8] |= static_cast<uint8_t>(0x80 >> (di % 8));
            else
                m[di / 8] &= static_cast<uint8_t>(~(0x80 >> (di % 8)));
        }
        ASSERT_EQ(std::memcmp(d, m, 12), 0) << "sb=" << sb << " db=" << db << " count=" << count << " len=" << len;
    }
    // Negative positions and counts below 1 do nothing.
    uint8_t d[1] = {0x5A};
    _CopyBits(d, src, -1, 0, 4, 2);
    _CopyBits(d, src, 0, -1, 4, 2);
    _CopyBits(d, src, 0, 0, 0, 2);
    EXPECT_EQ(d[0], 0x5A);
}

TEST(FrameworkBitmapCopies, CopyCloneAndRectangle)
{
    TBitmap empty;
    empty.SetPixelFormat(pf8bit);
    TBitmap dest;
    dest.SetPixelFormat(pf24bit);
    dest.SetSize(5, 5);
    // Copying an empty bitmap gives a 1 x 1 destination with the source's format.
    IECopyBitmap(&empty, &dest);
    EXPECT_EQ(dest.Width(), 1);
    EXPECT_EQ(dest.Height(), 1);
    EXPECT_EQ(dest.PixelFormat(), pf8bit);

    for (TPixelFormat pf : {pf24bit, pf1bit, pf32bit}) {
        SCOPED_TRACE(pf);
        TBitmap src;
        src.SetPixelFormat(pf);
        src.SetSize(13, 4);
        // Filled through raw scan lines, so every byte up to RowLen gets a pattern value.
        for (int y = 0; y < 4; ++y)
            for (int i = 0; i < src.RowLen(); ++i)
                static_cast<uint8_t*>(src.ScanLine(y))[i] = Pat(i, y, 0);
        auto clone = IECloneBitmap(&src);
        ASSERT_EQ(clone->PixelFormat(), pf);
        ASSERT_EQ(clone->Height(), 4);
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(std::memcmp(clone->ScanLine(y), src.ScanLine(y), src.RowLen()), 0);

        TBitmap part;
        // Zero right and bottom arguments mean the source's edges: 13 - 3 = 10 wide and 4 - 1 = 3
        // high.
        _CopyBitmapRect(&src, &part, 3, 1, 0, 0);  // to the right and bottom edges
        EXPECT_EQ(part.Width(), 10);
        EXPECT_EQ(part.Height(), 3);
        EXPECT_EQ(part.PixelFormat(), pf);
        // The per-pixel comparison is skipped for 32 bits.
        for (int y = 0; y < 3 && pf != pf32bit; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(part.GetPixelValue(x, y), src.GetPixelValue(x + 3, y + 1));
        // Right and bottom past the source are clipped: 13 - 2 = 11 and 4 - 0 = 4.
        _CopyBitmapRect(&src, &part, 2, 0, 100, 100);  // clipped to the source
        EXPECT_EQ(part.Width(), 11);
        EXPECT_EQ(part.Height(), 4);
    }
}

TEST(RedBlueSwaps, SwapTheOuterChannels)
{
    TRGB run[2] = {{1, 2, 3}, {4, 5, 6}};
    TRGB out[2];
    _CopyBGR_RGB(out, run, 2);
    EXPECT_EQ(Show({out[0], out[1]}), "(1,2,3)(4,5,6)");  // r and b exchanged: (r=1,g=2,b=3)
    // An in-place swap: b was 1 and becomes 3, and the next call swaps it back.
    _BGR2RGB(run, 1);
    EXPECT_EQ(run[0].b, 3);
    _RGB2BGR(run, 1);
    EXPECT_EQ(run[0].b, 1);
    // The 48-bit versions swap the outer 16-bit channels the same way.
    TRGB48 w[1] = {{100, 200, 300}}, wo[1];
    _CopyBGR_RGB48(wo, w, 1);
    EXPECT_EQ(wo[0].r, 300);
    EXPECT_EQ(wo[0].b, 100);
    _BGR2RGB48(w, 1);
    EXPECT_EQ(w[0].r, 300);
    EXPECT_EQ(w[0].g, 200);
}
