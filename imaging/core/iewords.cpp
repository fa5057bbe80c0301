/*
 * Keeps one process-wide table of message texts, indexed by language and word.
 * IESetDefaultTranslationWords fills it from the built-in per-language rows, and
 * IESetTranslationWord overwrites single cells. Lookups go through ieMessages, which returns the
 * raw cell, or iemsg, which first resolves msSystem from the environment's locale and then
 * substitutes the English text for an empty cell. Each cell starts as an empty string until
 * something writes it.
 */
#include "imaging/core/iewords.h"

#include "imaging/core/iewords_table.h"
#include "platform/base/Exceptions.h"

#include <array>
#include <cstdlib>

namespace {

using TMessageTable = std::array<std::array<std::string, IEMsgWordCount>, IEMsgLanguageCount>;

// Function-local so that a unit's start-up code may fill it before this file's
// globals would be constructed.
TMessageTable& Table()
{
    static TMessageTable table;
    return table;
}

// Takes plain ints so that a value cast into either enum outside its range is still caught: for
// example, Language 19 equals IEMsgLanguageCount and throws EInvalidArgument.
void CheckCell(int Language, int Word)
{
    if (Language < 0 || Language >= IEMsgLanguageCount)
        throw EInvalidArgument("Message language out of range (" + std::to_string(Language) + ")");
    if (Word < 0 || Word >= IEMsgWordCount)
        throw EInvalidArgument("Message word out of range (" + std::to_string(Word) + ")");
}

// By language in ordinal order; msSystem and msUser have no built-in row.
const char* const* const BuiltinRows[IEMsgLanguageCount] = {
    nullptr,
    IEWordsEnglish,
    IEWordsItalian,
    IEWordsGerman,
    IEWordsSpanish,
    IEWordsFrench,
    IEWordsPortuguese,
    IEWordsGreek,
    IEWordsRussian,
    IEWordsDutch,
    IEWordsSwedish,
    IEWordsPolish,
    IEWordsJapanese,
    IEWordsCzech,
    IEWordsFinnish,
    IEWordsFarsi,
    IEWordsChinese,
    IEWordsChineseTraditional,
    nullptr,
};

}  // namespace

void IESetDefaultTranslationWords()
{
    for (int l = 0; l < IEMsgLanguageCount; ++l) {
        const auto lang = static_cast<TMsgLanguage>(l);
        // A null row (msSystem, msUser) is skipped, so a repeated call leaves the host's texts in
        // those rows untouched.
        const char* const* row = BuiltinRows[l];
        if (!row)
            continue;
        // A null cell, such as Polish IEMSG_RATE, is skipped, so that cell keeps whatever it held,
        // empty by default, and iemsg serves English for it.
        for (int w = 0; w < IEMsgWordCount; ++w)
            if (row[w])
                IESetTranslationWord(lang, static_cast<TMsgLanguageWords>(w), row[w]);
    }
}

void IESetTranslationWord(TMsgLanguage Language, TMsgLanguageWords Word, const std::string& Text)
{
    CheckCell(Language, Word);
    Table()[Language][Word] = Text;
}

const std::string& ieMessages(TMsgLanguage Language, TMsgLanguageWords Word)
{
    CheckCell(Language, Word);
    return Table()[Language][Word];
}

std::string iemsg(TMsgLanguageWords Word, TMsgLanguage Language)
{
    // The msSystem row itself is never read here, because the language is first replaced by the
    // concrete language of the locale.
    if (Language == msSystem)
        Language = IEMsgLanguageOfLocale(IESystemLocaleName());
    const std::string& text = ieMessages(Language, Word);
    // An empty cell falls back to English for msSystem too: on a Polish
    // system the rate label would otherwise be blank.
    return text.empty() ? Table()[msEnglish][Word] : text;
}

TMsgLanguage IEMsgLanguageOfLocale(std::string_view Locale)
{
    // language[_territory][.codeset][@modifier]
    const std::string_view name = Locale.substr(0, Locale.find_first_of(".@"));
    // For "zh_TW.UTF-8", name is "zh_TW", sep is 2, lang is "zh" and territory is "TW"; without
    // '_', territory stays empty.
    const size_t sep = name.find('_');
    std::string lang(name.substr(0, sep));
    std::string territory(sep == std::string_view::npos ? std::string_view() : name.substr(sep + 1));
    // The ASCII-only case folding lets "ZH_tw" match the same way as "zh_TW"; other bytes pass
    // through unchanged.
    for (char& c : lang)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (char& c : territory)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');

    if (lang == "zh") {
        // Taiwan and Hong Kong read the traditional texts, the mainland the
        // simplified ones; every other Chinese region gets English.
        if (territory == "TW" || territory == "HK")
            return msChineseTraditional;
        if (territory == "CN")
            return msChinese;
        return msEnglish;
    }
    struct Entry {
        const char* code;
        TMsgLanguage language;
    };
    static constexpr Entry entries[] = {
        {"cs", msCzech},   {"de", msGerman},   {"el", msGreek},      {"en", msEnglish},   {"es", msSpanish},
        {"fi", msFinnish}, {"fr", msFrench},   {"it", msItalian},    {"ja", msJapanese},  {"nl", msDutch},
        {"pl", msPolish},  {"pt", msPortuguese}, {"ru", msRussian},  {"sv", msSwedish},   {"fa", msFarsi},
    };
    // Locales such as "C" or "POSIX" match no code and fall through to English.
    for (const Entry& e : entries)
        if (lang == e.code)
            return e.language;
    return msEnglish;
}

std::string IESystemLocaleName()
{
    // The first non-empty variable wins, so an empty LC_ALL= is treated as unset and LC_MESSAGES
    // is tried next.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value)
            return value;
    }
    return "C";
}
