// The memo editor: formats, editing, caret movement, keys, layout and
// painting, the clipboard, and the window that carries it.
#include "imaging/vect/ietextc.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include "platform/base/Numbers.h"
#include "platform/gui/Controls.h"
#include "platform/gui/GraphicsTextShaper.h"
#include "platform/gui/GraphicsQt.h"

// The MIME type under which MemoBlock's text-plus-format block is placed; PasteFromClipboard tries
// it before plain text.
const char* const IETextMemoClipboardFormat = "VIVEZUZ TEXTMEMO";

namespace {

// Code page 1252's characters 0x80-0x9F; 0 where it has none.
constexpr char16_t Cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 up map to the same code point, so 0xE9 stays 0xE9. Bytes
// 0x80–0x9F go through the table, and an unmapped one yields 0.
char16_t AnsiToUnicode(uint8_t C)
{
    return C >= 0x80 && C < 0xA0 ? Cp1252High[C - 0x80] : C;
}

// The inverse of AnsiToUnicode: code points with a byte of the same value are returned as is, the
// rest are looked up in the table, and -1 means the code page has no byte for it.
int AnsiOf(char32_t U)
{
    if (U < 0x80 || (U >= 0xA0 && U < 0x100))
        return static_cast<int>(U);
    for (int i = 0; i < 32; ++i)
        if (Cp1252High[i] && Cp1252High[i] == U)
            return 0x80 + i;
    return -1;
}

template <class T>
T Get(const TIECharInfo& R, size_t Off)
{
    // The value is copied through memcpy, so fields at unaligned offsets of the byte record read
    // without alignment or aliasing trouble.
    T v;
    std::memcpy(&v, R.Bytes + Off, sizeof v);
    return v;
}

template <class T>
void Put(TIECharInfo& R, size_t Off, T V)
{
    std::memcpy(R.Bytes + Off, &V, sizeof V);
}

// One character as drawn: codes below 31 and 127 as a blank.
std::string Glyph(char Ch)
{
    // A newline is drawn and measured as a blank, which gives it a width in the layout.
    const auto c = static_cast<uint8_t>(Ch);
    return c < 31 || c == 127 ? std::string(" ") : IEAnsiToUtf8(std::string_view(&Ch, 1));
}

// Memory of the lent arrays grows in blocks of 256 elements.
template <class V>
void ReserveBlock(V& Vec, size_t Needed)
{
    // Capacity is rounded up to the next multiple of 256 strictly above the requested count: 300
    // reserves 512, and so does 256.
    if (Vec.capacity() < Needed)
        Vec.reserve((Needed / 256 + 1) * 256);
}

// Cap on AutoGrow: the control never grows past this height.
constexpr int32_t MaxGrowHeight = 1 << 15;

}  // namespace

// Bytes without a code point are dropped, while a real 0 byte is kept as U+0000.
std::string IEAnsiToUtf8(std::string_view Ansi)
{
    QString s;
    s.reserve(static_cast<qsizetype>(Ansi.size()));
    for (char c : Ansi) {
        const auto b = static_cast<uint8_t>(c);
        if (const char16_t w = AnsiToUnicode(b); w || !b)
            s.append(QChar(w));
    }
    return s.toStdString();
}

// The text is decoded to code points, and any that AnsiOf cannot map are silently left out.
std::string IEUtf8ToAnsi(std::string_view Utf8)
{
    std::string out;
    for (char32_t u : QString::fromUtf8(Utf8.data(), static_cast<qsizetype>(Utf8.size())).toUcs4())
        if (int a = AnsiOf(u); a >= 0)
            out.push_back(static_cast<char>(a));
    return out;
}

namespace IECharInfo {
// Record layout: a use count at offset 0, a length-prefixed font name at 4..259, height at 260,
// style at 264, colour at 268, background at 272, brush style at 276 and alignment at 277.
int32_t Count(const TIECharInfo& R) { return Get<int32_t>(R, 0); }
void SetCount(TIECharInfo& R, int32_t Value) { Put(R, 0, Value); }
std::string FontName(const TIECharInfo& R)
{
    return std::string(reinterpret_cast<const char*>(R.Bytes + 5), R.Bytes[4]);
}
void SetFontName(TIECharInfo& R, const std::string& Value)
{
    const size_t n = std::min<size_t>(Value.size(), 255);
    // Clearing the whole name area keeps bytes left by a longer earlier name out of SameFormat's
    // comparison.
    std::memset(R.Bytes + 4, 0, 256);
    R.Bytes[4] = static_cast<uint8_t>(n);
    std::memcpy(R.Bytes + 5, Value.data(), n);
}
int32_t Height(const TIECharInfo& R) { return Get<int32_t>(R, 260); }
void SetHeight(TIECharInfo& R, int32_t Value) { Put(R, 260, Value); }
TFontStyles Style(const TIECharInfo& R) { return R.Bytes[264] & 0x0F; }
void SetStyle(TIECharInfo& R, TFontStyles Value) { R.Bytes[264] = Value & 0x0F; }
TColor Color(const TIECharInfo& R) { return static_cast<TColor>(Get<int32_t>(R, 268)); }
void SetColor(TIECharInfo& R, TColor Value) { Put(R, 268, static_cast<int32_t>(Value)); }
TColor BackColor(const TIECharInfo& R) { return static_cast<TColor>(Get<int32_t>(R, 272)); }
void SetBackColor(TIECharInfo& R, TColor Value) { Put(R, 272, static_cast<int32_t>(Value)); }
TBrushStyle BrushStyle(const TIECharInfo& R) { return static_cast<TBrushStyle>(R.Bytes[276]); }
void SetBrushStyle(TIECharInfo& R, TBrushStyle Value) { R.Bytes[276] = static_cast<uint8_t>(Value); }
// Values past the last alignment (from a file) count as justified.
TIEAlignment Align(const TIECharInfo& R)
{
    return static_cast<TIEAlignment>(std::min<uint8_t>(R.Bytes[277], iejJustify));
}
void SetAlign(TIECharInfo& R, TIEAlignment Value) { R.Bytes[277] = Value; }
bool SameFormat(const TIECharInfo& A, const TIECharInfo& B)
{
    // Compares everything from the font name through the alignment and skips only the use count,
    // so two records that differ only in how often they are used count as the same format.
    return std::memcmp(A.Bytes + 4, B.Bytes + 4, 276) == 0;
}
}  // namespace IECharInfo

using namespace IECharInfo;

// ------------------------------------------------------------------ memo

