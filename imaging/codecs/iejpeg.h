// The glue between the JPEG library and the rest of the program: the error
// manager (library errors become EIEJpegException, warnings are counted,
// nothing is printed), the stream source manager and the stream destination
// manager. Every JPEG user (codec, stream tools, decompression facade) goes
// through these.
//
// The library's error exit never returns into the library: it jumps back to
// the call boundary set up by IEJpegCall, which then raises. So every library
// call of a record that uses this error manager must run inside IEJpegCall.
#pragma once

// The library's header needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/base/Exceptions.h"

class TStream;

// Raised with one of the library's message texts.
DC_EXCEPTION_KIND(EIEJpegException, Exception)

// The library's message text for a message code, value placeholders written
// as "?"; "Corrupted" for a code the table does not know.
std::string IEJpegMessageText(int32_t Code);

struct TIEJpegErrorMgr {
    jpeg_error_mgr Pub;
    int32_t WarningCount;
    bool EndedEarly;  // the data ended before the end-of-image marker
    std::atomic<bool>* AbortFlag;  // nullptr: only the exception
    // Where the error exit jumps back to (set by IEJpegCall).
    std::jmp_buf Jump;
    // An exception raised by one of our own callbacks inside a library call;
    // the call boundary raises it again instead of the library's message.
    std::exception_ptr Pending;
};

// The constant template every error manager is a copy of: our five
// operations, everything else zero.
const TIEJpegErrorMgr& IEJpegErrorTemplate();
// Copies the template into Err with the abort flag and installs it as the
// record's error manager (before the record is created).
void IEJpegInitErrorMgr(TIEJpegErrorMgr& Err, std::atomic<bool>* AbortFlag, j_common_ptr Info);
// Inside a library callback: leaves the library through the error exit
// after remembering the current C++ exception.
[[noreturn]] void IEJpegFailFromCallback(j_common_ptr Info);

// Raises what a failed library call left: the callback's exception, else
// EIEJpegException with the message text.
[[noreturn]] void IEJpegRaise(TIEJpegErrorMgr* Err);

// Runs Body (library calls only, no objects with destructors) with the error
// exit jumping back here, and raises when the library failed.
template <typename Body>
auto IEJpegCall(j_common_ptr Info, Body&& body) -> decltype(body())
{
    auto* err = reinterpret_cast<TIEJpegErrorMgr*>(Info->err);
    if (setjmp(err->Jump))
        IEJpegRaise(err);
    return body();
}

// Input buffer and output buffer size of the stream managers.
constexpr int32_t kIEJpegBufferSize = 65536;

// The stream source: created on the first attachment, reused by later ones
// (which only change the stream and the abort flag and empty the input).
// At the end of the stream it offers an end-of-image marker; when nothing at
// all could be read it sets the abort flag first.
void IEJpegAttachSource(j_decompress_ptr Info, TStream* Stream, std::atomic<bool>* AbortFlag);
void IEJpegReleaseSource(j_decompress_ptr Info);
// The stream destination; a short write sets the abort flag and the manager
// goes on accepting data.
void IEJpegAttachDest(j_compress_ptr Info, TStream* Stream, std::atomic<bool>* AbortFlag);
void IEJpegReleaseDest(j_compress_ptr Info);

