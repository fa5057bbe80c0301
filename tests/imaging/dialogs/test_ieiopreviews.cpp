// The save-parameters dialog offscreen: the TIFF compression list, the pages
// offered, the values shown and written back, and the live preview.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <memory>
#include <utility>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/dialogs/ieiopreviews.h"
#include "imaging/format/vivezuzio_defs.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/view/vivezuz.h"

namespace {

// Both directions of the TIFF compression list are checked: value to combo position with and
// without LZW offered, then position back to value.
TEST(IOPreviewsTIFFList, CompressionAndPositionBothWays)
{
    // WithLZW and WithoutLZW are the positions Value is expected at when the LZW encoder is
    // present and when it is absent.
    struct Case {
        TIOTIFFCompression Value;
        int WithLZW, WithoutLZW;
    };
    // Without LZW, position 5 is gone, so JPEG goes from 6 to 5 and PACKBITS from 7 to 6. LZW
    // itself is expected at 6, the PACKBITS position. OLDJPEG and UNKNOWN have no entry and expect
    // 0.
    const Case cases[] = {
        {ioTIFF_UNCOMPRESSED, 0, 0}, {ioTIFF_CCITT1D, 1, 1}, {ioTIFF_G3FAX1D, 2, 2}, {ioTIFF_G3FAX2D, 3, 3},
        {ioTIFF_G4FAX, 4, 4},        {ioTIFF_LZW, 5, 6},     {ioTIFF_JPEG, 6, 5},    {ioTIFF_PACKBITS, 7, 6},
        {ioTIFF_OLDJPEG, 0, 0},      {ioTIFF_UNKNOWN, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IETIFFCompressionToIndex(c.Value, true), c.WithLZW) << int(c.Value);
        EXPECT_EQ(IETIFFCompressionToIndex(c.Value, false), c.WithoutLZW) << int(c.Value);
    }
    // From the list: without LZW every entry after G4FAX moves up one.
    const TIOTIFFCompression withLZW[] = {ioTIFF_UNCOMPRESSED, ioTIFF_CCITT1D, ioTIFF_G3FAX1D, ioTIFF_G3FAX2D,
                                          ioTIFF_G4FAX,        ioTIFF_LZW,     ioTIFF_JPEG,    ioTIFF_PACKBITS};
    // The list without LZW has seven entries, so position 7 is out of range and is expected to
    // give UNCOMPRESSED, as the last element here says.
    const TIOTIFFCompression withoutLZW[] = {ioTIFF_UNCOMPRESSED, ioTIFF_CCITT1D, ioTIFF_G3FAX1D, ioTIFF_G3FAX2D,
                                             ioTIFF_G4FAX,        ioTIFF_JPEG,    ioTIFF_PACKBITS, ioTIFF_UNCOMPRESSED};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(IETIFFIndexToCompression(i, true), withLZW[i]) << i;
        EXPECT_EQ(IETIFFIndexToCompression(i, false), withoutLZW[i]) << i;
    }
    // Positions outside 0..7 on either side also fall back to UNCOMPRESSED.
    EXPECT_EQ(IETIFFIndexToCompression(-1, true), ioTIFF_UNCOMPRESSED);
    EXPECT_EQ(IETIFFIndexToCompression(8, true), ioTIFF_UNCOMPRESSED);
}

// 144 dpi is 1.5 times 96 dpi, and both heights scale by exactly that: 122 × 1.5 = 183 and 360 ×
// 1.5 = 540, so no rounding shows at these two densities.
TEST(IOPreviewsSizes, SimplifiedHeightsUseExactRatios)
{
    const TIEPreviewsSimplifiedSizes at96 = IEPreviewsSimplifiedSizes(96);
    EXPECT_EQ(at96.PageControlHeight, 122);
    EXPECT_EQ(at96.FormHeight, 360);
    const TIEPreviewsSimplifiedSizes at144 = IEPreviewsSimplifiedSizes(144);
    EXPECT_EQ(at144.PageControlHeight, 183);
    EXPECT_EQ(at144.FormHeight, 540);
}

