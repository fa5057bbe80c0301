// A form laid out like the options dialog as far as its stored properties go:
// the same page, group and control names and classes, the 36 stored paths and
// the controls' start values.
#pragma once

#include <string>

#include "platform/gui/Controls.h"
#include "propstorage/PropStorage.h"

class TFormOptions : public TForm {
    Q_OBJECT

public:
    // Manager may be none. Finished, the storage is hooked to the form as a
    // form resource leaves it; else FinishLoading does that.
    explicit TFormOptions(TPropStorageManager* Manager = nullptr, bool Finish = true);
    void FinishLoading();
    ~TFormOptions() override { Destroying(); }

    // Control by name, anywhere on the form.
    template <class T>
    T* Control(const char* Name) const
    {
        return findChild<T*>(QString::fromLatin1(Name));
    }
    // Every stored value as "path=value" lines, for comparing two states.
    std::string Snapshot() const;
    // Gives every stored control a value different from its start value.
    void ChangeAll();

    TPropStorage* PropStorage;
    TPageControl* PageControl;
};

// The 36 stored paths, in the order the dialog lists them (not sorted).
const std::vector<std::string>& StoredPaths();
// The stored text of the start values, CR LF lines; the folder line holds Folder.
std::string DefaultListing(const std::string& Folder);
// The folder the form starts with: the user's home folder.
std::string DefaultFolder();
