// The Pro string table, button kinds and bitmaps.
#include <gtest/gtest.h>

#include <set>

#include "platform/gui/Graphics.h"
#include "pro/ProConst.h"

namespace {

// Kinds from pbkCancel on come in families of 17 languages: kind = 2 + 17·family + language, and
// caption id = 30100 + 20·language + family + 1. For pbkNextPol that gives 200 = 2 + 17·11 + 11,
// and id = 30100 + 220 + 12 = 30332.
TEST(ProConst, KindOrdinalsAndCaptionNumbersFollowTheFormulas)
{
    struct {
        TProButtonKind Kind;
        int Ordinal, CaptionId;
    } const cases[] = {
        {pbkCustom, 0, 0},       {pbkOk, 1, 30100},          {pbkCancel, 2, 30101},     {pbkCancelRus, 3, 30121},
        {pbkHelp, 19, 30102},    {pbkYesSlk, 50, 30138},     {pbkYesKor, 51, 30403},    {pbkFinishChn, 222, 30433},
        {pbkNextPol, 200, 30332}, {pbkNextHun, 201, 30352}, {pbkCloseGer, 76, 30225},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ordinal);
        EXPECT_EQ(int(c.Kind), c.Ordinal);
        // pbkYesSlk breaks the rule: the formula would give it 30383, but its number is 30138.
        EXPECT_EQ(ProButtonCaptionIds[c.Kind], c.CaptionId);
    }
    EXPECT_EQ(ProButtonKindOf(pbfNext, 11), pbkNextPol);
    EXPECT_EQ(ProButtonFamily(pbkFinishChn), pbfFinish);
    EXPECT_EQ(ProButtonLanguage(pbkFinishChn), 16);
    // pbkOk belongs to no family, and pbkCustom has caption number 0.
    EXPECT_EQ(ProButtonFamily(pbkOk), -1);
}

// Each family's modal result and its default and cancel roles are listed once, and every language
// of the family must share them.
TEST(ProConst, EveryKindHasItsFamilysResultAndRoles)
{
    struct {
        int Result;
        bool Default, Cancel;
    } const families[ProButtonFamilyCount] = {
        {2, false, true}, {0, false, false}, {6, true, false}, {7, false, true},  {0, false, false},
        {3, false, false}, {4, false, false}, {5, false, false}, {8, false, false}, {9, true, false},
        {0, false, false}, {0, true, false}, {10, true, false},
    };
    // pbkOk stands outside the families, so it is checked on its own: result 1, default but not
    // cancel.
    EXPECT_EQ(ProButtonModalResults[pbkOk], 1);
    EXPECT_TRUE(ProButtonDefault(pbkOk));
    EXPECT_FALSE(ProButtonCancel(pbkOk));
    EXPECT_EQ(ProButtonModalResults[pbkCustom], 0);
    for (int k = pbkCancel; k < ProButtonKindCount; k++) {
        const auto kind = static_cast<TProButtonKind>(k);
        // The family index is (k - 2) / 17; for k = 51 that is 49 / 17 = 2, which picks {6, true,
        // false}.
        const auto& f = families[(k - 2) / 17];
        SCOPED_TRACE(k);
        EXPECT_EQ(ProButtonModalResults[k], f.Result);
        EXPECT_EQ(ProButtonDefault(kind), f.Default);
        EXPECT_EQ(ProButtonCancel(kind), f.Cancel);
    }
}

