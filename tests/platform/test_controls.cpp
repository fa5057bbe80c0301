/*
 * Tests the reflection layer over Qt's meta-object system: property kinds, name lookup that
 * ignores case, enum and set name helpers, and reading and writing ordinal and object properties.
 * It also covers the listing of framework children that passes over Qt's own widgets, conversion
 * between Qt keys and virtual-key shortcuts, the THotKey editor, and a few control behaviours.
 * TKinds declares one published property of each kind. Several of its getters return constants
 * because only the kinds and names are looked at.
 */
#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include "platform/gui/Controls.h"
#include "platform/gui/Persistent.h"
#include "platform/gui/TypInfo.h"

namespace {

// The item type the TKinds collection creates, with one published property.
class TSampleItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)

public:
    int Width() const { return FWidth; }
    void SetWidth(int v) { FWidth = v; }

private:
    int FWidth = 64;
};

// One property of every kind the stream handles.
class TKinds : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Int READ Int WRITE SetInt)
    Q_PROPERTY(bool Flag READ Flag WRITE SetFlag)
    Q_PROPERTY(TStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(TOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QChar Accel READ Accel WRITE SetAccel)
    Q_PROPERTY(qint64 Big READ Big WRITE SetBig)
    Q_PROPERTY(TCollection* Items READ Items)
    Q_PROPERTY(TMethod OnClick READ OnClick WRITE SetOnClick)
    Q_PROPERTY(QVariant Data READ Data WRITE SetData)
    Q_PROPERTY(int ReadOnly READ Int)

public:
    enum TStyle { stPlain, stBold };
    Q_ENUM(TStyle)
    enum TOption { opA = 1, opB = 2, opC = 4 };
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

    TKinds() : FItems([] { return new TSampleItem; }, this) {}
    int Int() const { return 0; }
    void SetInt(int) {}
    bool Flag() const { return FFlag; }
    void SetFlag(bool v) { FFlag = v; }
    TStyle Style() const { return FStyle; }
    void SetStyle(TStyle v) { FStyle = v; }
    TOptions Options() const { return FOptions; }
    void SetOptions(TOptions v) { FOptions = v; }
    double Ratio() const { return 0; }
    void SetRatio(double) {}
    QString Caption() const { return {}; }
    void SetCaption(const QString&) {}
    QChar Accel() const { return {}; }
    void SetAccel(QChar) {}
    qint64 Big() const { return 0; }
    void SetBig(qint64) {}
    TCollection* Items() { return &FItems; }
    TMethod OnClick() const { return {}; }
    void SetOnClick(const TMethod&) {}
    QVariant Data() const { return {}; }
    void SetData(const QVariant&) {}

private:
    bool FFlag = false;
    TStyle FStyle = stPlain;
    TOptions FOptions;
    TCollection FItems;
};

}  // namespace

