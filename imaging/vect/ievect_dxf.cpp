// DXF import: the lines, circles and arcs of the ENTITIES section of a DXF
// text file, fitted to the view's image with the y axis turned over.
// Numbers are read with std::from_chars, which always takes '.' as the
// decimal point whatever the locale.
#include "imaging/vect/ievect_dxf.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/vect/ievect.h"
#include "platform/base/Exceptions.h"

namespace {

// EDXFError derives from Exception, which IEImportDXF catches, so every parse failure below ends
// the import.
DC_EXCEPTION_KIND(EDXFError, Exception)

// The longest line taken; DXF lines are short.
constexpr std::streamsize MaxLine = 4096;

// Reads the stream line by line as DXF group-code and value pairs; the static helpers parse single
// values.
class DXFReader {
public:
    explicit DXFReader(std::istream& In) : FIn(In) {}

    // The next code and value lines; false at the end of the file.
    bool Pair(std::string& Code, std::string& Value) { return Line(Code) && Line(Value); }

    // Only spaces, tabs and a trailing carriage return are removed, which lets files with CRLF
    // line ends, opened in binary mode, parse.
    static std::string_view Trim(std::string_view s)
    {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
            s.remove_suffix(1);
        return s;
    }
    // A leading '+' is dropped because from_chars rejects it. The whole trimmed text must be the
    // number, so "10 x" or an empty line returns false.
    static bool Int(std::string_view s, int32_t& v)
    {
        s = Trim(s);
        if (!s.empty() && s.front() == '+')
            s.remove_prefix(1);
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
    }
    // Unlike Int, a bad or non-finite value throws instead of returning false.
    static double Number(std::string_view s)
    {
        s = Trim(s);
        if (!s.empty() && s.front() == '+')
            s.remove_prefix(1);
        double v = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
            throw EDXFError("Not a number: " + std::string(s));
        return v;
    }

    // The values of the wanted codes, each taken the first time it comes;
    // stops when all came or at the end of the file.
    template <size_t N>
    void Values(const int32_t (&Codes)[N], double (&Out)[N])
    {
        // Codes that never come leave Out as the caller set it (zero in each caller). A code that
        // is not an integer becomes -2, which matches no wanted code.
        bool seen[N] = {};
        size_t left = N;
        std::string code, value;
        while (left > 0 && Pair(code, value)) {
            int32_t c;
            if (!Int(code, c))
                c = -2;
            for (size_t i = 0; i < N; ++i)
                if (!seen[i] && Codes[i] == c) {
                    Out[i] = Number(value);
                    seen[i] = true;
                    --left;
                    break;
                }
        }
    }

private:
    bool Line(std::string& s)
    {
        // getline stores at most MaxLine - 1 characters. Filling that without a newline sets
        // failbit but not eofbit, which is the too-long case.
        s.resize(MaxLine);
        FIn.getline(s.data(), MaxLine);
        const std::streamsize got = FIn.gcount();
        if (FIn.fail()) {
            // End of file with nothing read means there is no line; a last line without a newline
            // still counts.
            if (FIn.eof() && got == 0)
                return false;
            if (!FIn.eof())
                throw EDXFError("A line is too long");
        }
        // gcount counts the newline taken out.
        s.resize(static_cast<size_t>(got) - (FIn.eof() ? 0 : 1));
        if (FIn.eof())
            FIn.clear(std::ios::eofbit);
        return true;
    }
    std::istream& FIn;
};

// Maps drawing coordinates onto a W by H image with one scale for both axes, so the aspect is
// kept. The extents stay 0..1000 until the header gives $EXTMIN and $EXTMAX.
struct DXFMapping {
    double MinX = 0, MinY = 0, MaxX = 1000, MaxY = 1000;
    double S = 0;
    int64_t O = 0;
    int32_t W = 0, H = 0;

