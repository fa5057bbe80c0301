// Morphing frames between two vector views.
#include "imaging/vect/ievect_morph.h"

#include <memory>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/multi/iemview.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_fields.h"
#include "imaging/vect/ievect.h"

namespace {

// Each object gives one line in index order, from its rectangle's top-left to its bottom-right
// corner, so the two lists pair up by index.
std::vector<TIELine> FeatureLines(const TVivezUzVect& v)
{
    std::vector<TIELine> lines;
    for (int32_t i = 0; i < v.ObjectsCount(); ++i) {
        const TRect r = v.GetObjRect(v.GetObjFromIndex(i));
        lines.push_back({r.Left, r.Top, r.Right, r.Bottom});
    }
    return lines;
}

} // namespace

void CreateMorphingSequence(TVivezUzMView* View, TVivezUzVect* Source, TVivezUzVect* Target, int32_t Frames)
{
    if (!View || !Source || !Target)
        return;
    const int32_t n = Source->ObjectsCount();
    // The warp pairs the i-th line of one view with the i-th line of the other, so both counts
    // must match; zero objects leaves nothing to warp.
    if (n == 0 || n != Target->ObjectsCount())
        return;
    TIEBitmap* a = Source->GetIEBitmap();
    TIEBitmap* b = Target->GetIEBitmap();
    if (!a || !b || a->GetPixelFormat() != ie24RGB || b->GetPixelFormat() != ie24RGB)
        return;
    const std::vector<TIELine> la = FeatureLines(*Source), lb = FeatureLines(*Target);
    std::vector<std::unique_ptr<TIEBitmap>> forward, backward;
    // Both warps are made before anything is appended, so that a refused
    // warp (a feature line of no length) leaves the view as it was.
    if (!IEFields_warp(a, la.data(), lb.data(), n, Frames, forward) ||
        !IEFields_warp(b, lb.data(), la.data(), n, Frames, backward) || forward.size() != backward.size())
        return;
    // The source image comes first and the target image last, with the blended steps between them.
    View->SetIEBitmapEx(View->AppendImage(), a);
    const size_t steps = forward.size();
    TIEBitmap blend;
    TVivezUzProc proc;
    proc.SetAutoUndo(false);
    proc.SetAttachedIEBitmap(&blend);
    // Step k pairs forward[k] with backward[steps - 1 - k], the two warps taken at the same point
    // between the images.
    for (size_t k = 0; k < steps; ++k) {
        blend.Assign(forward[k].get());
        // The percentage falls evenly with k. For example, steps = 4 gives 100, 75, 50 and 25 for
        // k = 0 to 3, and never reaches 0.
        proc.MergeIEBitmap(backward[steps - 1 - k].get(), int32_t((steps - k) * 100 / steps));
        View->SetIEBitmapEx(View->AppendImage(), &blend);
    }
    View->SetIEBitmapEx(View->AppendImage(), b);
    View->Update();
}
