/*
 * Exercises the property storage of the options form fixture: saving its stored properties as a
 * tagged binary component stream, matching that stream and its text listing against the framework
 * converters, and loading either form back. It also tests the reader's recovery from bad entries,
 * the load and save hooks around the form's show, close-query and destroy events, what happens
 * when a manager is deleted, how property paths are ordered and checked, and how the section name
 * is built. Save and Load wrap WritePropValues and ReadPropValues over a string stream.
 * TMemoryManager holds the saved bytes between a write and the next read.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include <memory>

#include "FormOptionsFixture.h"
#include "platform/base/Streams.h"
#include "propstorage/PropStorage.h"

namespace {

// Runs the framework's binary-to-text converter over the whole string, giving the listing form the
// registry stores.
std::string ToText(const std::string& Binary)
{
    TStringStream in(Binary), out;
    ObjectBinaryToText(in, out);
    return out.DataString();
}

// Runs the reverse converter, so a text listing can be fed to ReadPropValues, which takes only the
// binary form.
std::string ToBinary(const std::string& Text)
{
    TStringStream in(Text), out;
    ObjectTextToBinary(in, out);
    return out.DataString();
}

// Collects every stored property of the form into one binary stream, starting from an empty string
// stream.
std::string Save(TFormOptions& Form)
{
    TStringStream s;
    Form.PropStorage->WritePropValues(s);
    return s.DataString();
}

// Applies a binary stream to the form through its storage; malformed data surfaces as an exception
// from ReadPropValues.
void Load(TFormOptions& Form, const std::string& Binary)
{
    TStringStream s(Binary);
    Form.PropStorage->ReadPropValues(s);
}

// Keeps the stored value in memory and logs what the storage asks of it.
class TMemoryManager : public TPropStorageManager {
public:
    using TPropStorageManager::TPropStorageManager;
    void ReadProperties(TPropStorage& Storage) override
    {
        *Log += "read ";
        // Nothing has been written yet, so a first read leaves the controls at their defaults
        // rather than applying an empty stream.
        if (!Stored.empty())
            Load(static_cast<TFormOptions&>(*Storage.Owner()), Stored);
    }
    void WriteProperties(TPropStorage& Storage) override
    {
        *Log += "write ";
        TStringStream s;
        Storage.WritePropValues(s);
        Stored = s.DataString();
    }
    // Points at OwnLog by default; a test can redirect it to a string that outlives the manager so
    // the whole sequence can be compared afterwards.
    std::string* Log = &OwnLog;
    std::string OwnLog;
    std::string Stored;
};

// Turns the global IsRaiseReadError on for its lifetime and sets it to false on destruction,
// whatever it was before.
struct TRaiseReadErrors {
    TRaiseReadErrors() { IsRaiseReadError = true; }
    ~TRaiseReadErrors() { IsRaiseReadError = false; }
};

}  // namespace

TEST(PropStorage, StoredValueOfTheOptionsFormIsTheListing)
{
    TFormOptions form;
    // An assertion rather than an expectation, because the listing comparisons below only mean
    // something with all 36 properties present.
    ASSERT_EQ(form.PropStorage->StoredProps().Count(), 36);
    EXPECT_EQ(form.PropStorage->Section(), "TFormOptions");

    const std::string binary = Save(form);
    EXPECT_EQ(ToText(binary), DefaultListing(DefaultFolder()));
    // The tagged values are exactly what the framework's parser makes of the listing.
    EXPECT_EQ(binary, ToBinary(DefaultListing(DefaultFolder())));
    // 49204 needs four bytes; False is its own tag.
    EXPECT_NE(binary.find(std::string("\x06HotKey\x04\x34\xC0\x00\x00", 12)), std::string::npos);
    EXPECT_NE(binary.find(std::string("\x07" "Checked\x08", 9)), std::string::npos);
}

TEST(PropStorage, LoadsBackIntoEqualControlValues)
{
    TFormOptions form;
    const std::string before = form.Snapshot();
    const std::string binary = Save(form);
    // ChangeAll must really alter the snapshot (asserted next), otherwise the later equality would
    // not prove the load did anything.
    form.ChangeAll();
    ASSERT_NE(form.Snapshot(), before);
    Load(form, binary);
    EXPECT_EQ(form.Snapshot(), before);

    // And from the text form, as the registry holds it.
    form.ChangeAll();
    // Binary to text and back must give a stream the reader applies identically.
    Load(form, ToBinary(ToText(binary)));
    EXPECT_EQ(form.Snapshot(), before);
}

TEST(PropStorage, ReaderSkipsBadEntriesAndAppliesTheNextOnes)
{
    const std::string text =
        "object FormOptions: TFormOptions\r\n"
        "  object PageControl: TPageControl\r\n"
        "    PageCount = 7\r\n"                     // read-only
        "    TabIndex = 2\r\n"
        "    object tsHotkeys: TTabSheet\r\n"
        "      object hkCaptureDesktop: THotKey\r\n"
        "        Bogus = 5\r\n"                     // unknown property
        "        HotKey = 16433\r\n"
        "        Modifiers = [hkShift, hkWin]\r\n"  // unknown set element
        "        Text = 'x'\r\n"                    // Qt's own, not published
        "        Modifiers = [hkCtrl, hkExt]\r\n"
        "      end\r\n"
        "      object hkGone: THotKey\r\n"          // missing component
        "        HotKey = 1\r\n"
        "        object Inner: TEdit\r\n"
        "          Text = 'lost'\r\n"
        "        end\r\n"
        "      end\r\n"
        "      object hkCaptureIcon: THotKey\r\n"
        "        HotKey = 24625\r\n"
        "      end\r\n"
        "    end\r\n"
        "    object tsStartup: TTabSheet\r\n"
        "      object cseLastVersion: TCSpinEdit\r\n"
        "        Value = 'abc'\r\n"                 // wrong value type
        "      end\r\n"
        "      object GroupBox1: TGroupBox\r\n"
        "        object cbStartMinimized: TCheckBox\r\n"
        "          Checked = False\r\n"
        "        end\r\n"
        "      end\r\n"
        "    end\r\n"
        "  end\r\n"
        "end\r\n";
    TFormOptions form;
    std::vector<std::string> errors;
    TStringStream s(ToBinary(text));
    TPropReader reader(s, 1024);
    // The handler records the message and leaves the bool alone, so the reader skips the bad entry
    // and carries on with the next one.
    reader.OnError = [&](TReader&, const std::string& Message, bool&) { errors.push_back(Message); };
    reader.ReadOwnerProperties(&form);

    // Valid entries after each bad one still take effect: the second Modifiers line wins, and
    // cseLastVersion stays at 120 because 'abc' was rejected.
    EXPECT_EQ(form.PageControl->TabIndex(), 2);
    auto* hk = form.Control<THotKey>("hkCaptureDesktop");
    EXPECT_EQ(hk->HotKey(), 16433);
    EXPECT_EQ(hk->Modifiers(), THotKey::hkCtrl | THotKey::hkExt);
    EXPECT_EQ(form.Control<THotKey>("hkCaptureIcon")->HotKey(), 24625);
    EXPECT_EQ(form.Control<TCSpinEdit>("cseLastVersion")->Value(), 120);
    EXPECT_FALSE(form.Control<TCheckBox>("cbStartMinimized")->Checked());
    // The reader consumed the entire stream, including the nested Inner object of the missing
    // hkGone.
    EXPECT_EQ(s.Position(), s.Size());

    // One message per bad entry, in stream order; entries under a missing component are reported
    // as unknown properties, not skipped silently.
    const std::vector<std::string> expected = {
        "Error reading PageControl.PageCount: Property is read-only",
        "Error reading hkCaptureDesktop.Bogus: Property Bogus does not exist",
        "Error reading hkCaptureDesktop.Modifiers: Invalid property value",
        "Error reading hkCaptureDesktop.Text: Property Text does not exist",
        "Error reading hkGone.HotKey: Property HotKey does not exist",
        "Error reading Inner.Text: Property Text does not exist",
        "Error reading cseLastVersion.Value: Invalid property value",
    };
    EXPECT_EQ(errors, expected);

    // With read errors raised, the first one ends the load.
    TRaiseReadErrors raise;
    TFormOptions other;
    try {
        Load(other, ToBinary(text));
        FAIL() << "no error";
    } catch (const Exception& e) {
        // With raising on, only the first bad entry's message comes out and the rest of the stream
        // is not applied.
        EXPECT_EQ(e.Message(), "Error reading PageControl.PageCount: Property is read-only");
    }
}

TEST(PropStorage, DamagedStreamsEndTheLoad)
{
    TFormOptions form;
    const std::string good = Save(form);
    // Three ways to break a stream: a wrong signature, a truncation at half length, and a string
    // whose declared length runs past the end.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"xPF0", "Invalid stream format"},
        {good.substr(0, good.size() / 2), "Stream read error"},
        // A string length far beyond the data.
        {std::string("TPF0\x0CTFormOptions\x0B" "FormOptions\x04Text\x0C\xFF\xFF\xFF\x7F", 38), "Stream read error"},
    };
    // Each case loads into the same form; the exception text must match exactly.
    for (const auto& [data, message] : cases) {
        try {
            Load(form, data);
            ADD_FAILURE() << "no error for " << message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
}

TEST(PropStorage, LifecycleWithTheFormsEvents)
{
    enum TStep { Show, Close, Refuse, Destroy, Inactive, Load, SaveNow };
    struct TCase {
        std::vector<TStep> Steps;
        const char* Log;
    };
    // Traced for Show, Refuse, Close, Destroy: show reads first, the refused query writes nothing,
    // the accepted one writes, then destroy. Inactive storage neither reads nor writes on events,
    // but explicit Load and SaveNow still reach the manager.
    const TCase cases[] = {
        {{Show, Destroy}, "read show write destroy "},
        {{Show, Close, Destroy}, "read show query write destroy "},
        {{Show, Close, Show, Close, Destroy}, "read show query write read show query write destroy "},
        {{Show, Refuse, Destroy}, "read show query write destroy "},
        {{Show, Refuse, Close, Destroy}, "read show query query write destroy "},
        {{Inactive, Show, Close, Destroy}, "show query destroy "},
        {{Inactive, Load, SaveNow, Destroy}, "read write destroy "},
    };
    for (const TCase& c : cases) {
        std::string log;
        TMemoryManager manager;
        manager.Log = &log;
        bool refuse = false;
        auto* form = new TFormOptions(&manager, false);
        // The form's own handlers are in place before the storage hooks in:
        // load before its show handler, save after its close query and
        // before its destroy handler.
        form->OnShow = [&](TObject*) { log += "show "; };
        form->OnCloseQuery = [&](TObject*, bool& CanClose) {
            log += "query ";
            CanClose = !refuse;
        };
        form->OnDestroy = [&](TObject*) { log += "destroy "; };
        form->FinishLoading();
        for (TStep step : c.Steps) {
            // Set before every step, so only a Refuse step makes the close query fail and a later
            // Close is accepted again.
            refuse = step == Refuse;
            switch (step) {
            case Show: form->show(); break;
            case Refuse:
            case Close: form->close(); break;
            case Inactive: form->PropStorage->SetActive(false); break;
            case Load: form->PropStorage->LoadProperties(); break;
            case SaveNow: form->PropStorage->SaveProperties(); break;
            // Destroy is the last step of every case, so the pointer is not used after this.
            case Destroy: delete form; break;
            }
        }
        EXPECT_EQ(log, c.Log);
    }
}

TEST(PropStorage, FreeingTheManagerLeavesNone)
{
    std::string log;
    auto* manager = new TMemoryManager;
    manager->Log = &log;
    TFormOptions form(manager);
    // Hooks both events with one lambda shape; the tag is picked by comparing the event's address.
    for (auto* event : {&form.PropStorage->BeforeSaveProps, &form.PropStorage->AfterSaveProps}) {
        const std::string tag = event == &form.PropStorage->BeforeSaveProps ? "before " : "after ";
        *event = [&log, tag](TObject*) { log += tag; };
    }
    form.PropStorage->SaveProperties();
    // Order of a save: BeforeSaveProps, the manager's write, then AfterSaveProps.
    EXPECT_EQ(log, "before write after ");
    delete manager;
    // Deleting the manager clears the storage's pointer to it.
    EXPECT_EQ(form.PropStorage->StorageManager(), nullptr);
    log.clear();
    form.PropStorage->SaveProperties();
    // With no manager the save events still fire, only the write is gone.
    EXPECT_EQ(log, "before after ");
}

TEST(PropStorage, LoadFailureReachesTheCaller)
{
    class TFailing : public TPropStorageManager {
    public:
        void ReadProperties(TPropStorage&) override { throw EReadError("Invalid stream format."); }
    } manager;
    TFormOptions form(&manager);
    bool after = false;
    form.PropStorage->AfterLoadProps = [&](TObject*) { after = true; };
    // An explicit load lets the manager's exception through, and AfterLoadProps is not reached.
    EXPECT_THROW(form.PropStorage->LoadProperties(), EReadError);
    EXPECT_FALSE(after);
    // The show-time load swallows it; the form still shows.
    form.show();
    EXPECT_TRUE(form.isVisible());
}

TEST(PropertyNames, CompareStrings)
{
    struct TCase {
        const char* A;
        const char* B;
        int Expected;
    };
    // Each row is checked both ways, so the expected sign must flip when the arguments swap; the
    // third row shows the comparison ignores case.
    const TCase cases[] = {
        {"", "", 0},
        {"A.<P>.X", "A.B.<P>.Y", -1},
        {"a.b.<p>.x", "A.B.<P>.X", 0},
        {"<P>.Left", "A.<P>.X", -1},
        {"A.<Item0>.X", "A.B.<P>.Y", 1},
        {"A.B.<P>.X", "A.C.<P>.A", -1},
        {"A.<P>.Font.Size", "A.<P>.Font.Color", 1},
        {"hkCaptureSelection.<P>.X", "hkCaptureSpecificSizeSelection.<P>.X", -1},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TPropertyNames::CompareStrings(c.A, c.B), c.Expected) << c.A << " / " << c.B;
        EXPECT_EQ(TPropertyNames::CompareStrings(c.B, c.A), -c.Expected) << c.B << " / " << c.A;
    }
}

TEST(PropertyNames, AddSortsChecksAndDropsDuplicates)
{
    TFormOptions form;
    TPropertyNames names(&form);
    const std::string hot = "PageControl.tsHotkeys.hkCaptureDesktop.<P>.HotKey";
    // Add returns the index the sorted path landed at.
    EXPECT_EQ(names.Add(hot), 0);
    // Differs from the first path only in letter case, so it counts as a duplicate and -1 means it
    // was dropped.
    EXPECT_EQ(names.Add("pagecontrol.TSHOTKEYS.hkCaptureDesktop.<p>.hotkey"), -1);
    EXPECT_EQ(names.Add("PageControl.<P>.TabIndex"), 0);
    // Paths naming a missing component or an unknown property are rejected with -1 rather than an
    // exception.
    EXPECT_EQ(names.Add("PageControl.Nowhere.<P>.TabIndex"), -1);
    EXPECT_EQ(names.Add("PageControl.<P>.NoSuchProperty"), -1);
    EXPECT_EQ(names.Add("<P>.Left"), 0);
    try {
        // A path with no property part throws instead of returning -1.
        names.Add("PageControl.tsHotkeys");
        ADD_FAILURE() << "no error";
    } catch (const EPropertyError& e) {
        EXPECT_EQ(e.Message(), "Invalide property path: \"\"");
    }
    EXPECT_EQ(names.Count(), 3);
    // Sorted order leaves "<P>.Left" at 0, the TabIndex path at 1 and the hotkey path at 2.
    EXPECT_EQ(names[2], hot);

    // While the root is loading paths are sorted but not checked.
    form.SetComponentStateFlag(TComponent::csLoading, true);
    // While csLoading is set the bad path is inserted unchecked at its sorted place.
    EXPECT_EQ(names.Add("PageControl.Nowhere.<P>.TabIndex"), 2);
    form.SetComponentStateFlag(TComponent::csLoading, false);
    // Checking after loading removes the path added unchecked, back to three.
    names.CheckPropertyNames();
    EXPECT_EQ(names.Count(), 3);
}

TEST(PropStorage, SectionFollowsTheOwner)
{
    TFormOptions form;
    TPropStorage onForm(&form);
    // On the form itself the section is the form's class name.
    EXPECT_EQ(onForm.Section(), "TFormOptions");
    TPropStorage onControl(form.PageControl);
    // For a control on the form, the form class and the control's name are joined with no
    // separator.
    EXPECT_EQ(onControl.Section(), "TFormOptionsPageControl");
    TComponent plain(&form);
    plain.SetName("Settings");
    TPropStorage onComponent(&plain);
    // For a plain component the form class and the component name are joined with a dot.
    EXPECT_EQ(onComponent.Section(), "TFormOptions.Settings");
    onComponent.SetSection("Mine");
    // An explicit section replaces the derived one.
    EXPECT_EQ(onComponent.Section(), "Mine");
    TPropStorage alone;
    // With no owner there is nothing to derive from, so the section is empty.
    EXPECT_EQ(alone.Section(), "");
}