TEST(ProConst, EnglishAndRussianTextsAreExact)
{
    const char* english[] = {"OK",       "Cancel", "&Help",  "&Yes",   "&No",    "&Close",   "Abort",
                             "&Retry",   "&Ignore", "&All",  "&Done",  "< &Back", "&Next >", "&Finish"};
    const char* russian[] = {"Отмена",      "&Справка", "&Да",    "&Нет",     "&Закрыть",  "С&топ",     "П&овтор",
                             "&Пропустить", "&Всё",     "&Готово", "< &Назад", "&Далее >", "&Завершить"};
    // English captions stand at 30100 to 30113 in family order after OK; the Russian ones start at
    // 30121 because Russian has no OK of its own.
    for (int k = 0; k < 14; k++)
        EXPECT_EQ(ProLoadStr(30100 + k), english[k]) << k;
    for (int k = 1; k < 14; k++)
        EXPECT_EQ(ProLoadStr(30120 + k), russian[k - 1]) << k;
    EXPECT_EQ(ProButtonCaption(pbkYesRus), "&Да");
    EXPECT_EQ(ProButtonCaption(pbkOk), "OK");
    EXPECT_EQ(ProButtonCaption(pbkCustom), "");

    const char* englishTexts[] = {"Select Directory",
                                  "Directory &Name:",
                                  "&Directories:",
                                  "Dri&ves:",
                                  "Confirm",
                                  "This directory does not exist:",
                                  "Do you wish to create this directory?",
                                  "Confirmation",
                                  "Warning",
                                  "Information",
                                  "Stop",
                                  "Password",
                                  "&Enter password:",
                                  "Login",
                                  "&User Name:",
                                  "&Password:",
                                  "Image View"};
    const char* russianTexts[] = {"Выбор каталога", "&Имя каталога:", "&Каталоги:", "&Диски:", "Подтверждение",
                                  "Такого каталога не существует:", "Создать?", "Подтверждение", "Предупреждение",
                                  "Информация", "Стоп", "Ввод пароля", "&Введите пароль:", "Ввод пароля доступа",
                                  "&Имя пользователя:", "&Пароль:", "Просмотр изображения"};
    // English dialog texts stand at 30500 onward; ProDialogText with language 1 gives the Russian
    // ones.
    for (int k = 0; k < ProDialogTextCount; k++) {
        EXPECT_EQ(ProLoadStr(30500 + k), englishTexts[k]) << k;
        EXPECT_EQ(ProDialogText(1, static_cast<TProDialogText>(k)), russianTexts[k]) << k;
    }
    // The number just below the dialog texts holds another English text.
    EXPECT_EQ(ProLoadStr(30499), "Can only modify an image if it contains a bitmap");
}

TEST(ProConst, EveryNumberTheFormulasGiveExistsInEveryLanguage)
{
    // From pbkOk on, every kind's caption number must resolve; pbkCustom's number 0 is left out.
    for (int k = pbkOk; k < ProButtonKindCount; k++)
        EXPECT_TRUE(ProHasStr(ProButtonCaptionIds[k])) << k;
    for (int l = 0; l < ProLanguageCount; l++)
        for (int k = 0; k < ProDialogTextCount; k++)
            EXPECT_FALSE(ProLoadStr(ProDialogTextId(l, k)).empty()) << l << " " << k;
    // The Chinese texts stand at 30980 to 30996.
    EXPECT_TRUE(ProHasStr(30980));
    EXPECT_TRUE(ProHasStr(30996));
    // The number one past the last Chinese text holds nothing.
    EXPECT_FALSE(ProHasStr(30997));
    // The Slovak yes stands at 30138, so its own place is a hole.
    EXPECT_FALSE(ProHasStr(30383));
    EXPECT_EQ(ProLoadStr(30138), "&Áno");
    EXPECT_FALSE(ProHasStr(30120));  // no OK of its own in Russian
    EXPECT_EQ(ProLoadStr(30332), "&Nastкpny >");
    EXPECT_EQ(ProLoadStr(30352), "&Kцvetkezф >");
}

TEST(ProConst, EachOtherLanguageIsTranslated)
{
    for (int l = 1; l < ProLanguageCount; l++) {
        SCOPED_TRACE(l);
        int same = 0;
        std::set<std::string> captions;
        for (int k = 1; k < 14; k++) {
            // Language 14 takes its Yes from 30138, as the Slovak exception above shows, so its
            // empty place at 30383 is skipped.
            const int id = l == 14 && k == 3 ? 30138 : 30100 + 20 * l + k;
            // A bool added to an int counts 1 for each text that is equal to its English one.
            same += ProLoadStr(id) == ProLoadStr(30100 + k);
            captions.insert(ProLoadStr(id));
        }
        for (int k = 0; k < ProDialogTextCount; k++)
            same += ProLoadStr(ProDialogTextId(l, k)) == ProLoadStr(ProDialogTextId(0, k));
        // A word the language shares with English now and then, no more.
        EXPECT_LE(same, 4);
        // Thirteen distinct captions mean no two buttons of one language share a text.
        EXPECT_EQ(captions.size(), 13u);
    }
}

// Four icons are 48 by 64 and KEYICON is 32 by 32, all in the 4-bit pixel format; an unknown name
// gives a null pointer.
TEST(ProConst, DialogBitmapsHaveTheirSizesIn16Colours)
{
    for (const char* name : {"QUESTIONICON", "EXCLAMATIONICON", "INFORMATIONICON", "STOPICON", "KEYICON"}) {
        SCOPED_TRACE(name);
        const std::unique_ptr<TBitmap> b = ProLoadBitmap(name);
        ASSERT_TRUE(b);
        const bool key = std::string(name) == "KEYICON";
        EXPECT_EQ(b->Width(), key ? 32 : 48);
        EXPECT_EQ(b->Height(), key ? 32 : 64);
        EXPECT_EQ(b->PixelFormat(), pf4bit);
    }
    EXPECT_FALSE(ProLoadBitmap("NOSUCHICON"));
}

}  // namespace
