// The program's output formats come from the library's format table, with
// the texts and item indices the options dialog and the wizard have always had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AutoSave.h"
#include "app/OutputFormats.h"
#include "imaging/io/vivezuzio_formattable.h"

TEST(OutputFormats, TableRowsInTableOrderWithTheProgramsTexts)
{
    const struct {
        int32_t Id;
        const char* Text;
        const char* Extension;
    } expected[] = {
        {ioTIFF, "TiFF Bitmap (*.tif)", ".tif"},
        {ioGIF, "CompuServe Bitmap (*.gif)", ".gif"},
        {ioJPEG, "JPEG Bitmap (*.jpg)", ".jpg"},
        {ioPCX, "PainBrush (*.pcx)", ".pcx"},
        {ioBMP, "Windows bitmap (*.bmp)", ".bmp"},
        {ioPNG, "Portable Network Graphics (*.png)", ".png"},
        {ioTGA, "Targa Bitmap (*.tga)", ".tga"},
    };
    const std::vector<TOutputFormat>& formats = OutputFormats();
    ASSERT_EQ(formats.size(), std::size(expected));
    for (size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE(expected[i].Text);
        EXPECT_EQ(formats[i].FileType, expected[i].Id);
        EXPECT_EQ(formats[i].Text, expected[i].Text);
        EXPECT_EQ(formats[i].Extension, expected[i].Extension);
        EXPECT_EQ(AutoSaveExtension(static_cast<int>(i)), expected[i].Extension);
        // Each one SaveToFile writes with the format's own operation.
        EXPECT_EQ(IESaveFormatOfExtension(formats[i].Extension), expected[i].Id);
    }
    EXPECT_EQ(AutoSaveExtension(-1), ".gif");
    EXPECT_EQ(AutoSaveExtension(7), ".gif");

    // The order is the table's.
    std::vector<int32_t> tableOrder;
    for (const TIEFormatRow& row : IEFormatTable())
        for (const TOutputFormat& f : formats)
            if (f.FileType == row.Id)
                tableOrder.push_back(row.Id);
    std::vector<int32_t> listOrder;
    for (const TOutputFormat& f : formats)
        listOrder.push_back(f.FileType);
    EXPECT_EQ(listOrder, tableOrder);

    // The wizard puts the recommended JPEG first.
    EXPECT_EQ(WizardOutputFormats(), (std::vector<int>{2, 0, 1, 3, 4, 5, 6}));
}
