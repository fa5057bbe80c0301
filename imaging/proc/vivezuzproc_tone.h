// Tone and contrast workers: each remaps channel levels through a table or a
// closed formula. Area workers take columns x1..x2 and rows y1..y2 (exclusive,
// clipped); whole workers process every pixel of the bitmap they are given.
// Formats a worker does not handle are left alone.
#pragma once

#include <cstdint>

#include "imaging/core/iedefs.h"

class TIEBitmap;
class TObject;

// A set of channels: bit iecRed, iecGreen, iecBlue.
enum TIEChannel : uint8_t { iecRed = 1, iecGreen = 2, iecBlue = 4 };
using TIEChannels = uint8_t;
constexpr TIEChannels iecAll = iecRed | iecGreen | iecBlue;

// Contrast around the given per-channel means (area, 24-bit).
void _ContrastRGB(TIEBitmap* bitmap, int32_t amount, int32_t meanRed, int32_t meanGreen, int32_t meanBlue, int32_t x1,
                  int32_t y1, int32_t x2, int32_t y2, const TIEProgressEvent& onProgress, TObject* sender);
// Brightness equalisation with an exponent (whole, 24-bit). A negative
// exponent changes nothing.
void IEContrast2(TIEBitmap* bitmap, float amount, const TIEProgressEvent& onProgress, TObject* sender);
// Contrast with a movable pivot on the flagged channels (whole, 24-bit).
void IEContrast3(TIEBitmap* bitmap, int32_t change, int32_t midpoint, bool red, bool green, bool blue,
                 const TIEProgressEvent& onProgress, TObject* sender);
// Brightness and saturation as factors (256 neutral), contrast -100..99
// (whole, 24-bit).
void IEAdjustBrightnessContrastSaturation(TIEBitmap* bitmap, int32_t brightness, int32_t contrast, int32_t saturation,
                                          const TIEProgressEvent& onProgress, TObject* sender);
// Adds an offset to each channel (area, 24-bit).
void _IntensityRGBall(TIEBitmap* bitmap, int32_t red, int32_t green, int32_t blue, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2, const TIEProgressEvent& onProgress, TObject* sender);
// A tent-shaped offset between two levels, which are clamped to 0..255
// (whole, 24-bit).
void IEIntensity(TIEBitmap* bitmap, int32_t low, int32_t high, int32_t amount, bool luminance, bool red, bool green,
                 bool blue, const TIEProgressEvent& onProgress, TObject* sender);
// Gamma correction of the channels in the set; a gamma of 0 or less changes
// nothing (whole, 24-bit).
void _IEGammaCorrect(TIEBitmap* bitmap, double gamma, TIEChannels channels, const TIEProgressEvent& onProgress,
                     TObject* sender);
// The negative of the area in every pixel format; a paletted image has its
// palette inverted instead.
void _Negative(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TIEProgressEvent& onProgress,
               TObject* sender);
// Inverts count bytes bitwise.
void _NegativeBuffer(uint8_t* buffer, int32_t count);
// Grey by the library's weights in all three channels (area, 24-bit).
void _ConvertToGray(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    const TIEProgressEvent& onProgress, TObject* sender);
