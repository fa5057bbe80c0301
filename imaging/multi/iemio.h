// TVivezUzMIO: the input/output component of the multi-image view. For now it
// keeps one parameters record per image of its attached view, following the
// view's inserts, deletes, moves and swaps, so that loaders can fill the
// record of the image they load.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/ieutils_types.h"
#include "platform/gui/Component.h"

class TIOParamsVals;
class TVivezUzMView;

class TVivezUzMIO : public TComponent {
    Q_OBJECT

public:
    explicit TVivezUzMIO(QObject* AOwner = nullptr);
    ~TVivezUzMIO() override;

    TVivezUzMView* AttachedMView() const { return FView; }
    // Registers with the view and makes one record per image it holds.
    void SetAttachedMView(TVivezUzMView* View);

    int32_t GetParamsCount() const { return static_cast<int32_t>(FParams.size()); }
    // Raises EListError outside the list.
    TIOParamsVals& Params(int32_t Index);

    TIEProgressEvent OnProgress;

private:
    void OnBitmapChange(TObject* Sender, bool Destroying);
    void Detach();

    TVivezUzMView* FView = nullptr;
    intptr_t FChangeHandle = -1;
    std::vector<std::unique_ptr<TIOParamsVals>> FParams;
};
