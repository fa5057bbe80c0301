/*
 * Tests the property storage that writes published properties to a section/key store and reads
 * them back. Stored-list entries of the form "Component.Property" are parsed and resolved against
 * the owner's children by UpdateStoredList, which must run before StoreObjectsProps or
 * LoadObjectsProps can use the bound objects. TStore connects the storage's read, write and erase
 * events to a nested in-memory map so the test can inspect every key. TSample carries one property
 * of each kind, including a collection, a persistent sub-object and a component reference.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <clocale>
#include <map>
#include <memory>

#include "platform/gui/Component.h"
#include "platform/gui/Persistent.h"
#include "qv/QvProps.h"

using namespace qv;

namespace {

// Stored per item in the collection's own subsection, as "Item0_Caption", "Item1_Caption" and so
// on.
class TItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& V) { FCaption = V; }

private:
    QString FCaption;
};

// A persistent sub-object whose properties are stored flattened under the owner's key, e.g.
// "Edit1_FontName" and "Edit1_FontSize".
class TFontLike : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
public:
    explicit TFontLike(QObject* Parent = nullptr) : TPersistent(Parent) {}
    QString Name() const { return FName; }
    void SetName(const QString& V) { FName = V; }
    int Size() const { return FSize; }
    void SetSize(int V) { FSize = V; }

private:
    // Defaults differ from the values stored by the round trip, so a successful load is visible.
    QString FName = "Sans";
    int FSize = 8;
};

// One property of every kind the storage handles.
class TSample : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Count MEMBER FCount)
    Q_PROPERTY(qlonglong Big MEMBER FBig)
    Q_PROPERTY(bool Flag MEMBER FFlag)
    Q_PROPERTY(TLetter Letter MEMBER FLetter)
    Q_PROPERTY(TLetters Letters READ Letters WRITE SetLetters)
    Q_PROPERTY(double Ratio MEMBER FRatio)
    Q_PROPERTY(float Single MEMBER FSingle)
    Q_PROPERTY(QString Text MEMBER FText)
    Q_PROPERTY(QVariant Any MEMBER FAny)
    Q_PROPERTY(QStringList Lines MEMBER FLines)
    Q_PROPERTY(TCollection* Items READ Items)
    Q_PROPERTY(TFontLike* Font READ Font)
    Q_PROPERTY(TComponent* Link MEMBER FLink)

public:
    // Powers of two, so TLetters(1 | 4) is a and c: stored as "[a,c]", loaded back as 5.
    enum TLetter { a = 0x1, b = 0x2, c = 0x4 };
    Q_ENUM(TLetter)
    Q_DECLARE_FLAGS(TLetters, TLetter)
    Q_FLAG(TLetters)

    explicit TSample(QObject* Owner = nullptr) : TComponent(Owner), FItems([] { return new TItem; }, this), FFont(this) {}
    TCollection* Items() { return &FItems; }
    TLetters Letters() const { return FLetters; }
    void SetLetters(TLetters V) { FLetters = V; }
    TFontLike* Font() { return &FFont; }

    int FCount = 0;
    qlonglong FBig = 0;
    bool FFlag = false;
    TLetter FLetter = a;
    TLetters FLetters;
    double FRatio = 0;
    float FSingle = 0;
    QString FText;
    QVariant FAny;
    QStringList FLines;
    TCollection FItems;
    TFontLike FFont;
    // Stored as the name of the referenced component, or "(null)" when unset.
    TComponent* FLink = nullptr;
};

// A settings store in memory: section -> key -> value.
struct TStore {
    // Subsections appear as separate entries named "Section.Key", e.g. "Main.Edit1_Lines".
    std::map<std::string, std::map<std::string, std::string>> Data;
    void Attach(TPropsStorage& S)
    {
        // Returns the caller's default D when the section or key is absent; the count check comes
        // first, so operator[] never inserts here.
        S.OnReadString = [this](const std::string& Sec, const std::string& K, const std::string& D) {
            auto s = Data.find(Sec);
            if (s == Data.end() || !s->second.count(K))
                return D;
            return s->second[K];
        };
        S.OnWriteString = [this](const std::string& Sec, const std::string& K, const std::string& V) {
            Data[Sec][K] = V;
        };
        // Drops every key of the section at once.
        S.OnEraseSection = [this](const std::string& Sec) { Data.erase(Sec); };
    }
};

} // namespace

TEST(QvProps, StoredListLines)
{
    std::string comp, prop;
    // Spaces around both parts are trimmed; a missing component, a missing property or a missing
    // dot all fail.
    EXPECT_TRUE(ParseStoredItem(" Edit1 . Text ", comp, prop));
    EXPECT_EQ(comp + "|" + prop, "Edit1|Text");
    for (const char* bad : {"Edit1.", ".Text", "Edit1Text", ""})
        EXPECT_FALSE(ParseStoredItem(bad, comp, prop)) << bad;
    EXPECT_EQ(CreateStoredItem("A", "B"), "A.B");
    // An empty component name gives an empty entry.
    EXPECT_EQ(CreateStoredItem("", "B"), "");

    TComponent root;
    auto* edit = new TComponent(&root);
    edit->SetName("Edit1");
    TStoredList list = {{" Edit1 . Text ", nullptr}, {"Edit1.", nullptr}, {".Text", nullptr},
                        {"Edit1Text", nullptr}, {"Missing.Text", nullptr}};
    // With true, malformed and unresolvable entries are removed; only " Edit1 . Text " survives,
    // bound to edit.
    UpdateStoredList(&root, list, true);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Object, edit);
    edit->SetName("Edit2");
    // With false, the entry's text is rebuilt from the bound object's current name.
    UpdateStoredList(&root, list, false);
    EXPECT_EQ(list[0].Text, "Edit2.Text");
    delete edit;
    // The deleted edit is no longer among root's children, so its entry is removed.
    UpdateStoredList(&root, list, false);
    EXPECT_TRUE(list.empty());
}

TEST(QvProps, EveryKindRoundTrips)
{
    TComponent root;
    root.SetName("Main");
    TSample src(&root);
    src.SetName("Edit1");
    auto* button = new TComponent(&root);
    button->SetName("Button1");
    src.FCount = -7;
    // 1 << 40 is 1099511627776, beyond 32 bits, so truncation would show.
    src.FBig = 1LL << 40;
    src.FFlag = true;
    src.FLetter = TSample::c;
    src.FLetters = TSample::TLetters(1 | 4);
    src.FRatio = 0.1;
    src.FSingle = 0.25f;
    // Surrounding spaces are trimmed on store ("x"), while list lines such as " two " keep theirs.
    src.FText = "  x  ";
    src.FAny = "any";
    src.FLines = {"one", " two ", ""};
    static_cast<TItem*>(src.FItems.Add())->SetCaption("first");
    static_cast<TItem*>(src.FItems.Add())->SetCaption("second");
    src.FFont.SetName("Mono");
    src.FFont.SetSize(11);
    src.FLink = button;

    // Stored under a comma-decimal locale where there is one: floats keep ".".
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the pointer setlocale returns may be overwritten by the next call.
    std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    TStore store;
    TPropsStorage s;
    s.Section = "Main";
    store.Attach(s);
    // "Edit1.Unknown" resolves to a component but names no property, so it produces no key.
    TStoredList list = {{"Edit1.Count", nullptr}, {"Edit1.Big", nullptr}, {"Edit1.Flag", nullptr},
                        {"Edit1.Letter", nullptr}, {"Edit1.Letters", nullptr}, {"Edit1.Ratio", nullptr},
                        {"Edit1.Single", nullptr}, {"Edit1.Text", nullptr}, {"Edit1.Any", nullptr},
                        {"Edit1.Lines", nullptr}, {"Edit1.Items", nullptr}, {"Edit1.Font", nullptr},
                        {"Edit1.Link", nullptr}, {"Edit1.Unknown", nullptr}};
    UpdateStoredList(&root, list, true);
    s.StoreObjectsProps(&root, list);
    // Keys are the component name, "_", then the property name; sub-object properties follow
    // without separator and a collection adds ".Count".
    auto& main = store.Data["Main"];
    std::map<std::string, std::string> expected = {
        {"Edit1_Count", "-7"},          {"Edit1_Big", "1099511627776"}, {"Edit1_Flag", "True"},
        {"Edit1_Letter", "c"},          {"Edit1_Letters", "[a,c]"},     {"Edit1_Ratio", "0.1"},
        {"Edit1_Single", "0.25"},       {"Edit1_Text", "x"},            {"Edit1_Any", "any"},
        {"Edit1_Items.Count", "2"},     {"Edit1_FontName", "Mono"},     {"Edit1_FontSize", "11"},
        {"Edit1_Link", "Button1"}};
    EXPECT_EQ(main, expected);
    // A string list gets its own subsection with Count and ItemN keys; the empty line is stored
    // too.
    EXPECT_EQ(store.Data["Main.Edit1_Lines"],
              (std::map<std::string, std::string>{{"Count", "3"}, {"Item0", "one"}, {"Item1", " two "}, {"Item2", ""}}));
    EXPECT_EQ(store.Data["Main.Edit1_Items"],
              (std::map<std::string, std::string>{{"Item0_Caption", "first"}, {"Item1_Caption", "second"}}));

    // Loaded into a fresh object with three items: cleared and refilled to two.
    src.SetName("Other");
    TSample dst(&root);
    dst.SetName("Edit1");
    // Three existing items show that loading clears the collection before adding the stored two.
    for (int i = 0; i < 3; ++i)
        dst.FItems.Add();
    dst.FLines = {"kept"};
    dst.FAny = "old";  // an empty variant has no text to read against: it stays empty
    UpdateStoredList(&root, list, true);
    s.LoadObjectsProps(&root, list);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(dst.FCount, -7);
    EXPECT_EQ(dst.FBig, 1LL << 40);
    EXPECT_TRUE(dst.FFlag);
    EXPECT_EQ(dst.FLetter, TSample::c);
    EXPECT_EQ(int(dst.FLetters), 5);
    EXPECT_EQ(dst.FRatio, 0.1);
    EXPECT_EQ(dst.FSingle, 0.25f);
    EXPECT_EQ(dst.FText, "x");
    EXPECT_EQ(dst.FAny.toString(), "any");
    EXPECT_EQ(dst.FLines, (QStringList{"one", " two ", ""}));
    ASSERT_EQ(dst.FItems.Count(), 2);
    EXPECT_EQ(static_cast<TItem*>(dst.FItems.Items(1))->Caption(), "second");
    EXPECT_EQ(dst.FFont.Name(), "Mono");
    // The link is found again by the name "Button1" among root's components.
    EXPECT_EQ(dst.FLink, button);
}

TEST(QvProps, LoadingToleratesWhatTheStoreHolds)
{
    TComponent root;
    TSample obj(&root);
    obj.SetName("E");
    obj.FLines = {"kept"};
    obj.FCount = 5;
    TStore store;
    TPropsStorage s;
    s.Section = "S";
    store.Attach(s);
    // Instance and Prefix are set directly, so LoadProperties takes bare property names.
    s.Instance = &obj;
    s.Prefix = "E_";
    struct {
        const char* Key;
        const char* Value;
    } writes[] = {{"E_Flag", "tRuE"}, {"E_Letters", " c a "}, {"E_Letter", "yes"}, {"E_Ratio", "abc"}};
    for (auto& w : writes)
        store.Data["S"][w.Key] = w.Value;
    store.Data["S.E_Lines"]["Count"] = "0";
    store.Data["S"]["E_Items.Count"] = "999999999";
    obj.FRatio = 2.5;
    obj.FLetter = TSample::b;
    s.LoadProperties({"Flag", "Letters", "Letter", "Ratio", "Lines", "Items"});
    EXPECT_TRUE(obj.FFlag);
    EXPECT_EQ(int(obj.FLetters), 5);
    EXPECT_EQ(obj.FLetter, TSample::b);  // "yes" names no value
    // "abc" is not a number, so the ratio keeps 2.5.
    EXPECT_EQ(obj.FRatio, 2.5);
    EXPECT_EQ(obj.FLines, QStringList{"kept"});  // Count 0 leaves the list
    EXPECT_EQ(obj.FItems.Count(), 0);            // an absurd count is ignored
    store.Data["S"]["E_Letters"] = "[c, a]";
    s.LoadProperties({"Letters"});
    // Brackets with spaces after commas load the same set.
    EXPECT_EQ(int(obj.FLetters), 5);
    store.Data["S"]["E_Letters"] = "[]";
    s.LoadProperties({"Letters"});
    // "[]" clears every flag.
    EXPECT_EQ(int(obj.FLetters), 0);

    // References: none, another form's component, an unknown one.
    store.Data["S"]["E_Link"] = "(NULL)";
    // Non-null first, so the load visibly sets it to null; "(NULL)" is accepted in any case.
    obj.FLink = &obj;
    s.LoadProperties({"Link"});
    EXPECT_EQ(obj.FLink, nullptr);

    // No read event: every read is empty, an Integer loads as 0.
    TPropsStorage bare;
    bare.Instance = &obj;
    // The empty read replaces FCount's 5 with 0.
    bare.LoadProperties({"Count"});
    EXPECT_EQ(obj.FCount, 0);

    // An empty string is still written, an empty list writes no count.
    obj.FText.clear();
    obj.FLines.clear();
    s.StoreProperties({"Text", "Lines", "Link"});
    EXPECT_EQ(store.Data["S"].at("E_Text"), "");
    // A null reference is written in lower case, though reading accepted upper case.
    EXPECT_EQ(store.Data["S"].at("E_Link"), "(null)");
    // No subsection is created for the empty list.
    EXPECT_EQ(store.Data.count("S.E_Lines"), 0u);
}

#include "test_qvprops.moc"
