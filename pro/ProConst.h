// The Pro library's languages, button kinds and texts. Every caption and
// dialog text is a string of the library's own table, found by a number made
// from a language index and a text index; the bitmaps of the stock dialogs
// are found by name.
#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class TBitmap;

namespace ProConstTypes {
Q_NAMESPACE

// Dialog languages; the ordinal is the language index (Chinese, index 16,
// has texts but no dialog language).
enum TDialogLanguage : uint8_t {
    dlEnglish, dlRussian, dlUkranian, dlFrench, dlPortuguese, dlSpanish, dlGerman, dlDanish,
    dlItalian, dlSwedish, dlDutch, dlPolish, dlHungarian, dlTurkish, dlSlovak, dlKorean,
};
Q_ENUM_NS(TDialogLanguage)

// pbkCustom, pbkOk, then thirteen families of seventeen languages each: the
// ordinal of family f in language L is 2 + 17 f + L.
enum TProButtonKind : uint8_t {
    pbkCustom, pbkOk,
    pbkCancel, pbkCancelRus, pbkCancelUkr, pbkCancelFr, pbkCancelPor, pbkCancelEsp, pbkCancelGer, pbkCancelDan, pbkCancelIta,
    pbkCancelSwe, pbkCancelDut, pbkCancelPol, pbkCancelHun, pbkCancelTur, pbkCancelSlk, pbkCancelKor, pbkCancelChn,
    pbkHelp, pbkHelpRus, pbkHelpUkr, pbkHelpFr, pbkHelpPor, pbkHelpEsp, pbkHelpGer, pbkHelpDan, pbkHelpIta,
    pbkHelpSwe, pbkHelpDut, pbkHelpPol, pbkHelpHun, pbkHelpTur, pbkHelpSlk, pbkHelpKor, pbkHelpChn,
    pbkYes, pbkYesRus, pbkYesUkr, pbkYesFr, pbkYesPor, pbkYesEsp, pbkYesGer, pbkYesDan, pbkYesIta,
    pbkYesSwe, pbkYesDut, pbkYesPol, pbkYesHun, pbkYesTur, pbkYesSlk, pbkYesKor, pbkYesChn,
    pbkNo, pbkNoRus, pbkNoUkr, pbkNoFr, pbkNoPor, pbkNoEsp, pbkNoGer, pbkNoDan, pbkNoIta,
    pbkNoSwe, pbkNoDut, pbkNoPol, pbkNoHun, pbkNoTur, pbkNoSlk, pbkNoKor, pbkNoChn,
    pbkClose, pbkCloseRus, pbkCloseUkr, pbkCloseFr, pbkClosePor, pbkCloseEsp, pbkCloseGer, pbkCloseDan, pbkCloseIta,
    pbkCloseSwe, pbkCloseDut, pbkClosePol, pbkCloseHun, pbkCloseTur, pbkCloseSlk, pbkCloseKor, pbkCloseChn,
    pbkAbort, pbkAbortRus, pbkAbortUkr, pbkAbortFr, pbkAbortPor, pbkAbortEsp, pbkAbortGer, pbkAbortDan, pbkAbortIta,
    pbkAbortSwe, pbkAbortDut, pbkAbortPol, pbkAbortHun, pbkAbortTur, pbkAbortSlk, pbkAbortKor, pbkAbortChn,
    pbkRetry, pbkRetryRus, pbkRetryUkr, pbkRetryFr, pbkRetryPor, pbkRetryEsp, pbkRetryGer, pbkRetryDan, pbkRetryIta,
    pbkRetrySwe, pbkRetryDut, pbkRetryPol, pbkRetryHun, pbkRetryTur, pbkRetrySlk, pbkRetryKor, pbkRetryChn,
    pbkIgnore, pbkIgnoreRus, pbkIgnoreUkr, pbkIgnoreFr, pbkIgnorePor, pbkIgnoreEsp, pbkIgnoreGer, pbkIgnoreDan, pbkIgnoreIta,
    pbkIgnoreSwe, pbkIgnoreDut, pbkIgnorePol, pbkIgnoreHun, pbkIgnoreTur, pbkIgnoreSlk, pbkIgnoreKor, pbkIgnoreChn,
    pbkAll, pbkAllRus, pbkAllUkr, pbkAllFr, pbkAllPor, pbkAllEsp, pbkAllGer, pbkAllDan, pbkAllIta,
    pbkAllSwe, pbkAllDut, pbkAllPol, pbkAllHun, pbkAllTur, pbkAllSlk, pbkAllKor, pbkAllChn,
    pbkDone, pbkDoneRus, pbkDoneUkr, pbkDoneFr, pbkDonePor, pbkDoneEsp, pbkDoneGer, pbkDoneDan, pbkDoneIta,
    pbkDoneSwe, pbkDoneDut, pbkDonePol, pbkDoneHun, pbkDoneTur, pbkDoneSlk, pbkDoneKor, pbkDoneChn,
    pbkPrev, pbkPrevRus, pbkPrevUkr, pbkPrevFr, pbkPrevPor, pbkPrevEsp, pbkPrevGer, pbkPrevDan, pbkPrevIta,
    pbkPrevSwe, pbkPrevDut, pbkPrevPol, pbkPrevHun, pbkPrevTur, pbkPrevSlk, pbkPrevKor, pbkPrevChn,
    pbkNext, pbkNextRus, pbkNextUkr, pbkNextFr, pbkNextPor, pbkNextEsp, pbkNextGer, pbkNextDan, pbkNextIta,
    pbkNextSwe, pbkNextDut, pbkNextPol, pbkNextHun, pbkNextTur, pbkNextSlk, pbkNextKor, pbkNextChn,
    pbkFinish, pbkFinishRus, pbkFinishUkr, pbkFinishFr, pbkFinishPor, pbkFinishEsp, pbkFinishGer, pbkFinishDan, pbkFinishIta,
    pbkFinishSwe, pbkFinishDut, pbkFinishPol, pbkFinishHun, pbkFinishTur, pbkFinishSlk, pbkFinishKor, pbkFinishChn,
};
Q_ENUM_NS(TProButtonKind)

}  // namespace ProConstTypes

