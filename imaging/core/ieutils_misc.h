// Small functions the codecs, parameter records and views share: a stream
// write that raises the caller's abort flag, tolerant number text, the
// operating-system version tests and 64-bit arithmetic on 32-bit halves.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

class TStream;

// Writes Count bytes; a short write sets Aborting (it is never cleared here,
// so a full disk stops a writer at its next check).
void SafeStreamWrite(TStream& Stream, bool& Aborting, const void* Buffer, int64_t Count);
void SafeStreamWrite(TStream& Stream, std::atomic<bool>& Aborting, const void* Buffer, int64_t Count);

// Reads a number written with either "," or "." as decimal separator,
// whichever the process's format settings use; Default when it is no number.
double IEStrToFloatDef(std::string_view s, double Default);

bool IEIs_Win2000_ME_XP();
bool IEIs_XP();
bool IEIs_98();

// a + b as unsigned 64-bit values given in halves; true on carry out.
bool IEAdd64(uint32_t aLow, uint32_t aHigh, uint32_t bLow, uint32_t bHigh, uint32_t& resultLow, uint32_t& resultHigh);
// a > b, unsigned (false when equal).
bool IEGreater64(uint32_t aLow, uint32_t aHigh, uint32_t bLow, uint32_t bHigh);
void IEMul64(uint32_t a, uint32_t b, uint32_t& productLow, uint32_t& productHigh);
