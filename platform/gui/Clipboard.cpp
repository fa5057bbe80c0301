/*
 * Maps the program's clipboard model onto Qt's clipboard. Names registered as formats get ids from
 * a process-wide table and travel as MIME types of the same name. Bitmaps are offered as a BMP
 * file plus a PNG, and a packed DIB gets a 14-byte file header put in front of it. Between Open
 * and Close, every put adds to one pending QMimeData, which Close hands to Qt. Outside Open, each
 * put builds fresh data and commits it at once. Reads always look at Qt's current clipboard data,
 * never at the pending data.
 */
#include "platform/gui/Clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>

#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/Exceptions.h"
#include "platform/gui/GraphicsQt.h"

namespace {

const char* const kBmpMime = "image/bmp";
const char* const kPngMime = "image/png";
constexpr size_t kFileHeaderSize = 14;

// Ids are 0xC000 plus the index into Names. ByName is keyed upper-case so lookups ignore case.
// Lock guards both containers, as any thread may register or look up a format.
struct TFormatTable {
    std::mutex Lock;
    std::map<std::string, uint32_t> ByName;  // upper-case name -> id
    std::vector<std::string> Names;         // id - 0xC000 -> name as registered
};

TFormatTable& Formats()
{
    static TFormatTable table;
    return table;
}

// Only ASCII letters are changed, so names that differ in the case of non-ASCII letters get
// separate ids.
std::string Upper(const std::string& s)
{
    std::string u = s;
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// BMP headers store their numbers little-endian, whatever the host order.
void PutLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A BMP file of a packed DIB: the file header says where the rows start,
// after the header and the colour table (or the three masks of BI_BITFIELDS).
QByteArray DibToBmpFile(const uint8_t* Dib, size_t Size)
{
    // The size limit keeps the file size within the header's 32-bit field.
    if (Size < sizeof(TBitmapInfoHeader) || Size > UINT32_MAX - kFileHeaderSize)
        return {};
    TBitmapInfoHeader h;
    std::memcpy(&h, Dib, sizeof h);
    if (h.biSize < sizeof(TBitmapInfoHeader) || h.biSize > Size)
        return {};
    // Worked examples: an 8-bit DIB with biClrUsed 0 has 256 colours, so a 1024-byte table and a
    // row offset of 14+40+1024 = 1078. A BI_BITFIELDS DIB with a 40-byte header instead gets its
    // 12 mask bytes, so an offset of 66. Longer headers hold their masks inside, so table stays 0
    // for them.
    uint64_t colours = h.biClrUsed;
    if (colours == 0 && h.biBitCount <= 8)
        colours = uint64_t(1) << h.biBitCount;
    uint64_t table = colours * 4;
    if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(TBitmapInfoHeader))
        table = 12;
    uint64_t offset = kFileHeaderSize + h.biSize + table;
    if (offset > kFileHeaderSize + Size)
        return {};
    // Bytes 6 to 9, the reserved fields, stay zero from the fill.
    QByteArray file(static_cast<qsizetype>(kFileHeaderSize + Size), '\0');
    auto* p = reinterpret_cast<uint8_t*>(file.data());
    p[0] = 'B';
    p[1] = 'M';
    PutLE32(p + 2, static_cast<uint32_t>(kFileHeaderSize + Size));
    PutLE32(p + 10, static_cast<uint32_t>(offset));
    std::memcpy(p + kFileHeaderSize, Dib, Size);
    return file;
}

QByteArray EncodeImage(const QImage& Image, const char* Format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, Format);
    if (!writer.write(Image))
        return {};
    return bytes;
}

// A null Format makes the reader detect the type from the content.
QImage DecodeImage(const QByteArray& Bytes, const char* Format)
{
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, Format);
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

bool IsPictureMime(const QString& Format)
{
    return Format.startsWith(QLatin1String("image/"), Qt::CaseInsensitive);
}

bool HasPicture(const QMimeData* Data)
{
    if (Data->hasImage())
        return true;
    for (const QString& format : Data->formats())
        if (IsPictureMime(format))
            return true;
    return false;
}