TIETextMemo::TIETextMemo()
{
    // With a clear fill, a clear text brush and no border, nothing is filled or framed until these
    // are set.
    TextBrush.Style = bsClear;
    FillBrush.Style = bsClear;
    BorderPen.Style = psClear;
}

void TIETextMemo::SetFontLocked(bool Value)
{
    FFontLocked = Value;
    Update();
}

// Fills every format field except the use count.
void TIETextMemo::FormatFromFont(TIECharInfo& R, const TFont& Font, const TBrush& Brush, TIEAlignment Align) const
{
    SetFontName(R, Font.Name);
    SetHeight(R, Font.Height);
    SetStyle(R, Font.Style);
    SetColor(R, Font.Color);
    SetBackColor(R, Brush.Color);
    SetBrushStyle(R, Brush.Style);
    SetAlign(R, Align);
}

// A width and height of 0 mark a character as unmeasured, so PaintTo measures it again. -1 marks a
// position as not yet laid out. From is clamped to each vector's size, so a value past the end
// changes nothing.
void TIETextMemo::ResetCaches(int32_t From)
{
    From = std::max(From, 0);
    for (auto* v : {&CharWidth, &CharHeight, &CharLeading})
        std::fill(v->begin() + std::min<size_t>(From, v->size()), v->end(), 0);
    for (auto* v : {&CharX, &CharY})
        std::fill(v->begin() + std::min<size_t>(From, v->size()), v->end(), -1);
}

// Every cache has TextLen()+1 slots. The extra slot holds the caret when it sits after the last
// character. Existing slots keep their values, so callers reset whatever has shifted.
void TIETextMemo::GrowCaches()
{
    const size_t n = TextBuf.size() + 1;
    for (auto* v : {&CharWidth, &CharHeight, &CharLeading}) {
        ReserveBlock(*v, n);
        v->resize(n, 0);
    }
    for (auto* v : {&CharX, &CharY}) {
        ReserveBlock(*v, n);
        v->resize(n, -1);
    }
}

// Call this after the text and formats are loaded. It clears the selection, repairs the format
// indices, rebuilds the caches and takes the current format from the base font. When there is text
// but no format, one format is made from BaseFont with a count equal to the text length.
void TIETextMemo::Init()
{
    SelStart = SelEnd = CaretPos = 0;
    // Format indices from a file may point anywhere: rebuild what does not
    // fit the text and the format list.
    if (CharFormat.size() != TextBuf.size() || (Formats.empty() && !TextBuf.empty())) {
        CharFormat.assign(TextBuf.size(), 0);
        if (Formats.empty() && !TextBuf.empty()) {
            TIECharInfo r;
            FormatFromFont(r, BaseFont, TextBrush, Alignment);
            SetCount(r, TextLen());
            Formats.push_back(r);
        }
    }
    // An index outside the format list falls back to format 0.
    for (int32_t& f : CharFormat)
        if (f < 0 || f >= static_cast<int32_t>(Formats.size()))
            f = 0;
    CharWidth.clear();
    CharHeight.clear();
    CharLeading.clear();
    CharX.clear();
    CharY.clear();
    GrowCaches();
    ResetCaches(0);
    FormatFromFont(CurFormat, BaseFont, TextBrush, Alignment);
}

// Linear search by SameFormat, so the use count is ignored; -1 means no match.
int32_t TIETextMemo::FindCharInfo(const TIECharInfo& Info) const
{
    for (size_t i = 0; i < Formats.size(); ++i)
        if (SameFormat(Formats[i], Info))
            return static_cast<int32_t>(i);
    return -1;
}

// Interns Info into Formats, adding it with a count of 0 first if it is new, then counts one more
// use and points the character at it. The format the character used before is not touched here. An
// out-of-range index does nothing.
void TIETextMemo::SaveCharInfo(int32_t Index, const TIECharInfo& Info)
{
    if (Index < 0 || Index >= TextLen())
        return;
    int32_t f = FindCharInfo(Info);
    if (f < 0) {
        Formats.push_back(Info);
        SetCount(Formats.back(), 0);
        f = static_cast<int32_t>(Formats.size()) - 1;
    }
    SetCount(Formats[f], Count(Formats[f]) + 1);
    CharFormat[Index] = f;
}

void TIETextMemo::CopyCharInfoTo(int32_t Index, TIECharInfo& Info) const
{
    if (TextBuf.empty() || Formats.empty())
        return;
    // The index is clamped, so the caret at 0 asking for character -1 gets character 0's format.
    // With empty text or no formats, Info is left as it was.
    Index = std::clamp(Index, 0, TextLen() - 1);
    Info = Formats[CharFormat[Index]];
}

// Loads a character's font and brush into the canvas. A locked font, an out-of-range index or an
// empty format list uses BaseFont and TextBrush instead. With DrawingAlpha, the canvas keeps its
// current font and brush colours, so only the shapes change.
void TIETextMemo::RestoreCharInfo(int32_t Index, TCanvas* Canvas) const
{
    TFont f = Canvas->Font;
    TBrush b = Canvas->Brush;
    if (FFontLocked || Index < 0 || Index >= TextLen() || Formats.empty()) {
        f.Name = BaseFont.Name;
        f.Height = BaseFont.Height;
        f.Style = BaseFont.Style;
        f.Color = BaseFont.Color;
        b = TextBrush;
    } else {
        const TIECharInfo& r = Formats[CharFormat[Index]];
        f.Name = FontName(r);
        f.Height = Height(r);
        f.Style = Style(r);
        f.Color = Color(r);
        b.Color = BackColor(r);
        b.Style = BrushStyle(r);
    }
    if (DrawingAlpha) {
        f.Color = Canvas->Font.Color;
        b.Color = Canvas->Brush.Color;
    }
    Canvas->Font = f;
    Canvas->Brush = b;
}

void TIETextMemo::AddChar(char Ch)
{
    // Reserving in 256-element blocks keeps one insert per key from reallocating every time.
    ReserveBlock(TextBuf, TextBuf.size() + 2);
    ReserveBlock(CharFormat, TextBuf.size() + 2);
    CaretPos = std::clamp(CaretPos, 0, TextLen());
    TextBuf.insert(TextBuf.begin() + CaretPos, Ch);
    CharFormat.insert(CharFormat.begin() + CaretPos, 0);
    SaveCharInfo(CaretPos, CurFormat);
    GrowCaches();
    // Resetting from the caret onward stands in for shifting the caches: every later character is
    // remeasured and repositioned at the next paint.
    ResetCaches(CaretPos);
    ++CaretPos;
}

