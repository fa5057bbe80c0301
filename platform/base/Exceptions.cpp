#include "platform/base/Exceptions.h"

#include <cstring>

void AbstractError()
{
    throw EAbstractError("Abstract Error");
}

void OutOfMemoryError()
{
    throw EOutOfMemory("Out of memory");
}

std::string SysErrorMessage(int err)
{
    char buf[256];
    // GNU strerror_r may return a static string instead of filling buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    return text ? std::string(text) : std::string();
}
