// The transition engine: frames, row tables, the run and its timing, and the
// table step. The built-in effects are in transitions_effects.cpp.
#include "imaging/view/transitions.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "imaging/view/ieview.h"
#include "imaging/view/iextratransitions.h"
#include "platform/base/Numbers.h"

int32_t IETransitionProgress(uint32_t Elapsed, int32_t Duration, TIETransitionTiming Timing)
{
    // Durations of 0 or below count as 1 ms, so the division is always by at least 1.
    const double d = std::max(Duration, 1);
    const double f = Elapsed / d;
    double p;
    switch (Timing) {
    case iettExponential:
        // Never reaches 1024: f = 0 gives exp(-2.718) / 10 * 1024 = 6, and f = 1 about 1003.
        p = std::exp(f * 5 - 2.718) / 10 * 1024;
        break;
    case iettLogarithmic:
        // Elapsed 0 is special-cased because log(0) is minus infinity. Very small fractions give
        // negative values that clamp to 0, and f = 1 gives about 1028, which clamps to 1024.
        p = Elapsed == 0 ? 0 : (std::log(f * 10) + 2.718) / 5 * 1024;
        break;
    default:
        p = f * 1024;
        break;
    }
    return std::clamp(Trunc32(p), 0, 1024);
}

TIETransitionEffects::TIETransitionEffects(TIEView* AOwner) : FOwner(AOwner)
{
    // The frames start at 1 x 1, which FramesSized refuses, so nothing plays before SetSizes or
    // PrepareBitmap.
    for (auto* f : {&FStartFrame, &FEndFrame, &FCurrentFrame}) {
        *f = std::make_unique<TBitmap>();
        (*f)->SetPixelFormat(pf24bit);
        (*f)->SetSize(1, 1);
    }
    FTimer = new QTimer(AOwner);
    FTimer->setTimerType(Qt::PreciseTimer);
    FTimer->setInterval(1);
    // The lambda keeps this, which is why the destructor deletes the timer.
    QObject::connect(FTimer, &QTimer::timeout, [this] { TimerEvent(); });
    // 32-bit milliseconds wrap; TickCount() - FStartTick in unsigned arithmetic stays right across
    // one wrap.
    TickCount = [] {
        using namespace std::chrono;
        return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
}

TIETransitionEffects::~TIETransitionEffects()
{
    // Deleting a QObject removes it from its parent's children, so the owner will not delete it
    // again.
    delete FTimer;
}

void TIETransitionEffects::SetSizes(int32_t Width, int32_t Height)
{
    // Ends any run before the bitmaps change. The row tables are not rebuilt here; FramesReady
    // compares them with the new scan lines and refuses stale ones.
    Stop();
    FFrameWidth = std::max(Width, 0);
    FFrameHeight = std::max(Height, 0);
    for (auto* f : {&FCurrentFrame, &FStartFrame, &FEndFrame})
        (*f)->SetSize(FFrameWidth, FFrameHeight);
}

bool TIETransitionEffects::FramesSized() const
{
    const int32_t w = FFrameWidth, h = FFrameHeight;
    // 1 x 1 is the idle size that the constructor and Stop set. 24 bits is what makes a row 3
    // bytes per pixel for the copies.
    if (w < 1 || h < 1 || (w == 1 && h == 1))
        return false;
    for (const TBitmap* f : {FStartFrame.get(), FEndFrame.get(), FCurrentFrame.get()})
        if (f->Width() != w || f->Height() != h || f->PixelFormat() != pf24bit)
            return false;
    return true;
}

bool TIETransitionEffects::FramesReady() const
{
    if (!FramesSized())
        return false;
    const int32_t h = FFrameHeight;
    const std::pair<const TBitmap*, const std::vector<uint8_t*>*> frames[] = {
        {FStartFrame.get(), &FStartRows}, {FEndFrame.get(), &FEndRows}, {FCurrentFrame.get(), &FCurrentRows}};
    for (const auto& [f, rows] : frames) {
        // Only the count and the first and last row pointers are compared, which catches a bitmap
        // whose rows were moved.
        if (rows->size() != static_cast<size_t>(h) || rows->front() != f->ScanLine(0) ||
            rows->back() != f->ScanLine(h - 1))
            return false;
    }
    return true;
}

// Scan line addresses can change when a frame is resized or reassigned, so this is redone after
// each such change.
void TIETransitionEffects::BuildRowTables()
{
    const auto h = static_cast<size_t>(FFrameHeight);
    FStartRows.resize(h);
    FEndRows.resize(h);
    FCurrentRows.resize(h);
    for (int32_t y = 0; y < FFrameHeight; ++y) {
        FStartRows[static_cast<size_t>(y)] = static_cast<uint8_t*>(FStartFrame->ScanLine(y));
        FEndRows[static_cast<size_t>(y)] = static_cast<uint8_t*>(FEndFrame->ScanLine(y));
        FCurrentRows[static_cast<size_t>(y)] = static_cast<uint8_t*>(FCurrentFrame->ScanLine(y));
    }
}

void TIETransitionEffects::ClearRowTables()
{
    FStartRows.clear();
    FEndRows.clear();
    FCurrentRows.clear();
}

void TIETransitionEffects::Run(bool UpdateOnStop)
{
    if (Transition == iettNone)
        return;
    // A second Run releases the lock the first one took, so every LockPaint is matched by exactly
    // one NPUnLockPaint.
    if (FRunning && FOwner)
        FOwner->NPUnLockPaint();
    FUpdateOnStop = UpdateOnStop;
    FRunning = true;
    FProgress = FDrawnCount = 0;
    if (FramesSized()) {
        BuildRowTables();
        if (FOwner)
            FOwner->LockPaint();
        FStartTick = TickCount();
        FTimer->start();
    } else {
        // Nothing to play: no lock is held and no timer ticks for nothing.
        FRunning = false;
        FTimer->stop();
        ClearRowTables();
    }
}

void TIETransitionEffects::Stop()
{
    // Only Running counts: a run whose Transition was changed meanwhile must still end.
    if (!FRunning)
        return;
    FTimer->stop();
    FRunning = false;
    // Back to the idle 1 x 1 size that FramesSized refuses.
    for (auto* f : {&FCurrentFrame, &FStartFrame, &FEndFrame})
        (*f)->SetSize(1, 1);
    ClearRowTables();
    if (FOwner) {
        FOwner->NPUnLockPaint();
        if (FUpdateOnStop)
            FOwner->Update();
    }
    // FRunning is already false when the handler runs.
    if (OnTransitionStop)
        OnTransitionStop(FOwner);
}

void TIETransitionEffects::PrepareBitmap(const TBitmap* StartBitmap, const TBitmap* EndBitmap)
{
    if (Transition == iettNone || !StartBitmap || !EndBitmap)
        return;
    // A real run ends as runs end; an idle engine releases nothing it never took.
    Stop();
    FProgress = FDrawnCount = 0;
    SetSizes(StartBitmap->Width(), StartBitmap->Height());
    FStartFrame->Assign(StartBitmap);
    FCurrentFrame->Assign(StartBitmap);
    FEndFrame->Assign(EndBitmap);
    // Forces 24 bits after Assign, whatever format the sources had.
    for (auto* f : {&FStartFrame, &FCurrentFrame, &FEndFrame})
        (*f)->SetPixelFormat(pf24bit);
    // Frames of two sizes are refused: the effects read both at one size.
    if (FramesSized())
        BuildRowTables();
    else
        ClearRowTables();
}

void TIETransitionEffects::CreateBitmapFrame(int32_t Position, TBitmap* Bitmap)
{
    if (!Bitmap || !FramesReady())
        return;
    Bitmap->SetPixelFormat(pf24bit);
    Bitmap->SetSize(FFrameWidth, FFrameHeight);
    // Maps 0..1000 onto 0..1024 in 64 bits and clamps out-of-range values; 500 gives 512.
    FProgress = static_cast<int32_t>(std::clamp<int64_t>(int64_t(Position) * 1024 / 1000, 0, 1024));
    DrawEffect(FProgress);
    for (int32_t y = 0; y < FFrameHeight; ++y)
        std::memcpy(Bitmap->ScanLine(y), FCurrentRows[static_cast<size_t>(y)], static_cast<size_t>(FFrameWidth) * 3);
}

void TIETransitionEffects::TimerEvent()
{
    if (!FRunning)
        return;
    if (!FramesReady()) {
        // The frames were changed under the run: end it rather than draw through stale rows.
        Stop();
        return;
    }
    // Draws the progress computed on the previous tick, so the first tick draws progress 0.
    DrawEffect(FProgress);
    BlitToOwner(FCurrentFrame.get());
    const uint32_t elapsed = TickCount() - FStartTick;
    // Duration is signed, so the comparison is in 64 bits; a Duration of 0 or below ends the run
    // on its first tick.
    if (int64_t(elapsed) >= Duration) {
        if (FUpdateOnStop)
            BlitToOwner(FEndFrame.get());
        Stop();
        return;
    }
    FProgress = IETransitionProgress(elapsed, Duration, Timing);
}

void TIETransitionEffects::BlitToOwner(TBitmap* Frame)
{
    TCanvas* canvas = FOwner ? FOwner->GetCanvas() : nullptr;
    if (!canvas)
        return;
    BitBlt(canvas, 0, 0, FFrameWidth, FFrameHeight, Frame->Canvas(), 0, 0, cmSrcCopy);
    FOwner->CanvasPainted(Rect(0, 0, FFrameWidth, FFrameHeight));
}

void TIETransitionEffects::DrawEffect(int32_t a)
{
    if (!FramesReady())
        return;
    switch (Transition) {
    case iettNone: break;
    case iettCrossDissolve: CrossDissolve(a); break;
    case iettFadeOut: FadeOut(a); break;
    case iettFadeIn: FadeIn(a); break;
    case iettFadeOutIn: FadeOutIn(a); break;
    case iettLeftRight1: LeftRight1(a); break;
    case iettLeftRight2: LeftRight2(a); break;
    case iettRightLeft1: RightLeft1(a); break;
    case iettRightLeft2: RightLeft2(a); break;
    case iettUpDown1: UpDown1(a); break;
    case iettUpDown2: UpDown2(a); break;
    case iettDownUp1: DownUp1(a); break;
    case iettDownUp2: DownUp2(a); break;
    case iettFromUpLeft: FromUpLeft(a); break;
    case iettFromUpRight: FromUpRight(a); break;
    case iettFromBottomLeft: FromBottomLeft(a); break;
    case iettFromBottomRight: FromBottomRight(a); break;
    case iettMoveLeftRight1: MoveLeftRight1(a); break;
    case iettMoveLeftRight2: MoveLeftRight2(a); break;
    case iettMoveRightLeft1: MoveRightLeft1(a); break;
    case iettMoveRightLeft2: MoveRightLeft2(a); break;
    case iettMoveUpDown1: MoveUpDown1(a); break;
    case iettMoveUpDown2: MoveUpDown2(a); break;
    case iettMoveDownUp1: MoveDownUp1(a); break;
    case iettMoveDownUp2: MoveDownUp2(a); break;
    case iettRandomPoints: RandomPoints(a); break;
    case iettRandomBoxes: RandomBoxes(a); break;
    case iettCenter1: Center1(a); break;
    case iettCenter2: Center2(a); break;
    case iettCenterZoom1: CenterZoom1(a); break;
    case iettCenterZoom2: CenterZoom2(a); break;
    case iettPanZoom: PanZoom(a); break;
    default: TableStep(a); break;
    }
}

void TIETransitionEffects::TableStep(int32_t a)
{
    if (a == 0) {
        CopyStart();
        return;
    }
    // Row 0 of the table belongs to type 1, since iettNone has no row.
    const int row = static_cast<int>(Transition) - 1;
    if (row < 0 || row >= IETransitionCount)
        return;
    const TEffectDrawProc proc = IETransitionList[row].Proc;
    if (!proc)
        return;
    TCanvas* canvas = FCurrentFrame->Canvas();
    canvas->StretchMode = HALFTONE;
    // The table effects get a step of 1 and progress in percent; a = 512 gives 50.
    proc(canvas, FStartFrame.get(), FEndFrame.get(), Rect(0, 0, FCurrentFrame->Width(), FCurrentFrame->Height()), 1,
         Round32(a / 1024.0 * 100));
}
