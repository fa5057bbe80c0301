// Min/max functions, the QV cursors and the string table.
#include <gtest/gtest.h>

#include <QPixmap>

#include <vector>

#include "platform/base/Exceptions.h"
#include "qv/MaxMin.h"
#include "qv/QvCConst.h"
#include "qv/QvConst.h"
#include "qv/QvInit.h"

using namespace qv;

// Of two equal values the first is returned, and the same holds for lists, so a tie between 2 and
// 2.0 keeps the int.
TEST(QvMaxMin, PairsAndListsKeepTheFirstOfEqualElements)
{
    EXPECT_EQ(Max(3, 3), 3);
    EXPECT_EQ(Min(3, 3), 3);
    EXPECT_EQ(Max(-1, 0), 0);
    EXPECT_EQ(Min(-1, 0), -1);

    std::vector<int32_t> one{5}, neg{-7, -3, -9};
    EXPECT_EQ(MaxInteger(one), 5);
    EXPECT_EQ(MaxInteger(neg), -3);
    EXPECT_EQ(MinInteger(neg), -9);
    // Both 64-bit extremes sit in one list, checking the full range orders correctly.
    std::vector<int64_t> big{INT64_MIN, INT64_MAX, 0};
    EXPECT_EQ(MaxInt64(big), INT64_MAX);
    EXPECT_EQ(MinInt64(big), INT64_MIN);
    std::vector<long double> f{1.5L, -2.25L, 1.5L};
    EXPECT_EQ(MaxFloat(f), 1.5L);
    EXPECT_EQ(MinFloat(f), -2.25L);
    std::vector<TDateTime> dates{EncodeDate(2026, 12, 14), EncodeDate(1999, 1, 1)};
    EXPECT_EQ(MaxDateTime(dates), EncodeDate(2026, 12, 14));
    EXPECT_EQ(MinDateTime(dates), EncodeDate(1999, 1, 1));

    // Mixed int and double variants compare by value, so 2.5 outranks 2.
    std::vector<QVariant> mixed{QVariant(1), QVariant(2.5), QVariant(2)};
    EXPECT_EQ(MaxOf(mixed), QVariant(2.5));
    EXPECT_EQ(MinOf(mixed), QVariant(1));
    // Of equal values the first is kept: 2 (an int) before 2.0.
    std::vector<QVariant> ties{QVariant(2), QVariant(2.0)};
    // 2 and 2.0 are equal in value, so only the Int type shows which element came back: the first.
    EXPECT_EQ(MaxOf(ties).typeId(), QMetaType::Int);
    EXPECT_EQ(MinOf(ties).typeId(), QMetaType::Int);

    int32_t a = 1, b = 2;
    SwapInt(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
}

TEST(QvMaxMin, AnEmptyListIsRefused)
{
    // An empty list throws EInvalidArgument instead of returning a value; {} becomes an empty list
    // here.
    EXPECT_THROW(MaxInteger({}), EInvalidArgument);
    EXPECT_THROW(MinFloat({}), EInvalidArgument);
    EXPECT_THROW(MaxOf({}), EInvalidArgument);
}

TEST(QvConst, StartUpInstallsTheTwoHandCursors)
{
    // QvInitialize installs the custom cursors; QvFinalize below releases what it set up.
    QvInitialize();
    struct {
        TCursor Id;
        QPoint Hot;
    } cases[] = {{crQvHand, {6, 16}}, {crQvDragHand, {15, 16}}};
    for (const auto& c : cases) {
        QCursor cursor = Cursors(c.Id);
        // BitmapCursor means the cursor is drawn from an image, not a standard system shape.
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << c.Id;
        EXPECT_EQ(cursor.hotSpot(), c.Hot) << c.Id;
        QImage image = cursor.pixmap().toImage();
        EXPECT_EQ(image.size(), QSize(32, 32)) << c.Id;
        // Two colours only: an opaque white hand in a black outline.
        int white = 0, black = 0;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                QRgb p = image.pixel(x, y);
                // Fully transparent pixels are background; every other pixel must be fully opaque
                // and either pure white or pure black.
                if (qAlpha(p) == 0)
                    continue;
                ASSERT_EQ(qAlpha(p), 255);
                (qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 255 ? white : black)++;
                if (qRed(p) != 255) {
                    ASSERT_EQ(p, qRgb(0, 0, 0));
                }
            }
        // More than 40 pixels of each colour rules out a blank or single-colour image.
        EXPECT_GT(white, 40) << c.Id;
        EXPECT_GT(black, 40) << c.Id;
        // The hot spot lies on the drawing, not on the clear background.
        EXPECT_EQ(qAlpha(image.pixel(c.Hot)), 255) << c.Id;
    }
    // The pointing hand's tip is the outline just above the white finger.
    QImage hand = Cursors(crQvHand).pixmap().toImage();
    // At the hot spot (6, 16) the pixel is black, the one below is white and the one above is
    // clear.
    EXPECT_EQ(hand.pixel(6, 16), qRgb(0, 0, 0));
    EXPECT_EQ(hand.pixel(6, 17), qRgb(255, 255, 255));
    EXPECT_EQ(qAlpha(hand.pixel(6, 15)), 0);
    QvFinalize();
}

TEST(QvConst, StringTable)
{
    struct {
        int32_t Id;
        const char* Text;
    } cases[] = {
        {61254, "Details"},
        {61255, "Could not load '%s' library"},
        {61256, "File specified is not an executable file, dynamic-link library, or icon file"},
        {61257, "Function not yet implemented"},
        {61258, "Previous Month|"},
        {61259, "Previous Year|"},
        {61260, "Next Month|"},
        {61261, "Next Year|"},
        {61262, "Select a Date"},
        {61263, "All files (*.*)|*.*"},
        {61264, "Browse"},
        {61253, ""},
        {61265, ""},
    };
    // The two ids outside the listed range expect no text.
    for (const auto& c : cases)
        EXPECT_EQ(LoadStr(c.Id), c.Text) << c.Id;
}
