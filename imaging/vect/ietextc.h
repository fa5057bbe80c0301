// The memo editor: a rich text of 8-bit characters (code page 1252), each
// with its own format. TIETextMemo lays out, paints and edits without a
// window, so that memos can be drawn into any bitmap; TIETextControl is the
// window laid over a memo while it is edited in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QLineEdit>
#include <QWidget>

#include "imaging/vect/ievect.h"

class QTimer;

// The clipboard format of memo text with its formats (a MIME type of that name).
extern const char* const IETextMemoClipboardFormat;

// Code page 1252 to UTF-8 and back; characters it cannot hold are dropped.
std::string IEAnsiToUtf8(std::string_view Ansi);
std::string IEUtf8ToAnsi(std::string_view Utf8);

// The fields of a 280-byte format record.
namespace IECharInfo {
int32_t Count(const TIECharInfo& R);
void SetCount(TIECharInfo& R, int32_t Value);
std::string FontName(const TIECharInfo& R);
void SetFontName(TIECharInfo& R, const std::string& Value);
int32_t Height(const TIECharInfo& R);
void SetHeight(TIECharInfo& R, int32_t Value);
TFontStyles Style(const TIECharInfo& R);
void SetStyle(TIECharInfo& R, TFontStyles Value);
TColor Color(const TIECharInfo& R);
void SetColor(TIECharInfo& R, TColor Value);
TColor BackColor(const TIECharInfo& R);
void SetBackColor(TIECharInfo& R, TColor Value);
TBrushStyle BrushStyle(const TIECharInfo& R);
void SetBrushStyle(TIECharInfo& R, TBrushStyle Value);
TIEAlignment Align(const TIECharInfo& R);
void SetAlign(TIECharInfo& R, TIEAlignment Value);
// Everything but the count.
bool SameFormat(const TIECharInfo& A, const TIECharInfo& B);
}  // namespace IECharInfo

class TIETextMemo : public TObject {
public:
    TIETextMemo();

    // --- the memo's data, lent by a memo object while it is edited or drawn
    std::string TextBuf;
    std::vector<int32_t> CharFormat;
    std::vector<TIECharInfo> Formats;
    int32_t TextLen() const { return static_cast<int32_t>(TextBuf.size()); }

    int32_t CaretPos = 0;
    int32_t SelStart = 0, SelEnd = 0;
    TIECharInfo CurFormat;

    TFont BaseFont;
    TBrush TextBrush;
    TBrush FillBrush;
    TPen BorderPen;
    TIEAlignment Alignment = iejLeft;
    bool InsertMode = true;
    bool AutoGrow = false;
    int32_t LineSpace = 0;
    int32_t FixedHeight = 0;
    double MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
    double Zoom = 1.0;
    bool DrawingAlpha = false;
    bool CaptureText = false;
    std::string FormattedText;

    int32_t CaretX = 0, CaretY = 0, CaretHeight = 0;
    TPoint MouseAnchor;
    // Per-character caches: width, line height and leading (0 = not
    // measured) and left and line top in client pixels (-1 = not laid out).
    std::vector<int32_t> CharWidth, CharHeight, CharLeading, CharX, CharY;

    bool FontLocked() const { return FFontLocked; }
    void SetFontLocked(bool Value);

    // editing
    void AddChar(char Ch);
    int32_t DelChar(int32_t Index);
    void RemoveSelected();
    void ResetSelection() { SelStart = SelEnd = 0; }
    void RemoveUnreferenced();
    // Prepares editing or drawing of the lent data.
    void Init();

    // formats
    int32_t FindCharInfo(const TIECharInfo& Info) const;
    void SaveCharInfo(int32_t Index, const TIECharInfo& Info);
    void CopyCharInfoTo(int32_t Index, TIECharInfo& Info) const;
    void RestoreCharInfo(int32_t Index, TCanvas* Canvas) const;
    void SetXFont(const TFont& Font);
    void SetXBackColor(TColor Color);
    void IncFontSize();
    void DecFontSize();
    void SwitchFontStyle(TFontStyle Style);
    void InsertAlign(TIEAlignment Align);

