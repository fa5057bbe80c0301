/* A plug-in library of three small formats for the tests, written against
 * the plug-in interface alone, in C:
 *   0 "XRST" (reads, writes): "XRST", width and height as little-endian
 *     uint32, the pixel format as one byte, then the rows exactly as the
 *     library hands them over; bytes after the rows are ignored. Asks the
 *     library to look for EXIF data in the file. A camera's 14-byte heap
 *     header ("II", header length, "HEAPCCDR") may come first.
 *   1 "XWRT" (writes only): "XWRT", width and height, then the rows.
 *   2 "XGRY" (reads, writes, thread-safe): "XGRY", width and height, a
 *     comment (uint16 length, then the text) taken from and given back to the
 *     TIFF_IMAGEDESCRIPTION parameter, then one grey byte per pixel.
 * Built with IEX_TEST_INCOMPLETE it lacks IEX_AddParameter; with
 * IEX_TEST_COUNT it reports that many formats. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "imaging/io/ieextioplugin_abi.h"

#ifndef IEX_TEST_COUNT
#define IEX_TEST_COUNT 3
#endif

enum { MaxSide = 1 << 14, CommentRoom = 16 };

static const char* const kMagic[3] = {"XRST", "XWRT", "XGRY"};
static const char* const kNames[3] = {"Plug-in raster", "Plug-in write-only", "Plug-in grey"};
static const char* const kExtensions[3] = {"XRST", "XWRT", "XGRY;XGR"};
static const int32_t kFlags[3] = {IEX_FLAG_READ | IEX_FLAG_WRITE, IEX_FLAG_WRITE,
                                  IEX_FLAG_READ | IEX_FLAG_WRITE | IEX_FLAG_THREADSAFE};
static const int32_t kBits[10] = {0, 1, 8, 8, 16, 24, 32, 32, 48, 24};

typedef struct {
    intptr_t format;
    int32_t width, height, pixelFormat;
    int32_t flags, searchExif, count;
    uint8_t* rows; /* delivered by a read: ours; handed over for a write: the library's */
    int ownsRows;
    IEX_ProgressFunction progress;
    IEX_ReadFunction read;
    IEX_WriteFunction write;
    IEX_SetPositionFunction setPosition;
    IEX_GetPositionFunction getPosition;
    IEX_GetSizeFunction getSize;
    IEX_GetParameterFunction getParameter;
    IEX_SetParameterFunction setParameter;
    IEX_CallbackContext cb;
} Context;

static size_t RowLen(int32_t width, int32_t pixelFormat)
{
    return ((size_t)width * (size_t)kBits[pixelFormat] + 7) / 8;
}

static int ReadAll(Context* c, void* buffer, intptr_t count)
{
    return c->read(buffer, count, c->cb) == count;
}

static int WriteAll(Context* c, const void* buffer, intptr_t count)
{
    return c->write(buffer, count, c->cb) == count;
}

static uint32_t Le32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}

/* Magic, width and height; 0 when they are not there or out of range. */
static int ReadHeader(Context* c, int32_t* width, int32_t* height)
{
    uint8_t h[14];
    if (!ReadAll(c, h, 12))
        return 0;
    if (c->format == 0 && memcmp(h, "II", 2) == 0) {
        /* A camera heap header first: the raster follows it. */
        if (!ReadAll(c, h + 12, 2) || memcmp(h + 6, "HEAPCCDR", 8) != 0 || !ReadAll(c, h, 12))
            return 0;
    }
    if (memcmp(h, kMagic[c->format], 4) != 0)
        return 0;
    const uint32_t w = Le32(h + 4), hh = Le32(h + 8);
    if (w < 1 || hh < 1 || w > MaxSide || hh > MaxSide)
        return 0;
    *width = (int32_t)w;
    *height = (int32_t)hh;
    return 1;
}

static int WriteHeader(Context* c)
{
    uint8_t h[12];
    memcpy(h, kMagic[c->format], 4);
    PutLe32(h + 4, (uint32_t)c->width);
    PutLe32(h + 8, (uint32_t)c->height);
    return WriteAll(c, h, 12);
}

IEX_EXPORT IEX_Context IEX_Initialize(intptr_t formatIndex)
{
    Context* c = calloc(1, sizeof(Context));
    if (!c)
        return NULL;
    c->format = formatIndex >= 0 && formatIndex < 3 ? formatIndex : 0;
    c->flags = kFlags[c->format];
    c->searchExif = c->format == 0;
    c->count = IEX_TEST_COUNT;
    return c;
}

IEX_EXPORT void IEX_Finalize(IEX_Context ctx)
{
    Context* c = ctx;
    if (!c)
        return;
    if (c->ownsRows)
        free(c->rows);
    free(c);
}

IEX_EXPORT void* IEX_GetInfo(IEX_Context ctx, intptr_t code)
{
    Context* c = ctx;
    switch (code) {
    case IEX_INFO_WIDTH: return &c->width;
    case IEX_INFO_HEIGHT: return &c->height;
    case IEX_INFO_PIXELFORMAT: return &c->pixelFormat;
    case IEX_INFO_ROWS: return c->rows;
    case IEX_INFO_FLAGS: return &c->flags;
    case IEX_INFO_NAME: return (void*)kNames[c->format];
    case IEX_INFO_EXTENSIONS: return (void*)kExtensions[c->format];
    case IEX_INFO_SEARCHEXIF: return &c->searchExif;
    case IEX_INFO_FORMATCOUNT: return &c->count;
    default: return NULL;
    }
}

