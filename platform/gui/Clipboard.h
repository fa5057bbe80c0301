// The framework's clipboard on Qt's: a device-independent bitmap is offered
// as "image/bmp" (a complete BMP file, with its 14-byte file header) and as
// "image/png", so that other programs can paste it; a format registered by
// name travels under that name as its MIME type. Any picture another program
// offers (BMP, PNG, JPEG or another image type Qt reads) counts as a bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/gui/Graphics.h"

class QMimeData;

// The system's standard formats the program uses; registered ones start at 0xC000.
constexpr uint32_t CF_BITMAP = 2;
constexpr uint32_t CF_DIB = 8;

// The id of a format registered by name (names compare without case; the
// same name always gives the same id); 0 for an empty name.
uint32_t RegisterClipboardFormat(const std::string& Name);
// The name a format was registered with ("" for the standard and unknown ones).
std::string ClipboardFormatName(uint32_t Format);

class TClipboard {
public:
    TClipboard();
    ~TClipboard();
    TClipboard(const TClipboard&) = delete;
    TClipboard& operator=(const TClipboard&) = delete;

    // Between Open and the matching Close, what is put on the clipboard is
    // gathered (the first put empties it) and handed over at Close; outside
    // them every put replaces the clipboard's content. Opens nest within one
    // thread. Open fails (false, nothing to close) while another thread holds
    // the clipboard open, and without a GUI application to reach it.
    bool Open();
    void Close();
    void Clear();

    // The bitmap as a DIB (CF_DIB and CF_BITMAP); an empty one empties the clipboard.
    void Assign(const TBitmap& Bitmap);
    // A packed DIB: the 40-byte (or longer) header, colour table and rows.
    // Raises EInvalidGraphic when the block holds no bitmap Qt can read.
    void SetDIB(const void* Dib, size_t Size);
    // Bytes under a registered format.
    void SetAsHandle(uint32_t Format, const std::vector<uint8_t>& Data);

    bool HasFormat(uint32_t Format) const;
    // The clipboard's picture as a pf32bit bitmap; false (Dest untouched)
    // when there is none or it cannot be read.
    bool GetBitmap(TBitmap& Dest) const;
    // The clipboard's picture as a packed DIB (empty when there is none).
    std::vector<uint8_t> GetDIB() const;
    // The bytes under a registered format (empty when there are none).
    std::vector<uint8_t> GetAsHandle(uint32_t Format) const;

private:
    // The data that a put adds to: the gathered data while open, else a new one.
    QMimeData* Target();
    void Commit();

    std::mutex FLock;            // guards the open count and its owner
    std::thread::id FOwner;
    int32_t FOpenCount = 0;
    bool FEmptied = false;
    std::unique_ptr<QMimeData> FPending;
};

// The process-wide clipboard.
TClipboard* Clipboard();