using ProConstTypes::TDialogLanguage;
using ProConstTypes::TProButtonKind;
using enum ProConstTypes::TDialogLanguage;
using enum ProConstTypes::TProButtonKind;

inline constexpr int ProLanguageCount = 17;
inline constexpr int ProDialogLanguageCount = 16;
inline constexpr int ProButtonKindCount = 223;

// The button families in kind order; the text index of a family's caption is
// its number plus 1 (text index 0 is OK).
enum TProButtonFamily {
    pbfCancel, pbfHelp, pbfYes, pbfNo, pbfClose, pbfAbort, pbfRetry, pbfIgnore, pbfAll, pbfDone, pbfPrev,
    pbfNext, pbfFinish,
};
inline constexpr int ProButtonFamilyCount = 13;

// The family of a kind, -1 for pbkCustom and pbkOk; its language, 0 for those.
int ProButtonFamily(TProButtonKind Kind);
int ProButtonLanguage(TProButtonKind Kind);
// The kind of a family in a language (0 to 16).
TProButtonKind ProButtonKindOf(TProButtonFamily Family, int Language);

// Per kind, indexed by ordinal: the caption's string number (0 for
// pbkCustom) and the modal result.
extern const std::array<uint16_t, ProButtonKindCount> ProButtonCaptionIds;
extern const std::array<int32_t, ProButtonKindCount> ProButtonModalResults;
bool ProButtonDefault(TProButtonKind Kind);
bool ProButtonCancel(TProButtonKind Kind);
// The caption of a kind, empty for pbkCustom.
std::string ProButtonCaption(TProButtonKind Kind);

// Dialog text numbers: 30500 + 30 L + k.
enum TProDialogText {
    pdtSelectDirectory, pdtDirectoryName, pdtDirectories, pdtDrives, pdtConfirm, pdtDirNotExist, pdtCreateDir,
    pdtConfirmation, pdtWarning, pdtInformation, pdtStop, pdtPassword, pdtEnterPassword, pdtLogin, pdtUserName,
    pdtPasswordLabel, pdtImageView,
};
inline constexpr int ProDialogTextCount = 17;
constexpr int ProDialogTextId(int Language, int Text) { return 30500 + 30 * Language + Text; }
std::string ProDialogText(int Language, TProDialogText Text);

inline constexpr int SCannotModifyImage = 30499;

// A string of the library's table by number (UTF-8); empty when the table
// has no such number. ProHasStr tells the two apart.
std::string ProLoadStr(int Id);
bool ProHasStr(int Id);

// The stock dialogs' bitmaps by name ("QUESTIONICON", "EXCLAMATIONICON",
// "INFORMATIONICON", "STOPICON" 48 x 64, "KEYICON" 32 x 32, 16 colours);
// nullptr for another name.
std::unique_ptr<TBitmap> ProLoadBitmap(const std::string& Name);
