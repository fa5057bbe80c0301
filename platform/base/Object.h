// The framework's root object class. Every library object derives from it, so
// an "object" parameter (Sender, Assign's source) is a TObject* and callers
// test its class with dynamic_cast.
#pragma once

class TObject {
public:
    virtual ~TObject() = default;
};