// Lowers the format's count, never below 0, and removes the character. A format whose count
// reaches 0 stays in the list until RemoveUnreferenced runs. Returns Index unchanged, including
// when it is out of range.
int32_t TIETextMemo::DelChar(int32_t Index)
{
    if (Index < 0 || Index >= TextLen())
        return Index;
    TIECharInfo& r = Formats[CharFormat[Index]];
    if (Count(r) > 0)
        SetCount(r, Count(r) - 1);
    TextBuf.erase(TextBuf.begin() + Index);
    CharFormat.erase(CharFormat.begin() + Index);
    GrowCaches();
    CharWidth.resize(TextBuf.size() + 1);
    CharHeight.resize(TextBuf.size() + 1);
    CharLeading.resize(TextBuf.size() + 1);
    CharX.resize(TextBuf.size() + 1);
    CharY.resize(TextBuf.size() + 1);
    ResetCaches(Index);
    return Index;
}

void TIETextMemo::RemoveSelected()
{
    if (SelEnd <= SelStart)
        return;
    // Deleting from the end backwards keeps the indices of the characters still to be deleted
    // valid.
    for (int32_t i = std::min(SelEnd, TextLen()) - 1; i >= SelStart; --i)
        DelChar(i);
    CaretPos = std::min(SelStart, TextLen());
    ResetSelection();
}

// Walks the formats from the end so erasing one does not move the ones not yet visited. Character
// indices above the erased slot are shifted down by one.
void TIETextMemo::RemoveUnreferenced()
{
    for (int32_t f = static_cast<int32_t>(Formats.size()) - 1; f >= 0; --f) {
        if (Count(Formats[f]) != 0)
            continue;
        Formats.erase(Formats.begin() + f);
        for (int32_t& c : CharFormat)
            if (c > f)
                --c;
    }
}

// Each selected character's format is copied, changed and interned again. Unless ToCurFormat is
// false, the same change goes to CurFormat so that typed text follows it.
template <class F>
void TIETextMemo::ApplyFormat(F&& Change, bool ToCurFormat)
{
    for (int32_t i = std::max(SelStart, 0); i < std::min(SelEnd, TextLen()); ++i) {
        TIECharInfo r;
        CopyCharInfoTo(i, r);
        Change(r);
        SaveCharInfo(i, r);
    }
    if (SelEnd > SelStart)
        ResetCaches(SelStart);
    if (ToCurFormat)
        Change(CurFormat);
}

// Background, brush style and alignment of the selected characters are left as they are.
void TIETextMemo::SetXFont(const TFont& Font)
{
    ApplyFormat([&](TIECharInfo& r) {
        SetFontName(r, Font.Name);
        SetHeight(r, Font.Height);
        SetStyle(r, Font.Style);
        SetColor(r, Font.Color);
    });
}

void TIETextMemo::SetXBackColor(TColor Color)
{
    ApplyFormat([&](TIECharInfo& r) { SetBackColor(r, Color); });
}

void TIETextMemo::IncFontSize()
{
    ApplyFormat([](TIECharInfo& r) {
        // The magnitude grows by one while the sign is kept: -12 becomes -13 and 12 becomes 13. A
        // result of 0 becomes 1.
        const int32_t h = Height(r) < 0 ? Height(r) - 1 : Height(r) + 1;
        SetHeight(r, h == 0 ? 1 : h);
    });
}

void TIETextMemo::DecFontSize()
{
    ApplyFormat([](TIECharInfo& r) {
        // The magnitude shrinks by one: -12 becomes -11, and both -1 and 1 reach 0, which becomes
        // 1.
        const int32_t h = Height(r) < 0 ? Height(r) + 1 : Height(r) - 1;
        SetHeight(r, h == 0 ? 1 : h);
    });
}

// With a selection, the first selected character's style with the bit flipped is given to every
// selected character. For example, if the first is bold and the second italic, Ctrl+B leaves both
// plain. CurFormat is then left alone. Without a selection, only CurFormat is toggled.
void TIETextMemo::SwitchFontStyle(TFontStyle Style)
{
    const TFontStyles bit = FontStyleBit(Style);
    if (SelEnd > SelStart && SelStart < TextLen()) {
        TIECharInfo first;
        CopyCharInfoTo(SelStart, first);
        const TFontStyles s = IECharInfo::Style(first) ^ bit;
        ApplyFormat([&](TIECharInfo& r) { SetStyle(r, s); }, false);
    } else {
        SetStyle(CurFormat, IECharInfo::Style(CurFormat) ^ bit);
    }
}

// The paragraph runs from just after the previous '\n' up to, but not including, the next one. Its
// characters get the alignment and their caches are reset from the paragraph start.
void TIETextMemo::InsertAlign(TIEAlignment Align)
{
    int32_t a = std::clamp(CaretPos, 0, TextLen());
    while (a > 0 && TextBuf[a - 1] != '\n')
        --a;
    int32_t e = a;
    while (e < TextLen() && TextBuf[e] != '\n')
        ++e;
    for (int32_t i = a; i < e; ++i) {
        TIECharInfo r;
        CopyCharInfoTo(i, r);
        SetAlign(r, Align);
        SaveCharInfo(i, r);
    }
    ResetCaches(a);
    SetAlign(CurFormat, Align);
}

// ------------------------------------------------------------ caret moves

bool TIETextMemo::GoBackIdx(int32_t& I) const
{
    // Returns false at position 0, which tells Backspace that there is nothing before the caret to
    // delete.
    if (I <= 0)
        return false;
    --I;
    return true;
}

bool TIETextMemo::GoForwardIdx(int32_t& I) const
{
    if (I >= TextLen())
        return false;
    ++I;
    return true;
}

// Steps back over blanks (bytes ≤ 32), then over the word, then forward once if it landed on a
// blank. In "ab cd" from 5: 4, then back over "cd" to the space at 2, then forward to 3, the start
// of "cd".
void TIETextMemo::GoWordBackIdx(int32_t& I) const
{
    auto blank = [&](int32_t i) { return i >= 0 && i < TextLen() && static_cast<uint8_t>(TextBuf[i]) <= 32; };
    auto word = [&](int32_t i) { return i >= 0 && i < TextLen() && static_cast<uint8_t>(TextBuf[i]) > 32; };
    do
        --I;
    while (I >= 1 && blank(I));
    while (I > 0 && word(I))
        --I;
    if (I < 0)
        I = 0;
    if (I < TextLen() && blank(I))
        ++I;
    I = std::clamp(I, 0, std::max(TextLen() - 1, 0));
}

