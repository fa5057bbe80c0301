// Text lines read into string lists (settings exports, lists of names, the
// version and help texts): any bytes give a list whose text reads back to the
// same list, as comma text too; its name=value lookups answer for every line;
// a sorted list without duplicates keeps its order.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/Streams.h"
#include "platform/base/Strings.h"

namespace {

bool Same(const TStringList& a, const TStringList& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
    TStringList list;
    list.LoadFromStream(in);
    TStringList again;
    again.SetText(list.Text());
    TStringList comma;
    comma.SetCommaText(list.CommaText());
    if (!Same(list, again) || !Same(list, comma))
        std::abort();
    for (int i = 0; i < list.Count(); ++i) {
        const std::string name = list.Names(i);
        (void)list.ValueFromIndex(i);
        if (!name.empty() && (list.IndexOfName(name) < 0 || list.IndexOfName(name) > i))
            std::abort();
        (void)list.Values(name);
    }
    TStringList sorted;
    sorted.Sorted = true;
    sorted.Duplicates = false;
    for (const std::string& s : list)
        sorted.Add(s);
    for (int i = 1; i < sorted.Count(); ++i)
        if (sorted.IndexOf(sorted[i]) != i)
            std::abort();
    return 0;
}
