// What a user's Open reaches from a file's bytes: every detection probe, then
// the load operation of the format found, through the input/output
// component. Any bytes must load or be refused without a stray access, a hang
// or an allocation the data cannot justify; what loads is a whole bitmap.
#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_registry.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

namespace {

void SetUp()
{
    static int argc = 1;
    static char name[] = "fuzz_io_stream";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const bool started = [] {
        IEIOInitialize();
        return true;
    }();
    (void)started;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUp();
    TStringStream probe(std::string(reinterpret_cast<const char*>(data), size));
    const int32_t format = FindStreamFormat(probe);
    if (probe.Position() != 0)
        std::abort();  // detection puts the stream back
    TVivezUzIO io;
    TStringStream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        io.LoadFromStream(stream);
    } catch (const Exception&) {
        // Allocation failures are reported, not crashes.
        return 0;
    }
    TIEBitmap* bitmap = io.IEBitmap();
    if (format == ioUnknown || io.Aborting() || !bitmap || bitmap->IsEmpty())
        return 0;
    // Every row of what loaded is there to be read.
    const int32_t h = bitmap->GetHeight();
    for (int32_t y : {0, h / 2, h - 1})
        if (!bitmap->GetScanLine(y))
            std::abort();
    return 0;
}
