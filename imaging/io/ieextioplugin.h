// File formats from plug-in libraries. IEAddExtIOPlugin loads a shared
// object that follows the interface of ieextioplugin_abi.h and registers each
// of its formats in the format registry under a new id from 4096 upwards, with
// the adapters below as reader, writer and probe. Plug-ins stay registered
// until FreeExtIOPlugins (library finalisation).
//
// A plug-in path is the caller's choice: loading a library runs its code, so
// nothing beyond its nine exports is checked.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "imaging/core/iedefs.h"
#include "imaging/io/ieextioplugin_abi.h"

class TIEBitmap;
class TIOParamsVals;
class TStream;

// One registered plug-in format.
struct TIEIOPlugin {
    void* Module = nullptr;  // one load of the library per format it offers
    IEX_ExecuteReadFunction ExecuteRead = nullptr;
    IEX_ExecuteWriteFunction ExecuteWrite = nullptr;
    IEX_ExecuteTryFunction ExecuteTry = nullptr;
    IEX_AddParameterFunction AddParameter = nullptr;
    IEX_SetCallBacksFunction SetCallBacks = nullptr;
    IEX_InitializeFunction Initialize = nullptr;
    IEX_FinalizeFunction Finalize = nullptr;
    IEX_GetInfoFunction GetInfo = nullptr;
    IEX_SetInfoFunction SetInfo = nullptr;
    int32_t FormatId = 0;
    // Serialises the calls of a format that is not thread-safe; empty for
    // thread-safe ones.
    std::unique_ptr<std::mutex> Lock;
    int32_t Flags = 0;
    int32_t Index = 0;  // the format's index inside its library
    std::string FileName;  // as passed to IEAddExtIOPlugin
};

// Loads the library and registers its formats: the id of the last format
// registered, or 0 when a library of that file name (without folder) is
// already loaded, or when it cannot be loaded or lacks an export (then
// nothing is registered).
int32_t IEAddExtIOPlugin(const std::string& FileName);
// A registered plug-in has the same file name without its folder (exact
// comparison).
bool IEIsExtIOPluginLoaded(const std::string& FileName);
// The record of a plug-in format id; nullptr when none.
TIEIOPlugin* FindExtIOPlugin(int32_t FormatId);

// The registry's reader, writer and probe of every plug-in format. Reader and
// writer take the format from Params.FILETYPE. A full read that the plug-in
// answers with no image sets the abort flag and leaves the bitmap alone. An
// exception a callback meets (a stream that cannot be read) passes to the
// caller once the plug-in has returned and finished its context.
void ExtIOPluginRead(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress,
                     bool Preview);
void ExtIOPluginWrite(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);
bool ExtIOPluginTry(TStream& Stream, int32_t FileType);

// Removes every plug-in format from the registry and unloads the libraries
// (IEIOFinalize calls it).
void FreeExtIOPlugins();
