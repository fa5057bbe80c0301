// The library's message words: every dialog text is looked up by word and
// language with iemsg.
#pragma once

#include <string>
#include <string_view>

enum TMsgLanguage {
    msSystem,
    msEnglish,
    msItalian,
    msGerman,
    msSpanish,
    msFrench,
    msPortuguese,
    msGreek,
    msRussian,
    msDutch,
    msSwedish,
    msPolish,
    msJapanese,
    msCzech,
    msFinnish,
    msFarsi,
    msChinese,
    msChineseTraditional,
    msUser,
};

constexpr int IEMsgLanguageCount = 19;

enum TMsgLanguageWords {
    IEMSG_PREVIEW,
    IEMSG_SOURCE,
    IEMSG_RESULT,
    IEMSG_OK,
    IEMSG_CANCEL,
    IEMSG_LOCKPREVIEW,
    IEMSG_COPYRESULTTOSOURCE,
    IEMSG_CONTRAST,
    IEMSG_BRIGHTNESS,
    IEMSG_HUE,
    IEMSG_SATURATION,
    IEMSG_VALUE,
    IEMSG_BASECOLOR,
    IEMSG_NEWCOLOR,
    IEMSG_LUMINOSITY,
    IEMSG_RED,
    IEMSG_GREEN,
    IEMSG_BLUE,
    IEMSG_FILTERVALUES,
    IEMSG_PRESETS,
    IEMSG_DIVISOR,
    IEMSG_LOAD,
    IEMSG_SAVE,
    IEMSG_EQUALIZATION,
    IEMSG_THRESHOLD,
    IEMSG_EQUALIZE,
    IEMSG_HISTOGRAM,
    IEMSG_GRAY,
    IEMSG_LIGHT,
    IEMSG_LEFT,
    IEMSG_TOP,
    IEMSG_WIDTH,
    IEMSG_HEIGHT,
    IEMSG_COLOR,
    IEMSG_SOURCEIMAGEQUANTITY,
    IEMSG_LENS,
    IEMSG_REFRACTION,
    IEMSG_PARAMETERSPREVIEW,
    IEMSG_QUALITY,
    IEMSG_DCTMETHOD,
    IEMSG_SMOOTHINGFACTOR,
    IEMSG_GRAYSCALE,
    IEMSG_OPTIMALHUFFMAN,
    IEMSG_ORIGINALSIZE,
    IEMSG_COMPRESSEDSIZE,
    IEMSG_ADVANCED,
    IEMSG_PROGRESSIVE,
    IEMSG_COMPRESSION,
    IEMSG_IMAGEINDEX,
    IEMSG_PHOTOMETRIC,
    IEMSG_SCANNDEDDOCUMENTINFO,
    IEMSG_NAME,
    IEMSG_DESCRIPTION,
    IEMSG_PAGENAME,
    IEMSG_PAGENUMBER,
    IEMSG_OF,
    IEMSG_HORIZPOSITIONINCH,
    IEMSG_VERTPOSITIONINCH,
    IEMSG_COLORS,
    IEMSG_TRANSPARENT,
    IEMSG_TRANSPARENTCOLOR,
    IEMSG_INTERLACED,
    IEMSG_BACKGROUND,
    IEMSG_HORIZPOSITION,
    IEMSG_VERTPOSITION,
    IEMSG_DELAYTIME,
    IEMSG_FILTER,
    IEMSG_WAVE,
    IEMSG_AMPLITUDE,
    IEMSG_WAVELENGTH,
    IEMSG_PHASE,
    IEMSG_REFLECTIVE,
    IEMSG_USERFILTER,
    IEMSG_MORPHFILTER,
    IEMSG_WINDOWSIZE,
    IEMSG_MAXIMUM,
    IEMSG_MINIMUM,
    IEMSG_OPEN,
    IEMSG_CLOSE,
    IEMSG_ROTATE,
    IEMSG_FLIP,
    IEMSG_FLIPHOR,
    IEMSG_FLIPVER,
    IEMSG_FREQUENCYDOMAINIMAGE,
    IEMSG_SELECTTHEREGIONTOCLEAR,
    IEMSG_CLEAR,
    IEMSG_RESET,
    IEMSG_ANIMATE,
    IEMSG_LOADFILTER,
    IEMSG_SAVEFILTER,
    IEMSG_BUMPMAP,
    IEMSG_PRINT,
    IEMSG_MARGINS,
    IEMSG_INCHES,
    IEMSG_RIGHT,
    IEMSG_BOTTOM,
    IEMSG_POSITION,
    IEMSG_SIZE,
    IEMSG_NORMAL,
    IEMSG_FITTOPAGE,
    IEMSG_STRETCHTOPAGE,
    IEMSG_SPECIFIEDSIZE,
    IEMSG_GAMMACORRECTION,
    IEMSG_VALUE2,
    IEMSG_PRINTSETUP,
    IEMSG_LEFTMARGIN,
    IEMSG_TOPMARGIN,
    IEMSG_RIGHTMARGIN,
    IEMSG_BOTTOMMARGIN,
    IEMSG_LOCATIONSIZE,
    IEMSG_TOPLEFT,
    IEMSG_TOPCENTER,
    IEMSG_TOPRIGHT,
    IEMSG_CENTERLEFT,
    IEMSG_CENTER,
    IEMSG_CENTERRIGHT,
    IEMSG_BOTTOMLEFT,
    IEMSG_BOTTOMCENTER,
    IEMSG_BOTTOMRIGHT,
    IEMSG_CLOSE2,
    IEMSG_APPLY,
    IEMSG_MEASUREUNITS,
    IEMSG_UNITS,
    IEMSG_RATE,
    IEMSG_ALLGRAPHICS,
    IEMSG_VIDEOFORWINDOWS,
    IEMSG_FILE,
    IEMSG_MEM,
    IEMSG_LOCKPREVIEWHINT,
    IEMSG_PRINTALL,
    IEMSG_PRINTSELECTED,
    IEMSG_COMMONGRAPHICFILES,
    IEMSG_ALLFILES,
};

constexpr int IEMsgWordCount = 133;

// Installs the built-in texts of every language (library start-up). Calling it
// again restores them; the msSystem and msUser rows keep what the host set.
void IESetDefaultTranslationWords();

// Replaces the text of one (language, word) cell; an empty text makes iemsg
// fall back to English for that cell.
void IESetTranslationWord(TMsgLanguage Language, TMsgLanguageWords Word, const std::string& Text);

// The text of Word in Language (UTF-8). msSystem stands for the language of the
// user's locale. An empty cell falls back to the English text, so a dialog never
// shows an empty label.
std::string iemsg(TMsgLanguageWords Word, TMsgLanguage Language);

// The raw cell, without falling back to English (empty where the built-in row
// has no text or the host set none).
const std::string& ieMessages(TMsgLanguage Language, TMsgLanguageWords Word);

// The language whose texts suit a POSIX locale name such as "pl_PL.UTF-8":
// English when the locale's language has no texts of its own ("C" included).
TMsgLanguage IEMsgLanguageOfLocale(std::string_view Locale);

// The user's message locale: the first set of LC_ALL, LC_MESSAGES and LANG,
// else "C".
std::string IESystemLocaleName();
