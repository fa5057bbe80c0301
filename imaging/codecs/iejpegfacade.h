// A libjpeg decompression driven step by step through opaque pointers, for
// code that must transform the compressed bytes before the library sees them
// (it supplies its own fill function). Library errors raise EIEJpegException;
// after one the caller destroys and frees what it created.
//
// Contract of a replacement fill function: it hands its bytes over with
// IEJPEG_SetNextInput and answers true. At the end of its data it hands over
// a count of 0, and the facade offers an end-of-image marker instead, so the
// library never reads past a buffer.
#pragma once

#include <cstdint>
#include <functional>

class TStream;

using TIEJPEGFillInputBuffer = std::function<bool(void* cinfo)>;

void* IEJPEG_CreateDecompStruct();
void IEJPEG_FreeDecompStruct(void* cinfo);
// An error manager copied from the template, without abort flag, installed
// as the record's error manager.
void* IEJPEG_CreateErrMgr(void* cinfo);
void IEJPEG_FreeErrMgr(void* errmgr);
void IEJPEG_CreateDecompress(void* cinfo);
void IEJPEG_DestroyDecompress(void* cinfo);
void IEJPEG_SetReadStream(void* cinfo, TStream* Stream);
void IEJPEG_SetFillInputBuffer(void* cinfo, TIEJPEGFillInputBuffer Fill);
void IEJPEG_SetNextInput(void* cinfo, const void* Data, int32_t Count);
// The stream attached with IEJPEG_SetReadStream.
TStream* IEJPEG_GetReadStream(void* cinfo);
int32_t IEJPEG_ReadHeader(void* cinfo, bool RequireImage);
bool IEJPEG_StartDecompress(void* cinfo);
uint32_t IEJPEG_GetOutputWidth(void* cinfo);
uint32_t IEJPEG_GetOutputHeight(void* cinfo);
int32_t IEJPEG_GetOutputComponents(void* cinfo);
uint32_t IEJPEG_GetOutputScanline(void* cinfo);
// A sample array of the record's memory manager (freed with its pool).
uint8_t** IEJPEG_AllocSArray(void* cinfo, int32_t PoolId, uint32_t SamplesPerRow, uint32_t Rows);
uint32_t IEJPEG_ReadScanlines(void* cinfo, uint8_t** Scanlines, uint32_t MaxLines);
bool IEJPEG_FinishDecompress(void* cinfo);