// A dialog on a record of our own and a small 24-bit picture, shown so that
// it activates as the component would show it.
class IOPreviewsTest : public ::testing::Test {
protected:
    // IEInitialize runs first in each test. The global LZW encoder hook is saved because tests set
    // it to null. The 40×30 picture gets values that vary by row and column: red x*6 reaches 234
    // and green y*8 reaches 232, both within a byte, while blue wraps through & 255.
    void SetUp() override
    {
        IEInitialize();
        savedLZW = DefTIFF_LZWCOMPFUNC;
        picture.Allocate(40, 30, ie24RGB);
        for (int y = 0; y < 30; ++y) {
            // Each scan line is read as 40 TRGB entries, matching the ie24RGB format allocated
            // above.
            auto* row = static_cast<TRGB*>(picture.GetScanLine(y));
            for (int x = 0; x < 40; ++x)
                row[x] = TRGB{uint8_t(x * 6), uint8_t(y * 8), uint8_t((x * y) & 255)};
        }
    }
    // The dialog's first view lets go of the fixture's picture before the dialog goes. The encoder
    // hook is put back so that a test that cleared it does not leave later tests without LZW.
    void TearDown() override
    {
        if (form)
            form->VivezUz1->SetExternalBitmap(nullptr);
        DefTIFF_LZWCOMPFUNC = savedLZW;
    }
    // Shows the dialog with Pages; false when it has nothing to show.
    bool Open(TPreviewParams Pages, bool Locked = false, bool Simplified = false)
    {
        // Each call builds a new dialog, destroying any earlier one held in form. The edited
        // record, lock default, simplified flag and source picture are all set before
        // SetPreviewParams, the call that decides the pages and can refuse. The dialog is shown
        // only when it accepts.
        form = std::make_unique<TfIOPreviews>();
        form->EditedParams = &params;
        form->DefaultLockPreview = Locked;
        form->Simplified = Simplified;
        form->VivezUz1->SetExternalBitmap(&picture);
        if (!form->SetPreviewParams(Pages))
            return false;
        form->show();
        return true;
    }
    // In these tests Button1 acts as OK: clicking it writes the dialog's values into params.
    void Ok() { form->Button1->click(); }

    // Shared with the dialog's first view through SetExternalBitmap; declared before form, so it
    // outlives the dialog.
    TIEBitmap picture;
    // The record the dialog reads on opening and writes back on OK or Apply.
    TIOParamsVals params;
    std::unique_ptr<TfIOPreviews> form;
    // The encoder hook as IEInitialize left it, restored in TearDown.
    TTIFFLZWCompFunc savedLZW = nullptr;
};

// With ppAUTO the page set follows params.FILETYPE: for PNG only pgPNG1 is visible, and it is
// active.
TEST_F(IOPreviewsTest, AutoPagesFollowTheFileType)
{
    params.FILETYPE = ioPNG;
    ASSERT_TRUE(Open(IEPreviewPage(ppAUTO)));
    for (int p = 0; p < TfIOPreviews::pgCount; ++p)
        EXPECT_EQ(form->PageVisible(TfIOPreviews::TPage(p)), p == TfIOPreviews::pgPNG1) << p;
    EXPECT_EQ(form->ActivePage(), TfIOPreviews::pgPNG1);

    // An icon has no page: nothing to show.
    params.FILETYPE = ioICO;
    // A second dialog, neither shown nor given a picture, is enough to ask SetPreviewParams
    // whether any page applies. For an icon, ppAUTO alone yields none, while adding ppGIF gives a
    // page to show.
    TfIOPreviews other;
    other.EditedParams = &params;
    EXPECT_FALSE(other.SetPreviewParams(IEPreviewPage(ppAUTO)));
    EXPECT_TRUE(other.SetPreviewParams(IEPreviewPage(ppAUTO) | IEPreviewPage(ppGIF)));
}

// With ppALL and the non-simplified dialog, the first page of each type is visible and the second
// pages stay hidden. The page matching FILETYPE (GIF here) starts active.
TEST_F(IOPreviewsTest, AllPagesStartOnTheFileTypesPage)
{
    params.FILETYPE = ioGIF;
    ASSERT_TRUE(Open(IEPreviewPage(ppALL)));
    EXPECT_EQ(form->ActivePage(), TfIOPreviews::pgGIF1);
    for (auto p : {TfIOPreviews::pgJPEG1, TfIOPreviews::pgTIFF1, TfIOPreviews::pgBMP1, TfIOPreviews::pgJ20001})
        EXPECT_TRUE(form->PageVisible(p));
    for (auto p : {TfIOPreviews::pgJPEG2, TfIOPreviews::pgTIFF2, TfIOPreviews::pgGIF2})
        EXPECT_FALSE(form->PageVisible(p));
}