// Skips blanks, then the word, and stops on the blank after it. The clamp keeps the result on the
// last character at the end of the text. In "ab cd", 0 gives 2, and 2 gives 5 clamped to 4.
void TIETextMemo::GoWordForwardIdx(int32_t& I) const
{
    do
        ++I;
    while (I < TextLen() && static_cast<uint8_t>(TextBuf[I]) <= 32);
    while (I < TextLen() && static_cast<uint8_t>(TextBuf[I]) > 32)
        ++I;
    I = std::clamp(I, 0, std::max(TextLen() - 1, 0));
}

// Relies on CharY from the last paint. It walks back while characters are on or below the caret's
// line, then steps forward onto the line's first character.
void TIETextMemo::MoveHome()
{
    while (CaretPos > 0 && CharY[CaretPos] >= CaretY)
        --CaretPos;
    if (CaretPos > 0)
        ++CaretPos;
}

void TIETextMemo::MoveEnd()
{
    // Walks along the caret's line and then steps back onto its last character, which may be the
    // line's '\n' or its breaking space, unless the end of the text is reached.
    while (CaretPos < TextLen() && CharY[CaretPos] == CaretY)
        ++CaretPos;
    if (CaretPos < TextLen())
        --CaretPos;
}

// i becomes the last character of the line above; if there is none, the caret stays. The caret
// then walks left along that line to the first character not right of CaretX and takes its right
// neighbour if that is nearer. With CaretX 50 and characters at 40 and 55, it picks 55. If the
// walk leaves the line, the line's end i is used.
void TIETextMemo::MoveUp()
{
    int32_t i = CaretPos;
    while (i > 0 && CharY[i] >= CaretY)
        --i;
    if (CharY[i] == CharY[CaretPos])
        return;
    CaretPos = i;
    while (CaretPos > 0 && CharX[CaretPos] > CaretX)
        --CaretPos;
    if (CaretPos + 1 <= TextLen() && CharY[CaretPos + 1] == CharY[CaretPos] &&
        std::abs(CharX[CaretPos + 1] - CaretX) < std::abs(CharX[CaretPos] - CaretX))
        ++CaretPos;
    if (CharY[CaretPos] != CharY[i])
        CaretPos = i;
}

// The mirror of MoveUp: i becomes the first character of the next line, and the caret walks right
// to the first character not left of CaretX, taking its left neighbour if that is nearer.
void TIETextMemo::MoveDown()
{
    int32_t i = CaretPos;
    while (i < TextLen() && CharY[i] == CaretY)
        ++i;
    if (CharY[i] == CharY[CaretPos])
        return;
    CaretPos = i;
    while (CaretPos < TextLen() && CharX[CaretPos] < CaretX)
        ++CaretPos;
    if (CaretPos > 0 && CharY[CaretPos - 1] == CharY[CaretPos] &&
        std::abs(CharX[CaretPos - 1] - CaretX) < std::abs(CharX[CaretPos] - CaretX))
        --CaretPos;
    if (CharY[CaretPos] != CharY[i])
        CaretPos = i;
}

// CharY holds line tops, so the first character whose top is not above Y starts the next line, and
// one step back lands on the last character of the line containing Y. The caret then walks left
// while X is more than one pixel left of the character's X.
void TIETextMemo::MoveTo(int32_t X, int32_t Y)
{
    CaretPos = 0;
    while (CaretPos < TextLen() && CharY[CaretPos] < Y)
        ++CaretPos;
    if (CharY[CaretPos] >= Y)
        --CaretPos;
    while (CaretPos >= 0 && X < CharX[CaretPos] - 1)
        --CaretPos;
    if (CaretPos < 0)
        CaretPos = 0;
    CopyCharInfoTo(CaretPos - 1, CurFormat);
}

// Without Shift the selection is cleared. SelEnd 0 means there is no selection, and a new one
// spans OldPos..CaretPos. Otherwise the moved edge follows the caret. With a selection of 2..5,
// Shift+Right from 5 gives 2..6, and Shift+Left from 5 gives 2..4.
void TIETextMemo::SStop(int32_t OldPos, TShiftState Shift)
{
    if (!HasShift(Shift, ssShift)) {
        ResetSelection();
        return;
    }
    if (SelEnd != 0) {
        if (OldPos < CaretPos) {
            if (SelEnd < CaretPos)
                SelEnd = CaretPos;
            else
                SelStart = CaretPos;
        } else {
            if (CaretPos < SelStart)
                SelStart = CaretPos;
            else
                SelEnd = CaretPos;
        }
    } else {
        SelStart = OldPos;
        SelEnd = CaretPos;
    }
    if (SelEnd < SelStart)
        std::swap(SelStart, SelEnd);
}

void TIETextMemo::CaretMoved(int32_t Old, TShiftState Shift)
{
    if (CaretPos == Old)
        return;
    // Typed text takes the format of the character before the caret, so it continues whatever
    // precedes it.
    CopyCharInfoTo(CaretPos - 1, CurFormat);
    SStop(Old, Shift);
    Update();
}

// ---------------------------------------------------------------- keys

void TIETextMemo::KeyDown(uint16_t& Key, TShiftState Shift)
{
    // Key holds Windows virtual-key codes: 8 Backspace, 13 Enter, 35 End, 36 Home, 37–40 the
    // arrows, 45 Insert, 46 Delete, 112/113 F1/F2, and letters for the Ctrl shortcuts.
    const bool ctrl = HasShift(Shift, ssCtrl), shift = HasShift(Shift, ssShift);
    const int32_t old = CaretPos;
    switch (Key) {
    case 8:
        if (SelEnd > SelStart)
            RemoveSelected();
        else if (GoBackIdx(CaretPos))
            DelChar(CaretPos);
        Update();
        break;
    case 13:
        // Enter inserts a '\n' at the caret and leaves the selected text in place.
        AddChar('\n');
        Update();
        break;
    case 35:
        if (ctrl)
            CaretPos = TextLen();
        else
            MoveEnd();
        CaretMoved(old, Shift);
        break;
    case 36:
        if (ctrl)
            CaretPos = 0;
        else
            MoveHome();
        CaretMoved(old, Shift);
        break;
    case 37:
        if (ctrl)
            GoWordBackIdx(CaretPos);
        else
            GoBackIdx(CaretPos);
        CaretMoved(old, Shift);
        break;
    case 38:
        MoveUp();
        CaretMoved(old, Shift);
        break;
    case 39:
        if (ctrl)
            GoWordForwardIdx(CaretPos);
        else
            GoForwardIdx(CaretPos);
        CaretMoved(old, Shift);
        break;
    case 40:
        MoveDown();
        CaretMoved(old, Shift);
        break;
    case 45:
        // Insert toggles the overwrite mode that KeyPress checks.
        InsertMode = !InsertMode;
        break;
    case 46:
        if (SelEnd > SelStart)
            RemoveSelected();
        else
            DelChar(CaretPos);
        Update();
        break;
    default:
        if (ctrl) {
            switch (Key) {
            case 'B': SwitchFontStyle(fsBold); Update(); break;
            case 'C': CopyToClipboard(); break;
            case 'E': InsertAlign(iejCenter); Update(); break;
            case 'F':
                if (!FFontLocked) {
                    TFont f;
                    f.Name = FontName(CurFormat);
                    f.Height = Height(CurFormat);
                    f.Style = Style(CurFormat);
                    f.Color = Color(CurFormat);
                    if (ChooseFont(f))
                        SetXFont(f);
                    Update();
                }
                break;
            case 'G':
                if (!FFontLocked) {
                    TColor c = BackColor(CurFormat);
                    if (ChooseColor(c))
                        SetXBackColor(c);
                    Update();
                }
                break;
            case 'I': SwitchFontStyle(fsItalic); Update(); break;
            case 'J': InsertAlign(iejJustify); Update(); break;
            case 'L': InsertAlign(iejLeft); Update(); break;
            case 'R': InsertAlign(iejRight); Update(); break;
            case 'U': SwitchFontStyle(fsUnderline); Update(); break;
            // Ctrl+V replaces the selection with the clipboard contents.
            case 'V': RemoveSelected(); PasteFromClipboard(); Update(); break;
            case 'X': CopyToClipboard(); RemoveSelected(); Update(); break;
            default: break;
            }
        } else if (shift && Key == 112) {
            DecFontSize();
            Update();
        } else if (shift && Key == 113) {
            IncFontSize();
            Update();
        }
        break;
    }
}

