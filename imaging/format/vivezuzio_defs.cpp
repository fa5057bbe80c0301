/*
 * Storage of the LZW hooks, null until set, and the process-wide scanner log name and file.
 */
#include "imaging/format/vivezuzio_defs.h"

#include "platform/base/Streams.h"

TGIFLZWDecompFunc DefGIF_LZWDECOMPFUNC = nullptr;
TGIFLZWCompFunc DefGIF_LZWCOMPFUNC = nullptr;
TTIFFLZWDecompFunc DefTIFF_LZWDECOMPFUNC = nullptr;
TTIFFLZWCompFunc DefTIFF_LZWCOMPFUNC = nullptr;

std::string iegTWainLogName;
std::unique_ptr<TFileStream> iegTWainLogFile;