// With the encoder hook null, the compression list drops LZW and has seven entries. An LZW setting
// is shown and written back as PACKBITS, the same position 6 that IETIFFCompressionToIndex gives
// above.
TEST_F(IOPreviewsTest, LZWWithoutEncoderBecomesPackBits)
{
    params.FILETYPE = ioTIFF;
    params.TIFF_COMPRESSION = ioTIFF_LZW;
    DefTIFF_LZWCOMPFUNC = nullptr;
    ASSERT_TRUE(Open(IEPreviewPage(ppTIFF)));
    EXPECT_EQ(form->ComboBox2->count(), 7);
    EXPECT_EQ(form->ComboBox2->currentText(), "PACKBITS");
    Ok();
    EXPECT_EQ(params.TIFF_COMPRESSION, ioTIFF_PACKBITS);
    EXPECT_EQ(params.FILETYPE, ioTIFF);

    // With the encoder, LZW is offered and kept.
    DefTIFF_LZWCOMPFUNC = savedLZW;
    // The second half needs a real encoder, so the hook saved in SetUp after IEInitialize must not
    // be null.
    ASSERT_NE(savedLZW, nullptr);
    params.TIFF_COMPRESSION = ioTIFF_LZW;
    // Open builds a fresh dialog, so the list is rebuilt with LZW present.
    ASSERT_TRUE(Open(IEPreviewPage(ppTIFF)));
    EXPECT_EQ(form->ComboBox2->currentText(), "LZW");
    Ok();
    EXPECT_EQ(params.TIFF_COMPRESSION, ioTIFF_LZW);
}

// The photometric and colours combos drive each other: CMYK forces 16M and enables Apply, and on
// OK it gives 4 samples of 8 bits.
TEST_F(IOPreviewsTest, TIFFPhotometricAndColoursFollowEachOther)
{
    params.FILETYPE = ioTIFF;
    ASSERT_TRUE(Open(IEPreviewPage(ppTIFF)));
    form->ComboBox3->setCurrentText("CMYK");
    EXPECT_EQ(form->ComboBox4->currentText(), "16M");
    EXPECT_TRUE(form->Button4->isEnabled());
    Ok();
    EXPECT_EQ(params.TIFF_PHOTOMETINTEPRET, ioTIFF_CMYK);
    EXPECT_EQ(params.SAMPLESPERPIXEL, 4);
    EXPECT_EQ(params.BITSPERSAMPLE, 8);

    ASSERT_TRUE(Open(IEPreviewPage(ppTIFF)));
    // Choosing B/W colours moves the photometric to BLACKISZERO/Gray. Choosing RGBPALETTE then
    // moves colours to 256, which OK writes as one 8-bit sample.
    form->ComboBox4->setCurrentText("B/W");
    EXPECT_EQ(form->ComboBox3->currentText(), "BLACKISZERO/Gray");
    form->ComboBox3->setCurrentText("RGBPALETTE");
    EXPECT_EQ(form->ComboBox4->currentText(), "256");
    form->Edit7->setText("x");
    Ok();
    EXPECT_EQ(params.TIFF_PHOTOMETINTEPRET, ioTIFF_RGBPALETTE);
    EXPECT_EQ(params.SAMPLESPERPIXEL, 1);
    EXPECT_EQ(params.BITSPERSAMPLE, 8);
    EXPECT_EQ(params.TIFF_PAGENUMBER, 0) << "not a number counts 0";
}

// The quality edit and slider follow each other. Text that is not a number sets the slider to 50
// without rewriting the edit. Moving the slider rewrites the edit, here to 70, which OK then
// stores.
TEST_F(IOPreviewsTest, QualityEditFallsBackToFifty)
{
    params.FILETYPE = ioJPEG;
    params.JPEG_QUALITY = 90;
    ASSERT_TRUE(Open(IEPreviewPage(ppJPEG)));
    EXPECT_EQ(form->TrackBar13->value(), 90);
    form->Edit22->setText("abc");
    EXPECT_EQ(form->TrackBar13->value(), 50);
    EXPECT_EQ(form->Edit22->text(), "abc") << "the edit being typed in is left alone";
    form->TrackBar13->setValue(70);
    EXPECT_EQ(form->Edit22->text(), "70");
    Ok();
    EXPECT_EQ(params.JPEG_QUALITY, 70);
    EXPECT_EQ(params.FILETYPE, ioJPEG);
}

