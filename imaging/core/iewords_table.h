// The built-in rows of the message words, kept apart from the lookup code and
// split by script so that no one file grows too large.
#pragma once

#include "imaging/core/iewords.h"

// One UTF-8 text per word in key order, IEMsgWordCount of them; nullptr for a
// word the language has no text of its own for.
extern const char* const IEWordsEnglish[];
extern const char* const IEWordsItalian[];
extern const char* const IEWordsGerman[];
extern const char* const IEWordsSpanish[];
extern const char* const IEWordsFrench[];
extern const char* const IEWordsPortuguese[];
extern const char* const IEWordsGreek[];
extern const char* const IEWordsRussian[];
extern const char* const IEWordsDutch[];
extern const char* const IEWordsSwedish[];
extern const char* const IEWordsPolish[];
extern const char* const IEWordsJapanese[];
extern const char* const IEWordsCzech[];
extern const char* const IEWordsFinnish[];
extern const char* const IEWordsFarsi[];
extern const char* const IEWordsChinese[];
extern const char* const IEWordsChineseTraditional[];
