// Video files read frame by frame: the first video stream of any container
// the media libraries open, decoded and converted to 24-bit BGR pixels.
// Nothing of the media libraries shows through this header.
//
// Positions are exact: a frame asked for by number or by time is found by
// seeking back to the key frame before it and decoding forward; reading the
// frames in order decodes each once. Every figure of the file is outside
// data: a rate, scale or duration of 0 reads as "unknown" (0), never as a
// divisor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TMediaFile {
public:
    // Any decoder the libraries have, or only the few an AVI frame reader
    // offers (uncompressed DIB, Motion JPEG, run-length, Cinepak) on AVI
    // files; other files then fail to open, so callers can take another path.
    enum TDecoders { mdAny, mdAviFrameReader };

    TMediaFile();
    ~TMediaFile();
    TMediaFile(const TMediaFile&) = delete;
    TMediaFile& operator=(const TMediaFile&) = delete;

    // Opens FileName's first video stream; false, with ErrorText, when the
    // file, a video stream or its decoder cannot be had.
    bool Open(const std::string& FileName, TDecoders Decoders = mdAny);
    void Close();
    bool IsOpen() const;
    const std::string& ErrorText() const { return FError; }

    int32_t Width() const;
    int32_t Height() const;
    // The frame count the container states; 0 when it states none.
    int64_t StatedFrameCount() const;
    // The length in 100-nanosecond units; 0 when unknown.
    int64_t Duration() const;
    // 10,000,000 / the average frame rate; 0 when the rate is unknown.
    int64_t AverageTimePerFrame() const;
    // The stream's clock as rate / scale ticks per second (for AVI the
    // header's dwRate and dwScale, reduced); 0 and 0 when unknown.
    int32_t Rate() const;
    int32_t Scale() const;
    // The stream's four-character code (at most four characters, no zeros)
    // and the container's short name.
    std::string CodecTag() const;
    std::string ContainerName() const;

    // Decodes frame Index (from 0) into Dest: Height rows of Width BGR
    // pixels, Stride bytes apart (negative for rows stored bottom-up). False
    // past the last frame or when the data cannot be decoded.
    bool ReadFrame(int64_t Index, uint8_t* Dest, ptrdiff_t Stride);
    // The first frame shown at or after Time (100-nanosecond units).
    bool ReadFrameAtTime(int64_t Time, uint8_t* Dest, ptrdiff_t Stride);
    // The frame after the one read last (the first after Open).
    bool ReadNextFrame(uint8_t* Dest, ptrdiff_t Stride);

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
    std::string FError;
};

// The frame delay in whole milliseconds of a clock of Rate / Scale ticks per
// second, one tick a frame: 0 when either is 0.
int32_t MediaFrameDelayMs(int64_t Rate, int64_t Scale);