    // caret movement
    bool GoBackIdx(int32_t& I) const;
    bool GoForwardIdx(int32_t& I) const;
    void GoWordBackIdx(int32_t& I) const;
    void GoWordForwardIdx(int32_t& I) const;
    void MoveHome();
    void MoveEnd();
    void MoveUp();
    void MoveDown();
    void MoveTo(int32_t X, int32_t Y);
    void SStop(int32_t OldPos, TShiftState Shift);

    // keys (virtual-key codes) and typed 8-bit characters
    void KeyDown(uint16_t& Key, TShiftState Shift);
    void KeyPress(char Ch);
    void DoubleClickWord();

    // W, H in unzoomed pixels.
    void PaintTo(TCanvas* Canvas, int32_t X, int32_t Y, int32_t W, int32_t H);

    // The clipboard blocks of the selection: plain text (LF written as CR LF,
    // then a zero byte) and the private block (the characters, a zero byte,
    // one format record each). Empty without a selection.
    std::vector<uint8_t> PlainTextBlock() const;
    std::vector<uint8_t> MemoBlock() const;
    // Inserts a private block at the caret; false (nothing inserted) for a
    // block that is short or has no terminator.
    bool PasteMemoBlock(const std::vector<uint8_t>& Block);
    void PastePlainText(std::string_view Ansi);
    void CopyToClipboard();
    void PasteFromClipboard();

    // The area of the text box that layout needs, in unzoomed pixels; the
    // control's height changes with AutoGrow.
    virtual int32_t ClientWidthPx() const { return FClientW; }
    virtual int32_t ClientHeightPx() const { return FClientH; }
    void SetClientSize(int32_t W, int32_t H)
    {
        FClientW = W;
        FClientH = H;
    }

protected:
    // Repaint later.
    virtual void Update() {}
    // Repaint now (the end of every typed character).
    virtual void Paint() {}
    // True when the control is on the screen: only then AutoGrow grows it.
    virtual bool Showing() const { return false; }
    virtual void GrowBy(int32_t DY) { FClientH += DY; }
    virtual void DoCursorMoved() {}
    // The font and colour dialogs; false when cancelled.
    virtual bool ChooseFont(TFont& Font);
    virtual bool ChooseColor(TColor& Color);

    void ResetCaches(int32_t From);
    void GrowCaches();
    void FormatFromFont(TIECharInfo& R, const TFont& Font, const TBrush& Brush, TIEAlignment Align) const;
    // Applies Change to the selected characters and, unless told not to, to CurFormat.
    template <class F>
    void ApplyFormat(F&& Change, bool ToCurFormat = true);
    void CaretMoved(int32_t Old, TShiftState Shift);

    bool FFontLocked = false;
    int32_t FClientW = 0, FClientH = 0;
};

// The window: keys, typing, mouse, a blinking caret and an off-screen buffer.
class TIETextControl : public QWidget, public TIETextMemo {
    Q_OBJECT
public:
    explicit TIETextControl(QWidget* AParent = nullptr);
    ~TIETextControl() override;

    int32_t ClientWidthPx() const override { return width(); }
    int32_t ClientHeightPx() const override { return height(); }
    // The picture behind the control, for a fill that is not solid (not owned).
    TBitmap* BackgroundSource = nullptr;
    std::function<void(TObject* Sender)> OnCursorMoved;
    TIEVKeyEvent OnKeyDown;
    TBitmap* BackBitmap() { return FBack.get(); }
    void ClearBitmap();

    void Update() override;
    void Paint() override;

protected:
    bool Showing() const override { return isVisible(); }
    bool ChooseFont(TFont& Font) override;
    bool ChooseColor(TColor& Color) override;
    void GrowBy(int32_t DY) override;
    void DoCursorMoved() override;

    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    std::unique_ptr<TBitmap> FBack;
    QTimer* FBlink;
    bool FCaretOn = true;
};

// The single-line editor of text objects: it keeps Tab and the navigation
// keys, swallows the Tab character, and reports keys (virtual-key codes)
// before it handles them; a key set to 0 is not handled.
class TIEEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TIEEdit(QWidget* AParent = nullptr);
    TIEVKeyEvent OnKeyDown;

protected:
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
};
