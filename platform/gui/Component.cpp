/*
 * Builds the framework's component model on QObject. The owner is the QObject parent, a
 * component's name is its objectName, and its components are the children that cast to TComponent.
 * Names are checked as identifiers and must be unique among siblings, ignoring case. State flags
 * mark loading and destruction. A free notification is a connection to the other object's
 * destroyed signal that calls the virtual Notification with opRemove.
 */
#include "platform/gui/Component.h"

#include <QMetaClassInfo>

// Only ASCII letters, digits and underscores are allowed, and the first character must not be a
// digit. For example, "_a1" passes, while "1a" and "a-b" fail.
bool IsValidIdent(const std::string& Name)
{
    if (Name.empty())
        return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!alpha(Name[0]))
        return false;
    for (char c : Name)
        if (!alpha(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

TComponent::TComponent(QObject* AOwner) : QObject(AOwner)
{
}

TComponent::~TComponent()
{
    // Set in the base destructor, so it is seen only after derived destructors have run.
    FComponentState |= csDestroying;
}

void TComponent::SetName(const std::string& NewName)
{
    // Returning early for an unchanged name keeps a rename to the current name from clashing with
    // itself.
    if (NewName == Name())
        return;
    if (!NewName.empty() && !IsValidIdent(NewName))
        throw EComponentError("Component name \"" + NewName + "\" is not a valid identifier");
    // Every QObject sibling is checked, not only components. Empty names may repeat, and a
    // component without a parent is never checked.
    if (!NewName.empty() && parent()) {
        const QString q = QString::fromStdString(NewName);
        for (QObject* sibling : parent()->children())
            if (sibling != this && sibling->objectName().compare(q, Qt::CaseInsensitive) == 0)
                throw EComponentError("A component named " + NewName + " already exists");
    }
    setObjectName(QString::fromStdString(NewName));
}

// A "FrameworkClass" class-info entry overrides Qt's class name.
std::string TComponent::ClassNameOf(const QObject* Object)
{
    const QMetaObject* mo = Object->metaObject();
    int i = mo->indexOfClassInfo("FrameworkClass");
    if (i >= 0)
        return mo->classInfo(i).value();
    return mo->className();
}

std::string TComponent::ClassName() const
{
    return ClassNameOf(this);
}

int TComponent::ComponentCount() const
{
    int n = 0;
    for (QObject* c : children())
        if (qobject_cast<TComponent*>(c))
            ++n;
    return n;
}

// Each call scans the children from the start, counting only TComponents. A negative or too-large
// index raises EListError.
TComponent* TComponent::Components(int Index) const
{
    int n = 0;
    for (QObject* c : children())
        if (auto* comp = qobject_cast<TComponent*>(c)) {
            if (n == Index)
                return comp;
            ++n;
        }
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

// Searches all QObject children, not only components, and returns the first case-insensitive
// match.
QObject* TComponent::FindComponent(const std::string& AName) const
{
    if (AName.empty())
        return nullptr;
    const QString q = QString::fromStdString(AName);
    for (QObject* c : children())
        if (c->objectName().compare(q, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

void TComponent::SetComponentStateFlag(TComponentStateFlag Flag, bool On)
{
    FComponentState.setFlag(Flag, On);
}

void TComponent::Loaded()
{
    FComponentState &= ~TComponentState(csLoading);
}

void TComponent::FreeNotification(TComponent* AComponent)
{
    // Null and self are ignored, and each call adds a connection of its own. Because this object
    // is the context, the connection ends when it is destroyed.
    if (!AComponent || AComponent == this)
        return;
    // Qt::UniqueConnection needs a member function pointer; a lambda keeps the
    // receiver alive-checked through its context object.
    connect(AComponent, &QObject::destroyed, this,
            [this, AComponent] { Notification(AComponent, opRemove); });
}

// The base reacts to nothing; subclasses override this to drop references to the removed
// component.
void TComponent::Notification(TComponent*, TOperation)
{
}
