// Scanner acquisition through the TWAIN protocol: the client side of the
// states 1 to 7 against a source manager loaded at run time (see
// platform/scan/TwainManager.h), with a modal acquisition that runs its own
// message loop and a modeless one that delivers pages while the program's
// loop runs; capability negotiation; native, memory and file transfers.
// Failures are Boolean results plus the settings' last return code and text;
// nothing raises for a missing source manager or source.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/format/ietwain.h"

class QWidget;
class TIEBitmap;
class TIOParamsVals;
class TObject;
struct TProgressRec;

// A finished page; the callback may point IOParams at the parameters that
// are to describe the page (or at nothing).
using TIEMultiCallBack = std::function<void(TIEBitmap* Bitmap, TObject*& IOParams)>;
// Called once when a modeless acquisition has been torn down.
using TIETWCloseCallBack = std::function<void()>;

// Modal acquisition into Bitmap (single image) or through CallBack (pages).
// True when at least one image arrived.
bool IETW_Acquire(TIEBitmap* Bitmap, bool MultiPage, const TIEMultiCallBack& CallBack, TIETWainParams* Params,
                  TIOParamsVals* IOParams, TProgressRec* Progress, TIETWainShared* Shared, QWidget* Window,
                  bool NativePixelFormat);
// Starts a modeless acquisition under a hidden child of Parent; the handle
// of the running acquisition, or null (after the close callback ran).
void* IETWAINAcquireOpen(const TIETWCloseCallBack& CloseCallBack, const TIEMultiCallBack& CallBack,
                         TIETWainParams* Params, TIETWainShared* Shared, TIOParamsVals* IOParams, QWidget* Parent,
                         bool NativePixelFormat);
// Ends it; the caller clears its handle (in the close callback).
void IETWAINAcquireClose(void* Handle);
// The source manager's selection dialog; Name is the chosen product name,
// empty when nothing was chosen.
bool IETW_SelectImageSource(std::string& Name, TIETWainShared* Shared, QWidget* Window);
// Makes IETWainDriver() (the settings' entry points) use this unit.
void IETW_InstallDriver();

// The status text of a TWAIN condition code.
std::string IETW_StatusText(uint16_t Code);
// The log's clock; empty: the current time.
void IETW_SetLogClock(std::function<double()> NowAsDateTime);

// Copies a memory-transfer strip into Bitmap, clipped to it: Data holds
// DataLen bytes, of which at most Strip.BytesWritten are read; YBase is
// subtracted from the strip's YOffset (multi-page offsets). BitsPerPixel is
// the image information's.
void IETW_CopyStrip(TIEBitmap* Bitmap, int32_t BitsPerPixel, bool NativePixelFormat, const TW_IMAGEMEMXFER& Strip,
                    const uint8_t* Data, size_t DataLen, int64_t YBase = 0);
