/*
 * Sets a control's maximum, minimum or position through its published properties, whose names come
 * from a registry of control classes. The registry is a function-local vector that starts with the
 * progress bar class. Registering appends an entry, and a lookup scans from the end, so the newest
 * entry matching the control's class or one of its ancestors wins. Each setter finds that entry,
 * fetches the named property and writes the value according to the property's kind. Any failed
 * step returns false.
 */
#include "qv/QvPrgrss.h"

#include <QObject>

#include <cstddef>
#include <vector>

#include "platform/gui/ProgressBar.h"
#include "platform/gui/TypInfo.h"

namespace qv {

namespace {

constexpr size_t MaxPropNameLength = 63;

enum TProgressProp { ppMax, ppMin, ppProgress };

struct TProgressEntry {
    const QMetaObject* ControlClass;
    std::string Names[3];
};

std::vector<TProgressEntry>& ProgressList()
{
    // The list is built on first use, so registration can come before any lookup. The progress bar
    // entry sits at index 0 unless it is unregistered.
    static std::vector<TProgressEntry> list = {{&TProgressBar::staticMetaObject, {"Max", "Min", "Position"}}};
    return list;
}

int IndexOfClass(const QMetaObject* AClass)
{
    const auto& list = ProgressList();
    // Scanning backwards lets a later registration win. For example, a progress bar subclass
    // registered after the seed entry is found before index 0.
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; i--)
        if (AClass->inherits(list[static_cast<size_t>(i)].ControlClass))
            return i;
    return -1;
}

bool SetControlValue(QObject* Control, TProgressProp Which, int32_t Value)
{
    if (!Control)
        return false;
    int i = IndexOfClass(Control->metaObject());
    if (i < 0)
        return false;
    // Which indexes Names, so the enum order ppMax, ppMin, ppProgress must match the order in
    // which names are stored at registration.
    TPropInfo prop = GetPropInfo(Control, ProgressList()[static_cast<size_t>(i)].Names[Which]);
    if (!prop.IsValid() || !prop.HasSetter())
        return false;
    switch (prop.Kind()) {
    case tkInteger: SetOrdProp(Control, prop, Value); return true;
    // The int32 value is widened to floating point for a float property.
    case tkFloat: SetFloatProp(Control, prop, Value); return true;
    case tkVariant: SetVariantProp(Control, prop, QVariant(Value)); return true;
    default: return false;
    }
}

}  // namespace

void RegisterProgressControl(const QMetaObject* AClass, const std::string& MaxPropName,
                             const std::string& MinPropName, const std::string& ProgressPropName)
{
    if (!AClass)
        return;
    ProgressList().push_back({AClass,
                              {MaxPropName.substr(0, MaxPropNameLength), MinPropName.substr(0, MaxPropNameLength),
                               ProgressPropName.substr(0, MaxPropNameLength)}});
}

void UnRegisterProgressControl(const QMetaObject* AClass)
{
    if (!AClass)
        return;
    auto& list = ProgressList();
    // Walking downwards means erasing entry i leaves the lower, unvisited indices where they were.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].ControlClass->inherits(AClass))
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

bool SupportsProgressControl(QObject* Control)
{
    return Control && IndexOfClass(Control->metaObject()) >= 0;
}

bool SetProgressMax(QObject* Control, int32_t MaxValue)
{
    return SetControlValue(Control, ppMax, MaxValue);
}

bool SetProgressMin(QObject* Control, int32_t MinValue)
{
    return SetControlValue(Control, ppMin, MinValue);
}

bool SetProgressValue(QObject* Control, int32_t ProgressValue)
{
    return SetControlValue(Control, ppProgress, ProgressValue);
}

}  // namespace qv
