// Video files written frame by frame: AVI (or ASF) files of uncompressed
// device-independent frames, 24-bit BGR or 8-bit with a palette, or frames
// compressed by any encoder the media libraries have, named by its
// four-character code. Nothing of the media libraries shows through this
// header.
//
// The file is written under a temporary name beside the target and takes
// the target's name only when Close succeeds, so an old file of that name
// survives a failed write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TMediaWriter {
public:
    TMediaWriter();
    ~TMediaWriter();  // abandons an unfinished file
    TMediaWriter(const TMediaWriter&) = delete;
    TMediaWriter& operator=(const TMediaWriter&) = delete;

    // Starts FileName (container "avi" or "asf") with frames Width x Height
    // at Rate / Scale frames per second. BitCount 8 writes uncompressed
    // palette frames, 24 BGR frames; a FourCC other than "" (and "DIB ")
    // names the encoder instead. False, with ErrorText, when the encoder is
    // unknown or the file cannot be made.
    bool Create(const std::string& FileName, const std::string& Container, int32_t Rate, int32_t Scale,
                int32_t Width, int32_t Height, int32_t BitCount, const std::string& FourCC);
    bool IsOpen() const;
    // Appends a key frame: Height rows of Width pixels, Stride bytes apart
    // (negative when stored bottom-up), 3 bytes (B, G, R) or 1 byte a pixel;
    // 8-bit frames come with 256 palette entries as B, G, R, 0.
    bool WriteFrame(const uint8_t* Rows, ptrdiff_t Stride, const uint8_t* Palette = nullptr);
    int64_t FramesWritten() const;
    // Ends the file and gives it its name; false when anything failed.
    bool Close();
    const std::string& ErrorText() const { return FError; }

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
    std::string FError;
};

// A four-character code as a little-endian number: the first four
// characters, shorter texts padded with zero bytes.
uint32_t MediaFourCC(const std::string& Text);

struct TMediaEncoderInfo {
    std::string FourCC;
    std::string Name;
};
// The video encoders that have a four-character code in AVI files.
std::vector<TMediaEncoderInfo> MediaVideoEncoders();