// The source record says 1 sample of 1 bit, which the BMP page shows as B/W. Choosing 32-bit
// colour writes the same 3 samples of 8 bits as 24-bit, and OK sets the file type to BMP although
// it was TIFF.
TEST_F(IOPreviewsTest, BMPThirtyTwoBitStoresTwentyFourBitLayout)
{
    params.FILETYPE = ioTIFF;
    params.SAMPLESPERPIXEL = 1;
    params.BITSPERSAMPLE = 1;
    ASSERT_TRUE(Open(IEPreviewPage(ppBMP)));
    EXPECT_EQ(form->ComboBox7->currentText(), "B/W");
    form->ComboBox7->setCurrentText("16M (32bit)");
    Ok();
    EXPECT_EQ(params.SAMPLESPERPIXEL, 3);
    EXPECT_EQ(params.BITSPERSAMPLE, 8);
    EXPECT_EQ(params.FILETYPE, ioBMP);
}

// The move to 20 is never applied, so switching to PNG and back shows the stored 80 again in both
// slider and edit. Apply is disabled after the page change.
TEST_F(IOPreviewsTest, PageChangeDropsUnappliedChoicesAndCancelKeepsApplied)
{
    params.FILETYPE = ioJPEG;
    params.JPEG_QUALITY = 80;
    ASSERT_TRUE(Open(IEPreviewPage(ppALL)));
    form->TrackBar13->setValue(20);
    form->SetActivePage(TfIOPreviews::pgPNG1);
    EXPECT_FALSE(form->Button4->isEnabled());
    form->SetActivePage(TfIOPreviews::pgJPEG1);
    EXPECT_EQ(form->TrackBar13->value(), 80);
    EXPECT_EQ(form->Edit22->text(), "80");

    // Apply writes and stays; a later Cancel keeps what was applied.
    form->TrackBar13->setValue(30);
    // Apply (Button4) writes 30 and disables itself. Cancel (Button2), after a further move to 60,
    // leaves the applied 30 in place.
    form->Button4->click();
    EXPECT_EQ(params.JPEG_QUALITY, 30);
    EXPECT_FALSE(form->Button4->isEnabled());
    form->TrackBar13->setValue(60);
    form->Button2->click();
    EXPECT_EQ(params.JPEG_QUALITY, 30);
}

// Locked is true, so each slider move re-encodes the preview at once.
TEST_F(IOPreviewsTest, JPEGPreviewEncodesAndDecodesAtTheChosenQuality)
{
    params.FILETYPE = ioJPEG;
    ASSERT_TRUE(Open(IEPreviewPage(ppJPEG), true));
    // Reads the byte count as the first space-separated word of the compressed size label.
    auto bytes = [&] { return form->CompressedSize[TfIOPreviews::pgJPEG1]->text().section(' ', 0, 0).toLongLong(); };
    // The original size is the picture's row length times its 30 rows, followed by " bytes".
    EXPECT_EQ(form->OriginalSize[TfIOPreviews::pgJPEG1]->text(), QString::number(picture.GetRowLen() * 30) + " bytes");
    form->TrackBar13->setValue(95);
    // Quality 95 must encode larger than quality 5, and both must produce data.
    const long long high = bytes();
    form->TrackBar13->setValue(5);
    const long long low = bytes();
    EXPECT_GT(high, low);
    EXPECT_GT(low, 0);
    // The second view holds the decoded preview at the picture's 40×30 size, while the source
    // keeps its 24-bit format.
    TIEBitmap* result = form->VivezUz2->GetIEBitmap();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetWidth(), 40);
    EXPECT_EQ(result->GetHeight(), 30);
    EXPECT_EQ(picture.GetPixelFormat(), ie24RGB) << "the source is left as it was";
}

// Choosing 4 colours on the GIF page reaches the second view's IO parameters as COLORMAPCOUNT 4,
// and the size label no longer reads "---".
TEST_F(IOPreviewsTest, CountedPagesSimulateTheColourReduction)
{
    params.FILETYPE = ioGIF;
    ASSERT_TRUE(Open(IEPreviewPage(ppGIF), true));
    form->ComboBox5->setCurrentText("4");
    TVivezUzIO* io2 = form->VivezUz2->GetVivezUzIO();
    EXPECT_EQ(io2->Params().COLORMAPCOUNT, 4);
    EXPECT_NE(form->CompressedSize[TfIOPreviews::pgGIF1]->text(), "---");

    // BMP 16 colours: the result is reduced, the source is not.
    params.FILETYPE = ioBMP;
    // Reducing to 16 colours for BMP leaves the source 24-bit. The result keeps the 40-pixel
    // width, and a byte count is shown.
    ASSERT_TRUE(Open(IEPreviewPage(ppBMP), true));
    form->ComboBox7->setCurrentText("16");
    EXPECT_EQ(form->VivezUz2->GetIEBitmap()->GetWidth(), 40);
    EXPECT_EQ(picture.GetPixelFormat(), ie24RGB);
    EXPECT_EQ(form->CompressedSize[TfIOPreviews::pgBMP1]->text().section(' ', 1), "bytes");
}

