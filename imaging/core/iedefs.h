// Colour records, resampling filters and the progress record that every
// reader, writer and long operation of the library takes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

class TObject;

#pragma pack(push, 1)
// Blue, green, red: the memory order of a 24-bit pixel.
struct TRGB {
    uint8_t b, g, r;
};
// Red, green, blue 16-bit words: the opposite channel order to TRGB.
struct TRGB48 {
    uint16_t r, g, b;
};
struct TRGBA {
    uint8_t b, g, r, a;
};
// Stored inverted: white is 255, 255, 255, 255 and black 0, 0, 0, 1.
struct TCMYK {
    uint8_t c, m, y, k;
};
// l is L* x 2.5; a and b are signed.
struct TCIELab {
    uint8_t l;
    int8_t a, b;
};
#pragma pack(pop)

static_assert(sizeof(TRGB) == 3);
static_assert(sizeof(TRGB48) == 6);
static_assert(sizeof(TRGBA) == 4);
static_assert(sizeof(TCMYK) == 4);
static_assert(sizeof(TCIELab) == 3);

inline bool operator==(const TRGB& a, const TRGB& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

enum TResampleFilter {
    rfNone,
    rfTriangle,
    rfHermite,
    rfBell,
    rfBSpline,
    rfLanczos3,
    rfMitchell,
    rfNearest,
    rfLinear,
    rfFastLinear,
    rfBilinear,
    rfBicubic,
    rfProjectBW,
    rfProjectWB,
};

enum TIEJob { iejNOTHING, iejGENERALPROCESSING, iejVIDEOCAP_CONNECTING };

// Progress of a long operation in percent, 0 to 100.
using TIEProgressEvent = std::function<void(TObject* Sender, int per)>;
using TIEJobEvent = std::function<void(TObject* Sender, TIEJob job, int per)>;

// Taken by reference by every reader, writer and long processing routine.
struct TProgressRec {
    TIEProgressEvent OnProgress;  // may be empty: then nothing is reported
    TObject* Sender = nullptr;
    int32_t Current = 0;
    int32_t Total = 0;
    double PerStep = 0;   // percent per unit of work
    double PerStep2 = 0;
    // The caller's abort flag; atomic because a worker's reader checks it
    // while another thread may raise it to stop the worker.
    std::atomic<bool>* AbortFlag = nullptr;
};

// Weights in percent of the RGB-to-grey conversion used everywhere in the
// library: grey = (21 R + 71 G + 8 B) / 100. A host may change them before use.
extern int32_t gRedToGrayCoef;
extern int32_t gGreenToGrayCoef;
extern int32_t gBlueToGrayCoef;

class TCriticalSection;
// The library's one global lock (entered only by the multi-image view).
TCriticalSection& gThreadCS();
