// The clipboard: bitmaps as BMP files and PNG images, DIB blocks, formats
// registered by name, pictures of other types from other programs, puts
// gathered between Open and Close, and an Open that fails while the clipboard
// is held elsewhere.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

#include "platform/gui/Clipboard.h"

namespace {

// A w x h 32-bit bitmap whose pixels depend on their place.
void Pattern(TBitmap& B, int32_t W, int32_t H)
{
    B.SetPixelFormat(pf32bit);
    B.SetSize(W, H);
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++)
            static_cast<uint32_t*>(B.ScanLine(y))[x] = uint32_t(x * 40) << 16 | uint32_t(y * 60) << 8 | 0x21;
}

uint32_t Pixel(const TBitmap& B, int32_t X, int32_t Y)
{
    return static_cast<const uint32_t*>(B.ScanLine(Y))[X] & 0xFFFFFF;
}

uint32_t LE32(const QByteArray& b, int at)
{
    auto* p = reinterpret_cast<const uint8_t*>(b.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A packed 8-bit DIB, 3 x 2, bottom-up, with a 4-entry colour table.
std::vector<uint8_t> PalettedDib()
{
    TBitmapInfoHeader h;
    h.biWidth = 3;
    h.biHeight = 2;
    h.biBitCount = 8;
    h.biClrUsed = 4;
    std::vector<uint8_t> dib(sizeof h + 4 * 4 + 2 * 4);
    std::memcpy(dib.data(), &h, sizeof h);
    const uint8_t table[16] = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};  // black, red, green, blue
    std::memcpy(dib.data() + sizeof h, table, 16);
    const uint8_t rows[8] = {1, 2, 3, 0, 3, 2, 1, 0};  // bottom row first
    std::memcpy(dib.data() + sizeof h + 16, rows, 8);
    return dib;
}

TEST(Clipboard, BitmapOfferedAsBmpFileAndPng)
{
    TBitmap b;
    Pattern(b, 5, 4);
    Clipboard()->Assign(b);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    QByteArray bmp = data->data("image/bmp");
    ASSERT_GE(bmp.size(), 54);
    // A complete file: "BM", its own size, and where the rows start.
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(LE32(bmp, 2), uint32_t(bmp.size()));
    EXPECT_EQ(LE32(bmp, 14), 40u);
    EXPECT_LE(LE32(bmp, 10), uint32_t(bmp.size()));
    QImage png = QImage::fromData(data->data("image/png"), "PNG");
    QImage fromBmp = QImage::fromData(bmp, "BMP");
    ASSERT_EQ(png.size(), QSize(5, 4));
    ASSERT_EQ(fromBmp.size(), QSize(5, 4));
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++) {
            EXPECT_EQ(png.pixel(x, y) & 0xFFFFFF, Pixel(b, x, y));
            EXPECT_EQ(fromBmp.pixel(x, y) & 0xFFFFFF, Pixel(b, x, y));
        }
    EXPECT_TRUE(Clipboard()->HasFormat(CF_DIB));
    EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));

    TBitmap back;
    ASSERT_TRUE(Clipboard()->GetBitmap(back));
    ASSERT_EQ(back.Width(), 5);
    EXPECT_EQ(back.PixelFormat(), pf32bit);
    EXPECT_EQ(Pixel(back, 4, 3), Pixel(b, 4, 3));

    // Its DIB is the file without the 14-byte file header.
    std::vector<uint8_t> dib = Clipboard()->GetDIB();
    ASSERT_EQ(dib.size(), size_t(bmp.size() - 14));
    EXPECT_EQ(std::memcmp(dib.data(), bmp.constData() + 14, dib.size()), 0);
}

