// The preset frame pictures: four PNG files of the listed sizes and colour
// types, each opening inside its picture, as Pillow reads them.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include "imaging/view/iepresetimages.h"

// The four preset blobs go to python3 with Pillow. All the bytes pass through stdin back to back,
// with the four sizes and then the four inner rectangles as arguments. The script cuts the stream
// by those sizes, opens each piece as a PNG and checks its size and colour mode. It also checks
// that the rectangle is non-empty and inside the picture, and that the sizes use up the stream
// exactly.
TEST(PresetImages, FourPngPicturesThatHoldTheirOpenings)
{
    const std::vector<TIEPresetImage>& list = iegPresetImages();
    ASSERT_EQ(list.size(), 4u);
    // A second call gives the same address, so the list is one shared object and is not built
    // again for each call.
    EXPECT_EQ(&list, &iegPresetImages());
    const char* script = R"PY(
import io, sys
from PIL import Image
expected = [((162, 159), 'RGBA'), ((112, 100), 'RGB'), ((163, 108), 'P'), ((150, 150), 'P')]
data = sys.stdin.buffer.read()
sizes = [int(s) for s in sys.argv[1:5]]
rects = [tuple(int(v) for v in r.split(',')) for r in sys.argv[5:9]]
pos = 0
for i, n in enumerate(sizes):
    im = Image.open(io.BytesIO(data[pos:pos + n]))
    im.load()
    pos += n
    assert im.format == 'PNG', (i, im.format)
    assert (im.size, im.mode) == expected[i], (i, im.size, im.mode)
    l, t, r, b = rects[i]
    assert 0 <= l < r <= im.size[0] and 0 <= t < b <= im.size[1], (i, rects[i], im.size)
assert pos == len(data)
print('ok')
)PY";
    QStringList args{"-c", script};
    QByteArray all;
    for (const TIEPresetImage& p : list) {
        EXPECT_EQ(p.FileType, 8);
        // Each blob must be longer than the 8-byte PNG signature alone.
        ASSERT_GT(p.DataSize, 8);
        args << QString::number(p.DataSize);
        all.append(reinterpret_cast<const char*>(p.Data), p.DataSize);
    }
    // These are appended after all four sizes, so the script finds them in argv[5:9] and splits
    // each on its commas into l, t, r, b.
    for (const TIEPresetImage& p : list)
        args << QString("%1,%2,%3,%4").arg(p.InnerRect.Left).arg(p.InnerRect.Top).arg(p.InnerRect.Right).arg(p.InnerRect.Bottom);
    EXPECT_EQ(list[0].InnerRect.Left, 18);
    EXPECT_EQ(list[3].InnerRect.Bottom, 131);
    EXPECT_EQ(list[1].Data, list[0].Data + list[0].DataSize) << "stored back to back";
    QProcess py;
    py.start("/usr/bin/python3", args);
    ASSERT_TRUE(py.waitForStarted(10000));
    py.write(all);
    // Closing stdin gives the script's read() its end of file; without it python3 would wait for
    // input until the 30-second limit.
    py.closeWriteChannel();
    ASSERT_TRUE(py.waitForFinished(30000)) << "python3 did not finish";
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(py.readAllStandardOutput().trimmed().toStdString(), "ok");
}
