// Text export of the image: the bytes of an encoded image as a Pascal
// constant, as C-style hexadecimal bytes or as Base64, or the pixels drawn
// with characters. Lines end with CR LF.
#include <algorithm>
#include <cstdio>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iedefs.h"
#include "imaging/core/ieutils_streams.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/SafeFileStream.h"

namespace {

constexpr const char* CRLF = "\r\n";
// Darkest to lightest.
constexpr char AsciiRamp[] = "W@#*+:., ";

class TTextOut {
public:
    explicit TTextOut(TStream& s) : FStream(s) {}
    void Line(const std::string& text)
    {
        FStream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
        FStream.WriteBuffer(CRLF, 2);
    }

private:
    TStream& FStream;
};

std::string Hex2(uint8_t b)
{
    char s[3];
    std::snprintf(s, sizeof s, "%02X", b);
    return s;
}

// The bytes as Prefix + two digits + "," each, in lines written once they
// pass 70 characters; the last byte goes without its comma into the last
// line, which Tail closes. No bytes: the list is only Tail, when there is one.
void ByteList(TTextOut& out, const std::string& bytes, const std::string& Indent, const std::string& Prefix,
              const std::string& Tail)
{
    if (bytes.empty()) {
        if (!Tail.empty())
            out.Line(Indent + Tail);
        return;
    }
    std::string line;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        line += Prefix + Hex2(static_cast<uint8_t>(bytes[i])) + ",";
        if (line.size() > 70) {
            out.Line(Indent + line);
            line.clear();
        }
    }
    out.Line(Indent + line + Prefix + Hex2(static_cast<uint8_t>(bytes.back())) + Tail);
}

} // namespace

void TVivezUzIO::SaveToText(const std::string& FileName, int32_t ImageFormat, TIETextFormat TextFormat)
{
    // On a worker the encoding below runs there too, never on a further one.
    if (StartedAsync(ieLoadSaveFile,
                     [this, FileName, ImageFormat, TextFormat] { SaveToText(FileName, ImageFormat, TextFormat); }))
        return;
    TSafeFileStream file(FileName);
    TTextOut out(file);
    if (TextFormat == ietfASCIIArt) {
        if (MakeConsistentBitmap({ie24RGB})) {
            TIEBitmap& b = *FIEBitmap;
            TIEAccessScope access(&b, iedRead);
            std::string line;
            for (int32_t y = 0; y < b.GetHeight(); ++y) {
                const auto* px = static_cast<const TRGB*>(b.GetScanLine(y));
                line.clear();
                for (int32_t x = 0; x < b.GetWidth(); ++x) {
                    const int32_t grey =
                        (px[x].r * gRedToGrayCoef + px[x].g * gGreenToGrayCoef + px[x].b * gBlueToGrayCoef) / 100;
                    // Trunc(grey / 255 * 9) in exact arithmetic.
                    const int32_t index = std::clamp(grey * 9 / 255, 0, 8);
                    line += AsciiRamp[index];
                }
                out.Line(line);
            }
        }
    } else {
        TMemoryStream encoded;
        SaveToStream(encoded, ImageFormat);
        encoded.SetPosition(0);
        const std::string bytes(static_cast<const char*>(encoded.Memory()), static_cast<size_t>(encoded.Size()));
        switch (TextFormat) {
        case ietfPascal: {
            std::string id = FileName;
            if (const size_t dot = id.find('.'); dot != std::string::npos)
                id[dot] = '_';
            out.Line("const");
            out.Line("  " + id + "_Size = " + std::to_string(bytes.size()) + ";");
            out.Line("  " + id + " : array [0.." + id + "_Size-1] of byte = (");
            ByteList(out, bytes, "    ", "$", ");");
            break;
        }
        case ietfHEX:
            out.Line("\\\\ Size=" + std::to_string(bytes.size()));
            ByteList(out, bytes, "", "0x", "");
            break;
        case ietfBase64: {
            // The encoder ends its lines with LF.
            TStringStream text;
            IEencode64(encoded, text, 76);
            const std::string& lf = text.DataString();
            for (size_t at = 0; at < lf.size();) {
                const size_t end = lf.find('\n', at);
                out.Line(lf.substr(at, end - at));
                at = end == std::string::npos ? lf.size() : end + 1;
            }
            break;
        }
        case ietfASCIIArt: break;
        }
    }
    file.Commit();
    FParams->FILENAME = FileName;
}