// The picture of the data, from its BMP file first, else from any image Qt reads.
QImage PictureOf(const QMimeData* Data)
{
    if (!Data)
        return {};
    if (Data->hasFormat(kBmpMime)) {
        QImage image = DecodeImage(Data->data(kBmpMime), "BMP");
        if (!image.isNull())
            return image;
    }
    if (Data->hasFormat(kPngMime)) {
        QImage image = DecodeImage(Data->data(kPngMime), "PNG");
        if (!image.isNull())
            return image;
    }
    if (Data->hasImage()) {
        QImage image = qvariant_cast<QImage>(Data->imageData());
        if (!image.isNull())
            return image;
    }
    // Any other picture type (JPEG among them), read by its content.
    for (const QString& format : Data->formats())
        if (IsPictureMime(format) && format != kBmpMime && format != kPngMime) {
            QImage image = DecodeImage(Data->data(format), nullptr);
            if (!image.isNull())
                return image;
        }
    return {};
}

// PNG is optional: if encoding fails, only the BMP file is offered.
void PutPicture(QMimeData* Data, const QByteArray& BmpFile, const QImage& Image)
{
    Data->setData(kBmpMime, BmpFile);
    QByteArray png = EncodeImage(Image, "PNG");
    if (!png.isEmpty())
        Data->setData(kPngMime, png);
}

QString MimeOf(uint32_t Format)
{
    return QString::fromStdString(ClipboardFormatName(Format));
}

}  // namespace

// The placeholder 0 is replaced only when the name is new. For example, "Foo" gets 0xC000, a later
// "FOO" returns 0xC000 again, and "Bar" then gets 0xC001. The first spelling is the one kept.
uint32_t RegisterClipboardFormat(const std::string& Name)
{
    if (Name.empty())
        return 0;
    TFormatTable& t = Formats();
    std::lock_guard<std::mutex> guard(t.Lock);
    auto [it, added] = t.ByName.emplace(Upper(Name), 0);
    if (added) {
        it->second = static_cast<uint32_t>(0xC000 + t.Names.size());
        t.Names.push_back(Name);
    }
    return it->second;
}

std::string ClipboardFormatName(uint32_t Format)
{
    TFormatTable& t = Formats();
    std::lock_guard<std::mutex> guard(t.Lock);
    // Checking Format < 0xC000 first keeps the unsigned subtraction from wrapping.
    if (Format < 0xC000 || Format - 0xC000 >= t.Names.size())
        return {};
    return t.Names[Format - 0xC000];
}

TClipboard::TClipboard() = default;
TClipboard::~TClipboard() = default;

bool TClipboard::Open()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    std::lock_guard<std::mutex> guard(FLock);
    // The owning thread may nest opens, and only the outermost one resets FEmptied.
    if (FOpenCount > 0 && FOwner != std::this_thread::get_id())
        return false;
    if (FOpenCount++ == 0) {
        FOwner = std::this_thread::get_id();
        FEmptied = false;
    }
    return true;
}

void TClipboard::Close()
{
    {
        std::lock_guard<std::mutex> guard(FLock);
        // A Close from another thread, or without a matching Open, does nothing.
        if (FOpenCount == 0 || FOwner != std::this_thread::get_id())
            return;
        if (--FOpenCount > 0)
            return;
        FOwner = std::thread::id();
    }
    // Runs after the lock is released. Data is committed only if something was put or cleared
    // while open, so an Open and Close with no puts leave the clipboard untouched.
    if (FEmptied && FPending)
        Commit();
}

// While open, the gathered data is replaced by empty data, which Close then commits.
void TClipboard::Clear()
{
    if (FOpenCount > 0) {
        FPending = std::make_unique<QMimeData>();
        FEmptied = true;
        return;
    }
    QGuiApplication::clipboard()->clear();
}

// FEmptied marks that gathered data exists and must be committed at Close.
QMimeData* TClipboard::Target()
{
    // The first put after Open starts from an empty clipboard, as does every
    // put outside Open.
    if (FOpenCount == 0 || !FEmptied || !FPending)
        FPending = std::make_unique<QMimeData>();
    FEmptied = true;
    return FPending.get();
}

// After the release, FPending is null, so the next Target builds new data.
void TClipboard::Commit()
{
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(FPending.release());
}

void TClipboard::Assign(const TBitmap& Bitmap)
{
    // An empty bitmap empties the clipboard, as putting a null bitmap does.
    if (Bitmap.Empty()) {
        // Outside Open, committing the fresh empty data empties the clipboard. Inside Open, after
        // earlier puts, Target returns the gathered data unchanged.
        Target();
        if (FOpenCount == 0)
            Commit();
        return;
    }
    QImage image = TBitmapToQImage(Bitmap);
    QByteArray bmp = EncodeImage(image, "BMP");
    if (bmp.isEmpty())
        throw EInvalidGraphic("The bitmap cannot be put on the clipboard.");
    PutPicture(Target(), bmp, image);
    if (FOpenCount == 0)
        Commit();
}

