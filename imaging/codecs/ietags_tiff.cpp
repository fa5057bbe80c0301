// The parts of the tags unit that read through the TIFF codec: the typed
// getters over one IFD and the reader of a file's or stream's page.
#include "imaging/codecs/tifffilt.h"
#include "imaging/core/ietags.h"
#include "platform/base/Exceptions.h"

// Each getter passes Tag and FEnv, the directory a constructor loaded, to a TIFF codec reader and
// returns that reader's answer unchanged.
std::string TIETagsAccess::GetMiniString(uint16_t Tag) const { return TIFFReadMiniString(FEnv, Tag); }
std::string TIETagsAccess::GetString(uint16_t Tag) const { return TIFFReadString(FEnv, Tag); }
std::vector<uint8_t> TIETagsAccess::GetRawData(uint16_t Tag) const { return TIFFReadRawData(FEnv, Tag); }
int32_t TIETagsAccess::GetIntegerArray(uint16_t Tag, std::vector<int32_t>& Values) const
{
    return TIFFReadArrayIntegers(FEnv, Values, Tag);
}
int32_t TIETagsAccess::GetIntegerIndexed(uint16_t Tag, int32_t Index) const
{
    return TIFFReadIndexValN(FEnv, Tag, Index);
}
double TIETagsAccess::GetRationalIndexed(uint16_t Tag, int32_t Index) const
{
    return TIFFReadRationalIndex(FEnv, Tag, Index);
}
double TIETagsAccess::GetRational(uint16_t Tag) const { return TIFFReadSingleRational(FEnv, Tag); }
// The 0 handed on is the reader's default value.
int32_t TIETagsAccess::GetInteger(uint16_t Tag) const { return TIFFReadSingleValDef(FEnv, Tag, 0); }
int32_t TIETagsAccess::TagLength(uint16_t Tag) const { return TIFFGetDataLength(FEnv, Tag); }
// The tag is present only when TIFFFindTAG gives an index of 0 or more.
bool TIETagsAccess::TagExists(uint16_t Tag) const { return TIFFFindTAG(Tag, FEnv) >= 0; }

TIETIFTagsReader::TIETIFTagsReader(const std::string& FileName, int32_t PageIndex)
{
    // A file that cannot be opened leaves FOwned empty and nothing loaded; the exception does not
    // leave the constructor.
    try {
        FOwned = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    } catch (const Exception&) {
        return;
    }
    // FOwned keeps the file stream alive as long as the reader, so whatever FEnv holds of it stays
    // usable.
    TIFFLoadTags(*FOwned, FPages, PageIndex, FEnv);
}

// Nothing is owned here: the caller's stream must outlive the reader.
TIETIFTagsReader::TIETIFTagsReader(TStream& Stream, int32_t PageIndex)
{
    TIFFLoadTags(Stream, FPages, PageIndex, FEnv);
}

// Reads the directory whose offset Parent stores in Tag, with the parent's byte order, stream and
// base.
TIETIFTagsReader::TIETIFTagsReader(const TIETIFTagsReader& Parent, uint16_t Tag)
{
    FEnv.Intel = Parent.FEnv.Intel;
    FEnv.Stream = Parent.FEnv.Stream;
    FEnv.StreamBase = Parent.FEnv.StreamBase;
    const int32_t offset = Parent.GetInteger(Tag);
    // With no stream from the parent, or with a zero or negative offset (GetInteger's default is
    // 0), the reader stays empty.
    if (!FEnv.Stream || offset <= 0)
        return;
    int32_t count = 0;
    TIFFReadIFD(0, offset, FEnv, count);
}
