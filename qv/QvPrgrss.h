// Progress reported to any control without knowing its class: a registry of
// control classes with the names of their published maximum, minimum and
// position properties. The framework's progress bar is registered from the
// start; later registrations take precedence, and a class covers its
// descendants. For the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

class QObject;
struct QMetaObject;

namespace qv {

// Names longer than 63 characters are cut.
void RegisterProgressControl(const QMetaObject* AClass, const std::string& MaxPropName,
                             const std::string& MinPropName, const std::string& ProgressPropName);
// Removes the class's registrations and those of its descendants.
void UnRegisterProgressControl(const QMetaObject* AClass);
bool SupportsProgressControl(QObject* Control);

// True when the control's property was set: it must exist and be of an
// integer, floating-point or variant kind.
bool SetProgressMax(QObject* Control, int32_t MaxValue);
bool SetProgressMin(QObject* Control, int32_t MinValue);
bool SetProgressValue(QObject* Control, int32_t ProgressValue);

}  // namespace qv
