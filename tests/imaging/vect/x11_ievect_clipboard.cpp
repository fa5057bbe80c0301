// The object clipboard between processes on the X session: another program
// (xclip) reads the copied block under the format's MIME type, and a block
// another program offers pastes.
#include <gtest/gtest.h>

#include <QProcess>

#include "../../platform/TestFiles.h"
#include "imaging/vect/ievect.h"
#include "platform/base/Streams.h"
#include "platform/gui/Clipboard.h"
#include "tests/imaging/multi/MViewTestEnv.h"

namespace {

int AddBox(TVivezUzVect& v, int32_t x)
{
    const int h = v.AddNewObject();
    v.SetObjKind(h, iekBOX);
    v.SetObjRect(h, Rect(x, 5, x + 20, 25));
    return h;
}

TEST(VectClipboardX11, AnotherProgramReadsTheBlockAndOffersItBack)
{
    TVivezUzVect a;
    a.AddSelObjectNS(AddBox(a, 10));
    a.AddSelObjectNS(AddBox(a, 40));
    a.ObjCopyToClipboard();
    const std::vector<uint8_t> block = Clipboard()->GetAsHandle(IEVectClipboardFormatId());
    ASSERT_GT(block.size(), 4u);

    // xclip asks this process, which answers from its event loop.
    QProcess out;
    out.start("/usr/bin/xclip", {"-selection", "clipboard", "-t", IEVectClipboardFormat, "-o"});
    ASSERT_TRUE(WaitFor([&] { return out.state() == QProcess::NotRunning; }, 30000)) << "xclip -o hangs";
    const QByteArray got = out.readAllStandardOutput();
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), block);

    // The other way: xclip owns the clipboard with the block, which pastes
    // here moved by (1, 2).
    TScratchDir dir;
    WriteWhole(dir.Path() + "/block", std::string(block.begin(), block.end()));
    Clipboard()->Clear();
    QProcess in;
    in.start("/usr/bin/xclip", {"-quiet", "-selection", "clipboard", "-t", IEVectClipboardFormat, "-i",
                                QString::fromStdString(dir.Path() + "/block")});
    ASSERT_TRUE(in.waitForStarted(5000));
    EXPECT_TRUE(WaitFor([&] { return Clipboard()->HasFormat(IEVectClipboardFormatId()); }, 30000))
        << "xclip's block never showed on the clipboard";
    TVivezUzVect b;
    b.ObjPasteFromClipboard(1, 2);
    ASSERT_EQ(b.ObjectsCount(), 2);
    EXPECT_EQ(b.GetObjRect(b.GetObjFromIndex(1)).Left, 41);
    EXPECT_EQ(b.GetObjRect(b.GetObjFromIndex(1)).Top, 7);
    in.kill();
    in.waitForFinished(5000);
}

}  // namespace
