// The TIFF tag readers of their own: the file editor reading every page with
// its tags and data blocks, the tag reader of one page and its EXIF and GPS
// sub-IFDs, and the one-IFD handler the maker note lives in. Any bytes must
// be read or refused without a stray access or an allocation the data cannot
// justify; every getter answers for every entry read; what the editor holds
// is written as a TIFF that it reads back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/core/ietags.h"
#include "imaging/io/ietiffhandler.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

namespace {

void ReadEveryTag(const TIETagsAccess& tags)
{
    for (const TTIFFTAG& t : tags.Env().Tags) {
        const uint16_t code = t.IdTag;
        (void)tags.GetMiniString(code);
        (void)tags.GetString(code);
        (void)tags.GetRawData(code);
        std::vector<int32_t> values;
        (void)tags.GetIntegerArray(code, values);
        const int32_t n = tags.TagLength(code);
        for (int32_t i : {0, n - 1, n})
            (void)tags.GetIntegerIndexed(code, i), (void)tags.GetRationalIndexed(code, i);
        (void)tags.GetRational(code);
        (void)tags.GetInteger(code);
        (void)tags.TagExists(code);
    }
}

void EditorReads(const std::string& bytes)
{
    TStringStream in(bytes);
    TIETIFFHandler h;
    if (!h.ReadStream(in))
        return;
    for (int32_t p = 0; p < h.GetPagesCount(); ++p)
        for (int32_t i = 0; i < h.GetTagsCount(p); ++i) {
            const int32_t n = h.GetTagLength(p, i);
            (void)h.GetTagCode(p, i), (void)h.GetTagType(p, i), (void)h.GetTagLengthInBytes(p, i);
            for (int32_t e : {0, n - 1, n}) {
                (void)h.GetInteger(p, i, e);
                (void)h.GetFloat(p, i, e);
                (void)h.GetValue(p, i, e);
            }
            (void)h.GetString(p, i);
            (void)h.GetTagDescription(p, i);
        }
    if (h.GetPagesCount() == 0)
        return;
    TStringStream out("");
    h.WriteStream(out);
    out.SetPosition(0);
    TIETIFFHandler back;
    if (!back.ReadStream(out) || back.GetPagesCount() != h.GetPagesCount())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        EditorReads(bytes);
        TStringStream in(bytes);
        TIETIFTagsReader first(in, 0);
        ReadEveryTag(first);
        for (uint16_t sub : {uint16_t(34665), uint16_t(34853)}) {
            TIETIFTagsReader ifd(first, sub);
            ReadEveryTag(ifd);
        }
        if (first.GetPagesCount() > 1) {
            in.SetPosition(0);
            TIETIFTagsReader last(in, first.GetPagesCount() - 1);
            ReadEveryTag(last);
        }
        TIETagsHandler note;
        note.Stream().WriteBuffer(data, static_cast<int64_t>(size));
        note.Stream().SetPosition(0);
        note.Update();
        ReadEveryTag(note);
    } catch (const Exception&) {
        // Allocation failures are reported, not crashes.
    }
    return 0;
}
