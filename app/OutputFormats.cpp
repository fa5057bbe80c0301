/*
 * Builds the output formats once by walking the imaging library's format table and keeping each
 * row whose id has an entry in ProgramNames, so the list follows the library's table order, not
 * the order of ProgramNames. A format the library table lacks is never offered.
 * WizardOutputFormats derives its order from that list by index.
 */
#include "app/OutputFormats.h"

#include "imaging/io/vivezuzio_formattable.h"
#include "platform/base/Strings.h"

namespace {

// The program's own names of the formats it offers; the extension is added
// as "(*.ext)".
struct TProgramName {
    int32_t FileType;
    const char* Name;
};
constexpr TProgramName ProgramNames[] = {
    {ioTIFF, "TiFF Bitmap"},    {ioGIF, "CompuServe Bitmap"},
    {ioJPEG, "JPEG Bitmap"},    {ioPCX, "PainBrush"},
    {ioBMP, "Windows bitmap"},  {ioPNG, "Portable Network Graphics"},
    {ioTGA, "Targa Bitmap"},
};
constexpr int32_t Recommended = ioJPEG;

// The text up to the first ';', or all of it when there is none, lower-cased: a list "TIF;TIFF"
// gives "tif".
std::string FirstExtension(const char* Extensions)
{
    const std::string list = Extensions;
    return LowerCase(list.substr(0, list.find(';')));
}

} // namespace

const std::vector<TOutputFormat>& OutputFormats()
{
    // A function-local static, built on the first call only; later calls return the same vector.
    static const std::vector<TOutputFormat> formats = [] {
        std::vector<TOutputFormat> list;
        for (const TIEFormatRow& row : IEFormatTable())
            for (const TProgramName& p : ProgramNames)
                if (p.FileType == row.Id) {
                    const std::string ext = FirstExtension(row.Extensions);
                    list.push_back({row.Id, std::string(p.Name) + " (*." + ext + ")", "." + ext});
                }
        return list;
    }();
    return formats;
}

const std::vector<int>& WizardOutputFormats()
{
    static const std::vector<int> order = [] {
        const std::vector<TOutputFormat>& formats = OutputFormats();
        std::vector<int> list;
        // Pass 0 takes the indices of the Recommended format and pass 1 all the others, each pass
        // in list order: formats TIFF, JPEG, GIF at 0, 1, 2 give {1, 0, 2}. Without a JPEG entry
        // the order is simply 0..n-1.
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < static_cast<int>(formats.size()); ++i)
                if ((formats[static_cast<size_t>(i)].FileType == Recommended) == (pass == 0))
                    list.push_back(i);
        return list;
    }();
    return order;
}
