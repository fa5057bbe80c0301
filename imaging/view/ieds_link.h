// What a view relies on of a media-frame source of the multi-image subsystem:
// the source posts IEM_DSHOWNEWFRAME and IEM_DSHOWEVENT from its streaming
// thread with its Handle as the second parameter; a view turns the handle
// back into the source with FromHandle, which finds only sources still
// alive. The sources themselves (imaging/multi/ieds.h) derive from it.
#pragma once

#include <cstdint>

#include "platform/base/Object.h"

class TIEDirectShowLink : public TObject {
public:
    TIEDirectShowLink();
    ~TIEDirectShowLink() override;
    TIEDirectShowLink(const TIEDirectShowLink&) = delete;
    TIEDirectShowLink& operator=(const TIEDirectShowLink&) = delete;

    // An opaque id, never an address and never reused.
    intptr_t Handle() const { return FHandle; }
    static TIEDirectShowLink* FromHandle(intptr_t Handle);

    // The source's filter graph exists (never while it is being destroyed).
    virtual bool GetGraphCreated() { return false; }

private:
    intptr_t FHandle;
};
