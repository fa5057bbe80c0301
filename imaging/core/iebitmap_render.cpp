// Rendering of a TIEBitmap into 24-bit targets.
#include "imaging/core/iebitmap.h"

#include "imaging/core/iebitmap_render.h"
#include "platform/gui/Graphics.h"

void TIEBitmap::RenderToTIEBitmap(TIEBitmap*, std::vector<void*>&, std::vector<int32_t>&, std::vector<int32_t>&,
                                  const TRect*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  int32_t, bool, bool, int32_t, TResampleFilter, bool, TIERenderOperation)
{
}

void TIEBitmap::RenderToTBitmap(TBitmap*, std::vector<void*>&, std::vector<int32_t>&, std::vector<int32_t>&,
                                const TRect*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                bool, bool, int32_t, TResampleFilter, bool, TIERenderOperation)
{
}

void TIEBitmap::RenderToTIEBitmapEx(TIEBitmap*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    int32_t, int32_t, TResampleFilter, TIERenderOperation)
{
}

void TIEBitmap::RenderToTBitmapEx(TBitmap*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  int32_t, TResampleFilter, TIERenderOperation)
{
}

void TIEBitmap::StretchRectTo(TIEBitmap*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              TResampleFilter, int32_t)
{
}

void TIEBitmap::RenderToCanvas(TCanvas*, int32_t, int32_t, int32_t, int32_t, TResampleFilter, double) {}

// Draws the whole bitmap with its top-left corner at (x, y) at its own width and height, passing
// rfNone as the filter and 0.0 as the last argument of RenderToCanvas.
void TIEBitmap::DrawToCanvas(TCanvas* canvas, int32_t x, int32_t y)
{
    RenderToCanvas(canvas, x, y, GetWidth(), GetHeight(), rfNone, 0.0);
}

// Per-format renderers, a plain and an _alpha form for each pixel format, each taking one
// TIERenderSpan that holds an already clipped destination span with its row table and coordinate
// maps.
void TIEBitmap::Render_ie24RGB(const TIERenderSpan&) {}
void TIEBitmap::Render_ie24RGB_alpha(const TIERenderSpan&) {}
void TIEBitmap::Render_ie1g(const TIERenderSpan&) {}
void TIEBitmap::Render_ie1g_alpha(const TIERenderSpan&) {}
void TIEBitmap::Render_ie8g(const TIERenderSpan&) {}
void TIEBitmap::Render_ie8g_alpha(const TIERenderSpan&) {}
void TIEBitmap::Render_ie8p(const TIERenderSpan&) {}
void TIEBitmap::Render_ie8p_alpha(const TIERenderSpan&) {}
void TIEBitmap::Render_ie16g(const TIERenderSpan&) {}
void TIEBitmap::Render_ie16g_alpha(const TIERenderSpan&) {}
void TIEBitmap::Render_ie32f(const TIERenderSpan&) {}
void TIEBitmap::Render_ie32f_alpha(const TIERenderSpan&) {}
void TIEBitmap::Render_ieCMYK(const TIERenderSpan&) {}
void TIEBitmap::Render_ieCMYK_alpha(const TIERenderSpan&) {}
void TIEBitmap::Render_ieCIELab(const TIERenderSpan&) {}
void TIEBitmap::Render_ieCIELab_alpha(const TIERenderSpan&) {}
void TIEBitmap::Render_ie48RGB(const TIERenderSpan&) {}
void TIEBitmap::Render_ie48RGB_alpha(const TIERenderSpan&) {}
