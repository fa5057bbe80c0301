// Saving a 4000 x 3000 24-bit photo-like image as a one-page PDF with each
// compression of the writer, against ImageMagick's "convert in.ppm -compress
// X out.pdf" less its time for "convert in.ppm null:" (its start-up and the
// decoding of the PPM), with the file sizes; JPEG at quality 80 on both
// sides (also with the optimised Huffman tables ImageMagick uses). The
// writer stores colour pages uncompressed for RLE and the two fax
// compressions, which apply to bilevel pages only; ImageMagick is still
// asked for its own RLE, Group4 and Fax there. Then the same image as
// PostScript with run-length and with DCT pages, beside ImageMagick's ps3
// output with RLE and JPEG (ImageMagick writes those data as binary, ours
// are ASCII85 text as our writer's documents have them: the peer's work is
// the smaller one). Files are written in /dev/shm. Prints "ratio
// ours / (imagemagick - its decoding)" per compression (target at most 1)
// and the sizes ours / imagemagick (target at most 1 for PDF).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_image.h"
#include "imaging/codecs/bmpfilt_pdf.h"
#include "imaging/codecs/bmpfilt_ps.h"
#include "imaging/codecs/bmpfilt_pxm.h"
#include "imaging/codecs/tifflzw.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"

namespace {

constexpr int32_t kWidth = 4000, kHeight = 3000;
constexpr int kRounds = 5;
TIEBitmap gPicture;
std::string gDir;
bool gFailed = false;

std::string Path(const std::string& name)
{
    return gDir + "/" + name;
}

void Run(const std::string& command)
{
    if (std::system((command + " 2>/dev/null").c_str()) != 0)
        gFailed = true;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct TCase {
    const char* Name;
    bool PDF;
    int Compression;     // TIOPDFCompression or TIOPSCompression
    const char* Peer;    // ImageMagick's arguments before the output name
    // ImageMagick optimises the Huffman tables of its JPEGs; our default
    // does not, so JPEG runs both ways.
    bool OptimalHuffman = false;
};

void SaveOurs(const TCase& c, const std::string& file)
{
    TFileStream s(file, fmCreate);
    TIOParamsVals params;
    params.JPEG_QUALITY = 80;
    params.JPEG_OPTIMALHUFFMAN = c.OptimalHuffman;
    params.TIFF_LZWCOMP = TIFFLZWCompress;
    TProgressRec progress;
    if (c.PDF) {
        params.PDF_COMPRESSION = TIOPDFCompression(c.Compression);
        IEPDFSaveOneStep(s, &gPicture, params, progress);
    } else {
        params.PS_COMPRESSION = TIOPSCompression(c.Compression);
        IEPostScriptSaveOneStep(s, &gPicture, params, progress);
    }
}

// Debian's ImageMagick policy forbids writing PostScript and PDF; a policy
// file in the home folder, read after the system's, allows it for the peer's
// runs alone.
std::string PeerHome()
{
    const std::string home = Path("home");
    std::filesystem::create_directories(home + "/.config/ImageMagick");
    TFileStream s(home + "/.config/ImageMagick/policy.xml", fmCreate);
    const std::string policy = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<policymap>\n"
                               "  <policy domain=\"coder\" rights=\"read|write\" pattern=\"{PS,PS3,PDF}\" />\n"
                               "</policymap>\n";
    s.WriteBuffer(policy.data(), int64_t(policy.size()));
    return home;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    gDir = BenchFolder();
    BenchPhoto(gPicture, kWidth, kHeight);
    {
        TFileStream s(Path("in.ppm"), fmCreate);
        TIOParamsVals params;
        TProgressRec progress;
        PXMWriteStream(s, &gPicture, params, progress);
    }
    const std::string convert = "HOME=" + PeerHome() + " /usr/bin/convert " + Path("in.ppm") + " ";
    const TCase cases[] = {
        {"PDF uncompressed", true, ioPDF_UNCOMPRESSED, "-compress None"},
        {"PDF RLE", true, ioPDF_RLE, "-compress RLE"},
        {"PDF G4", true, ioPDF_G4FAX, "-compress Group4"},
        {"PDF G3 2D", true, ioPDF_G3FAX2D, "-compress Fax"},
        {"PDF JPEG q80", true, ioPDF_JPEG, "-compress JPEG -quality 80"},
        {"PDF JPEG q80 optimal Huffman", true, ioPDF_JPEG, "-compress JPEG -quality 80", true},
        {"PDF LZW", true, ioPDF_LZW, "-compress LZW"},
        {"PS RLE", false, ioPS_RLE, "-compress RLE ps3:"},
        {"PS JPEG q80", false, ioPS_JPEG, "-compress JPEG -quality 80 ps3:"},
        {"PS JPEG q80 optimal Huffman", false, ioPS_JPEG, "-compress JPEG -quality 80 ps3:", true},
    };

    // Each round times ours, ImageMagick's save and its start-up with the
    // decoding alone, in a rotating order, so that a change of the shared
    // machine's load hits all three alike; the ratio is the median of the
    // rounds' ratios.
    const std::string nullCommand = convert + "null:";
    for (const TCase& c : cases) {
        const std::string ours = Path(c.PDF ? "ours.pdf" : "ours.ps");
        const std::string peer = Path(c.PDF ? "im.pdf" : "im.ps");
        const std::string peerCommand = convert + c.Peer + (c.PDF ? " " : "") + peer;
        std::vector<double> oursMs, peerMs, nullMs, ratios;
        for (int round = 0; round < kRounds + 1; ++round) {
            double t[3] = {};
            for (int k = 0; k < 3; ++k) {
                const int which = (round + k) % 3;
                const auto t0 = std::chrono::steady_clock::now();
                if (which == 0)
                    SaveOurs(c, ours);
                else
                    Run(which == 1 ? peerCommand : nullCommand);
                t[which] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            }
            if (round == 0)
                continue;  // warming up
            oursMs.push_back(t[0]);
            peerMs.push_back(t[1]);
            nullMs.push_back(t[2]);
            ratios.push_back(t[0] / (t[1] - t[2]));
        }
        const auto oursSize = std::filesystem::file_size(ours), peerSize = std::filesystem::file_size(peer);
        std::printf("%s: ours %.1f ms, %ju bytes; imagemagick %.1f ms, its decoding %.1f ms, %ju bytes\n", c.Name,
                    Median(oursMs), std::uintmax_t(oursSize), Median(peerMs), Median(nullMs),
                    std::uintmax_t(peerSize));
        std::printf("%s ratio ours / (imagemagick - its decoding): %.2f%s; size ours / imagemagick: %.2f\n", c.Name,
                    Median(ratios), c.PDF ? " (target at most 1)" : "", double(oursSize) / double(peerSize));
    }
    std::filesystem::remove_all(gDir);
    if (gFailed) {
        std::fprintf(stderr, "an ImageMagick run failed\n");
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
