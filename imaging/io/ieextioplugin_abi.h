/* The interface between the image library and a plug-in library of file
 * formats. A plug-in is a shared object (built with -fPIC -shared) that
 * exports the nine functions below with C linkage; the library loads it with
 * IEAddExtIOPlugin (imaging/io/ieextioplugin.h) and registers each of its
 * formats under a new format id from 4096 upwards. This header is all a
 * plug-in needs: plain C, no other header of the library.
 *
 * Calling convention: the platform's default one (on x86-64 Linux the System V
 * ABI). Integer arguments and results are pointer-sized (intptr_t); the values
 * that IEX_GetInfo and IEX_SetInfo point at keep the widths given with their
 * codes.
 *
 * Every operation is one sequence on one context: IEX_Initialize,
 * IEX_SetCallBacks, one IEX_ExecuteTry, IEX_ExecuteRead or IEX_ExecuteWrite,
 * IEX_Finalize. Registration runs IEX_Initialize, IEX_GetInfo and IEX_Finalize
 * only. A format without IEX_FLAG_THREADSAFE is never entered by two threads at
 * once; a thread-safe one may be, each on its own context.
 *
 * Exports (names exactly as written; a library lacking one is not loaded):
 *   IEX_Context IEX_Initialize(intptr_t formatIndex);
 *       Starts work on format formatIndex (0, 1, ...) and returns its context.
 *   void IEX_Finalize(IEX_Context ctx);
 *       Ends the work of IEX_Initialize; frees the context.
 *   void* IEX_GetInfo(IEX_Context ctx, intptr_t code);
 *       A pointer to the value of an info code (table below), valid until the
 *       next call on the context.
 *   void IEX_SetInfo(IEX_Context ctx, intptr_t code, void* value);
 *       Hands a value to the plug-in before IEX_ExecuteWrite; the memory
 *       stays the library's and lives until IEX_Finalize.
 *   void IEX_SetCallBacks(IEX_Context ctx, IEX_ProgressFunction progress,
 *                         IEX_ReadFunction read, IEX_WriteFunction write,
 *                         IEX_SetPositionFunction setPosition,
 *                         IEX_GetPositionFunction getPosition,
 *                         IEX_GetSizeFunction getSize,
 *                         IEX_GetParameterFunction getParameter,
 *                         IEX_SetParameterFunction setParameter,
 *                         IEX_CallbackContext callbackContext);
 *       The eight callbacks of this operation and the value every callback
 *       takes last.
 *   intptr_t IEX_ExecuteTry(IEX_Context ctx);
 *       Non-zero when the stream, read from its current position, holds this
 *       format. The stream has no parameters record during a probe.
 *   intptr_t IEX_ExecuteRead(IEX_Context ctx, intptr_t preview);
 *       Decodes the stream. preview is 0 for a full decode, -1 when only the
 *       width, height and pixel format are wanted. Afterwards the library asks
 *       for the info codes 0, 1, 2 and 4. The result is ignored.
 *   intptr_t IEX_ExecuteWrite(IEX_Context ctx);
 *       Encodes the image given by IEX_SetInfo codes 0, 1, 2 and 4 into the
 *       stream. The result is ignored.
 *   void IEX_AddParameter(void);
 *       Must be exported; the library never calls it.
 *
 * Pixel rows (code 4): rows from the top, each padded to a whole byte,
 * height x ceil(width x bits per pixel / 8) bytes in one block. 24-bit pixels
 * are red, green, blue; 1-bit rows have their leftmost pixel in the highest
 * bit; other formats are as the library stores them (48-bit as three 16-bit
 * words red, green, blue; the library swaps their bytes when it reads rows
 * from a plug-in, so a plug-in delivers them big-endian).
 */
#ifndef IEEXTIOPLUGIN_ABI_H
#define IEEXTIOPLUGIN_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The plug-in's handle of one operation. */
typedef void* IEX_Context;
/* The library's value handed back to every callback. */
typedef void* IEX_CallbackContext;

/* Info codes. For IEX_GetInfo the result points at the value; for
 * IEX_SetInfo the argument does. */
enum {
    IEX_INFO_WIDTH = 0,          /* int32_t */
    IEX_INFO_HEIGHT = 1,         /* int32_t */
    IEX_INFO_PIXELFORMAT = 2,    /* int32_t, one of IEX_PF_...; SetInfo passes the low 7 bits */
    IEX_INFO_ROWS = 4,           /* the pixel rows (GetInfo returns them, SetInfo passes them) */
    IEX_INFO_FLAGS = 257,        /* int32_t, IEX_FLAG_... (GetInfo only) */
    IEX_INFO_NAME = 258,         /* zero-terminated full name, at most 80 characters used */
    IEX_INFO_EXTENSIONS = 259,   /* zero-terminated extensions, upper case, no dots, ";" between */
    IEX_INFO_SEARCHEXIF = 260,   /* int32_t, non-zero: the library reads EXIF data from the file first */
    IEX_INFO_FORMATCOUNT = 261   /* int32_t, formats in the library (asked of format 0 and on) */
};

