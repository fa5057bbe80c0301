// The built-in rows of the message words, kept apart from the lookup code and
// split by script so that no one file grows too large.
#pragma once

#include "imaging/core/iewords.h"

// Each returns the language's row of IEMsgWordCount UTF-8 texts (nullptr for a
// word the language has no text of its own for), or nullptr when the language's
// row lives in another file.
const char* const* IEWesternWords(TMsgLanguage Language);
const char* const* IEEasternWords(TMsgLanguage Language);
const char* const* IEAsianWords(TMsgLanguage Language);