// Only printable codes are inserted. They replace the selection, and in overwrite mode they
// replace the character under the caret first.
void TIETextMemo::KeyPress(char Ch)
{
    const auto c = static_cast<uint8_t>(Ch);
    if (c >= 32 && c != 127) {
        RemoveSelected();
        if (!InsertMode)
            DelChar(CaretPos);
        AddChar(Ch);
    }
    Paint();
}

// Selects the word around the caret. Its start comes from GoWordBackIdx; the end comes from
// GoWordForwardIdx, a step back over blanks (< 33), and one step forward. In "ab cd" with the
// caret at 1: start 0, forward to 2, back to 1, then 2, which selects "ab".
void TIETextMemo::DoubleClickWord()
{
    if (TextBuf.empty())
        return;
    ResetSelection();
    GoWordBackIdx(CaretPos);
    const int32_t a = CaretPos;
    GoWordForwardIdx(CaretPos);
    while (CaretPos > 0 && static_cast<uint8_t>(TextBuf[CaretPos]) < 33)
        --CaretPos;
    ++CaretPos;
    CopyCharInfoTo(CaretPos - 1, CurFormat);
    SStop(a, ShiftBit(ssShift));
    Update();
}

// The base memo opens no dialog and reports no choice; TIETextControl supplies the real dialogs.
bool TIETextMemo::ChooseFont(TFont&)
{
    return false;
}

bool TIETextMemo::ChooseColor(TColor&)
{
    return false;
}

// -------------------------------------------------------------- painting

