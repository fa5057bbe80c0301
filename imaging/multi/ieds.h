// TIEDirectShow: the media-frame source of the multi-image subsystem, as far
// as the views rely on it; the handle that it posts and that a view turns
// back into it comes from TIEDirectShowLink.
#pragma once

#include "imaging/view/ieds_link.h"

class TIEDirectShow : public TIEDirectShowLink {
public:
    TIEDirectShow();
    ~TIEDirectShow() override;

    bool GetGraphCreated() override { return FGraphCreated; }

protected:
    bool FGraphCreated = false;
};
