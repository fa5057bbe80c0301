// The component stream against an independent implementation: the Free
// Pascal run time's ObjectTextToBinary and ObjectBinaryToText, built here into
// a small converter and used as a black box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "FormOptionsFixture.h"
#include <unistd.h>

#include "platform/base/ComponentStream.h"
#include "platform/base/Streams.h"
#include "tests/platform/FormText.h"
#include "tests/platform/TestFiles.h"

namespace {

// The Free Pascal run time's own conversion, built here as a black box.
class FpcOracle {
public:
    FpcOracle()
    {
        // One folder per process: CTest runs the tests of this program in parallel.
        FDir = std::filesystem::current_path() / ("fpc_oracle_" + std::to_string(::getpid()));
        std::filesystem::create_directories(FDir);
        WriteWhole(FDir / "conv.pas", "program conv;\n{$mode objfpc}\nuses Classes, SysUtils;\n"
                                     "var Inp, Outp: TFileStream;\nbegin\n"
                                     "  Inp := TFileStream.Create(ParamStr(2), fmOpenRead);\n"
                                     "  Outp := TFileStream.Create(ParamStr(3), fmCreate);\n"
                                     "  try\n"
                                     "    if ParamStr(1) = 'totext' then ObjectBinaryToText(Inp, Outp)\n"
                                     "    else ObjectTextToBinary(Inp, Outp);\n"
                                     "  finally\n    Outp.Free; Inp.Free;\n  end;\nend.\n");
        const std::string Cmd = "fpc -FE'" + FDir.string() + "' '" + (FDir / "conv.pas").string() + "' >'" +
                                (FDir / "fpc.log").string() + "' 2>&1";
        FBuilt = std::system(Cmd.c_str()) == 0;
    }
    ~FpcOracle()
    {
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }
    bool Built() const { return FBuilt; }
    std::string Convert(const char* Direction, const std::string& Input)
    {
        WriteWhole(FDir / "in", Input);
        std::filesystem::remove(FDir / "out");
        const std::string Cmd = "'" + (FDir / "conv").string() + "' " + Direction + " '" +
                                (FDir / "in").string() + "' '" + (FDir / "out").string() + "'";
        EXPECT_EQ(std::system(Cmd.c_str()), 0) << Cmd;
        return ReadWhole(FDir / "out");
    }

private:
    std::filesystem::path FDir;
    bool FBuilt = false;
};

// The oracle writes LF line ends.
std::string WithoutCR(const std::string& s)
{
    std::string r;
    for (char c : s)
        if (c != '\r')
            r += c;
    return r;
}

} // namespace

TEST(StreamOracle, DefaultListingRoundTripsAndMatchesTheFreePascalRunTime)
{
    // The listing is 2,645 bytes with 'C:\', and its stream 1,427.
    const std::string Text = DefaultListing("/home/user");
    ASSERT_EQ(Text.size(), 2645u - 3 + 10);
    const std::string Binary = TextToBinary(Text);
    EXPECT_EQ(Binary.size(), 1427u - 3 + 10);
    EXPECT_EQ(Binary.substr(0, 4), "TPF0");
    EXPECT_EQ(BinaryToText(Binary), Text);

    FpcOracle Fpc;
    ASSERT_TRUE(Fpc.Built()) << "fpc (Free Pascal) is needed for this test";
    EXPECT_EQ(Fpc.Convert("tobinary", Text), Binary);
    EXPECT_EQ(WithoutCR(Fpc.Convert("totext", Binary)), WithoutCR(Text));
}

TEST(StreamOracle, ValuesThatTheFreePascalRunTimeReadsAlike)
{
    // Lists, sets, identifiers, binary and collections: the oracle's binary
    // equals ours (strings are short and floats absent: there the rules differ).
    const std::string Text = "object Form1: TForm1\r\n"
                             "  Left = -300\r\n"
                             "  Big = 3000000000\r\n"
                             "  Names = (\r\n    'a'\r\n    7)\r\n"
                             "  Anchors = []\r\n"
                             "  Style = [fsBold, fsItalic]\r\n"
                             "  Ref = Form2.Button1\r\n"
                             "  Empty = nil\r\n"
                             "  Data = {0102A0FF}\r\n"
                             "  Columns = <\r\n    item\r\n      Width = 50\r\n    end\r\n    item\r\n    end>\r\n"
                             "  inline Frame1: TFrame1 [2]\r\n  end\r\n"
                             "end\r\n";
    const std::string Binary = TextToBinary(Text);
    EXPECT_EQ(BinaryToText(Binary), Text);
    FpcOracle Fpc;
    ASSERT_TRUE(Fpc.Built());
    EXPECT_EQ(Fpc.Convert("tobinary", Text), Binary);
}