TEST(Clipboard, DibBlockRoundTrip)
{
    std::vector<uint8_t> dib = PalettedDib();
    Clipboard()->SetDIB(dib.data(), dib.size());
    QByteArray bmp = QGuiApplication::clipboard()->mimeData()->data("image/bmp");
    ASSERT_EQ(size_t(bmp.size()), dib.size() + 14);
    // Rows start after the header and the four-entry table.
    EXPECT_EQ(LE32(bmp, 10), 14u + 40u + 16u);
    EXPECT_EQ(Clipboard()->GetDIB(), dib);
    TBitmap b;
    ASSERT_TRUE(Clipboard()->GetBitmap(b));
    ASSERT_EQ(b.Width(), 3);
    ASSERT_EQ(b.Height(), 2);
    EXPECT_EQ(Pixel(b, 0, 0), 0x0000FFu);  // top row: blue, green, red
    EXPECT_EQ(Pixel(b, 2, 0), 0xFF0000u);
    EXPECT_EQ(Pixel(b, 0, 1), 0xFF0000u);
}

TEST(Clipboard, BrokenDibBlocksAreRefused)
{
    std::vector<uint8_t> good = PalettedDib();
    std::vector<uint8_t> shortHeader(good.begin(), good.begin() + 30);
    std::vector<uint8_t> noRows(good.begin(), good.begin() + 40 + 16);
    std::vector<uint8_t> hugeHeader = good;
    hugeHeader[0] = 0xFF;
    hugeHeader[1] = 0xFF;
    std::vector<uint8_t> hugeTable = good;
    hugeTable[32] = 0xFF;  // biClrUsed
    hugeTable[33] = 0xFF;
    hugeTable[34] = 0xFF;
    for (const auto& block : {shortHeader, noRows, hugeHeader, hugeTable})
        EXPECT_THROW(Clipboard()->SetDIB(block.data(), block.size()), EInvalidGraphic);
    EXPECT_THROW(Clipboard()->SetDIB(nullptr, 100), EInvalidGraphic);
}

TEST(Clipboard, ForeignContent)
{
    // Broken BMP bytes from another program: the PNG beside them still reads.
    auto* data = new QMimeData;
    data->setData("image/bmp", QByteArray("BM\x10\0\0\0garbage", 13));
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    data->setData("image/png", png);
    QGuiApplication::clipboard()->setMimeData(data);
    TBitmap b;
    ASSERT_TRUE(Clipboard()->GetBitmap(b));
    EXPECT_EQ(Pixel(b, 1, 1), 0x0A141Eu);
    std::vector<uint8_t> dib = Clipboard()->GetDIB();
    ASSERT_GE(dib.size(), 40u);
    EXPECT_EQ(dib[0], 40);

    // Text only: no bitmap, and the destination is left alone.
    QGuiApplication::clipboard()->setText("hello");
    TBitmap untouched;
    Pattern(untouched, 2, 2);
    EXPECT_FALSE(Clipboard()->GetBitmap(untouched));
    EXPECT_EQ(untouched.Width(), 2);
    EXPECT_TRUE(Clipboard()->GetDIB().empty());
    EXPECT_FALSE(Clipboard()->HasFormat(CF_DIB));
}

TEST(Clipboard, RegisteredFormatsAndOpenClose)
{
    uint32_t raw = RegisterClipboardFormat("VIVEZUZ RAW FORMAT");
    EXPECT_GE(raw, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("vivezuz raw format"), raw);
    EXPECT_NE(RegisterClipboardFormat("VIVEZUZ VECT"), raw);
    EXPECT_EQ(ClipboardFormatName(raw), "VIVEZUZ RAW FORMAT");
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    EXPECT_EQ(ClipboardFormatName(CF_DIB), "");
    EXPECT_THROW(Clipboard()->SetAsHandle(0xBFFF, {1}), EInvalidArgument);

    // Gathered between Open and Close: the raw block and the bitmap together.
    TBitmap b;
    Pattern(b, 2, 2);
    Clipboard()->Open();
    Clipboard()->SetAsHandle(raw, {1, 2, 3});
    Clipboard()->Assign(b);
    Clipboard()->Close();
    EXPECT_TRUE(Clipboard()->HasFormat(raw));
    EXPECT_TRUE(Clipboard()->HasFormat(CF_DIB));
    EXPECT_EQ(Clipboard()->GetAsHandle(raw), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("VIVEZUZ RAW FORMAT"));

    // Outside Open every put replaces what was there.
    Clipboard()->SetAsHandle(raw, {9});
    EXPECT_FALSE(Clipboard()->HasFormat(CF_DIB));
    EXPECT_EQ(Clipboard()->GetAsHandle(raw), (std::vector<uint8_t>{9}));

    // An empty bitmap empties the clipboard.
    TBitmap empty;
    Clipboard()->Assign(empty);
    EXPECT_FALSE(Clipboard()->HasFormat(raw));
    EXPECT_FALSE(Clipboard()->HasFormat(CF_DIB));
}

