// Video fixtures made with the ffmpeg program once per test program, in a
// scratch folder of its own, and the oracle's view of a file: its frame
// count, rate and pixel format by ffprobe, a frame's pixels by ffmpeg.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/platform/TestFiles.h"

class TMediaFixtures {
public:
    static TMediaFixtures& Get()
    {
        static TMediaFixtures f;
        return f;
    }
    ~TMediaFixtures()
    {
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }
    const std::filesystem::path& Dir() const { return FDir; }

    // The file Name made once by ffmpeg with Args (input and codec options).
    std::string Make(const std::string& Name, const std::string& Args)
    {
        const std::filesystem::path p = FDir / Name;
        if (!std::filesystem::exists(p))
            std::system(("ffmpeg -v error -y " + Args + " '" + p.string() + "' </dev/null").c_str());
        return p.string();
    }

    // 250 frames of 64 x 48 at 25 frames a second, uncompressed: every frame
    // exact.
    std::string RawAvi()
    {
        return Make("raw.avi", "-f lavfi -i testsrc=size=64x48:rate=25:duration=10 -c:v rawvideo -pix_fmt bgr24");
    }

private:
    TMediaFixtures()
    {
        char tmpl[] = "/tmp/dc-media-XXXXXX";
        FDir = ::mkdtemp(tmpl);
    }
    std::filesystem::path FDir;
};

// One stream field of ffprobe (counting the frames when asked).
inline std::string ProbeField(const std::string& File, const std::string& Field, bool Count = false)
{
    std::string out = CommandOutput("ffprobe -v error " + std::string(Count ? "-count_frames " : "") +
                                    "-select_streams v:0 -show_entries stream=" + Field +
                                    " -of default=nw=1:nk=1 '" + File + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Frame N decoded by ffmpeg as top-down BGR24 rows.
inline std::string OracleFrame(const std::string& File, int N)
{
    return CommandOutput("ffmpeg -v error -i '" + File + "' -vf 'select=eq(n\\," + std::to_string(N) +
                         ")' -frames:v 1 -f rawvideo -pix_fmt bgr24 -");
}
