// Start-up and shutdown of the image library and its process-wide defaults.
//
// The host calls IEInitialize once before any other library use and
// IEFinalize at the end; between the two it may change the defaults below
// before it creates library objects.
#pragma once

#include <cstdint>
#include <functional>

class QWidget;

// Image byte size above which a new bitmap goes to a temporary file; -1 means
// half of the free physical memory, resolved by each bitmap when it is made.
extern int32_t IEDefMinFileSize;

// When set, the library's dialogs are centred by this instead of by the library.
using TIEDialogCenter = std::function<void(QWidget* Dialog)>;
extern TIEDialogCenter IEDefDialogCenter;

// IECosTable[i] = Round(64 - 64 cos(i pi / 255)): 0 rising to 128, for blending.
extern int32_t IECosTable[256];

// The colour-management library once it is loaded on first use (a dlopen
// handle), else null; IEFinalize unloads it.
extern void* IECMSModule;

// Both are defined with the input/output unit (imaging/io/ieinit_io.cpp),
// which they start and stop.
void IEInitialize();
void IEFinalize();