    // The range check comes before the cast so that the conversion is defined.
    static int64_t Trunc(double v)
    {
        if (!std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0)
            throw EDXFError("A coordinate is out of range");
        return static_cast<int64_t>(v);
    }
    static int32_t Fit(int64_t v)
    {
        if (v < INT32_MIN || v > INT32_MAX)
            throw EDXFError("A coordinate is out of range");
        return static_cast<int32_t>(v);
    }
    void Compute()
    {
        // The smaller scale makes both axes fit. With W = 800, H = 600 and the default extents, S
        // = min(800/1001, 600/1001) ≈ 0.5994. A zero W or H gives S = 0, which throws.
        S = std::min(W / (MaxX - MinX + 1), H / (MaxY - MinY + 1));
        if (!std::isfinite(S) || S <= 0)
            throw EDXFError("The drawing's extents are empty");
        // O lifts the drawing to the top edge: with the numbers above, O = 600 - trunc(1000 *
        // 0.5994) = 1, so Y(0) = 600 - 0 - 1 = 599 and Y(1000) = 600 - 599 - 1 = 0.
        O = H - Trunc((MaxY - MinY) * S);
    }
    int32_t X(double x) const { return Fit(Trunc((x - MinX) * S)); }
    // The sum is done in 64 bits, so Fit can reject results that fall outside 32 bits.
    int32_t Y(double y) const { return Fit(H - Trunc((y - MinY) * S) - O); }
};

void Import(TVivezUzVect& View, std::istream& In)
{
    // A section's number is its index here plus one: 1 is HEADER, 5 is ENTITIES, and any other
    // name is 0.
    static const char* const sections[] = {"HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS"};
    DXFMapping m;
    m.W = View.GetIEBitmap()->GetWidth();
    m.H = View.GetIEBitmap()->GetHeight();
    // One template record serves every entity; each case sets the kind and corners before
    // AddVObject.
    TIEVObject rec = View.NewObjTemplate();
    rec.BeginShape = rec.EndShape = iesNONE;
    rec.ShapeWidth = 10;
    rec.ShapeHeight = 20;
    rec.PenWidth = 1;
    rec.LabelPos = ielEnd;
    // Compute runs first with the default extents, so entities read before any $EXTMAX still map.
    m.Compute();

    DXFReader r(In);
    int32_t section = 0;
    std::string code, value;
    while (r.Pair(code, value)) {
        int32_t c;
        if (!DXFReader::Int(code, c))
            c = -1;
        const std::string_view v = DXFReader::Trim(value);
        if (c == 0 && v == "SECTION") {
            if (!r.Pair(code, value))
                break;
            // A name code other than 2, or an unknown name, leaves section 0, so nothing in that
            // section is read.
            if (!DXFReader::Int(code, c))
                throw EDXFError("A section has no name code");
            section = 0;
            if (c == 2)
                for (int32_t i = 0; i < 6; ++i)
                    if (DXFReader::Trim(value) == sections[i])
                        section = i + 1;
        } else if (c == 0 && section == 5 && (v == "LINE" || v == "CIRCLE" || v == "ARC")) {
            if (v == "LINE") {
                // The start point comes from codes 10/20 and the end point from 11/21.
                double a[2] = {0, 0}, b[2] = {0, 0};
                r.Values({10, 20}, a);
                r.Values({11, 21}, b);
                rec.Kind = iekLINE;
                rec.x1 = m.X(a[0]);
                rec.y1 = m.Y(a[1]);
                rec.x2 = m.X(b[0]);
                rec.y2 = m.Y(b[1]);
            } else {
                double cr[3] = {0, 0, 0};
                r.Values({10, 20, 40}, cr);
                const double x = cr[0], y = cr[1], rad = cr[2];
                const bool arc = v == "ARC";
                rec.Kind = arc ? iekARC : iekELLIPSE;
                // For an arc, the sign takes x1, y1 from the centre plus the radius and x2, y2
                // from the centre minus it; a circle uses the plain corners.
                const double sign = arc ? -1 : 1;
                rec.x1 = m.X(x - sign * rad);
                rec.y1 = m.Y(y - sign * rad);
                rec.x2 = m.X(x + sign * rad);
                rec.y2 = m.Y(y + sign * rad);
                if (arc) {
                    double ab[2] = {0, 0};
                    r.Values({50, 51}, ab);
                    // DXF angles are in degrees, counterclockwise. Subtracting their radians from
                    // 2π mirrors them for the turned-over y axis, so 90 degrees becomes 3π/2.
                    rec.ArcStartingAngle = 2 * std::numbers::pi - ab[0] * std::numbers::pi / 180;
                    rec.ArcEndingAngle = 2 * std::numbers::pi - ab[1] * std::numbers::pi / 180;
                }
            }
            View.AddVObject(rec);
        } else if (c == 9 && section == 1 && (v == "$EXTMIN" || v == "$EXTMAX")) {
            double p[2] = {0, 0};
            r.Values({10, 20}, p);
            // Only $EXTMAX recomputes the mapping, so $EXTMIN takes effect only when it comes
            // before $EXTMAX.
            if (v == "$EXTMIN") {
                m.MinX = p[0];
                m.MinY = p[1];
            } else {
                m.MaxX = p[0];
                m.MaxY = p[1];
                m.Compute();
            }
        }
    }
}

}  // namespace

// Any Exception stops the import and returns false; objects added before it stay, and Update runs
// either way.
bool IEImportDXF(TVivezUzVect& View, std::istream& In)
{
    bool ok = true;
    try {
        Import(View, In);
    } catch (const Exception&) {
        ok = false;
    }
    View.Update();
    return ok;
}

bool TVivezUzVect::ImportDXF(const std::string& FileName)
{
    // Binary mode keeps line ends as they are; Trim removes a trailing '\r'.
    std::ifstream in(FileName, std::ios::binary);
    if (!in) {
        Update();
        return false;
    }
    return IEImportDXF(*this, in);
}
