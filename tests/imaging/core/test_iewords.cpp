/*
 * Checks the process-wide table of translated message words: the built-in texts of each language,
 * the fallback to English for any empty cell, the user row that the host fills, and the system row
 * picked from the locale variables. The MessageWords fixture reinstalls the built-in words before
 * each test. Reinstalling leaves the user and system rows and the Polish rate cell alone, so the
 * fixture blanks those cells by hand afterwards. LocaleEnv sets LC_ALL, LC_MESSAGES and LANG for
 * one scope, then restores or unsets them when the scope ends.
 */
#include "imaging/core/iewords.h"

#include "platform/base/Exceptions.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

namespace {

class MessageWords : public ::testing::Test {
protected:
    void SetUp() override { IESetDefaultTranslationWords(); }
    void TearDown() override
    {
        // Leave the process-wide table as start-up left it for the other tests.
        for (int w = 0; w < IEMsgWordCount; ++w) {
            // The reinstall below does not touch these cells, so they are blanked here one by one.
            IESetTranslationWord(msUser, static_cast<TMsgLanguageWords>(w), "");
            IESetTranslationWord(msSystem, static_cast<TMsgLanguageWords>(w), "");
        }
        // The Polish rate cell is empty among the built-ins and also survives a reinstall, so it
        // is cleared here too.
        IESetTranslationWord(msPolish, IEMSG_RATE, "");
        IESetDefaultTranslationWords();
    }
};

// Sets the three locale variables for one test and puts the old values back.
class LocaleEnv {
public:
    LocaleEnv(const char* lcAll, const char* lcMessages, const char* lang)
    {
        const char* values[] = {lcAll, lcMessages, lang};
        for (int i = 0; i < 3; ++i) {
            // Only variables that were set are saved; an empty optional later means the variable
            // was unset.
            if (const char* old = std::getenv(kNames[i]))
                FSaved[i] = old;
            // Overwrite is on, and an empty argument sets the variable to the empty string rather
            // than removing it.
            setenv(kNames[i], values[i], 1);
        }
    }
    ~LocaleEnv()
    {
        for (int i = 0; i < 3; ++i) {
            // A variable that was absent before the scope is removed again, not left empty.
            if (FSaved[i])
                setenv(kNames[i], FSaved[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }

private:
    // Same order as the constructor's arguments.
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> FSaved[3];
};

TEST_F(MessageWords, EnglishColumnIsExact)
{
    // One text per word, in the order of TMsgLanguageWords; the static_assert below catches a
    // count mismatch, and "Value" appears twice because two words share that English text.
    const char* const english[] = {
        "Preview",
        "Original",
        "Result",
        "OK",
        "Cancel",
        "Lock preview",
        "Copy Result to Original",
        "Contrast",
        "Brightness",
        "Hue",
        "Saturation",
        "Value",
        "Base color",
        "New color",
        "Luminosity",
        "Red",
        "Green",
        "Blue",
        "Filter values",
        "Presets",
        "Divisor",
        "Load",
        "Save",
        "Equalization",
        "Threshold",
        "Equalize",
        "Histogram",
        "Gray",
        "Light",
        "Left",
        "Top",
        "Width",
        "Height",
        "Color",
        "Original image quantity",
        "Lens",
        "Refraction",
        "Parameters Preview",
        "Quality",
        "DCT method",
        "Smoothing factor",
        "Gray scale",
        "Optimal Huffman",
        "Original size",
        "Compressed size",
        "Advanced",
        "Progressive",
        "Compression",
        "Image index",
        "Photometric",
        "Scanned document info",
        "Name",
        "Description",
        "Page name",
        "Page number",
        "of",
        "Horiz. Position (inch)",
        "Vert. Position (inch)",
        "Colors",
        "Transparent",
        "Transparent color",
        "Interlaced",
        "Background",
        "Horiz. Position",
        "Vert. Position",
        "Delay time",
        "Filter",
        "Wave",
        "Amplitude",
        "Wave length",
        "Phase",
        "Reflective",
        "User filter",
        "Morphing filters",
        "Window size",
        "Maximum",
        "Minimum",
        "Opening",
        "Closing",
        "Rotate",
        "Flip",
        "Horizontal",
        "Vertical",
        "Frequency domain image",
        "Select the region to clean",
        "Clear",
        "Reset",
        "Animate",
        "Load filter",
        "Save filter",
        "Bump map",
        "Print",
        "Margins",
        "inches",
        "Right",
        "Bottom",
        "Position",
        "Size",
        "Normal",
        "Fit to page",
        "Stretch to page",
        "Specified size",
        "Gamma correction",
        "Value",
        "Print Setup",
        "Left Margin",
        "Top Margin",
        "Right Margin",
        "Bottom Margin",
        "Location/size",
        "Top Left",
        "Top Center",
        "Top Right",
        "Center Left",
        "Center",
        "Center Right",
        "Bottom Left",
        "Bottom Center",
        "Bottom Right",
        "Close",
        "Apply",
        "Measure Units",
        "Units",
        "Rate",
        "All graphics",
        "Video for Windows",
        "File",
        "Mem",
        "Automatically updates your preview with the changes you have selected",
        "Print All",
        "Print Selected",
        "Common Graphic Files",
        "All Files",
    };
    static_assert(std::size(english) == IEMsgWordCount);
    for (int w = 0; w < IEMsgWordCount; ++w) {
        const auto word = static_cast<TMsgLanguageWords>(w);
        // ieMessages reads the cell as it is, while iemsg goes through the fallback; for the
        // English row both must agree.
        EXPECT_EQ(ieMessages(msEnglish, word), english[w]) << w;
        EXPECT_EQ(iemsg(word, msEnglish), english[w]) << w;
    }
}

TEST_F(MessageWords, PreviewAndCancelOfEveryLanguage)
{
    struct Row {
        TMsgLanguage language;
        const char* preview;
        const char* cancel;
    };
    const Row rows[] = {
        {msEnglish, "Preview", "Cancel"},
        {msItalian, "Anteprima", "Annulla"},
        {msGerman, "Vorschau", "Abbrechen"},
        {msSpanish, "Vista Previa", "Cancelar"},
        {msFrench, "Prévisualisation", "Annuler"},
        {msPortuguese, "Visualizar", "Cancelar"},
        {msGreek, "Προεπισκόπηση", "Άκυρο"},
        {msRussian, "Просмотр", "Отмена"},
        {msDutch, "Voorbeeld", "Annuleren"},
        {msSwedish, "Granska", "Avbryt"},
        {msPolish, "Podgląd", "Anuluj"},
        {msJapanese, "プレビュー", "キャンセル"},
        {msCzech, "Náhled", "Storno"},
        {msFinnish, "Esikatselu", "Peruuta"},
        {msFarsi, "پيش نمايش", "صرف نظر"},
        {msChinese, "预览", "取消"},
        {msChineseTraditional, "預覽", "取消"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(iemsg(IEMSG_PREVIEW, r.language), r.preview) << r.language;
        EXPECT_EQ(iemsg(IEMSG_CANCEL, r.language), r.cancel) << r.language;
    }
}

TEST_F(MessageWords, BuiltinRowsAreCompleteButPolishRate)
{
    for (int l = 0; l < IEMsgLanguageCount; ++l) {
        const auto language = static_cast<TMsgLanguage>(l);
        const bool builtin = language != msSystem && language != msUser;
        for (int w = 0; w < IEMsgWordCount; ++w) {
            const auto word = static_cast<TMsgLanguageWords>(w);
            // A hole is an empty cell: every cell of the system and user rows, and among the
            // built-in rows only the Polish rate.
            const bool hole = !builtin || (language == msPolish && word == IEMSG_RATE);
            EXPECT_EQ(ieMessages(language, word).empty(), hole) << l << " " << w;
        }
    }
    // iemsg fills that hole with the English text.
    EXPECT_EQ(iemsg(IEMSG_RATE, msPolish), "Rate");
}

TEST_F(MessageWords, UserLanguageFallsBackToEnglishUntilSet)
{
    // The user row starts empty, so each word reads as English until it is set.
    EXPECT_EQ(iemsg(IEMSG_OK, msUser), "OK");
    EXPECT_EQ(iemsg(IEMSG_CLOSE2, msUser), "Close");
    IESetTranslationWord(msUser, IEMSG_OK, "Va bene");
    EXPECT_EQ(iemsg(IEMSG_OK, msUser), "Va bene");
    // Setting one cell changes only that cell; Cancel still falls back.
    EXPECT_EQ(iemsg(IEMSG_CANCEL, msUser), "Cancel");
}

TEST_F(MessageWords, EmptyTextFallsBackToEnglish)
{
    // Blanking a built-in cell makes it fall back as well, while the rest of the German row stays.
    IESetTranslationWord(msGerman, IEMSG_CANCEL, "");
    EXPECT_EQ(iemsg(IEMSG_CANCEL, msGerman), "Cancel");
    EXPECT_EQ(iemsg(IEMSG_PREVIEW, msGerman), "Vorschau");
}

TEST_F(MessageWords, ReinstallRestoresBuiltinsAndKeepsHostCells)
{
    IESetTranslationWord(msGerman, IEMSG_CANCEL, "Weg");
    IESetTranslationWord(msUser, IEMSG_OK, "Jawohl");
    IESetTranslationWord(msPolish, IEMSG_RATE, "Tempo");
    // The reinstall rewrites the built-in German cell but keeps what the host put in the user row
    // and in the Polish rate hole.
    IESetDefaultTranslationWords();
    EXPECT_EQ(iemsg(IEMSG_CANCEL, msGerman), "Abbrechen");
    EXPECT_EQ(iemsg(IEMSG_OK, msUser), "Jawohl");
    EXPECT_EQ(iemsg(IEMSG_RATE, msPolish), "Tempo");
}

TEST(MessageWordsLocale, LocaleNameToLanguage)
{
    struct Row {
        const char* locale;
        TMsgLanguage language;
    };
    // The language code before '_' picks the row, and codeset and modifier suffixes are ignored.
    // Chinese needs its region: TW and HK give traditional, CN gives simplified, and SG or a bare
    // zh give English. Languages without a row, C, POSIX and the empty name all give English.
    const Row rows[] = {
        {"zh_SG.UTF-8", msEnglish},
        {"zh_TW.UTF-8", msChineseTraditional},
        {"zh_HK", msChineseTraditional},
        {"zh_CN.GB2312", msChinese},
        {"zh", msEnglish},
        {"fr_FR.UTF-8", msFrench},
        {"fr_CA", msFrench},
        {"de_AT@euro", msGerman},
        {"pt_BR.UTF-8", msPortuguese},
        {"pl_PL.UTF-8", msPolish},
        {"fa_IR", msFarsi},
        {"el_GR.UTF-8", msGreek},
        {"nb_NO.UTF-8", msEnglish},
        {"xx_YY", msEnglish},
        {"C", msEnglish},
        {"C.UTF-8", msEnglish},
        {"POSIX", msEnglish},
        {"", msEnglish},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IEMsgLanguageOfLocale(r.locale), r.language) << r.locale;
}

TEST_F(MessageWords, SystemLanguageFollowsLocaleVariables)
{
    {
        // An empty LC_ALL or LC_MESSAGES counts as unset here, so LANG decides.
        LocaleEnv env("", "", "pl_PL.UTF-8");
        EXPECT_EQ(iemsg(IEMSG_PREVIEW, msSystem), "Podgląd");
        // The Polish row has no rate text: English, never an empty label.
        EXPECT_EQ(iemsg(IEMSG_RATE, msSystem), "Rate");
    }
    {
        // LC_MESSAGES outranks LANG.
        LocaleEnv env("", "sv_SE.UTF-8", "pl_PL.UTF-8");
        EXPECT_EQ(iemsg(IEMSG_CANCEL, msSystem), "Avbryt");
    }
    {
        // LC_ALL outranks both and is returned as the locale name unchanged.
        LocaleEnv env("ja_JP.UTF-8", "sv_SE.UTF-8", "pl_PL.UTF-8");
        EXPECT_EQ(IESystemLocaleName(), "ja_JP.UTF-8");
        EXPECT_EQ(iemsg(IEMSG_CANCEL, msSystem), "キャンセル");
    }
    {
        // With all three empty the name is "C", which maps to English.
        LocaleEnv env("", "", "");
        EXPECT_EQ(IESystemLocaleName(), "C");
        EXPECT_EQ(iemsg(IEMSG_CANCEL, msSystem), "Cancel");
    }
}

TEST_F(MessageWords, OutOfRangeCellIsRefused)
{
    // One past the last language or word is refused with EInvalidArgument, for writing and reading
    // alike.
    EXPECT_THROW(IESetTranslationWord(static_cast<TMsgLanguage>(IEMsgLanguageCount), IEMSG_OK, "x"),
                 EInvalidArgument);
    EXPECT_THROW(iemsg(static_cast<TMsgLanguageWords>(IEMsgWordCount), msEnglish), EInvalidArgument);
}

}  // namespace
