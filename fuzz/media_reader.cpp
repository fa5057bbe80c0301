// Video files of any container: any bytes must be opened or refused without
// a stray access, a hang or an allocation the data cannot justify, and the
// frames asked for read or refused.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/media/MediaFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The media libraries read files: the input goes into one first.
    char name[] = "/tmp/dc-fuzz-media-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return 0;
    const bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
    ::close(fd);
    for (auto decoders : {TMediaFile::mdAviFrameReader, TMediaFile::mdAny}) {
        TMediaFile m;
        if (!written || !m.Open(name, decoders))
            continue;
        MediaFrameDelayMs(m.Rate(), m.Scale());
        const int64_t count = m.StatedFrameCount();
        (void)m.Duration();
        (void)m.AverageTimePerFrame();
        (void)m.CodecTag();
        std::vector<uint8_t> px(static_cast<size_t>(m.Width()) * m.Height() * 3);
        for (int64_t n : {int64_t{0}, int64_t{2}, count - 1, int64_t{1}})
            m.ReadFrame(n, px.data(), m.Width() * 3);
        m.ReadFrameAtTime(m.Duration() / 2, px.data() + px.size() - m.Width() * 3, -m.Width() * 3);
        m.ReadNextFrame(px.data(), m.Width() * 3);
    }
    std::remove(name);
    return 0;
}