// In simplified mode the TIFF page is pgTIFF2, and compression and colours are paired: G4FAX
// forces 2 colours, 256 colours forces UNCOMPRESSED, and JPEG forces 16777216 colours, which OK
// writes as YCBCR with 3 samples.
TEST_F(IOPreviewsTest, SimplifiedTIFFPairsCompressionWithColours)
{
    params.FILETYPE = ioTIFF;
    ASSERT_TRUE(Open(IEPreviewPage(ppTIFF), false, true));
    EXPECT_EQ(form->ActivePage(), TfIOPreviews::pgTIFF2);
    form->ComboBox16->setCurrentText("G4FAX");
    EXPECT_EQ(form->ComboBox17->currentText(), "2");
    form->ComboBox17->setCurrentText("256");
    EXPECT_EQ(form->ComboBox16->currentText(), "UNCOMPRESSED");
    form->ComboBox16->setCurrentText("JPEG");
    EXPECT_EQ(form->ComboBox17->currentText(), "16777216");
    Ok();
    EXPECT_EQ(params.TIFF_COMPRESSION, ioTIFF_JPEG);
    EXPECT_EQ(params.TIFF_PHOTOMETINTEPRET, ioTIFF_YCBCR);
    EXPECT_EQ(params.SAMPLESPERPIXEL, 3);
}

// The component converts its image before the dialog shares it, and only
// when a dialog opens.
TEST_F(IOPreviewsTest, ComponentConvertsThenOpensTheDialog)
{
    // An 8×8 grey image with the JPEG file type and the Apply button bit set runs the component
    // path end to end.
    TVivezUzIO io;
    io.IEBitmap()->Allocate(8, 8, ie8g);
    io.Params().FILETYPE = ioJPEG;
    io.SetIOPreviewParams(1u << ioppApplyButton);
    TfIOPreviews* seen = nullptr;
    // OnIOPreview receives the dialog before it runs. The checks here see the Apply button shown,
    // the simplified flag set, and the page control capped at the simplified height for the
    // primary screen's dpi.
    io.OnIOPreview = [&](TObject* Sender, QObject* Dialog) {
        EXPECT_EQ(Sender, &io);
        seen = qobject_cast<TfIOPreviews*>(Dialog);
        ASSERT_NE(seen, nullptr);
        EXPECT_FALSE(seen->Button4->isHidden());
        // The component asks for the simplified pages by default.
        EXPECT_TRUE(seen->Simplified);
        EXPECT_EQ(seen->PageControl1->maximumHeight(),
                  IEPreviewsSimplifiedSizes(QGuiApplication::primaryScreen()->logicalDotsPerInch()).PageControlHeight);
        // The steps are queued so that they run inside the dialog's modal loop, after it has
        // chosen pgJPEG2. Setting TrackBar2 to 42 and clicking OK ends that loop.
        QTimer::singleShot(0, seen, [seen] {
            EXPECT_EQ(seen->ActivePage(), TfIOPreviews::pgJPEG2);
            seen->TrackBar2->setValue(42);
            seen->Button1->click();
        });
    };
    // When DoPreviews returns, the grey image has been converted to 24-bit and the quality written
    // back to the component's params.
    EXPECT_TRUE(io.DoPreviews(IEPreviewPage(ppJPEG)));
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);
    EXPECT_EQ(io.Params().JPEG_QUALITY, 42);

    // Pages it cannot show: no dialog, false.
    io.Params().FILETYPE = ioICO;
    seen = nullptr;
    // An icon with ppAUTO has no page, so DoPreviews returns false without calling the handler.
    EXPECT_FALSE(io.DoPreviews(IEPreviewPage(ppAUTO)));
    EXPECT_EQ(seen, nullptr);
}

}  // namespace
