// The effect table of the transition engine: a display name and a drawing
// procedure for every transition type from 1 to 163 (row r is type r + 1;
// the first 30 rows name the engine's own effects and have no procedure),
// and the procedures, which copy rectangles of the end frame
// (iextratransitions.cpp) or draw it through a clipping region
// (iextratransitions_regions.cpp) over what the canvas shows.
#pragma once

#include <cstdint>

#include "platform/gui/Graphics.h"

// Canvas: the current frame's, holding what earlier calls drew, stretch
// mode HALFTONE; PrevBitmap, NextBitmap: start and end frame; ARect: (0, 0,
// width, height); Step: 1; Progress: percent 0..100.
using TEffectDrawProc = void (*)(TCanvas* Canvas, TBitmap* PrevBitmap, TBitmap* NextBitmap, const TRect& ARect,
                                 int32_t Step, int32_t Progress);

struct TEffect {
    const char* Name;
    TEffectDrawProc Proc;  // nullptr for rows 0-29
};

constexpr int IETransitionCount = 163;
extern const TEffect IETransitionList[IETransitionCount];

// W, H: ARect's size; A, B: Progress percent of them keeping the proportions
// of the rectangle; S: Step / 90 of the longer side.
void GetProgressExtents(const TRect& ARect, int32_t Step, int32_t Progress, int32_t& W, int32_t& H, int32_t& A,
                        int32_t& B, int32_t& S);
// SrcRect of Bitmap (clipped to it) stretched into DestRect, mirrored as asked.
void MirrorCopyRect(TCanvas* Canvas, const TRect& DestRect, TBitmap* Bitmap, const TRect& SrcRect, bool Horizontal,
                    bool Vertical);

// A uniform integer 0 .. Bound - 1 (0 for Bound <= 0) from the view
// thread's pseudo-random numbers.
int32_t IETransitionRandom(int32_t Bound);

// The region builders, in pixels of the frame (W x H). Bars 5 pixels thick
// on a 10-pixel pitch grow to X (rows) and Y (columns) by kind: 1 from the
// right or bottom, 2 from the left or top, 3 from both sides in turn, 4 first
// from the left or top then the other bars from the other side, 5 the
// reverse; a bar less than S pixels short is drawn full.
TRegion BarsRegion(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t S, int32_t KindX, int32_t KindY);
// Bands 5 pixels apart with random ragged ends (kinds as for bars, 0: none).
TRegion ShredsRegion(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t KindX, int32_t KindY);
// A solid part with random blocks ahead of its edge.
TRegion SpeckleRegion(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t KindX, int32_t KindY);
TRegion TriangleRegion(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3);
// The centre and Count arc points from StartAngle towards EndAngle (radians,
// clockwise on the screen), the last one step short of it.
TRegion PieRegion(int32_t CX, int32_t CY, int32_t R, double StartAngle, double EndAngle, int32_t Count);
// Points 0 .. High turned about (CX, CY) by Angle radians.
void RotatePoints(TPoint* Points, int32_t High, int32_t CX, int32_t CY, double Angle);

// The procedures (numbered as the table's rules name them; the table is
// where each belongs).
#define IE_EFFECT(n) \
    void Effect##n(TCanvas* Canvas, TBitmap* PrevBitmap, TBitmap* NextBitmap, const TRect& ARect, int32_t Step, \
                   int32_t Progress);
IE_EFFECT(001) IE_EFFECT(002) IE_EFFECT(003) IE_EFFECT(004) IE_EFFECT(007) IE_EFFECT(008) IE_EFFECT(009)
IE_EFFECT(010) IE_EFFECT(011) IE_EFFECT(012) IE_EFFECT(013) IE_EFFECT(014) IE_EFFECT(015) IE_EFFECT(016)
IE_EFFECT(017) IE_EFFECT(018) IE_EFFECT(019) IE_EFFECT(020) IE_EFFECT(021) IE_EFFECT(024) IE_EFFECT(025)
IE_EFFECT(026) IE_EFFECT(027) IE_EFFECT(028) IE_EFFECT(029) IE_EFFECT(030) IE_EFFECT(031) IE_EFFECT(032)
IE_EFFECT(033) IE_EFFECT(034) IE_EFFECT(035) IE_EFFECT(036) IE_EFFECT(037) IE_EFFECT(038) IE_EFFECT(043)
IE_EFFECT(044) IE_EFFECT(045) IE_EFFECT(046) IE_EFFECT(047) IE_EFFECT(048) IE_EFFECT(049) IE_EFFECT(050)
IE_EFFECT(051) IE_EFFECT(055) IE_EFFECT(056) IE_EFFECT(057) IE_EFFECT(058) IE_EFFECT(059) IE_EFFECT(060)
IE_EFFECT(061) IE_EFFECT(062) IE_EFFECT(063) IE_EFFECT(064) IE_EFFECT(065) IE_EFFECT(066) IE_EFFECT(067)
IE_EFFECT(068) IE_EFFECT(069) IE_EFFECT(070) IE_EFFECT(071) IE_EFFECT(072) IE_EFFECT(073) IE_EFFECT(074)
IE_EFFECT(075) IE_EFFECT(076) IE_EFFECT(077) IE_EFFECT(078) IE_EFFECT(079) IE_EFFECT(080) IE_EFFECT(081)
IE_EFFECT(082) IE_EFFECT(083) IE_EFFECT(084) IE_EFFECT(085) IE_EFFECT(086) IE_EFFECT(087) IE_EFFECT(088)
IE_EFFECT(089) IE_EFFECT(090) IE_EFFECT(091) IE_EFFECT(092) IE_EFFECT(093) IE_EFFECT(094) IE_EFFECT(095)
IE_EFFECT(096) IE_EFFECT(097) IE_EFFECT(098) IE_EFFECT(099) IE_EFFECT(100) IE_EFFECT(101) IE_EFFECT(102)
IE_EFFECT(103) IE_EFFECT(104) IE_EFFECT(105) IE_EFFECT(106) IE_EFFECT(107) IE_EFFECT(108) IE_EFFECT(109)
IE_EFFECT(110) IE_EFFECT(111) IE_EFFECT(112) IE_EFFECT(113) IE_EFFECT(114) IE_EFFECT(115) IE_EFFECT(116)
IE_EFFECT(117) IE_EFFECT(123) IE_EFFECT(124) IE_EFFECT(125) IE_EFFECT(126) IE_EFFECT(128) IE_EFFECT(129)
IE_EFFECT(130) IE_EFFECT(131) IE_EFFECT(132) IE_EFFECT(133) IE_EFFECT(134) IE_EFFECT(135) IE_EFFECT(136)
IE_EFFECT(137) IE_EFFECT(138) IE_EFFECT(139) IE_EFFECT(140) IE_EFFECT(141) IE_EFFECT(142) IE_EFFECT(143)
IE_EFFECT(144) IE_EFFECT(145) IE_EFFECT(146) IE_EFFECT(147) IE_EFFECT(148) IE_EFFECT(149) IE_EFFECT(150)
#undef IE_EFFECT
