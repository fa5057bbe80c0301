// Writes the tests' small WMF and EMF drawings with libuemf's metafile
// writer: a red rectangle with a black frame, a green ellipse, a thick blue
// line and the word "Dolmarin" in bold purple, laid out on a 1000 x 500
// design scaled to the drawing's own size (at 96 pixels per inch).
// Optional: a backdrop over the whole frame (for oracles that place the
// drawing on a page) and a square in the import's key colour.
//
// A program of its own: libuemf and libwmf, which the library plays classic
// metafiles with, both export a wmf_free.
//
//   metafile_fixture wmf|emf PATH [WIDTH HEIGHT UNITS-PER-INCH BACKDROP KEY-SQUARE]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/imaging/codecs/metafile_fixtures.h"

extern "C" {
#include <uemf.h>
#include <uemf_utf.h>
#include <uwmf.h>
}

namespace {


namespace metafixture {

// Each helper takes one byte of a 0xRRGGBB colour: for 0xDC1E1E, R gives 0xDC and G and B give
// 0x1E.
constexpr uint8_t R(uint32_t c)
{
    return uint8_t(c >> 16);
}
constexpr uint8_t G(uint32_t c)
{
    return uint8_t(c >> 8);
}
constexpr uint8_t B(uint32_t c)
{
    return uint8_t(c);
}

// Aborts if the record builder returned null or the append fails. U_REC_FREE has the writer
// release the record once it is appended.
inline void Append(WMFTRACK* wt, char* rec)
{
    if (!rec || wmf_append(reinterpret_cast<U_METARECORD*>(rec), wt, U_REC_FREE))
        std::abort();
}

inline void Append(EMFTRACK* et, char* rec)
{
    if (!rec || emf_append(reinterpret_cast<U_ENHMETARECORD*>(rec), et, U_REC_FREE))
        std::abort();
}

} // namespace metafixture

// The classic metafile, with a placeable header.
void WriteWmf(const std::string& Path, const TMetafileFixture& f)
{
    using namespace metafixture;
    WMFTRACK* wt = nullptr;
    WMFHANDLES* wht = nullptr;
    uint32_t ih = 0;
    // The writer starts with a 100000-byte buffer and grows it by 10000 bytes. The handle table
    // starts with 128 slots and grows by 128.
    if (wmf_start(Path.c_str(), 100000, 10000, &wt) || wmf_htable_create(128, 128, &wht))
        std::abort();
    // The frame in units; the design maps onto it.
    const double ux = f.UnitsPerInch > 0 ? double(f.UnitsPerInch) / 96 : 1;
    const double sx = f.Width * ux / 1000, sy = f.Height * ux / 500;
    // Adding 0.5 before truncation rounds non-negative coordinates to the nearest unit.
    auto pt = [&](double x, double y) { return point16_set(int16_t(x * sx + 0.5), int16_t(y * sy + 0.5)); };
    // The placeable header's size is given in inches, at 96 pixels per inch. The pair is freed
    // once the header record has been built.
    U_PAIRF* size = U_PAIRF_set(float(f.Width) / 96, float(f.Height) / 96);
    if (wmf_header_append(reinterpret_cast<U_METARECORD*>(U_WMRHEADER_set(size, unsigned(f.UnitsPerInch))), wt,
                          U_REC_FREE))
        std::abort();
    std::free(size);
    // Text is drawn without filling its background cell.
    Append(wt, U_WMRSETBKMODE_set(U_TRANSPARENT));
    // Each call creates a new brush object, which sets ih to its handle slot, and selects it at
    // once. Drawing records use whatever is currently selected.
    auto brush = [&](uint32_t c) {
        Append(wt, wcreatebrushindirect_set(&ih, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(R(c), G(c), B(c)), 0)));
        Append(wt, wselectobject_set(ih, wht));
    };
    // A width of zero gives a null pen, so filled shapes get no outline. Other widths are scaled
    // like x coordinates: width 6 at sx 6 becomes 36 units.
    auto pen = [&](int width, uint32_t c) {
        Append(wt, wcreatepenindirect_set(&ih, wht,
                                          U_PEN_set(width ? U_PS_SOLID : U_PS_NULL, uint16_t(width * sx),
                                                    colorref3_set(R(c), G(c), B(c)))));
        Append(wt, wselectobject_set(ih, wht));
    };
    // The backdrop is drawn first so every later shape covers it. The null pen keeps it
    // borderless.
    if (f.Backdrop) {
        brush(0xFAF0C8);
        pen(0, 0);
        Append(wt, U_WMRRECTANGLE_set(U_RECT16_set(pt(0, 0), pt(1000, 500))));
    }
    brush(0xDC1E1E);
    // This pen stays selected for the ellipse, so the ellipse gets the same black frame.
    pen(6, 0x000000);
    Append(wt, U_WMRRECTANGLE_set(U_RECT16_set(pt(50, 50), pt(350, 250))));
    brush(0x1EA03C);
    Append(wt, U_WMRELLIPSE_set(U_RECT16_set(pt(450, 60), pt(750, 300))));
    // This square switches to the null pen. The line below selects its own pen, so nothing later
    // depends on which pen is current.
    if (f.KeySquare) {
        brush(0x030201);
        pen(0, 0);
        Append(wt, U_WMRRECTANGLE_set(U_RECT16_set(pt(400, 380), pt(480, 460))));
    }
    pen(10, 0x1428DC);
    Append(wt, U_WMRMOVETO_set(pt(800, 50)));
    Append(wt, U_WMRLINETO_set(pt(950, 450)));
    // In the GDI font convention, a negative height asks for a character height rather than a cell
    // height. Here 72 design pixels are scaled by sy.
    U_FONT* font = U_FONT_set(int16_t(-72 * sy), 0, 0, 0, 700, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                              U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH | U_FF_DONTCARE,
                              const_cast<char*>("DejaVu Sans"));
    Append(wt, wcreatefontindirect_set(&ih, wht, font));
    Append(wt, wselectobject_set(ih, wht));
    std::free(font);
    Append(wt, U_WMRSETTEXTCOLOR_set(colorref3_set(90, 0, 140)));
    // Top-left alignment makes the point given to the text-out record the top-left corner of the
    // text.
    Append(wt, U_WMRSETTEXTALIGN_set(U_TA_TOP | U_TA_LEFT));
    Append(wt, U_WMRTEXTOUT_set(pt(60, 340), const_cast<char*>("Dolmarin")));
    Append(wt, U_WMREOF_set());
    if (wmf_finish(wt))
        std::abort();
    wmf_free(&wt);
    wmf_htable_free(&wht);
}

