// Windows metafiles (WMF, EMF): any bytes are either refused with
// EInvalidGraphic or loaded, and a loaded drawing plays at a small size
// without a stray access, a hang or an allocation its bytes cannot justify.
#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/codecs/bmpfilt_raw.h"
#include "imaging/codecs/iemetafile.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Text is measured with Qt's fonts.
    static int argc = 1;
    static char* argv[] = {const_cast<char*>("metafile_reader"), nullptr};
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    static QGuiApplication app(argc, argv);
    (void)offscreen;

    TStringStream s(std::string(reinterpret_cast<const char*>(data), size));
    // The probes read from the position and put it back.
    IEWMFTryStream(s);
    IEEMFTryStream(s);
    if (s.Position() != 0)
        std::abort();
    TIEMetafile mf;
    try {
        mf.LoadFromStream(s);
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    int32_t w = 0, h = 0;
    if (!IEMetafileDrawingSize(-1, -1, mf.Width(), mf.Height(), w, h))
        w = h = 48;
    // Small pixels, the drawing at its own proportions over them.
    const int32_t bw = std::min(w, 48), bh = std::min(h, 48), rowLen = (bw * 3 + 3) / 4 * 4;
    std::vector<uint8_t> pixels(size_t(rowLen) * size_t(bh), 0x80);
    try {
        mf.Draw(pixels.data(), rowLen, bw, bh, std::min(w, 96), std::min(h, 96));
    } catch (const EInvalidGraphic&) {
    }
    return 0;
}
