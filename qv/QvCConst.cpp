#include "qv/QvCConst.h"

#include <utility>

namespace qv {

namespace {

// The hints end in "|": a short hint followed by an empty long one.
constexpr std::pair<int32_t, const char*> Strings[] = {
    {SDetails, "Details"},
    {SLoadLibError, "Could not load '%s' library"},
    {SNotExeFile, "File specified is not an executable file, dynamic-link library, or icon file"},
    {SNotImplemented, "Function not yet implemented"},
    {SPrevMonth, "Previous Month|"},
    {SPrevYear, "Previous Year|"},
    {SNextMonth, "Next Month|"},
    {SNextYear, "Next Year|"},
    {SDateDlgTitle, "Select a Date"},
    {SDefaultFilter, "All files (*.*)|*.*"},
    {SBrowse, "Browse"},
};

}  // namespace

std::string LoadStr(int32_t Ident)
{
    for (const auto& [id, text] : Strings)
        if (id == Ident)
            return text;
    return {};
}

}  // namespace qv