void TIETextMemo::PaintTo(TCanvas* Canvas, int32_t X, int32_t Y, int32_t W, int32_t H)
{
    if (!Canvas || W <= 1 || H <= 1)
        return;
    FormattedText.clear();
    // Caches are rebuilt if the text was changed other than through AddChar or DelChar.
    if (CharWidth.size() != TextBuf.size() + 1) {
        GrowCaches();
        ResetCaches(0);
    }
    if (CharFormat.size() != TextBuf.size())
        CharFormat.resize(TextBuf.size(), 0);
    TTextShaper* shaper = CurrentTextShaper();

    // The frame.
    Canvas->Pen.Width = 1;
    Canvas->Pen.Style = BorderPen.Style;
    Canvas->Pen.Color = BorderPen.Color;
    Canvas->Pen.Mode = pmCopy;
    Canvas->Brush = FillBrush;
    Canvas->Rectangle(X, Y, X + Round32(W * Zoom), Y + Round32(H * Zoom));
    Canvas->Pen.Style = psSolid;

    // Margins are percentages of W and H. With W 200 and left and right margins of 10, lx is 21
    // and tw is 200-20-20-2 = 158.
    const int32_t lx = Trunc32(W * MarginLeft / 100) + 1;
    const int32_t ty = Trunc32(H * MarginTop / 100) + 1;
    const int32_t tw = Trunc32(W - W * MarginRight / 100 - W * MarginLeft / 100) - 2;
    const int32_t th = Trunc32(H - H * MarginBottom / 100 - H * MarginTop / 100) - 2;
    const int32_t n = TextLen();

    for (int32_t i = 0; i < n; ++i) {
        if (CharWidth[i] != 0 || CharHeight[i] != 0)
            continue;
        RestoreCharInfo(i, Canvas);
        CharWidth[i] = shaper->Width(Canvas->Font, Glyph(TextBuf[i]));
        const TTextMetrics m = shaper->Metrics(Canvas->Font);
        // A non-zero FixedHeight replaces every font's height and drops the leading.
        CharHeight[i] = FixedHeight != 0 ? FixedHeight : m.Height;
        CharLeading[i] = FixedHeight != 0 ? 0 : std::abs(m.InternalLeading);
    }

    struct TDrawn {
        int32_t X, Y, Index;
    };
    std::vector<TDrawn> drawn;
    int32_t lineTop = 0;
    int32_t start = 0;
    bool grew = false;
    bool stop = false;
    while (start < n && !stop) {
        // Measuring pass: where the line ends (End is its last character).
        int32_t end = start, x = 0;
        // Widths are added until a '\n', which ends the line and stays on it, or until a character
        // beyond the first would reach tw-2. The line then ends at its last space, or just before
        // the overflowing character if it has none. With tw 100 and 10-pixel characters, the tenth
        // character meets 90+10+2 ≥ 100, so 9 fit.
        for (int32_t i = start; i < n; ++i) {
            end = i;
            if (TextBuf[i] == '\n')
                break;
            // Always at least one character on a line.
            if (i > start && x + CharWidth[i] + 2 >= tw) {
                int32_t b = i;
                while (b >= start && TextBuf[b] != ' ')
                    --b;
                end = b >= start ? b : i - 1;
                break;
            }
            x += CharWidth[i];
        }
        // A paragraph's last line and the text's last line are not stretched by justification.
        const bool lastLine = end >= n - 1;
        const bool endsWithLF = TextBuf[end] == '\n';
        // A trailing '\n' and then one trailing space are left out of the width used for
        // alignment.
        int32_t e = end;
        if (e > start && TextBuf[e] == '\n')
            --e;
        if (e > start && TextBuf[e] == ' ')
            --e;
        TIEAlignment align = Alignment;
        if (!FFontLocked)
            align = end < n && !Formats.empty() ? IECharInfo::Align(Formats[CharFormat[end]])
                                                 : IECharInfo::Align(CurFormat);
        // ex sums the widths before e, and ew is e's own width, so ex+ew is the visible width.
        // Height and leading take the maximum over every character on the line.
        int32_t ex = 0;
        int32_t lineH = 0, lineLead = 0;
        for (int32_t i = start; i <= end; ++i) {
            if (i < e)
                ex += CharWidth[i];
            lineH = std::max(lineH, CharHeight[i]);
            lineLead = std::max(lineLead, CharLeading[i]);
        }
        const int32_t ew = CharWidth[e];
        int32_t offset = 0;
        double spread = 1.0;
        switch (align) {
        case iejLeft: break;
        // Right alignment ends the text one pixel short of tw; centring splits the free space in
        // half.
        case iejRight: offset = tw - ex - ew - 1; break;
        case iejCenter: offset = (tw - ex - ew) / 2; break;
        case iejJustify:
            if (!endsWithLF && !lastLine && ex + ew + 1 > 0)
                spread = double(tw) / (ex + ew + 1);
            break;
        }
        // Drawing pass.
        int32_t acc = 0;
        // The line's baseline lies its tallest height below the top, raised by its largest
        // leading.
        const int32_t baseline = ty + lineTop + lineH - lineLead;
        for (int32_t i = start; i <= end; ++i) {
            const int32_t cx = Trunc32(acc * spread) + offset;
            acc += CharWidth[i];
            CharX[i] = lx + cx;
            CharY[i] = ty + lineTop;
            // Characters whose baseline falls outside the text area still get positions but are
            // not drawn. With AutoGrow on a visible control, room left by the margins and growth
            // under MaxGrowHeight, the control grows by one line and this paint stops.
            if (baseline >= ty + th) {
                if (AutoGrow && Showing() && MarginTop + MarginBottom < 100 &&
                    ClientHeightPx() + lineH <= MaxGrowHeight) {
                    GrowBy(lineH);
                    grew = true;
                    stop = true;
                    break;
                }
                continue;
            }
            drawn.push_back(TDrawn{X + CharX[i], Y + baseline, i});
            if (CaptureText)
                FormattedText.push_back(TextBuf[i]);
        }
        if (stop)
            break;
        // With CaptureText, a '\n' is added after each visible line except the last, soft wraps
        // included, so FormattedText follows the wrapped layout.
        if (CaptureText && baseline < ty + th && end < n - 1)
            FormattedText.push_back('\n');
        lineTop += lineH + LineSpace;
        start = end + 1;
    }

    // Characters, each with its format, at the zoom.
    const TFont savedFont = Canvas->Font;
    const TBrush savedBrush = Canvas->Brush;
    for (size_t k = 0; k < drawn.size(); ++k) {
        const TDrawn& d = drawn[k];
        RestoreCharInfo(d.Index, Canvas);
        Canvas->Font.Height = Trunc32(Canvas->Font.Height * Zoom);
        if (d.Index >= SelStart && d.Index < SelEnd) {
            // Selected characters are drawn with both colours inverted on a solid brush, so black
            // on white becomes white on black.
            Canvas->Brush.Color = static_cast<TColor>(ColorToRGB(Canvas->Brush.Color) ^ 0xFFFFFF);
            Canvas->Font.Color = static_cast<TColor>(ColorToRGB(Canvas->Font.Color) ^ 0xFFFFFF);
            Canvas->Brush.Style = bsSolid;
        }
        const int32_t px = X + Trunc32((d.X - X) * Zoom), py = Y + Trunc32((d.Y - Y) * Zoom);
        const int32_t ascent = shaper->Metrics(Canvas->Font).Ascent;
        // Gaps that a spread line leaves keep the background.
        if (k + 1 < drawn.size() && drawn[k + 1].Y == d.Y && Canvas->Brush.Style != bsClear) {
            const int32_t nx = X + Trunc32((drawn[k + 1].X - X) * Zoom);
            const int32_t w = Trunc32(CharWidth[d.Index] * Zoom);
            if (nx > px + w)
                Canvas->FillRect(Rect(px + w, py - ascent, nx, py - ascent + shaper->Metrics(Canvas->Font).Height));
        }
        // py is the baseline, so subtracting the ascent gives the top at which TextOut draws.
        Canvas->TextOut(px, py - ascent, Glyph(TextBuf[d.Index]));
    }
    Canvas->Font = savedFont;
    Canvas->Brush = savedBrush;

    // The caret.
    if (n == 0) {
        CaretX = lx;
        CaretY = ty;
        CaretHeight = FixedHeight != 0 ? FixedHeight : shaper->Metrics(BaseFont).Height;
    } else if (CaretPos < n) {
        int32_t c = std::max(CaretPos, 0);
        CaretX = CharX[c];
        CaretY = CharY[c];
        int32_t h = 0;
        for (int32_t i = 0; i < n; ++i)
            if (CharY[i] == CaretY)
                h = std::max(h, CharHeight[i]);
        CaretHeight = h;
    } else if (TextBuf[n - 1] == '\n') {
        CaretX = lx;
        CaretY = CharY[n - 1] + CharHeight[n - 1] + LineSpace;
        CaretHeight = CharHeight[n - 1];
    } else {
        CaretX = CharX[n - 1] + CharWidth[n - 1];
        CaretY = CharY[n - 1];
        int32_t h = 0;
        for (int32_t i = 0; i < n; ++i)
            if (CharY[i] == CaretY)
                h = std::max(h, CharHeight[i]);
        CaretHeight = h;
    }
    // CharX, CharY and the caret are scaled to zoomed pixels here, after drawing, for mouse
    // hit-tests and caret drawing.
    if (Zoom != 1.0) {
        for (int32_t i = 0; i < n; ++i) {
            CharX[i] = Trunc32(CharX[i] * Zoom);
            CharY[i] = Trunc32(CharY[i] * Zoom);
        }
        CaretX = Trunc32(CaretX * Zoom);
        CaretY = Trunc32(CaretY * Zoom);
        CaretHeight = Trunc32(CaretHeight * Zoom);
    }
    // The caret gets its own growth check for when the line loop did not already grow the control,
    // for example an empty new line after a final '\n'.
    if (!grew && AutoGrow && Showing() && th < CaretY + CaretHeight && MarginTop + MarginBottom < 100 &&
        ClientHeightPx() + CaretHeight <= MaxGrowHeight)
        GrowBy(CaretHeight);
    // The slot at CaretPos, which may be the extra one after the last character, records the caret
    // for MoveHome, MoveEnd, MoveUp and MoveDown to compare against.
    if (CaretPos >= 0 && CaretPos <= n) {
        CharX[CaretPos] = CaretX;
        CharY[CaretPos] = CaretY;
    }
}

