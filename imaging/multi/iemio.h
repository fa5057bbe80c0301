// TVivezUzMIO: the input/output component of the multi-image view. For now it
// keeps one parameters record per image of its attached view, following the
// view's inserts, deletes, moves and swaps, so that loaders can fill the
// record of the image they load.
#pragma once

#include <cstdint>
#include <functional>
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
    // Registers with the view and appends records until there is one per
    // image it holds; records beyond that are kept.
    void SetAttachedMView(TVivezUzMView* View);

    int32_t GetParamsCount() const { return static_cast<int32_t>(FParams.size()); }
    // Raises EListError outside the list.
    TIOParamsVals& Params(int32_t Index);
    // nullptr outside the list.
    TIOParamsVals* GetParams(int32_t Index) const;

    // --- the records' bookkeeping ---
    // A new record at Index (appended when Index >= count) with the
    // compression settings of the record now there, or of the last one.
    void InsertIOParam(int32_t Index);
    void RemoveIOParam(int32_t Index);
    // Moves a record; to the end when NewIndex >= count.
    void MoveIOParams(int32_t Index, int32_t NewIndex);
    void SwapIOParams(int32_t Index1, int32_t Index2);
    // Every record takes the compression settings of the first.
    void DuplicateCompressionInfo();
    // Resolutions below 2 become the library's defaults.
    static void CheckDPI(TIOParamsVals& Params);
    // Updates the attached view and tells it the image changed.
    void Update();
    // OnProgress(100), then OnFinishWork.
    void DoFinishWork();

    TIEProgressEvent OnProgress;
    std::function<void(TObject* Sender)> OnFinishWork;

private:
    void OnBitmapChange(TObject* Sender, bool Destroying);
    void Detach();
    bool InList(int32_t Index) const { return Index >= 0 && Index < GetParamsCount(); }

    TVivezUzMView* FView = nullptr;
    intptr_t FChangeHandle = -1;
    std::vector<std::unique_ptr<TIOParamsVals>> FParams;
};
