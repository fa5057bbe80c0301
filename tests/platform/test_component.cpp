/*
 * Tests that TComponent frees what it owns when the owner is destroyed, and that its published
 * properties can be read and written by name through Qt's meta-object system. They also check that
 * names must be identifiers and unique among siblings, that free notifications arrive, and that
 * the loading flag is set and cleared. TSample adds two published properties and keeps a list of
 * the components it was told were removed, so the tests can check those notifications.
 */
#include "platform/gui/Component.h"

#include <QMetaProperty>
#include <QPointer>
#include <QVariant>
#include <gtest/gtest.h>

namespace {

// The FrameworkClass class info is what ClassName() returns, not the C++ class name.
class TSample : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(TStyle Style READ Style WRITE SetStyle)
    Q_CLASSINFO("FrameworkClass", "TFrameworkSample")

public:
    enum TStyle { stPlain, stBold, stItalic };
    Q_ENUM(TStyle)

    using TComponent::TComponent;
    int Width() const { return FWidth; }
    void SetWidth(int v) { FWidth = v; }
    TStyle Style() const { return FStyle; }
    void SetStyle(TStyle v) { FStyle = v; }

    std::vector<QObject*> removed;
    // Only opRemove is recorded, so each entry in removed is a component that was destroyed while
    // this one was watching it.
    void Notification(TComponent* c, TOperation op) override
    {
        if (op == opRemove)
            removed.push_back(c);
    }

private:
    int FWidth = 10;
    TStyle FStyle = stPlain;
};

TEST(TComponent, OwnerFreesWhatItOwns)
{
    // A QPointer turns null when its object is destroyed, so the checks after the block see both
    // deletions without touching freed memory.
    QPointer<TComponent> child;
    QPointer<TComponent> grandChild;
    {
        TComponent owner;
        child = new TComponent(&owner);
        // The grandchild is owned by the child, not by owner, so owner's count stays 1 and freeing
        // it depends on the chain of owners.
        grandChild = new TComponent(child);
        EXPECT_EQ(child->Owner(), &owner);
        EXPECT_EQ(owner.ComponentCount(), 1);
        EXPECT_EQ(owner.Components(0), child.data());
        // Index 1 is one past the only entry and must throw EListError rather than return null.
        EXPECT_THROW(owner.Components(1), EListError);
    }
    EXPECT_TRUE(child.isNull());
    EXPECT_TRUE(grandChild.isNull());
}

TEST(TComponent, PublishedPropertiesByName)
{
    TSample s;
    EXPECT_EQ(s.ClassName(), "TFrameworkSample");
    EXPECT_EQ(s.property("Width").toInt(), 10);
    ASSERT_TRUE(s.setProperty("Width", 42));
    EXPECT_EQ(s.Width(), 42);

    const QMetaObject* mo = s.metaObject();
    QMetaProperty style = mo->property(mo->indexOfProperty("Style"));
    ASSERT_TRUE(style.isEnumType());
    EXPECT_STREQ(style.enumerator().valueToKey(TSample::stItalic), "stItalic");
    ASSERT_TRUE(style.write(&s, style.enumerator().keyToValue("stBold")));
    EXPECT_EQ(s.Style(), TSample::stBold);

    // Name is itself a property that can be written by name.
    ASSERT_TRUE(s.setProperty("Name", QString("Sample1")));
    EXPECT_EQ(s.Name(), "Sample1");
}

TEST(TComponent, NamesAreIdentifiersAndUniqueAmongSiblings)
{
    TComponent owner;
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName("Button1");
    // "button1" differs from the sibling's name only in case, so names clash regardless of case;
    // "1abc" fails because it starts with a digit.
    EXPECT_THROW(b->SetName("button1"), EComponentError);
    EXPECT_THROW(b->SetName("1abc"), EComponentError);
    b->SetName("Button2");
    // Lookup also ignores case: "BUTTON2" finds the component named "Button2", and a name that is
    // not found gives nullptr.
    EXPECT_EQ(owner.FindComponent("BUTTON2"), b);
    EXPECT_EQ(owner.FindComponent("Button3"), nullptr);
}

TEST(TComponent, FreeNotificationAndLoading)
{
    TSample watcher;
    auto* other = new TComponent;
    // After this call, deleting other reports opRemove to watcher; removed[0] is only compared as
    // a pointer afterwards, never dereferenced.
    watcher.FreeNotification(other);
    delete other;
    ASSERT_EQ(watcher.removed.size(), 1u);
    EXPECT_EQ(watcher.removed[0], other);

    watcher.SetComponentStateFlag(TComponent::csLoading, true);
    EXPECT_TRUE(watcher.ComponentState().testFlag(TComponent::csLoading));
    // Loaded() clears csLoading, which was set by hand just above.
    watcher.Loaded();
    EXPECT_FALSE(watcher.ComponentState().testFlag(TComponent::csLoading));
}

}  // namespace

#include "test_component.moc"
