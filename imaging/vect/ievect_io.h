// The IEV object block: the byte layout shared by the object files, the
// undo steps, the TIFF tag and the object clipboard.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Exceptions.h"

class TIEBitmap;
class TStream;

// Damaged or hostile object data (a block, a record or a clipboard block).
DC_EXCEPTION_KIND(EIEVError, Exception)

// The version letter every block and record is written with; the reader
// takes '1' up to it.
constexpr char IEVVersion = 'K';
constexpr char IEVOldestVersion = '1';

// Containers inside containers deeper than this are refused.
constexpr int32_t IEVMaxNesting = 16;

// A pool picture as a whole PNG stream with its alpha channel. Reading
// stops right after the picture and raises EIEVError for anything else.
void IEVWritePicture(TStream& Stream, TIEBitmap* Picture);
std::unique_ptr<TIEBitmap> IEVReadPicture(TStream& Stream);