// ------------------------------------------------------------- clipboard

std::vector<uint8_t> TIETextMemo::PlainTextBlock() const
{
    std::vector<uint8_t> out;
    if (SelEnd <= SelStart)
        return out;
    for (int32_t i = std::max(SelStart, 0); i < std::min(SelEnd, TextLen()); ++i) {
        if (TextBuf[i] == '\n')
            out.push_back('\r');
        out.push_back(static_cast<uint8_t>(TextBuf[i]));
    }
    out.push_back(0);
    return out;
}

// Layout: the selected bytes, a 0, then one full format record per character. Two characters take
// 3 + 2 × sizeof(TIECharInfo) bytes.
std::vector<uint8_t> TIETextMemo::MemoBlock() const
{
    std::vector<uint8_t> out;
    const int32_t a = std::max(SelStart, 0), e = std::min(SelEnd, TextLen());
    if (e <= a)
        return out;
    out.insert(out.end(), TextBuf.begin() + a, TextBuf.begin() + e);
    out.push_back(0);
    for (int32_t i = a; i < e; ++i) {
        TIECharInfo r;
        CopyCharInfoTo(i, r);
        out.insert(out.end(), r.Bytes, r.Bytes + sizeof r.Bytes);
    }
    return out;
}

bool TIETextMemo::PasteMemoBlock(const std::vector<uint8_t>& Block)
{
    const auto zero = std::find(Block.begin(), Block.end(), uint8_t(0));
    if (zero == Block.end())
        return false;
    const size_t k = static_cast<size_t>(zero - Block.begin());
    // The first 0 splits the text from the records, and there must be at least one record per text
    // byte. Text that contains a 0 byte is cut off there.
    if ((Block.size() - k - 1) / sizeof(TIECharInfo) < k)
        return false;
    for (size_t i = 0; i < k; ++i) {
        // Each character is inserted with its own record as CurFormat, so afterwards CurFormat is
        // the last pasted character's format.
        std::memcpy(CurFormat.Bytes, Block.data() + 1 + k + i * sizeof(TIECharInfo), sizeof(TIECharInfo));
        AddChar(static_cast<char>(Block[i]));
    }
    return true;
}

void TIETextMemo::PastePlainText(std::string_view Ansi)
{
    for (char c : Ansi) {
        if (c == 0)
            break;
        // Dropping CR turns CR LF back into a single '\n'; a 0 ends the paste.
        if (c != '\r')
            AddChar(c);
    }
}

void TIETextMemo::CopyToClipboard()
{
    // The clipboard needs a GUI application; without one, or without a selection, nothing is
    // copied.
    if (SelEnd <= SelStart || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    std::vector<uint8_t> plain = PlainTextBlock();
    std::vector<uint8_t> memo = MemoBlock();
    auto* data = new QMimeData;
    // The 0 terminator is removed before the text is converted to UTF-8. The clipboard takes
    // ownership of the QMimeData.
    plain.pop_back();
    const std::string_view ansi(reinterpret_cast<const char*>(plain.data()), plain.size());
    data->setText(QString::fromStdString(IEAnsiToUtf8(ansi)));
    data->setData(IETextMemoClipboardFormat,
                  QByteArray(reinterpret_cast<const char*>(memo.data()), static_cast<qsizetype>(memo.size())));
    QGuiApplication::clipboard()->setMimeData(data);
}

void TIETextMemo::PasteFromClipboard()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    // The memo format comes first and keeps the formats. If it is absent or malformed, plain text
    // is used, and characters the code page cannot hold are dropped.
    if (data->hasFormat(IETextMemoClipboardFormat)) {
        const QByteArray b = data->data(IETextMemoClipboardFormat);
        if (PasteMemoBlock(std::vector<uint8_t>(b.begin(), b.end())))
            return;
    }
    if (data->hasText())
        PastePlainText(IEUtf8ToAnsi(data->text().toStdString()));
}

// ------------------------------------------------------------- the window

TIETextControl::TIETextControl(QWidget* AParent) : QWidget(AParent), FBack(std::make_unique<TBitmap>())
{
    // paintEvent covers the whole widget with the back bitmap, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    FBack->SetPixelFormat(pf24bit);
    FBlink = new QTimer(this);
    // The caret blinks at half the platform's cursor flash time, or every 500 ms if that time is
    // not positive. Each tick flips the caret and schedules a repaint.
    FBlink->setInterval(QApplication::cursorFlashTime() > 0 ? QApplication::cursorFlashTime() / 2 : 500);
    connect(FBlink, &QTimer::timeout, this, [this] {
        FCaretOn = !FCaretOn;
        QWidget::update();
    });
    hide();
}

TIETextControl::~TIETextControl() = default;

// This only schedules a Qt repaint of the existing back bitmap. The bitmap itself is rebuilt by
// Paint, or by paintEvent when the size has changed.
void TIETextControl::Update()
{
    QWidget::update();
}

void TIETextControl::ClearBitmap()
{
    // Unless the fill is solid, the area behind the control is copied from BackgroundSource at the
    // widget's geometry, so clear or patterned fills show what lies underneath.
    if (FillBrush.Style != bsSolid && BackgroundSource) {
        FBack->Canvas()->CopyMode = cmSrcCopy;
        const QRect g = geometry();
        BitBlt(FBack->Canvas(), 0, 0, FBack->Width(), FBack->Height(), BackgroundSource->Canvas(), g.x(), g.y(),
               cmSrcCopy);
    }
    if (FillBrush.Style != bsClear) {
        FBack->Canvas()->Brush = FillBrush;
        FBack->Canvas()->FillRect(Rect(0, 0, FBack->Width(), FBack->Height()));
    }
}

void TIETextControl::Paint()
{
    if (!isVisible())
        return;
    if (FBack->Width() != width() || FBack->Height() != height())
        FBack->SetSize(std::max(width(), 1), std::max(height(), 1));
    ClearBitmap();
    // PaintTo scales by Zoom, so it gets the unzoomed size. With a width of 400 and Zoom 2 it lays
    // out 200 and draws the frame out to 400.
    PaintTo(FBack->Canvas(), 0, 0, Trunc32(width() / Zoom), Trunc32(height() / Zoom));
    // The caret is shown and the blink timer restarted after each edit, and repaint() shows the
    // result at once.
    FCaretOn = true;
    if (hasFocus())
        FBlink->start();
    repaint();
}