// The enhanced metafile: the reference device measures 96 pixels per inch
// and the records draw in its pixels.
void WriteEmf(const std::string& Path, const TMetafileFixture& f)
{
    using namespace metafixture;
    EMFTRACK* et = nullptr;
    EMFHANDLES* eht = nullptr;
    uint32_t ih = 0;
    if (emf_start(Path.c_str(), 100000, 10000, &et) || htable_create(128, 128, &eht))
        std::abort();
    // No units-per-inch scaling applies here: one record unit is one reference pixel.
    const double sx = f.Width / 1000.0, sy = f.Height / 500.0;
    auto pt = [&](double x, double y) { return point32_set(int32_t(x * sx + 0.5), int32_t(y * sy + 0.5)); };
    // Bounds are inclusive pixels. The frame is in hundredths of a millimetre, with 2540 of them
    // per inch, so Width 960 becomes 25400.
    const U_RECTL bounds = rectl_set(point32_set(0, 0), point32_set(f.Width - 1, f.Height - 1));
    const U_RECTL frame = rectl_set(point32_set(0, 0), point32_set(int32_t(int64_t(f.Width) * 2540 / 96),
                                                                   int32_t(int64_t(f.Height) * 2540 / 96)));
    // A device of 960 x 960 pixels on 254 x 254 mm is 96 pixels per inch, matching the frame
    // arithmetic above.
    Append(et, U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, sizel_set(960, 960), sizel_set(254, 254), 0));
    Append(et, U_EMRSETBKMODE_set(U_TRANSPARENT));
    auto brush = [&](uint32_t c) {
        Append(et, createbrushindirect_set(&ih, eht, logbrush_set(U_BS_SOLID, colorref3_set(R(c), G(c), B(c)), 0)));
        Append(et, selectobject_set(ih, eht));
    };
    auto pen = [&](int width, uint32_t c) {
        // Visible pens are geometric, so the scaled width is honoured. Width 0 gives a null pen,
        // as in the WMF writer.
        PU_EXTLOGPEN p = extlogpen_set(width ? U_PS_SOLID | U_PS_GEOMETRIC : U_PS_NULL, uint32_t(width * sx),
                                       U_BS_SOLID, colorref3_set(R(c), G(c), B(c)), 0, 0, nullptr);
        Append(et, extcreatepen_set(&ih, eht, nullptr, 0, nullptr, p));
        std::free(p);
        Append(et, selectobject_set(ih, eht));
    };
    if (f.Backdrop) {
        brush(0xFAF0C8);
        pen(0, 0);
        Append(et, U_EMRRECTANGLE_set(rectl_set(pt(0, 0), pt(1000, 500))));
    }
    brush(0xDC1E1E);
    pen(6, 0x000000);
    Append(et, U_EMRRECTANGLE_set(rectl_set(pt(50, 50), pt(350, 250))));
    brush(0x1EA03C);
    Append(et, U_EMRELLIPSE_set(rectl_set(pt(450, 60), pt(750, 300))));
    if (f.KeySquare) {
        brush(0x030201);
        pen(0, 0);
        Append(et, U_EMRRECTANGLE_set(rectl_set(pt(400, 380), pt(480, 460))));
    }
    pen(10, 0x1428DC);
    Append(et, U_EMRMOVETOEX_set(pt(800, 50)));
    Append(et, U_EMRLINETO_set(pt(950, 450)));
    // The font face name is stored as UTF-16LE.
    uint16_t* face = U_Utf8ToUtf16le("DejaVu Sans", 0, nullptr);
    U_LOGFONT lf = logfont_set(int32_t(-72 * sy), 0, 0, 0, 700, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                               U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH | U_FF_DONTCARE, face);
    std::free(face);
    Append(et, extcreatefontindirectw_set(&ih, eht, reinterpret_cast<char*>(&lf), nullptr));
    Append(et, selectobject_set(ih, eht));
    Append(et, U_EMRSETTEXTCOLOR_set(colorref3_set(90, 0, 140)));
    Append(et, U_EMRSETTEXTALIGN_set(U_TA_TOP | U_TA_LEFT));
    size_t n = 0;
    // n receives the string's length in UTF-16 units, which sizes both the advance array and the
    // text record.
    uint16_t* text = U_Utf8ToUtf16le("Dolmarin", 0, &n);
    // Per-character advances, derived by the library from the font height and weight.
    uint32_t* dx = dx_set(int32_t(-72 * sy), 700, uint32_t(n));
    // 2 is the byte size of one UTF-16 character. With U_ETO_NO_RECT, the empty rectangle from
    // (0,0) to (-1,-1) is not used for clipping or opaquing.
    char* emrtext = emrtext_set(pt(60, 340), uint32_t(n), 2, text, U_ETO_NO_RECT,
                                rectl_set(point32_set(0, 0), point32_set(-1, -1)), dx);
    Append(et, U_EMREXTTEXTOUTW_set(rectl_set(point32_set(0, 0), point32_set(-1, -1)), U_GM_COMPATIBLE, 1.0f, 1.0f,
                                    reinterpret_cast<PU_EMRTEXT>(emrtext)));
    std::free(emrtext);
    std::free(dx);
    std::free(text);
    // The end-of-file record carries no palette entries.
    Append(et, U_EMREOF_set(0, nullptr, et));
    if (emf_finish(et, eht))
        std::abort();
    emf_free(&et);
    htable_free(&eht);
}

} // namespace

int main(int argc, char** argv)
{
    // Either only the kind and path are given, or all five optional values are.
    if (argc != 3 && argc != 8) {
        std::fprintf(stderr, "usage: %s wmf|emf PATH [WIDTH HEIGHT UNITS-PER-INCH BACKDROP KEY-SQUARE]\n", argv[0]);
        return 2;
    }
    TMetafileFixture f;
    if (argc == 8) {
        // atoi yields 0 for text that is not a number, so a bad UNITS-PER-INCH falls back to pixel
        // units in the WMF writer.
        f.Width = std::atoi(argv[3]);
        f.Height = std::atoi(argv[4]);
        f.UnitsPerInch = std::atoi(argv[5]);
        f.Backdrop = std::atoi(argv[6]) != 0;
        f.KeySquare = std::atoi(argv[7]) != 0;
    }
    const std::string kind = argv[1];
    // An unknown kind exits with status 2 without writing a file.
    if (kind == "wmf")
        WriteWmf(argv[2], f);
    else if (kind == "emf")
        WriteEmf(argv[2], f);
    else
        return 2;
    return 0;
}
