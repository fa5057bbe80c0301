// The print-preview parameters record read back from a user's file: any bytes
// give a record or EReadError; a record that loads saves back to the bytes
// it was read from, and its margins, position, size and gamma lay out and
// draw a page preview without a stray access, an overflow or a page-sized
// allocation.
#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/io/ieprint.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Printers.h"

namespace {

struct TSetUp {
    TVivezUzIO* Io = nullptr;
    TPrinter* Printer = nullptr;
};

TSetUp& SetUp()
{
    static int argc = 1;
    static char name[] = "fuzz_print_params";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    static QApplication app(argc, argv);
    static TSetUp s = [] {
        TSetUp r;
        r.Io = new TVivezUzIO();
        r.Io->IEBitmap()->Allocate(6, 4, ie24RGB);
        r.Io->IEBitmap()->Fill(0x3366CC);
        r.Printer = new TPrinter();
        r.Printer->OutputFileName = "/dev/null";  // a PDF page: no queue needed
        return r;
    }();
    (void)offscreen;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TSetUp& s = SetUp();
    TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
    TIOPrintPreviewParams p;
    try {
        p.LoadFromStream(in);
    } catch (const EReadError&) {
        return 0;
    }
    TStringStream out("");
    p.SaveToStream(out);
    const std::string saved = out.DataString();
    // Ordinals outside their enumeration read as its first value.
    std::string want(reinterpret_cast<const char*>(data), TIOPrintPreviewParams::StreamSize);
    if (uint8_t(want[32]) > 8)
        want[32] = 0;
    if (uint8_t(want[33]) > 3)
        want[33] = 0;
    if (saved != want)
        std::abort();
    for (const char* key : {"MARGINTOP", "MARGINLEFT", "MARGINRIGHT", "MARGINBOTTOM", "POSITION", "SIZE", "WIDTH",
                            "HEIGHT", "GAMMA"})
        p.SetProperty(key, p.GetProperty(key));

    // The preview the dialog draws from the record.
    const int position = static_cast<int>(p.Position), sz = static_cast<int>(p.Size);
    TBitmap preview;
    s.Io->PreviewPrintImage(&preview, 120, 160, s.Printer, p.MarginLeft, p.MarginTop, p.MarginRight, p.MarginBottom,
                            TIEVerticalPos(position / 3), TIEHorizontalPos(position % 3), TIESize(sz), p.Width,
                            p.Height, p.Gamma);
    return 0;
}