IEX_EXPORT void IEX_SetInfo(IEX_Context ctx, intptr_t code, void* value)
{
    Context* c = ctx;
    switch (code) {
    case IEX_INFO_WIDTH: memcpy(&c->width, value, 4); break;
    case IEX_INFO_HEIGHT: memcpy(&c->height, value, 4); break;
    case IEX_INFO_PIXELFORMAT: memcpy(&c->pixelFormat, value, 4); break;
    case IEX_INFO_ROWS:
        if (c->ownsRows)
            free(c->rows);
        c->rows = value;
        c->ownsRows = 0;
        break;
    default: break;
    }
}

IEX_EXPORT void IEX_SetCallBacks(IEX_Context ctx, IEX_ProgressFunction progress, IEX_ReadFunction read,
                                 IEX_WriteFunction write, IEX_SetPositionFunction setPosition,
                                 IEX_GetPositionFunction getPosition, IEX_GetSizeFunction getSize,
                                 IEX_GetParameterFunction getParameter, IEX_SetParameterFunction setParameter,
                                 IEX_CallbackContext cb)
{
    Context* c = ctx;
    c->progress = progress;
    c->read = read;
    c->write = write;
    c->setPosition = setPosition;
    c->getPosition = getPosition;
    c->getSize = getSize;
    c->getParameter = getParameter;
    c->setParameter = setParameter;
    c->cb = cb;
}

IEX_EXPORT intptr_t IEX_ExecuteTry(IEX_Context ctx)
{
    Context* c = ctx;
    int32_t w, h;
    return ReadHeader(c, &w, &h);
}

static int ReadRaster(Context* c, int preview)
{
    int32_t w, h;
    uint8_t pf;
    if (!ReadHeader(c, &w, &h) || !ReadAll(c, &pf, 1) || pf < 1 || pf > 9)
        return 0;
    c->width = w;
    c->height = h;
    c->pixelFormat = pf;
    if (preview)
        return 1;
    const size_t rowLen = RowLen(w, pf);
    if ((intptr_t)(rowLen * (size_t)h) > c->getSize(c->cb) - c->getPosition(c->cb))
        return 0;
    c->rows = malloc(rowLen * (size_t)h);
    c->ownsRows = 1;
    if (!c->rows)
        return 0;
    for (int32_t y = 0; y < h; ++y) {
        if (!ReadAll(c, c->rows + (size_t)y * rowLen, (intptr_t)rowLen))
            return 0;
        c->progress((y + 1) * 100 / h, c->cb);
    }
    return 1;
}

static int ReadGrey(Context* c, int preview)
{
    int32_t w, h;
    uint8_t n[2];
    char comment[65536];
    if (!ReadHeader(c, &w, &h) || !ReadAll(c, n, 2))
        return 0;
    const intptr_t len = n[0] | n[1] << 8;
    if (!ReadAll(c, comment, len))
        return 0;
    comment[len] = '\0';
    c->setParameter("TIFF_IMAGEDESCRIPTION", comment, c->cb);
    c->width = w;
    c->height = h;
    c->pixelFormat = IEX_PF_8G;
    if (preview)
        return 1;
    c->rows = malloc((size_t)w * (size_t)h);
    c->ownsRows = 1;
    return c->rows && ReadAll(c, c->rows, (intptr_t)w * h);
}

IEX_EXPORT intptr_t IEX_ExecuteRead(IEX_Context ctx, intptr_t preview)
{
    Context* c = ctx;
    const int ok = c->format == 0 ? ReadRaster(c, preview != 0) : c->format == 2 && ReadGrey(c, preview != 0);
    if (!ok) {
        /* Nothing delivered. */
        if (c->ownsRows)
            free(c->rows);
        c->rows = NULL;
        c->ownsRows = 0;
        c->width = c->height = 0;
    }
    return ok;
}

static int WriteGrey(Context* c)
{
    char comment[CommentRoom];
    intptr_t len = c->getParameter("TIFF_IMAGEDESCRIPTION", comment, sizeof comment, c->cb);
    if (len < 0)
        return 0;
    if (len > CommentRoom - 1)
        len = CommentRoom - 1; /* the library cut it to our room */
    const uint8_t n[2] = {(uint8_t)len, 0};
    if (!WriteHeader(c) || !WriteAll(c, n, 2) || !WriteAll(c, comment, len))
        return 0;
    const size_t rowLen = RowLen(c->width, c->pixelFormat);
    uint8_t* grey = malloc((size_t)c->width);
    if (!grey)
        return 0;
    int ok = 1;
    for (int32_t y = 0; ok && y < c->height; ++y) {
        const uint8_t* row = c->rows + (size_t)y * rowLen;
        for (int32_t x = 0; x < c->width; ++x) {
            if (c->pixelFormat == IEX_PF_24RGB)
                grey[x] = (uint8_t)((row[3 * x] * 30 + row[3 * x + 1] * 59 + row[3 * x + 2] * 11) / 100);
            else if (c->pixelFormat == IEX_PF_1G)
                grey[x] = (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
            else
                grey[x] = 0;
        }
        ok = WriteAll(c, grey, c->width);
    }
    free(grey);
    return ok;
}

IEX_EXPORT intptr_t IEX_ExecuteWrite(IEX_Context ctx)
{
    Context* c = ctx;
    if (!c->rows || c->width < 1 || c->height < 1 || c->pixelFormat < 1 || c->pixelFormat > 9)
        return 0;
    if (c->format == 2)
        return WriteGrey(c);
    if (!WriteHeader(c))
        return 0;
    if (c->format == 0) {
        const uint8_t pf = (uint8_t)c->pixelFormat;
        if (!WriteAll(c, &pf, 1))
            return 0;
    }
    return WriteAll(c, c->rows, (intptr_t)(RowLen(c->width, c->pixelFormat) * (size_t)c->height));
}

#ifndef IEX_TEST_INCOMPLETE
IEX_EXPORT void IEX_AddParameter(void) {}
#endif