/* Format flags (code 257). */
enum {
    IEX_FLAG_READ = 1,          /* reads and probes */
    IEX_FLAG_WRITE = 16,        /* writes */
    IEX_FLAG_THREADSAFE = 256   /* may be called from several threads at once */
};

/* Pixel formats (code 2). */
enum {
    IEX_PF_NULL = 0,
    IEX_PF_1G = 1,       /* 1 bit, black and white */
    IEX_PF_8P = 2,       /* 8-bit palette index */
    IEX_PF_8G = 3,       /* 8-bit grey */
    IEX_PF_16G = 4,      /* 16-bit grey */
    IEX_PF_24RGB = 5,    /* 8 bits each of red, green, blue */
    IEX_PF_32F = 6,      /* 32-bit float grey */
    IEX_PF_CMYK = 7,     /* 8 bits each of cyan, magenta, yellow, black */
    IEX_PF_48RGB = 8,    /* 16 bits each of red, green, blue */
    IEX_PF_CIELAB = 9    /* 8 bits each of L, a, b */
};

/* Callbacks. All take the callback context last. */

/* Reports progress (0..100) to the operation's progress event, if any. */
typedef void (*IEX_ProgressFunction)(intptr_t percent, IEX_CallbackContext cb);
/* Reads up to count bytes; returns how many were read (0 at the end). */
typedef intptr_t (*IEX_ReadFunction)(void* buffer, intptr_t count, IEX_CallbackContext cb);
/* Writes count bytes; returns how many were written. */
typedef intptr_t (*IEX_WriteFunction)(const void* buffer, intptr_t count, IEX_CallbackContext cb);
/* Moves to an absolute position. */
typedef void (*IEX_SetPositionFunction)(intptr_t position, IEX_CallbackContext cb);
/* The current position. */
typedef intptr_t (*IEX_GetPositionFunction)(IEX_CallbackContext cb);
/* The stream's size in bytes. */
typedef intptr_t (*IEX_GetSizeFunction)(IEX_CallbackContext cb);
/* Copies the text of the parameter key (a property name of the parameters
 * record, as "JPEG_QUALITY") into value, which has room for valueSize bytes:
 * at most valueSize - 1 characters and a terminating zero. Returns the length
 * of the whole text, so a result >= valueSize means it was cut. Returns -1,
 * and leaves value alone, during a probe (no parameters record) or when
 * valueSize < 1. An unknown key reads "INVALID PROPERTY". */
typedef intptr_t (*IEX_GetParameterFunction)(const char* key, char* value, intptr_t valueSize,
                                             IEX_CallbackContext cb);
/* Sets the parameter key to the text value; nothing during a probe. */
typedef void (*IEX_SetParameterFunction)(const char* key, const char* value, IEX_CallbackContext cb);

/* The exports, as types for the library's lookups. */
typedef IEX_Context (*IEX_InitializeFunction)(intptr_t formatIndex);
typedef void (*IEX_FinalizeFunction)(IEX_Context ctx);
typedef void* (*IEX_GetInfoFunction)(IEX_Context ctx, intptr_t code);
typedef void (*IEX_SetInfoFunction)(IEX_Context ctx, intptr_t code, void* value);
typedef void (*IEX_SetCallBacksFunction)(IEX_Context ctx, IEX_ProgressFunction progress, IEX_ReadFunction read,
                                         IEX_WriteFunction write, IEX_SetPositionFunction setPosition,
                                         IEX_GetPositionFunction getPosition, IEX_GetSizeFunction getSize,
                                         IEX_GetParameterFunction getParameter,
                                         IEX_SetParameterFunction setParameter, IEX_CallbackContext cb);
typedef intptr_t (*IEX_ExecuteTryFunction)(IEX_Context ctx);
typedef intptr_t (*IEX_ExecuteReadFunction)(IEX_Context ctx, intptr_t preview);
typedef intptr_t (*IEX_ExecuteWriteFunction)(IEX_Context ctx);
typedef void (*IEX_AddParameterFunction)(void);

/* Marks a plug-in's export: C linkage, visible outside the shared object. */
#ifdef __cplusplus
#define IEX_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define IEX_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
}
#endif

#endif