TEST(Reflection, KindsAndNames)
{
    TKinds k;
    struct TCase {
        const char* Name;
        TTypeKind Kind;
    };
    const TCase cases[] = {
        {"Int", tkInteger},    {"Flag", tkEnumeration}, {"Style", tkEnumeration}, {"Options", tkSet},
        {"Ratio", tkFloat},    {"Caption", tkUString},  {"Accel", tkWChar},       {"Big", tkInt64},
        {"Items", tkClass},    {"OnClick", tkMethod},   {"Data", tkVariant},      {"name", tkUString},
    };
    // "name" finds the Name property, so lookup ignores case. A bool property is reported as
    // tkEnumeration.
    for (const TCase& c : cases) {
        const TPropInfo p = GetPropInfo(&k, c.Name);
        ASSERT_TRUE(p) << c.Name;
        EXPECT_EQ(p.Kind(), c.Kind) << c.Name;
    }
    // Qt's own lower-case properties are not published.
    EXPECT_FALSE(GetPropInfo(&k, "objectName"));
    // ReadOnly has READ but no WRITE, so it is found but has no setter.
    EXPECT_FALSE(GetPropInfo(&k, "ReadOnly").HasSetter());

    const TPropInfo flag = GetPropInfo(&k, "Flag");
    // Bool values are named False and True, and value lookup ignores case.
    EXPECT_EQ(GetEnumName(flag, 1), "True");
    EXPECT_EQ(GetEnumValue(flag, "false"), 0);
    SetOrdProp(&k, flag, 1);
    EXPECT_TRUE(k.Flag());

    const TPropInfo style = GetPropInfo(&k, "Style");
    EXPECT_EQ(GetEnumValue(style, "STBOLD"), 1);
    // An unknown enum name gives -1.
    EXPECT_EQ(GetEnumValue(style, "stNone"), -1);
    SetOrdProp(&k, style, 1);
    EXPECT_EQ(k.Style(), TKinds::stBold);

    const TPropInfo options = GetPropInfo(&k, "Options");
    // 0x5 is opA (1) plus opC (4). SetElementBit returns a bit position, so opB (value 2) is bit
    // 1.
    EXPECT_EQ(SetToNames(options, 0x5), (std::vector<std::string>{"opA", "opC"}));
    EXPECT_EQ(SetElementBit(options, "opB"), 1);
    EXPECT_EQ(SetElementBit(options, "opD"), -1);
    // 0x6 sets opB and opC; GetOrdProp reads the same bits back as 6.
    SetOrdProp(&k, options, 0x6);
    EXPECT_EQ(k.Options(), TKinds::opB | TKinds::opC);
    EXPECT_EQ(GetOrdProp(&k, options), 6);

    EXPECT_EQ(GetObjectProp(&k, GetPropInfo(&k, "Items")), k.Items());
    EXPECT_EQ(GetPropInfo(&k, "Items").ClassType(), &TCollection::staticMetaObject);
}