bool TIETextControl::ChooseFont(TFont& Font)
{
    bool ok = false;
    QFont f = QFontDialog::getFont(&ok, TFontToQFont(Font), this);
    if (!ok)
        return false;
    Font.Name = f.family().toStdString();
    // The height is stored as negative pixels of at least 1. A point size is converted at
    // PixelsPerInch, so 12 pt at 96 gives -16.
    Font.Height = -std::max(1, f.pixelSize() > 0 ? f.pixelSize() : f.pointSize() * Font.PixelsPerInch / 72);
    Font.Style = static_cast<TFontStyles>((f.bold() ? FontStyleBit(fsBold) : 0) |
                                          (f.italic() ? FontStyleBit(fsItalic) : 0) |
                                          (f.underline() ? FontStyleBit(fsUnderline) : 0) |
                                          (f.strikeOut() ? FontStyleBit(fsStrikeOut) : 0));
    return true;
}

bool TIETextControl::ChooseColor(TColor& Color)
{
    const QColor c = QColorDialog::getColor(TColorToQColor(Color), this);
    if (!c.isValid())
        return false;
    // TColor keeps red in the low byte and blue in the third, so pure red is 0x0000FF.
    Color = static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
    return true;
}

void TIETextControl::GrowBy(int32_t DY)
{
    resize(width(), height() + DY);
}

void TIETextControl::DoCursorMoved()
{
    if (OnCursorMoved)
        OnCursorMoved(static_cast<TIETextMemo*>(this));
}

bool TIETextControl::event(QEvent* Event)
{
    // Tab and the arrows stay with the editor instead of moving the focus.
    if (Event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(Event);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    if (Event->type() == QEvent::ShortcutOverride) {
        // Accepting ShortcutOverride sends keys such as Ctrl+C to keyPressEvent instead of to the
        // application's shortcuts.
        Event->accept();
        return true;
    }
    return QWidget::event(Event);
}

void TIETextControl::paintEvent(QPaintEvent*)
{
    // Layout runs here only when the size changed, as after GrowBy. Otherwise the buffer is
    // blitted with a 2-pixel caret at least 1 pixel tall.
    if (FBack->Width() != width() || FBack->Height() != height()) {
        FBack->SetSize(std::max(width(), 1), std::max(height(), 1));
        ClearBitmap();
        PaintTo(FBack->Canvas(), 0, 0, Trunc32(width() / Zoom), Trunc32(height() / Zoom));
    }
    QPainter p(this);
    p.drawImage(0, 0, TBitmapToQImage(*FBack));
    if (hasFocus() && FCaretOn)
        p.fillRect(CaretX, CaretY, 2, std::max(CaretHeight, 1), Qt::black);
}

void TIETextControl::keyPressEvent(QKeyEvent* Event)
{
    const TShiftState shift = ShiftStateOf(Event->modifiers());
    uint16_t key = static_cast<uint16_t>(QtKeyToVirtualKey(Event->key(), Event->modifiers()));
    // The OnKeyDown handler sees the virtual key first and can set it to 0 to swallow the event.
    if (OnKeyDown)
        OnKeyDown(static_cast<TIETextMemo*>(this), key, shift);
    if (key == 0)
        return;
    TIETextMemo::KeyDown(key, shift);
    // Characters the code page cannot hold are dropped.
    if (!HasShift(shift, ssCtrl))
        for (char c : IEUtf8ToAnsi(Event->text().toStdString()))
            KeyPress(c);
    // KeyDown and KeyPress may only schedule an update, so the bitmap is rebuilt here.
    Paint();
}

void TIETextControl::mousePressEvent(QMouseEvent* Event)
{
    if (!hasFocus())
        setFocus();
    const QPoint p = Event->position().toPoint();
    // Shift+click places the caret at the previous anchor and then at the click, and SStop selects
    // between them. The click becomes the new anchor.
    if (Event->modifiers() & Qt::ShiftModifier) {
        MoveTo(MouseAnchor.X, MouseAnchor.Y);
        const int32_t d = CaretPos;
        MoveTo(p.x(), p.y());
        if (CaretPos != d)
            SStop(d, ShiftBit(ssShift));
        MouseAnchor = Point(p.x(), p.y());
    } else {
        MouseAnchor = Point(p.x(), p.y());
        ResetSelection();
        MoveTo(p.x(), p.y());
    }
    Paint();
    DoCursorMoved();
}

void TIETextControl::mouseMoveEvent(QMouseEvent* Event)
{
    if (!(Event->buttons() & Qt::LeftButton))
        return;
    const QPoint p = Event->position().toPoint();
    // Each move rebuilds the selection from the anchor. Clearing it first makes SStop start a new
    // range from the anchor instead of moving an old edge.
    ResetSelection();
    MoveTo(MouseAnchor.X, MouseAnchor.Y);
    const int32_t d = CaretPos;
    MoveTo(p.x(), p.y());
    if (CaretPos != d) {
        SStop(d, ShiftBit(ssShift));
        Paint();
    }
    DoCursorMoved();
}

void TIETextControl::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton) {
        // The press that came before has already placed the caret, so the word under the pointer
        // is selected.
        DoubleClickWord();
        Paint();
    }
}

void TIETextControl::focusOutEvent(QFocusEvent* Event)
{
    FBlink->stop();
    QWidget::focusOutEvent(Event);
    // paintEvent draws the caret only while the widget has focus, so this repaint hides it.
    QWidget::update();
}

// ------------------------------------------------------- single-line edit

TIEEdit::TIEEdit(QWidget* AParent) : QLineEdit(AParent)
{
    // Starts frameless and hidden, like the memo window.
    setFrame(false);
    hide();
}

bool TIEEdit::event(QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(Event);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QLineEdit::event(Event);
}

void TIEEdit::keyPressEvent(QKeyEvent* Event)
{
    uint16_t key = static_cast<uint16_t>(QtKeyToVirtualKey(Event->key(), Event->modifiers()));
    // The handler gets no memo and may set the key to 0 to swallow it. Tab and Backtab never reach
    // QLineEdit.
    if (OnKeyDown)
        OnKeyDown(nullptr, key, ShiftStateOf(Event->modifiers()));
    if (key == 0 || Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Backtab)
        return;
    QLineEdit::keyPressEvent(Event);
}
