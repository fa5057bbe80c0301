// The component-stream conversions over strings, for tests.
#pragma once

#include <string>

#include "platform/base/ComponentStream.h"
#include "platform/base/Streams.h"

// Text form in, binary form out, each passing through an in-memory stream.
inline std::string TextToBinary(const std::string& Text)
{
    TStringStream In(Text);
    TStringStream Out;
    ObjectTextToBinary(In, Out);
    return Out.DataString();
}

// The reverse conversion: binary form in, text form out, as one string.
inline std::string BinaryToText(const std::string& Binary)
{
    TStringStream In(Binary);
    TStringStream Out;
    ObjectBinaryToText(In, Out);
    return Out.DataString();
}
