#include "imaging/multi/iemio.h"

#include <algorithm>
#include <string>

#include "imaging/format/ieview_defaults.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/multi/iemview.h"
#include "platform/base/Exceptions.h"

TVivezUzMIO::TVivezUzMIO(QObject* AOwner) : TComponent(AOwner) {}

TVivezUzMIO::~TVivezUzMIO()
{
    Detach();
}

void TVivezUzMIO::Detach()
{
    if (FView && FChangeHandle >= 0)
        FView->RemoveBitmapChangeEvent(FChangeHandle);
    FView = nullptr;
    FChangeHandle = -1;
}

void TVivezUzMIO::SetAttachedMView(TVivezUzMView* View)
{
    if (View == FView)
        return;
    Detach();
    FView = View;
    if (!View)
        return;
    FChangeHandle = View->RegisterBitmapChangeEvent(
        [this](TObject* Sender, bool Destroying) { OnBitmapChange(Sender, Destroying); });
    while (GetParamsCount() < View->GetImageCount())
        InsertIOParam(GetParamsCount());
}

TIOParamsVals& TVivezUzMIO::Params(int32_t Index)
{
    if (Index < 0 || Index >= GetParamsCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return *FParams[Index];
}

TIOParamsVals* TVivezUzMIO::GetParams(int32_t Index) const
{
    return InList(Index) ? FParams[Index].get() : nullptr;
}

void TVivezUzMIO::InsertIOParam(int32_t Index)
{
    const int32_t count = GetParamsCount();
    auto rec = std::make_unique<TIOParamsVals>();
    if (count > 0)
        rec->AssignCompressionInfo(FParams[std::clamp(Index, 0, count - 1)].get());
    FParams.insert(FParams.begin() + std::clamp(Index, 0, count), std::move(rec));
}

void TVivezUzMIO::RemoveIOParam(int32_t Index)
{
    if (InList(Index))
        FParams.erase(FParams.begin() + Index);
}

void TVivezUzMIO::MoveIOParams(int32_t Index, int32_t NewIndex)
{
    if (!InList(Index) || NewIndex < 0 || Index == NewIndex)
        return;
    auto rec = std::move(FParams[Index]);
    FParams.erase(FParams.begin() + Index);
    FParams.insert(FParams.begin() + std::min<size_t>(NewIndex, FParams.size()), std::move(rec));
}

void TVivezUzMIO::SwapIOParams(int32_t Index1, int32_t Index2)
{
    if (InList(Index1) && InList(Index2))
        std::swap(FParams[Index1], FParams[Index2]);
}

void TVivezUzMIO::DuplicateCompressionInfo()
{
    if (FParams.empty())
        return;
    TIOParamsVals first;
    first.Assign(FParams[0].get());
    for (size_t i = 1; i < FParams.size(); ++i)
        FParams[i]->AssignCompressionInfo(&first);
}

void TVivezUzMIO::CheckDPI(TIOParamsVals& Params)
{
    if (Params.DPIX < 2)
        Params.SetDpiX(gDefaultDPIX);
    if (Params.DPIY < 2)
        Params.SetDpiY(gDefaultDPIY);
}

void TVivezUzMIO::Update()
{
    if (FView) {
        FView->Update();
        FView->ImageChange();
    }
}

void TVivezUzMIO::DoFinishWork()
{
    if (OnProgress)
        OnProgress(this, 100);
    if (OnFinishWork)
        OnFinishWork(this);
}

void TVivezUzMIO::OnBitmapChange(TObject*, bool Destroying)
{
    if (Destroying) {
        // The view is going: its callback list goes with it.
        FChangeHandle = -1;
        FView = nullptr;
        return;
    }
    if (!FView)
        return;
    const int32_t idx = FView->GetLastOpIdx();
    const int32_t p1 = FView->GetLastOpP1();
    switch (FView->GetLastOp()) {
    case iemopInsert: InsertIOParam(idx); break;
    case iemopDelete: RemoveIOParam(idx); break;
    case iemopMove: MoveIOParams(idx, p1); break;
    case iemopSwap: SwapIOParams(idx, p1); break;
    default: break;
    }
}