TEST(Clipboard, AnyPictureTypeOfAnotherProgram)
{
    // A JPEG alone, as an image viewer offers it.
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "JPEG", 100));
    auto* data = new QMimeData;
    data->setData("image/jpeg", jpeg);
    QGuiApplication::clipboard()->setMimeData(data);

    EXPECT_TRUE(Clipboard()->HasFormat(CF_DIB));
    EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
    TBitmap b;
    ASSERT_TRUE(Clipboard()->GetBitmap(b));
    ASSERT_EQ(b.Width(), 8);
    ASSERT_EQ(b.Height(), 6);
    const uint32_t p = Pixel(b, 3, 3);
    EXPECT_NEAR(int(p >> 16 & 255), 200, 4);
    EXPECT_NEAR(int(p >> 8 & 255), 40, 4);
    EXPECT_NEAR(int(p & 255), 90, 4);
    std::vector<uint8_t> dib = Clipboard()->GetDIB();
    ASSERT_GE(dib.size(), 40u + 6 * 24);  // at least 24-bit rows
    EXPECT_EQ(dib[0], 40);
    EXPECT_EQ(dib[4], 8);  // width

    // A run-length coded BMP file: its DIB comes back uncompressed.
    const uint8_t rle[] = {
        'B', 'M', 76, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,                  // file header
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0, 1, 0, 0, 0,      // 2 x 2, 8 bits, RLE8
        14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,      // 2 colours
        0, 0, 0, 0, 0, 0, 255, 0,                                        // black, red
        2, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1};                             // bottom row red, top row black and red
    data = new QMimeData;
    data->setData("image/bmp", QByteArray(reinterpret_cast<const char*>(rle), sizeof rle));
    QGuiApplication::clipboard()->setMimeData(data);
    dib = Clipboard()->GetDIB();
    ASSERT_GE(dib.size(), 40u);
    EXPECT_EQ(dib[16], 0);  // BI_RGB
    QByteArray file("BM", 2);
    file.append(QByteArray(12, '\0'));
    file.append(reinterpret_cast<const char*>(dib.data()), qsizetype(dib.size()));
    QImage decoded = QImage::fromData(file, "BMP");
    ASSERT_EQ(decoded.size(), QSize(2, 2));
    EXPECT_EQ(decoded.pixel(0, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(decoded.pixel(0, 0) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(decoded.pixel(1, 0) & 0xFFFFFF, 0xFF0000u);

    // Bytes under a picture type that are no picture: no bitmap.
    data = new QMimeData;
    data->setData("image/jpeg", QByteArray("not a picture"));
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_FALSE(Clipboard()->GetBitmap(b));
    EXPECT_TRUE(Clipboard()->GetDIB().empty());
}

TEST(Clipboard, OpenFailsWhileAnotherThreadHoldsIt)
{
    std::promise<void> opened, release;
    std::future<void> released = release.get_future();
    bool heldOpen = false;
    std::thread holder([&] {
        heldOpen = Clipboard()->Open();
        opened.set_value();
        released.wait();
        Clipboard()->Close();
    });
    opened.get_future().wait();
    ASSERT_TRUE(heldOpen);
    EXPECT_FALSE(Clipboard()->Open());
    // Our Close of an Open that failed leaves the holder's alone.
    Clipboard()->Close();
    release.set_value();
    holder.join();

    ASSERT_TRUE(Clipboard()->Open());
    EXPECT_TRUE(Clipboard()->Open());  // nested in one thread
    Clipboard()->SetAsHandle(RegisterClipboardFormat("VIVEZUZ RAW FORMAT"), {4, 5});
    Clipboard()->Close();
    Clipboard()->Close();
    EXPECT_EQ(Clipboard()->GetAsHandle(RegisterClipboardFormat("VIVEZUZ RAW FORMAT")), (std::vector<uint8_t>{4, 5}));
}

}  // namespace
