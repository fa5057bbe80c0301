// The input/output component's view of an image view.
#pragma once

#include <cstdint>

#include "imaging/proc/vivezuzproc.h"

class QObject;

// What the input/output component uses of an image view beyond what the
// processing component uses; the view classes implement it, so that the
// component never needs to know them.
class TIEIOViewLink : public TIEProcViewLink {
public:
    // The view as the object that posted messages and queued calls go to.
    virtual QObject* ViewObject() = 0;
    virtual int32_t DPIX() const = 0;
    virtual int32_t DPIY() const = 0;
    // 0 keeps the old value.
    virtual void SetDPIX(int32_t Value) = 0;
    virtual void SetDPIY(int32_t Value) = 0;
    virtual void SetDPI(int32_t DPIX, int32_t DPIY) = 0;
    // The view sits in a window that takes posted messages.
    virtual bool TakesMessages() = 0;
};
