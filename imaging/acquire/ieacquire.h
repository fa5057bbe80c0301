// What the input/output and multi-image components share around the
// acquisition units.
#pragma once

class QWidget;
class TIETWainParams;

// The TWAIN source dialog; a choice selects that source by name in Params.
// A cancel gives an empty name, which would select the first source, so it
// changes nothing. The dialog's result.
bool IEAcquireSelectTWainSource(TIETWainParams& Params, QWidget* Window);