void TClipboard::SetDIB(const void* Dib, size_t Size)
{
    // A null block or an inconsistent header leaves bmp empty, so the image is null and
    // EInvalidGraphic is raised.
    QByteArray bmp = Dib ? DibToBmpFile(static_cast<const uint8_t*>(Dib), Size) : QByteArray();
    QImage image = bmp.isEmpty() ? QImage() : DecodeImage(bmp, "BMP");
    if (image.isNull())
        throw EInvalidGraphic("The clipboard data is not a bitmap.");
    PutPicture(Target(), bmp, image);
    if (FOpenCount == 0)
        Commit();
}

void TClipboard::SetAsHandle(uint32_t Format, const std::vector<uint8_t>& Data)
{
    // Only registered formats have a MIME name. Standard and unknown ids are refused.
    QString mime = MimeOf(Format);
    if (mime.isEmpty())
        throw EInvalidArgument("Unregistered clipboard format.");
    Target()->setData(mime, QByteArray(reinterpret_cast<const char*>(Data.data()), static_cast<qsizetype>(Data.size())));
    if (FOpenCount == 0)
        Commit();
}

bool TClipboard::HasFormat(uint32_t Format) const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    // The standard bitmap formats are answered by any picture on the clipboard. Other ids are
    // answered by their registered name, so unknown ids give false.
    if (Format == CF_DIB || Format == CF_BITMAP)
        return HasPicture(data);
    QString mime = MimeOf(Format);
    return !mime.isEmpty() && data->hasFormat(mime);
}

bool TClipboard::GetBitmap(TBitmap& Dest) const
{
    QImage image = PictureOf(QGuiApplication::clipboard()->mimeData());
    if (image.isNull())
        return false;
    QImageToTBitmap(image, Dest);
    return true;
}

std::vector<uint8_t> TClipboard::GetDIB() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QByteArray bmp;
    if (data && data->hasFormat(kBmpMime))
        bmp = data->data(kBmpMime);
    // A BMP file that holds at least a header and uncompressed rows gives its
    // DIB as it is; anything else (run-length coded BMP files among them,
    // which DIB readers need not decode) is written again from the picture Qt
    // reads.
    const auto* head = reinterpret_cast<const uint8_t*>(bmp.constData());
    // biSize sits at file offset 14 and biCompression at 14+16 = 30. Only BI_RGB or BI_BITFIELDS
    // files that Qt can also decode are passed through unchanged.
    bool usable = bmp.size() >= static_cast<qsizetype>(kFileHeaderSize + sizeof(TBitmapInfoHeader)) &&
                  bmp[0] == 'B' && bmp[1] == 'M' &&
                  GetLE32(head + kFileHeaderSize) >= sizeof(TBitmapInfoHeader) &&
                  (GetLE32(head + kFileHeaderSize + 16) == BI_RGB ||
                   GetLE32(head + kFileHeaderSize + 16) == BI_BITFIELDS) &&
                  !DecodeImage(bmp, "BMP").isNull();
    if (!usable) {
        QImage image = PictureOf(data);
        if (image.isNull())
            return {};
        // The file is rewritten from a 32-bit RGB picture. The size check below makes sure the
        // rewritten file holds at least a full header before it is cut.
        bmp = EncodeImage(image.convertToFormat(QImage::Format_RGB32), "BMP");
        if (bmp.size() < static_cast<qsizetype>(kFileHeaderSize + sizeof(TBitmapInfoHeader)))
            return {};
    }
    auto* p = reinterpret_cast<const uint8_t*>(bmp.constData());
    // The DIB is the BMP file without its 14-byte file header.
    return std::vector<uint8_t>(p + kFileHeaderSize, p + bmp.size());
}

std::vector<uint8_t> TClipboard::GetAsHandle(uint32_t Format) const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QString mime = MimeOf(Format);
    if (!data || mime.isEmpty() || !data->hasFormat(mime))
        return {};
    QByteArray bytes = data->data(mime);
    auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    return std::vector<uint8_t>(p, p + bytes.size());
}

TClipboard* Clipboard()
{
    // A function-local static, created on first call and shared by every caller.
    static TClipboard clipboard;
    return &clipboard;
}
