// TIEDirectShow: the media-frame source of the multi-image subsystem, as far
// as the views rely on it. It posts IEM_DSHOWNEWFRAME and IEM_DSHOWEVENT from
// its streaming thread with its Handle as the second parameter; a view turns
// the handle back into the object with FromHandle, which finds only objects
// still alive.
#pragma once

#include <cstdint>

#include "platform/base/Object.h"

class TIEDirectShow : public TObject {
public:
    TIEDirectShow();
    ~TIEDirectShow() override;
    TIEDirectShow(const TIEDirectShow&) = delete;
    TIEDirectShow& operator=(const TIEDirectShow&) = delete;

    // An opaque id, never an address and never reused.
    intptr_t Handle() const { return FHandle; }
    static TIEDirectShow* FromHandle(intptr_t Handle);

    // The object's filter graph exists.
    virtual bool GetGraphCreated() { return FGraphCreated; }

protected:
    bool FGraphCreated = false;

private:
    intptr_t FHandle;
};
