/*
 * Lays out and draws formatted text on a TCanvas. DrawText cuts the text at its first zero byte
 * and at Len. Layout splits it into lines at line breaks and, with DT_WORDBREAK, greedily at
 * spaces measured on the canvas; StripPrefix removes the '&' marks and notes the underlined
 * character. DrawText then either measures the lines (DT_CALCRECT) or draws each one at its
 * alignment, lineHeight apart, and fills a one-pixel underline under its accelerator. Frame3D
 * draws nested one-pixel frames with FillRect, shrinking the rectangle on each pass.
 */
#include "platform/gui/DrawText.h"

#include <QFontMetrics>

#include <algorithm>
#include <vector>

#include "platform/gui/GraphicsQt.h"

namespace {

struct TLine {
    std::string Text;
    int32_t Accel = -1;  // byte offset of the underlined character, -1 none
};

// Removes the prefix marks of one line, noting the last accelerator.
TLine StripPrefix(const std::string& S, bool NoPrefix)
{
    TLine line;
    if (NoPrefix) {
        line.Text = S;
        return line;
    }
    for (size_t i = 0; i < S.size(); i++) {
        // "&x" keeps x and marks it, while "&&" keeps one '&' and marks nothing. With several
        // marks Accel ends at the last one: "&a&b" gives "ab" with Accel 1.
        if (S[i] == '&' && i + 1 < S.size()) {
            i++;
            if (S[i] != '&')
                line.Accel = static_cast<int32_t>(line.Text.size());
        } else if (S[i] == '&') {
            continue;  // a lone trailing "&" shows nothing
        }
        line.Text += S[i];
    }
    return line;
}

std::string ExpandTabs(const std::string& S)
{
    std::string out;
    for (char c : S) {
        if (c == '\t')
            out.append(8 - out.size() % 8, ' ');
        else
            out += c;
    }
    return out;
}

// The lines of Text: split at line breaks (unless single-line) and, with
// word breaks, wherever the next word would pass Width.
std::vector<TLine> Layout(TCanvas* C, const std::string& Text, uint32_t Format, int32_t Width)
{
    std::vector<std::string> raw;
    // Single-line text drops its line breaks instead of replacing them, so "a\r\nb" becomes "ab".
    if (Format & DT_SINGLELINE) {
        std::string s;
        for (char c : Text)
            if (c != '\r' && c != '\n')
                s += c;
        raw.push_back(s);
    } else {
        std::string s;
        for (size_t i = 0; i < Text.size(); i++) {
            if (Text[i] == '\r' || Text[i] == '\n') {
                raw.push_back(s);
                s.clear();
                // "\r\n" counts as one break, and a lone "\r" or "\n" also breaks. A trailing
                // break leaves a last empty line, so "a\n" gives two lines.
                if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')
                    i++;
            } else {
                s += Text[i];
            }
        }
        raw.push_back(s);
    }
    std::vector<TLine> lines;
    const bool noPrefix = Format & DT_NOPREFIX;
    for (std::string& s : raw) {
        // Tabs are expanded before prefixes are stripped, so a '&' mark takes a column when tab
        // stops are counted.
        if (Format & DT_EXPANDTABS)
            s = ExpandTabs(s);
        if (!(Format & DT_WORDBREAK) || (Format & DT_SINGLELINE)) {
            lines.push_back(StripPrefix(s, noPrefix));
            continue;
        }
        // Greedy: words go on the line while it fits; a word wider than the
        // whole line stands on a line of its own.
        size_t start = 0;
        while (start <= s.size()) {
            size_t end = start, lastFit = std::string::npos;
            while (end < s.size()) {
                size_t wordEnd = s.find(' ', end);
                if (wordEnd == std::string::npos)
                    wordEnd = s.size();
                // The candidate line runs from start through the next word and is measured with
                // its prefix marks removed. A word that does not fit ends the line, unless it is
                // the line's first word, which is taken whatever its width.
                if (C->TextWidth(StripPrefix(s.substr(start, wordEnd - start), noPrefix).Text) > Width &&
                    lastFit != std::string::npos)
                    break;
                lastFit = wordEnd;
                end = wordEnd < s.size() ? wordEnd + 1 : wordEnd;
            }
            // This is reached only for an empty line, where the inner loop never ran. An empty
            // line therefore still gives one empty TLine.
            if (lastFit == std::string::npos)
                lastFit = s.size();
            lines.push_back(StripPrefix(s.substr(start, lastFit - start), noPrefix));
            start = lastFit;
            // Spaces at a break are skipped, so a wrapped line never starts with a space. Trailing
            // spaces end the loop without adding an empty line.
            while (start < s.size() && s[start] == ' ')
                start++;
            if (start >= s.size())
                break;
        }
    }
    return lines;
}

}  // namespace