TEST(Reflection, ChildrenPassOverQtsOwnWidgets)
{
    TForm form;
    auto* pages = new TPageControl(&form);
    pages->setObjectName("Pages");
    auto* first = new TTabSheet(pages, "One");
    first->setObjectName("First");
    auto* second = new TTabSheet(pages, "Two");
    second->setObjectName("Second");
    auto* spin = new TCSpinEdit(second);
    spin->setObjectName("Spin");
    auto* storage = new TComponent(&form);
    storage->SetName("Storage");

    auto names = [](QObject* o) {
        std::vector<std::string> n;
        GetChildren(o, o, [&](QObject* c) { n.push_back(ComponentName(c)); });
        return n;
    };
    // The form lists only Pages and Storage, and the page control lists only its tab sheets, so
    // any Qt widgets in between are skipped. ComponentOwner of a tab sheet is likewise the page
    // control.
    EXPECT_EQ(names(&form), (std::vector<std::string>{"Pages", "Storage"}));
    EXPECT_EQ(names(pages), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(names(second), (std::vector<std::string>{"Spin"}));
    EXPECT_TRUE(names(spin).empty());
    EXPECT_EQ(ComponentOwner(first), pages);
    EXPECT_EQ(TComponent::ClassNameOf(spin), "TCSpinEdit");
    // 3 is the number of superclass steps from TCSpinEdit up to QWidget.
    EXPECT_EQ(InheritanceDistance(&TCSpinEdit::staticMetaObject, &QWidget::staticMetaObject), 3);
}

TEST(HotKey, VirtualKeysOfQtKeys)
{
    struct TCase {
        int QtKey;
        Qt::KeyboardModifiers Modifiers;
        int Vk;
    };
    // Digits and letters map to their ASCII codes, and F1 to F12 map to 0x70 to 0x7B. Shift+!
    // gives the key of 1 (0x31), keypad keys get their own codes when KeypadModifier is set, and
    // an unknown key gives 0.
    const TCase cases[] = {
        {Qt::Key_1, Qt::NoModifier, 0x31},     {Qt::Key_A, Qt::NoModifier, 0x41},
        {Qt::Key_Z, Qt::NoModifier, 0x5A},     {Qt::Key_F1, Qt::NoModifier, 0x70},
        {Qt::Key_F12, Qt::NoModifier, 0x7B},   {Qt::Key_Print, Qt::NoModifier, 0x2C},
        {Qt::Key_Space, Qt::NoModifier, 0x20}, {Qt::Key_Home, Qt::NoModifier, 0x24},
        {Qt::Key_Exclam, Qt::ShiftModifier, 0x31}, {Qt::Key_5, Qt::KeypadModifier, 0x65},
        {Qt::Key_Plus, Qt::KeypadModifier, 0x6B},  {Qt::Key_Minus, Qt::NoModifier, 0xBD},
        {Qt::Key_unknown, Qt::NoModifier, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(QtKeyToVirtualKey(c.QtKey, c.Modifiers), c.Vk) << std::hex << c.QtKey;
    EXPECT_EQ(VirtualKeyToQtKey(0x70), Qt::Key_F1);
    EXPECT_EQ(VirtualKeyToQtKey(0x31), Qt::Key_1);
    // scCtrl | scAlt | 0x34 is written as "Ctrl+Alt+4".
    EXPECT_EQ(ShortCutToText(scCtrl | scAlt | 0x34), "Ctrl+Alt+4");
}

TEST(HotKey, ShortcutAndModifiers)
{
    THotKey hk;
    // 49204 = 0xC000 + 0x34: the low byte is the key, and the remaining bits give Ctrl and Alt.
    hk.SetHotKey(49204);
    EXPECT_EQ(hk.Key(), 0x34);
    EXPECT_EQ(hk.Modifiers(), THotKey::hkCtrl | THotKey::hkAlt);
    hk.SetModifiers(THotKey::hkShift | THotKey::hkExt);
    // hkExt has no shortcut bit, so only Shift appears in HotKey().
    EXPECT_EQ(hk.HotKey(), scShift | 0x34);
    // The extended-key flag has no shortcut bit and survives a new shortcut.
    hk.SetHotKey(scCtrl | 0x41);
    EXPECT_EQ(hk.Modifiers(), THotKey::hkCtrl | THotKey::hkExt);

    auto press = [&](int Key, Qt::KeyboardModifiers Modifiers) {
        QKeyEvent e(QEvent::KeyPress, Key, Modifiers);
        QCoreApplication::sendEvent(&hk, &e);
    };
    press(Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    // F5 is 0x74, four after F1's 0x70; a key press replaces both the key and the modifiers.
    EXPECT_EQ(hk.HotKey(), scCtrl | scShift | 0x74);
    EXPECT_EQ(hk.text(), "Ctrl+Shift+F5");
    press(Qt::Key_Backspace, Qt::NoModifier);
    // Backspace with no modifiers clears the shortcut to 0.
    EXPECT_EQ(hk.HotKey(), 0);
}

TEST(Controls, FrameworkBehaviour)
{
    TComboBox combo;
    combo.addItems({"a", "b"});
    combo.SetItemIndex(5);
    // An index past the end (5 with two items) leaves no selection (-1).
    EXPECT_EQ(combo.ItemIndex(), -1);
    combo.SetItemIndex(1);
    EXPECT_EQ(combo.ItemIndex(), 1);

    TCSpinEdit spin;
    spin.SetValue(1000000);
    EXPECT_EQ(spin.Value(), 1000000);
    spin.SetMaxValue(10);
    spin.SetMinValue(1);
    // Lowering the maximum to 10 clamps the current value of 1000000 down to it, and the minimum
    // of 1 then changes nothing.
    EXPECT_EQ(spin.Value(), 10);

    TForm form;
    bool closing = false;
    form.OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = closing; };
    form.show();
    // close() returns false while OnCloseQuery sets CanClose to false.
    EXPECT_FALSE(form.close());
    closing = true;
    EXPECT_TRUE(form.close());
}

#include "test_controls.moc"
