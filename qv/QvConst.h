// The QV library's two screen cursors and their installation at start-up.
#pragma once

#include <string>

#include "platform/gui/Cursors.h"

namespace qv {

constexpr TCursor crQvHand = 14000;
constexpr TCursor crQvDragHand = 14001;

// The library's own cursor resources by name ("QV_HANDCUR", "QV_DRAGCUR");
// false for any other name.
bool LoadQvCursor(const std::string& Name, QCursor& Cursor);

// Installs "QV_HANDCUR" as crQvHand and "QV_DRAGCUR" as crQvDragHand; the
// work is done once however often it is called.
void QvConstInitialize();

}  // namespace qv