int32_t DrawText(TCanvas* Canvas, const std::string& Text, int32_t Len, TRect& R, uint32_t Format)
{
    if (!Canvas)
        return 0;
    // An embedded zero byte ends the text, as with a C string; Len can then only shorten what
    // remains.
    std::string text = Text.substr(0, Text.find('\0'));
    if (Len >= 0 && static_cast<size_t>(Len) < text.size())
        text.resize(static_cast<size_t>(Len));
    const std::vector<TLine> lines = Layout(Canvas, text, Format, R.Width());
    // Every line gets the same height, taken from a sample of tall and descending letters whatever
    // the line's own text.
    const int32_t lineHeight = Canvas->TextHeight("Wg");
    const int32_t height = lineHeight * static_cast<int32_t>(lines.size());
    if (Format & DT_CALCRECT) {
        int32_t width = 0;
        for (const TLine& l : lines)
            width = std::max(width, Canvas->TextWidth(l.Text));
        // The measured width is the widest line. Word breaks were decided against R's width as
        // passed in, and alignment flags play no part.
        R.Right = R.Left + width;
        R.Bottom = R.Top + height;
        return height;
    }
    int32_t y = R.Top;
    // Vertical placement applies to single-line text only. With R from 10 to 50 and one 13-pixel
    // line, DT_VCENTER starts at 10 + (40 - 13) / 2 = 23.
    if ((Format & DT_SINGLELINE) && (Format & DT_BOTTOM))
        y = R.Bottom - height;
    else if ((Format & DT_SINGLELINE) && (Format & DT_VCENTER))
        y = R.Top + (R.Height() - height) / 2;
    const int32_t top = y;
    const bool clip = !(Format & DT_NOCLIP);
    // The underline's row comes from Qt's ascent for the same font, so it sits just below the base
    // line of each drawn line.
    const int32_t ascent = QFontMetrics(TFontToQFont(Canvas->Font)).ascent();
    for (const TLine& l : lines) {
        const int32_t w = Canvas->TextWidth(l.Text);
        int32_t x = R.Left;
        // DT_CENTER wins when both alignment flags are set. A line wider than R gets a negative
        // offset and starts left of R.
        if (Format & DT_CENTER)
            x = R.Left + (R.Width() - w) / 2;
        else if (Format & DT_RIGHT)
            x = R.Right - w;
        if (clip)
            Canvas->TextRect(R, x, y, l.Text);
        else
            Canvas->TextOut(x, y, l.Text);
        if (l.Accel >= 0) {
            // The accelerator's underline, one pixel below the base line.
            const int32_t ux = x + Canvas->TextWidth(l.Text.substr(0, static_cast<size_t>(l.Accel)));
            const int32_t uw = Canvas->TextWidth(l.Text.substr(static_cast<size_t>(l.Accel), 1));
            // The brush is borrowed to fill in the font's colour and then restored, so the
            // caller's brush is unchanged afterwards.
            const TBrush saved = Canvas->Brush;
            Canvas->Brush.Color = Canvas->Font.Color;
            Canvas->Brush.Style = bsSolid;
            TRect u{ux, y + ascent + 1, ux + uw, y + ascent + 2};
            // Unless DT_NOCLIP is set, the underline is cut to R; one that falls wholly outside R
            // is skipped.
            if (clip)
                u = TRect{std::max(u.Left, R.Left), std::max(u.Top, R.Top), std::min(u.Right, R.Right),
                          std::min(u.Bottom, R.Bottom)};
            if (!u.IsEmpty())
                Canvas->FillRect(u);
            Canvas->Brush = saved;
        }
        y += lineHeight;
    }
    // In the DT_VCENTER example above, this returns 23 - 10 + 13 = 26, the distance from R's top
    // to the text's bottom.
    return (Format & DT_SINGLELINE) && (Format & (DT_VCENTER | DT_BOTTOM)) ? top - R.Top + height : height;
}

void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int32_t Width)
{
    const TBrush saved = Canvas->Brush;
    Canvas->Brush.Style = bsSolid;
    for (; Width > 0; Width--) {
        const TRect& r = Rect;
        // A frame is drawn only while the shrinking rectangle still has area. Rect still shrinks
        // by one on every side on each pass, whether or not anything was drawn.
        if (r.Right > r.Left && r.Bottom > r.Top) {
            Canvas->Brush.Color = TopColor;
            Canvas->FillRect(TRect{r.Left, r.Top, r.Right - 1, r.Top + 1});
            Canvas->FillRect(TRect{r.Left, r.Top, r.Left + 1, r.Bottom - 1});
            Canvas->Brush.Color = BottomColor;
            Canvas->FillRect(TRect{r.Right - 1, r.Top, r.Right, r.Bottom});
            Canvas->FillRect(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom});
        }
        Rect = TRect{Rect.Left + 1, Rect.Top + 1, Rect.Right - 1, Rect.Bottom - 1};
    }
    Canvas->Brush = saved;
}
