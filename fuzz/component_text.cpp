// The form-text parser over arbitrary bytes, and each parsed stream converted
// back to text; the same bytes also go to the binary-to-text conversion as a
// stream. Bad input must end in an exception, never a crash or a hang.
#include <cstdint>
#include <string>

#include "platform/base/ComponentStream.h"
#include "platform/base/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string Input(reinterpret_cast<const char*>(data), size);
    try {
        TStringStream Text(Input);
        TStringStream Binary;
        ObjectTextToBinary(Text, Binary);
        // What the parser made must convert back and parse again.
        Binary.SetPosition(0);
        TStringStream Again;
        ObjectBinaryToText(Binary, Again);
        Again.SetPosition(0);
        TStringStream Binary2;
        ObjectTextToBinary(Again, Binary2);
    } catch (const Exception&) {
    }
    try {
        TStringStream Raw(Input);
        TStringStream Out;
        ObjectBinaryToText(Raw, Out);
    } catch (const Exception&) {
    }
    return 0;
}
