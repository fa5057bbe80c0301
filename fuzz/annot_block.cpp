// Imaging annotations of TIFF tag 32932: any bytes are read or refused
// without a stray access, a hang or a huge allocation, and what is read
// survives a write and a second read.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/core/ieannot.h"
#include "platform/base/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        TIEImagingAnnot annot;
        annot.LoadFromStandardBuffer(data, static_cast<int64_t>(size));
        std::vector<uint8_t> buffer;
        annot.SaveToStandardBuffer(buffer);
        TIEImagingAnnot back;
        back.LoadFromStandardBuffer(buffer.data(), static_cast<int64_t>(buffer.size()));
        if (back.GetObjectsCount() != annot.GetObjectsCount())
            std::abort();
        for (int32_t i = 0; i < annot.GetObjectsCount(); ++i) {
            const TIEImagingObject* a = annot.GetObject(i);
            const TIEImagingObject* b = back.GetObject(i);
            if (a->GetType() != b->GetType() || a->Points.size() != b->Points.size() ||
                (a->Image == nullptr) != (b->Image == nullptr))
                std::abort();
        }
    } catch (const Exception&) {
        // Allocation failures of a decoded image are reported, not crashes.
    }
    return 0;
}
