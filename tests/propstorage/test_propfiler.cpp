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

void Read(QObject* Owner, const std::string& Binary)
{
    TStringStream s(Binary);
    TPropReader r(s, 1024);
    r.ReadOwnerProperties(Owner);
}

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
    EXPECT_EQ(empty, std::string("TPF0\x05TForm\x05" "Empty\0\0\0", 19));
    // The third list end is one more than the record needs, and harmless.
    EXPECT_EQ(Text(empty), "object Empty: TForm\r\nend\r\n");
    Read(&form, empty);
}

TEST(PropWriter, CollectionSelectors)
{
    TGridForm g;
    EXPECT_EQ(Text(Write(&g.Form, Paths({"Grid.<P>.Columns.<ForAllItems>.Width"}))),
              "object FormGrid: TForm\r\n"
              "  object Grid: TGrid\r\n"
              "    Columns.__Item0.Width = 10\r\n"
              "    Columns.__Item1.Width = 20\r\n"
              "    Columns.__Item2.Width = 30\r\n"
              "  end\r\n"
              "end\r\n");
    EXPECT_EQ(Write(&g.Form, Paths({"Grid.<P>.Columns.<Item 2>.Width"})),
              Write(&g.Form, Paths({"Grid.<P>.Columns.<Item2>.Width"})));
    EXPECT_NE(Write(&g.Form, Paths({"Grid.<P>.Columns.<Item2>"})).find("Columns.__Item2.Title"), std::string::npos);

    // Stored items read back into the same items.
    const std::string stored = Write(&g.Form, Paths({"Grid.<P>.Columns.<ForAllItems>"}));
    g.Grid->Column(1)->SetWidth(99);
    g.Grid->Column(2)->SetTitle("changed");
    Read(&g.Form, stored);
    EXPECT_EQ(g.Grid->Column(1)->Width(), 20);
    EXPECT_EQ(g.Grid->Column(2)->Title(), "C2");

    // The whole collection replaces the items.
    const std::string whole = Write(&g.Form, Paths({"Grid.<P>.Columns"}));
    EXPECT_NE(Text(whole).find("    Columns = <\r\n      item\r\n        Title = 'C0'\r\n        Width = 10\r\n      end"),
              std::string::npos);
    g.Grid->Columns()->Clear();
    g.Grid->Columns()->Add();
    Read(&g.Form, whole);
    ASSERT_EQ(g.Grid->Columns()->Count(), 3);
    EXPECT_EQ(g.Grid->Column(2)->Width(), 30);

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
    EXPECT_EQ(defined, (std::vector<std::string>{"Secret", "Blob"}));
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
    EXPECT_NE(Text(stored).find("Text = '/home/zo'#235\r\n"), std::string::npos);
    edit->SetText("");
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
    EXPECT_EQ(form.Width(), 151);  // half of 301, rounded up
    EXPECT_EQ(form.Height(), 100);
    Read(&form, binary(text(0)));
    EXPECT_EQ(form.Width(), 301);
    EXPECT_EQ(form.Height(), 200);

    // Bounds far beyond any screen are clamped, never overflow.
    Read(&form, binary("object FormOptions: TFormOptions\r\n  PixelsPerInch = 1\r\n  Left = 2147483647\r\n"
                       "  Width = -2147483648\r\nend\r\n"));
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
        w.OnWriteOwnerProps = [](TPropWriter& W) {
            W.WriteStr("Custom");
            W.WriteInteger(42);
        };
        w.WriteOwnerProperties(&form, Paths({"PageControl.<P>.TabIndex"}));
    }
    s.SetPosition(0);
    TPropReader r(s, 1024);
    std::vector<std::string> asked;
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
    EXPECT_EQ(manager->Key(), HKEY_LOCAL_MACHINE);
}
