// The clipboard's readers: the first byte says how the rest arrives, as the
// "image/bmp" or "image/png" data of another program or as a DIB block put
// through SetDIB; then the bitmap and the DIB are read back.
#include <QApplication>
#include <QClipboard>
#include <QImageReader>
#include <QMimeData>

#include <cstdint>
#include <cstdlib>

#include "platform/gui/Clipboard.h"

namespace {

void SetUpQt()
{
    static int argc = 1;
    static char name[] = "fuzz_clipboard_bitmap";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    static QApplication app(argc, argv);
    (void)offscreen;
    // Pictures that claim a huge size are refused rather than allocated.
    QImageReader::setAllocationLimit(64);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUpQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpQt();
    if (size < 1)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 3) {
    case 0:
    case 1: {
        auto* mime = new QMimeData;
        mime->setData(data[0] % 3 == 0 ? "image/bmp" : "image/png", bytes);
        QGuiApplication::clipboard()->setMimeData(mime);
        break;
    }
    default:
        try {
            Clipboard()->SetDIB(data + 1, size - 1);
        } catch (const EInvalidGraphic&) {
            return 0;
        }
    }
    TBitmap b;
    if (Clipboard()->GetBitmap(b) && b.Width() > 0 && b.Height() > 0)
        (void)b.ScanLine(b.Height() - 1);
    std::vector<uint8_t> dib = Clipboard()->GetDIB();
    (void)dib;
    return 0;
}
