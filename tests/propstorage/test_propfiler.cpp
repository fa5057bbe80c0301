/*
 * Tests the property writer and reader on whole forms. Four helpers carry every round trip: Paths
 * builds a path list, Write stores the owner's properties for those paths as binary, Text turns
 * that binary into the readable object text, and Read loads binary back into an owner. The tests
 * cover collection item selectors, defined and reference properties, faulty paths, wide text, form
 * bounds and resolution scaling, owner events, registry root identifiers and bitmap pictures. The
 * damaged picture cases also check that a failed property is reported through OnError while the
 * rest of the load continues.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

#include "FormOptionsFixture.h"
#include "platform/base/Streams.h"
#include "propstorage/PropFiler.h"

namespace {

TStringList Paths(std::initializer_list<const char*> List)
{
    TStringList l;
    for (const char* p : List)
        l.Add(p);
    return l;
}

// Returns the raw binary stream; Text is needed to compare it as readable lines.
std::string Write(QObject* Owner, const TStringList& Paths)
{
    TStringStream s;
    TPropWriter w(s, 1024);
    w.WriteOwnerProperties(Owner, Paths);
    return s.DataString();
}

std::string Text(const std::string& Binary)
{
    TStringStream in(Binary), out;
    ObjectBinaryToText(in, out);
    return out.DataString();
}

// Reads from the start of the given bytes into Owner, taking component names from the stream.
void Read(QObject* Owner, const std::string& Binary)
{
    TStringStream s(Binary);
    TPropReader r(s, 1024);
    r.ReadOwnerProperties(Owner);
}

// A form holding one grid with three columns, widths 10, 20 and 30 and titles C0, C1 and C2, which
// the collection tests expect.
struct TGridForm {
    TGridForm()
    {
        Form.setObjectName("FormGrid");
        Grid = new TGrid(&Form);
        Grid->SetName("Grid");
        for (int i = 0; i < 3; ++i) {
            auto* c = static_cast<TColumn*>(Grid->Columns()->Add());
            c->SetWidth(10 * (i + 1));
            c->SetTitle(QString("C%1").arg(i));
        }
    }
    TForm Form;
    TGrid* Grid;
};

}  // namespace

TEST(PropWriter, EmptyListWritesTheOwnerAndThreeListEnds)
{
    TForm form;
    form.setObjectName("Empty");
    const std::string empty = Write(&form, TStringList());
    // The 19 bytes are the 4-byte signature, the class name and the object name (each a length
    // byte plus 5 characters), then three zero bytes: 4 + 6 + 6 + 3.
    EXPECT_EQ(empty, std::string("TPF0\x05TForm\x05" "Empty\0\0\0", 19));
    // The third list end is one more than the record needs, and harmless.
    EXPECT_EQ(Text(empty), "object Empty: TForm\r\nend\r\n");
    // Reading the extra list end back must not throw.
    Read(&form, empty);
}

TEST(PropWriter, CollectionSelectors)
{
    TGridForm g;
    // <ForAllItems> expands into one __ItemN entry per item, numbered from 0.
    EXPECT_EQ(Text(Write(&g.Form, Paths({"Grid.<P>.Columns.<ForAllItems>.Width"}))),
              "object FormGrid: TForm\r\n"
              "  object Grid: TGrid\r\n"
              "    Columns.__Item0.Width = 10\r\n"
              "    Columns.__Item1.Width = 20\r\n"
              "    Columns.__Item2.Width = 30\r\n"
              "  end\r\n"
              "end\r\n");
    // A space between "Item" and the number selects the same item.
    EXPECT_EQ(Write(&g.Form, Paths({"Grid.<P>.Columns.<Item 2>.Width"})),
              Write(&g.Form, Paths({"Grid.<P>.Columns.<Item2>.Width"})));
    // An item selected without a property name stores all of that item's properties, Title
    // included.
    EXPECT_NE(Write(&g.Form, Paths({"Grid.<P>.Columns.<Item2>"})).find("Columns.__Item2.Title"), std::string::npos);

    // Stored items read back into the same items.
    const std::string stored = Write(&g.Form, Paths({"Grid.<P>.Columns.<ForAllItems>"}));
    // Values changed after the write are restored into the existing items, not into new ones.
    g.Grid->Column(1)->SetWidth(99);
    g.Grid->Column(2)->SetTitle("changed");
    Read(&g.Form, stored);
    EXPECT_EQ(g.Grid->Column(1)->Width(), 20);
    EXPECT_EQ(g.Grid->Column(2)->Title(), "C2");

    // The whole collection replaces the items.
    const std::string whole = Write(&g.Form, Paths({"Grid.<P>.Columns"}));
    EXPECT_NE(Text(whole).find("    Columns = <\r\n      item\r\n        Title = 'C0'\r\n        Width = 10\r\n      end"),
              std::string::npos);
    // The one leftover item is replaced: reading the whole collection leaves exactly the three
    // stored items.
    g.Grid->Columns()->Clear();
    g.Grid->Columns()->Add();
    Read(&g.Form, whole);
    ASSERT_EQ(g.Grid->Columns()->Count(), 3);
    EXPECT_EQ(g.Grid->Column(2)->Width(), 30);

    // With no items, the selector writes the Grid object with no properties.
    g.Grid->Columns()->Clear();
    EXPECT_EQ(Text(Write(&g.Form, Paths({"Grid.<P>.Columns.<ForAllItems>.Width"}))),
              "object FormGrid: TForm\r\n  object Grid: TGrid\r\n  end\r\nend\r\n");
}

TEST(PropWriter, DefinedPropertiesAndReferences)
{
    TFormOptions form;
    auto* grid = new TGrid(&form);
    grid->SetName("Grid");
    grid->Secret = 70000;
    grid->Blob = std::string("\x01\x02\x00\xFF", 4);
    // The reference is written as the control's path from the owner and resolved back to the same
    // widget on reading.
    grid->SetFocus(form.Control<QWidget>("cbPrinters"));

    const std::string stored = Write(&form, Paths({"Grid.<P>.Blob", "Grid.<P>.Focus", "Grid.<P>.Secret"}));
    EXPECT_EQ(Text(stored),
              "object FormOptions: TFormOptions\r\n"
              "  object Grid: TGrid\r\n"
              "    Blob = {010200FF}\r\n"
              "    Focus = PageControl.tsPrintOptions.cbPrinters\r\n"
              "    Secret = 70000\r\n"
              "  end\r\n"
              "end\r\n");
    grid->Secret = 0;
    grid->Blob.clear();
    grid->SetFocus(nullptr);
    Read(&form, stored);
    EXPECT_EQ(grid->Secret, 70000);
    EXPECT_EQ(grid->Blob, std::string("\x01\x02\x00\xFF", 4));
    EXPECT_EQ(grid->Focus(), form.Control<QWidget>("cbPrinters"));

    std::vector<std::string> defined;
    GetDefinePropertyList(grid, defined);
    // Defined properties are listed in the order DefineProperties declares them.
    EXPECT_EQ(defined, (std::vector<std::string>{"Secret", "Blob"}));
    // Path checks on defined properties ignore case, and reject any path that goes past a defined
    // property.
    EXPECT_TRUE(form.PropStorage->StoredProps().CheckPropertyPath("Grid.<P>.secret"));
    EXPECT_FALSE(form.PropStorage->StoredProps().CheckPropertyPath("Grid.<P>.Secret.More"));
}

TEST(PropWriter, PathFaults)
{
    TGridForm g;
    struct TCase {
        const char* Path;
        const char* Message;
    };
    // Each message must match exactly, spelling included. An unknown component is reported as
    // index -1.
    const TCase cases[] = {
        {"Grid", "Component name is empty."},
        {"Grid..<P>.Columns", "Component name is empty."},
        {"Grid.<P>.", "Property name is empty."},
        {"Grid.<P>.<Item0>", "Component type is not Collection."},
        {"Grid.<P>.Nope", "Invalide property name: Nope"},
        {"Grid.Nope.<P>.Columns", "Invalide property name: <P>"},
        {"Grid.<P>.Columns.<Item7>.Width", "List index out of bounds (7)"},
        {"Nope.<P>.Width", "List index out of bounds (-1)"},
    };
    for (const TCase& c : cases) {
        try {
            Write(&g.Form, Paths({c.Path}));
            ADD_FAILURE() << "no error for " << c.Path;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.Path;
        }
    }
}

TEST(PropWriter, WideTextUsesTheShortestForm)
{
    TFormOptions form;
    auto* edit = form.Control<TEdit>("eDefaultFolder");
    edit->SetText(QString::fromUtf8("/home/zo\xC3\xAB"));
    const std::string stored = Write(&form, Paths({"PageControl.tsSaveOptions.eDefaultFolder.<P>.Text"}));
    // UTF-8 is shorter than UTF-16 here.
    EXPECT_NE(stored.find(std::string("\x04Text\x14\x0A\0\0\0/home/zo\xC3\xAB", 19)), std::string::npos);
    // The text form writes the non-ASCII character by its code, 235.
    EXPECT_NE(Text(stored).find("Text = '/home/zo'#235\r\n"), std::string::npos);
    edit->SetText("");
    // Empty text is written with another value type and a zero length.
    EXPECT_NE(Write(&form, Paths({"PageControl.tsSaveOptions.eDefaultFolder.<P>.Text"}))
                  .find(std::string("\x04Text\x12\0\0\0\0", 9)),
              std::string::npos);
    Read(&form, stored);
    EXPECT_EQ(edit->Text(), QString::fromUtf8("/home/zo\xC3\xAB"));
}

TEST(FormInterceptor, NormalBoundsAndPosition)
{
    TFormOptions form;
    form.setGeometry(40, 50, 300, 200);
    form.show();
    // While the form is maximised, the stored bounds are still its normal bounds, 40, 50, 300 and
    // 200.
    form.setWindowState(Qt::WindowMaximized);
    const std::string stored = Write(&form, Paths({"<P>.Height", "<P>.Left", "<P>.Top", "<P>.Width"}));
    EXPECT_EQ(Text(stored),
              "object FormOptions: TFormOptions\r\n"
              "  Height = 200\r\n"
              "  Left = 40\r\n"
              "  Top = 50\r\n"
              "  Width = 300\r\n"
              "end\r\n");

    TFormOptions centred;
    centred.SetPosition(TForm::poScreenCenter);
    Read(&centred, stored);
    // Reading stored bounds changes a centred form to poDesigned, so the stored position is kept.
    EXPECT_EQ(centred.Position(), TForm::poDesigned);
    EXPECT_EQ(centred.NormalBounds(), QRect(40, 50, 300, 200));
}

TEST(FormInterceptor, StoredResolutionScalesUnlessZero)
{
    auto text = [](int Ppi) {
        return "object FormOptions: TFormOptions\r\n  PixelsPerInch = " + std::to_string(Ppi) +
               "\r\n  Width = 301\r\n  Height = 200\r\nend\r\n";
    };
    auto binary = [](const std::string& T) {
        TStringStream in(T), out;
        ObjectTextToBinary(in, out);
        return out.DataString();
    };
    const int screen = static_cast<int>(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
    TFormOptions form;
    Read(&form, binary(text(screen * 2)));
    // A stored resolution of twice the screen's halves the sizes: 301 / 2 = 150.5 becomes 151, and
    // 200 becomes 100. A stored value of 0 leaves the sizes as they are.
    EXPECT_EQ(form.Width(), 151);  // half of 301, rounded up
    EXPECT_EQ(form.Height(), 100);
    Read(&form, binary(text(0)));
    EXPECT_EQ(form.Width(), 301);
    EXPECT_EQ(form.Height(), 200);

    // Bounds far beyond any screen are clamped, never overflow.
    Read(&form, binary("object FormOptions: TFormOptions\r\n  PixelsPerInch = 1\r\n  Left = 2147483647\r\n"
                       "  Width = -2147483648\r\nend\r\n"));
    // A negative width ends up as 0, and a huge Left stays under 2^25 instead of overflowing.
    EXPECT_EQ(form.Width(), 0);
    EXPECT_LT(form.Left(), 1 << 25);
}

TEST(PropReader, OwnerEventsTakeTheirProperties)
{
    TFormOptions form;
    int custom = 0;
    TStringStream s;
    {
        TPropWriter w(s, 1024);
        // The writer's hook adds a Custom property before the stored TabIndex.
        w.OnWriteOwnerProps = [](TPropWriter& W) {
            W.WriteStr("Custom");
            W.WriteInteger(42);
        };
        w.WriteOwnerProperties(&form, Paths({"PageControl.<P>.TabIndex"}));
    }
    s.SetPosition(0);
    TPropReader r(s, 1024);
    std::vector<std::string> asked;
    // Every owner property name reaches the hook, in stream order. Custom is marked as processed
    // here; TabIndex is left to the reader.
    r.OnReadOwnerProp = [&](TPropReader& R, const std::string& Name, bool& Processed) {
        asked.push_back(Name);
        if (Name == "Custom") {
            custom = R.ReadInteger();
            Processed = true;
        }
    };
    r.ReadOwnerProperties(&form);
    EXPECT_EQ(custom, 42);
    EXPECT_EQ(asked, (std::vector<std::string>{"Custom", "TabIndex"}));
}


TEST(PropWriter, IntegerIdentifiersOfTheRegistryRoots)
{
    TFormOptions form;
    auto* manager = new TRegPropStorageMan(&form);
    manager->SetName("RegPropStorageMan");
    const std::string stored = Write(&form, Paths({"RegPropStorageMan.<P>.Key"}));
    // The registry root is written as its identifier, not as a number.
    EXPECT_NE(Text(stored).find("    Key = HKEY_CURRENT_USER\r\n"), std::string::npos) << Text(stored);
    manager->SetKey(HKEY_LOCAL_MACHINE);
    Read(&form, stored);
    EXPECT_EQ(manager->Key(), HKEY_CURRENT_USER);

    // Unsigned values above 2^31 take eight bytes and read back too.
    TStringStream text("object FormOptions: TFormOptions\r\n  object RegPropStorageMan: TRegPropStorageMan\r\n"
                       "    Key = 2147483650\r\n  end\r\nend\r\n");
    TStringStream binary;
    ObjectTextToBinary(text, binary);
    Read(&form, binary.DataString());
    // The test expects the eight-byte value 2147483650 to read back as HKEY_LOCAL_MACHINE.
    EXPECT_EQ(manager->Key(), HKEY_LOCAL_MACHINE);
}

namespace {

// Two uppercase digits per byte, high half first, so the byte 0x4E becomes "4E".
std::string Hex(const std::string& Bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : Bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

std::string BitmapData(const TBitmap& Bitmap)
{
    TStringStream s;
    Bitmap.WriteData(s);
    return s.DataString();
}

// The grid's stored text with Picture.Data holding Data, then Secret.
std::string PictureText(const std::string& Data)
{
    // Secret follows Picture so that tests can check that reading continues after a bad picture.
    return "object FormGrid: TForm\r\n  object Grid: TGrid\r\n    Picture.Data = {" + Hex(Data) +
           "}\r\n    Secret = 7\r\n  end\r\nend\r\n";
}

std::string TextToBinary(const std::string& Text)
{
    TStringStream in(Text), out;
    ObjectTextToBinary(in, out);
    return out.DataString();
}

}  // namespace

TEST(PropWriter, PicturesRoundTripAsBitmapDataInEveryPixelFormat)
{
    const TPixelFormat formats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfDevice};
    const TColor colors[6] = {clBlack, clWhite, clRed, clLime, clBlue, TColor(0x123456)};
    for (TPixelFormat format : formats) {
        TGridForm source, target;
        TBitmap& picture = *source.Grid->Picture();
        picture.SetPixelFormat(format);
        picture.SetSize(3, 2);
        // i % 3 and i / 3 lay the six colours over the 3 x 2 bitmap; for example, i = 4 lands on
        // (1, 1).
        for (int i = 0; i < 6; ++i)
            picture.Canvas()->SetPixels(i % 3, i / 3, colors[i]);
        if (format == pf8bit) {
            // A colour-table entry of its own travels with the picture.
            const TRGBQuad own{56, 34, 12, 0};
            // Colour-table entry 200 is given its own colour and used by pixel (2, 1), so the
            // table must travel along with the pixels.
            picture.SetDIBColorTable(200, 1, &own);
            picture.SetPixelValue(2, 1, 200);
        }
        const std::string text = Text(Write(&source.Form, Paths({"Grid.<P>.Picture"})));
        ASSERT_NE(text.find("    Picture.Data = {"), std::string::npos) << format << "\n" << text;
        Read(&target.Form, TextToBinary(text));
        const TBitmap& back = *target.Grid->Picture();
        // A device-format picture reads back as 32-bit; every other format reads back as itself.
        EXPECT_EQ(back.PixelFormat(), format == pfDevice ? pf32bit : format);
        ASSERT_EQ(back.Width(), 3) << format;
        ASSERT_EQ(back.Height(), 2) << format;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(back.PixelColor(i % 3, i / 3), picture.PixelColor(i % 3, i / 3)) << format << " pixel " << i;
    }

    // The data is the bitmap file's length, then the file: 14 + 40 bytes of
    // headers and two rows of 3 x 3 bytes padded to 12.
    TBitmap rgb;
    rgb.SetPixelFormat(pf24bit);
    rgb.SetSize(3, 2);
    // The length 78 is 14 + 40 + 2 x 12, held little-endian in the first four bytes.
    EXPECT_EQ(Hex(BitmapData(rgb).substr(0, 6)), "4E000000424D");
    EXPECT_EQ(BitmapData(rgb).size(), 4u + 78u);
}

TEST(PropWriter, EmptyPicturesAreNotStoredAndQtImagesTravelAsBitmaps)
{
    TGridForm source, target;
    const std::string empty = Text(Write(&source.Form, Paths({"Grid.<P>.Picture", "Grid.<P>.Image"})));
    EXPECT_EQ(empty, "object FormGrid: TForm\r\n  object Grid: TGrid\r\n  end\r\nend\r\n");

    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    image.setPixel(3, 2, qRgb(200, 100, 0));
    source.Grid->SetImage(image);
    const std::string text = Text(Write(&source.Form, Paths({"Grid.<P>.Image"})));
    EXPECT_NE(text.find("    Image.Data = {"), std::string::npos) << text;
    Read(&target.Form, TextToBinary(text));
    EXPECT_EQ(target.Grid->Image(), image);
}

TEST(PropReader, DamagedPictureDataIsAnErrorAndTheLoadGoesOn)
{
    TBitmap good;
    good.SetPixelFormat(pf24bit);
    good.SetSize(3, 2);
    const std::string data = BitmapData(good);
    // Overwrites four bytes at Offset with Value, low byte first; with16 does the same for two
    // bytes.
    auto with = [&](size_t Offset, uint32_t Value) {
        std::string d = data;
        for (int i = 0; i < 4; ++i)
            d[Offset + i] = static_cast<char>(Value >> (8 * i));
        return d;
    };
    auto with16 = [&](size_t Offset, uint16_t Value) {
        std::string d = data;
        d[Offset] = static_cast<char>(Value);
        d[Offset + 1] = static_cast<char>(Value >> 8);
        return d;
    };
    // Offsets into the data: the length at 0, the file from 4 (its header's
    // row offset at 14), the bitmap header from 18.
    struct TCase {
        const char* Name;
        std::string Data;
        const char* Message;
    };
    // In the two cut-short cases the length field agrees with the trimmed data (4 + 30 = 34 and 4
    // + 70 = 74), so the failure comes from the file itself and not from the length.
    const TCase cases[] = {
        {"length beyond the data", with(0, 1000), "the data is cut short"},
        {"no length", data.substr(0, 2), "Stream read error"},
        {"file cut short", with(0, 30).substr(0, 34), "the file is cut short"},
        {"rows cut short", with(0, 70).substr(0, 74), "the file is cut short"},
        {"signature", with16(4, 0x5858), "no bitmap file signature"},
        {"header size", with(18, 0xFFFFFFF0), "header size"},
        {"huge dimensions", with(26, 0x7FFFFFFF), "the file is cut short"},
        {"negative width", with(22, static_cast<uint32_t>(-3)), "dimensions"},
        {"lowest height", with(26, 0x80000000), "dimensions"},
        {"planes", with16(30, 2), "dimensions"},
        {"bits per pixel", with16(32, 7), "bits per pixel"},
        {"run-length rows", with(34, 1), "compressed or embedded pictures are not read"},
        {"masks on 24 bits", with(34, 3), "bit masks"},
        {"rows beyond the file", with(14, 0xFFFFFF00), "the file is cut short"},
        {"rows inside the headers", with(14, 20), "the rows start inside the headers"},
    };
    for (const TCase& c : cases) {
        TGridForm g;
        // Preset to 5 x 5 so the test can see that a failed read leaves the old picture in place.
        g.Grid->Picture()->SetSize(5, 5);
        const std::string stored = TextToBinary(PictureText(c.Data));
        TStringStream s(stored);
        TPropReader r(s, 1024);
        std::vector<std::string> errors;
        r.OnError = [&](TReader&, const std::string& Message, bool&) { errors.push_back(Message); };
        r.ReadOwnerProperties(&g.Form);
        // Exactly one error per case: the picture fails on its own, and Secret is still read.
        ASSERT_EQ(errors.size(), 1u) << c.Name;
        EXPECT_EQ(errors[0].rfind("Error reading Grid.Picture.Data: ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.Message), std::string::npos) << c.Name << ": " << errors[0];
        EXPECT_EQ(g.Grid->Picture()->Width(), 5) << c.Name;
        EXPECT_EQ(g.Grid->Secret, 7) << c.Name;
    }
    // An 8-bit file with more colours than 8 bits index.
    TBitmap indexed;
    indexed.SetPixelFormat(pf8bit);
    indexed.SetSize(1, 1);
    std::string many = BitmapData(indexed);
    // Offset 50 is 32 bytes into the bitmap header that starts at 18; the bytes 0x01 and 0x01
    // there give 257.
    many[50] = char(0x01);
    many[51] = char(0x01);  // 257 colours
    TGridForm g;
    TStringStream s(TextToBinary(PictureText(many)));
    TPropReader r(s, 1024);
    std::string error;
    r.OnError = [&](TReader&, const std::string& Message, bool&) { error = Message; };
    r.ReadOwnerProperties(&g.Form);
    EXPECT_NE(error.find("colour count"), std::string::npos) << error;

    // Hex cut off in the text form does not parse.
    TStringStream cut("object FormGrid: TForm\r\n  object Grid: TGrid\r\n    Picture.Data = {4E0}\r\n  end\r\nend\r\n");
    TStringStream out;
    EXPECT_THROW(ObjectTextToBinary(cut, out), EParserError);
}
