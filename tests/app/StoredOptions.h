// The options dialog's stored value as the registry keeps it.
#pragma once

#include <QDir>

#include <string>

#include "platform/base/Strings.h"
#include "tests/propstorage/OptionsListing.h"

// The stored text of the installed values; @FOLDER@ is the home folder.
inline const char* const DefaultText = kStoredOptionsListing;

inline std::string DefaultStoredText()
{
    return StringReplaceAll(StringReplaceAll(DefaultText, "@FOLDER@", QDir::homePath().toStdString()), "\n", "\r\n");
}
