// The framework's cursors: numbered cursor identifiers, the process-wide
// table that maps them to cursors (stock shapes below zero, the program's own
// cursors wherever it installs them), and the screen cursor that overrides
// every window's cursor while it is not crDefault.
#pragma once

#include <QCursor>

#include <cstdint>
#include <string>

using TCursor = int32_t;

constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;
constexpr TCursor crSize = crSizeAll;

// The cursor of an identifier: what was installed under it, else the stock
// shape, else the arrow.
QCursor Cursors(TCursor Id);
// Installs a cursor under an identifier, replacing what was there (stock
// shapes included) for the rest of the run.
void SetCursors(TCursor Id, const QCursor& Cursor);

// The screen cursor; setting anything but crDefault shows that cursor over
// every window of the application until crDefault is set again.
TCursor ScreenCursor();
void SetScreenCursor(TCursor Value);

// A cursor of the program's resources, ":/cursors/<Name>.png", whose hot spot
// is kept in the PNG's "HotSpotX" and "HotSpotY" texts (the centre when they
// are missing or outside the picture). Returns false when there is no such
// resource.
bool LoadCursorResource(const std::string& Name, QCursor& Cursor);
