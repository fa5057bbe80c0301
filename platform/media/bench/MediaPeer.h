// The media benchmark's peer: the media libraries' plain decode loop, with
// sws_scale to 24-bit rows of Width x Height, Top the first row (rows go
// down in memory by -Width * 3 bytes, as a bitmap holds them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every frame in order; the count decoded.
int MediaPeerReadAll(const std::string& File, uint8_t* Top, int Width, int Height);
// Each of Frames by seeking back to its key frame and decoding forward; the
// count found.
int MediaPeerSeek(const std::string& File, const std::vector<int>& Frames, uint8_t* Top, int Width, int Height);
