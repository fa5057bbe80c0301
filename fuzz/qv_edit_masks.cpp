// Edit masks and dialog filters as form files store them, through the edits'
// translations to Qt: the mask becomes an input mask, a filter name
// filters. Nothing may read outside the text.
#include <QString>

#include <cstdint>
#include <string>

#include "platform/gui/FileDialogs.h"
#include "qv/ToolEdit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 12))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const QString mask = qv::EditMaskToInputMask(text);
    // A translated mask ends in its blank character.
    if (!mask.isEmpty() && (mask.size() < 2 || mask[mask.size() - 2] != ';'))
        __builtin_trap();
    for (const std::string& f : FilterToNameFilters(text))
        if (f.empty())
            __builtin_trap();
    return 0;
}
