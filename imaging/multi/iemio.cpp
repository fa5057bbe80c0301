#include "imaging/multi/iemio.h"

#include <algorithm>
#include <string>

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
    FParams.clear();
    FView = View;
    if (!View)
        return;
    FChangeHandle = View->RegisterBitmapChangeEvent(
        [this](TObject* Sender, bool Destroying) { OnBitmapChange(Sender, Destroying); });
    for (int32_t i = 0; i < View->GetImageCount(); ++i)
        FParams.push_back(std::make_unique<TIOParamsVals>());
}

TIOParamsVals& TVivezUzMIO::Params(int32_t Index)
{
    if (Index < 0 || Index >= GetParamsCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return *FParams[Index];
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
    const int32_t count = GetParamsCount();
    const int32_t idx = FView->GetLastOpIdx();
    const int32_t p1 = FView->GetLastOpP1();
    switch (FView->GetLastOp()) {
    case iemopInsert:
        FParams.insert(FParams.begin() + std::clamp(idx, 0, count), std::make_unique<TIOParamsVals>());
        break;
    case iemopDelete:
        if (idx >= 0 && idx < count)
            FParams.erase(FParams.begin() + idx);
        break;
    case iemopMove:
        if (idx >= 0 && idx < count && p1 >= 0) {
            auto rec = std::move(FParams[idx]);
            FParams.erase(FParams.begin() + idx);
            FParams.insert(FParams.begin() + std::min(p1, count - 1), std::move(rec));
        }
        break;
    case iemopSwap:
        if (idx >= 0 && idx < count && p1 >= 0 && p1 < count)
            std::swap(FParams[idx], FParams[p1]);
        break;
    default: break;
    }
}
