#include "imaging/codecs/iejpegfacade.h"

#include <new>

#include "imaging/codecs/iejpeg.h"

namespace {

// The facade's own state beside the stream source manager: the caller's fill
// function and the stream it asked for.
struct TFacadeState {
    TIEJPEGFillInputBuffer Fill;
    TStream* Stream = nullptr;
};

const JOCTET kEOI[2] = {0xFF, JPEG_EOI};

j_decompress_ptr D(void* cinfo)
{
    return static_cast<j_decompress_ptr>(cinfo);
}

j_common_ptr C(void* cinfo)
{
    return static_cast<j_common_ptr>(cinfo);
}

TFacadeState* State(void* cinfo)
{
    return static_cast<TFacadeState*>(D(cinfo)->client_data);
}

// Runs the caller's fill function; its exceptions leave the library through
// the error exit and come out of the facade call. A fill that failed or
// handed over nothing ends the data: the library never suspends here.
boolean CallFill(j_decompress_ptr info)
{
    bool ok = false;
    try {
        ok = State(info)->Fill(info);
    } catch (...) {
        IEJpegFailFromCallback(reinterpret_cast<j_common_ptr>(info));
    }
    if (!ok || info->src->bytes_in_buffer == 0) {
        info->src->next_input_byte = kEOI;
        info->src->bytes_in_buffer = 2;
    }
    return TRUE;
}

} // namespace

void* IEJPEG_CreateDecompStruct()
{
    auto* info = new jpeg_decompress_struct{};
    info->client_data = new TFacadeState;
    return info;
}

void IEJPEG_FreeDecompStruct(void* cinfo)
{
    if (!cinfo)
        return;
    delete State(cinfo);
    IEJpegReleaseSource(D(cinfo));
    delete D(cinfo);
}

void* IEJPEG_CreateErrMgr(void* cinfo)
{
    auto* err = new TIEJpegErrorMgr;
    IEJpegInitErrorMgr(*err, nullptr, C(cinfo));
    return err;
}

void IEJPEG_FreeErrMgr(void* errmgr)
{
    delete static_cast<TIEJpegErrorMgr*>(errmgr);
}

void IEJPEG_CreateDecompress(void* cinfo)
{
    // The library clears the record except its error manager and client data.
    IEJpegCall(C(cinfo), [&] { jpeg_create_decompress(D(cinfo)); });
    // The same ceiling as the codec's: no file gets gigabytes of work memory.
    D(cinfo)->mem->max_memory_to_use = 1L << 30;
}

void IEJPEG_DestroyDecompress(void* cinfo)
{
    jpeg_destroy_decompress(D(cinfo));
}

void IEJPEG_SetReadStream(void* cinfo, TStream* Stream)
{
    IEJpegAttachSource(D(cinfo), Stream, nullptr);
    State(cinfo)->Stream = Stream;
}

TStream* IEJPEG_GetReadStream(void* cinfo)
{
    return State(cinfo)->Stream;
}

void IEJPEG_SetFillInputBuffer(void* cinfo, TIEJPEGFillInputBuffer Fill)
{
    State(cinfo)->Fill = std::move(Fill);
    if (D(cinfo)->src)
        D(cinfo)->src->fill_input_buffer = CallFill;
}

void IEJPEG_SetNextInput(void* cinfo, const void* Data, int32_t Count)
{
    jpeg_source_mgr* src = D(cinfo)->src;
    if (!Data || Count <= 0) {
        src->next_input_byte = kEOI;
        src->bytes_in_buffer = 2;
        return;
    }
    src->next_input_byte = static_cast<const JOCTET*>(Data);
    src->bytes_in_buffer = static_cast<size_t>(Count);
}

int32_t IEJPEG_ReadHeader(void* cinfo, bool RequireImage)
{
    return IEJpegCall(C(cinfo), [&] { return jpeg_read_header(D(cinfo), RequireImage ? TRUE : FALSE); });
}

bool IEJPEG_StartDecompress(void* cinfo)
{
    return IEJpegCall(C(cinfo), [&] { return jpeg_start_decompress(D(cinfo)); }) != 0;
}

uint32_t IEJPEG_GetOutputWidth(void* cinfo)
{
    return D(cinfo)->output_width;
}

uint32_t IEJPEG_GetOutputHeight(void* cinfo)
{
    return D(cinfo)->output_height;
}

int32_t IEJPEG_GetOutputComponents(void* cinfo)
{
    return D(cinfo)->output_components;
}

uint32_t IEJPEG_GetOutputScanline(void* cinfo)
{
    return D(cinfo)->output_scanline;
}

uint8_t** IEJPEG_AllocSArray(void* cinfo, int32_t PoolId, uint32_t SamplesPerRow, uint32_t Rows)
{
    return IEJpegCall(C(cinfo), [&] {
        return D(cinfo)->mem->alloc_sarray(C(cinfo), PoolId, SamplesPerRow, Rows);
    });
}

uint32_t IEJPEG_ReadScanlines(void* cinfo, uint8_t** Scanlines, uint32_t MaxLines)
{
    return IEJpegCall(C(cinfo), [&] { return jpeg_read_scanlines(D(cinfo), Scanlines, MaxLines); });
}

bool IEJPEG_FinishDecompress(void* cinfo)
{
    return IEJpegCall(C(cinfo), [&] { return jpeg_finish_decompress(D(cinfo)); }) != 0;
}
