// Stored settings read back by the QV library: arbitrary bytes as an INI file
// from which a form's placement, listed properties and named values are
// restored, and as escaped text. Bad values must leave defaults, never crash,
// hang or allocate without bound.
#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/base/Exceptions.h"
#include "platform/base/Files.h"
#include "platform/base/IniFiles.h"
#include "platform/gui/Controls.h"
#include "qv/AppUtils.h"
#include "qv/Placemnt.h"
#include "qv/QvProps.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "fuzz_qv_settings";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    App();
    const std::string Input(reinterpret_cast<const char*>(data), size);
    try {
        qv::IniStrToStr(qv::StrToIniStr(Input));
    } catch (const Exception&) {
    }
    std::string file = GetTempPath() + "fuzz_qv_settings_" + std::to_string(::getpid()) + ".ini";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    {
        TForm form;
        form.setObjectName("F");
        auto* edit = new TEdit(&form);
        edit->setObjectName("Edit1");
        auto* spin = new TCSpinEdit(&form);
        spin->setObjectName("Spin1");
        auto* check = new TCheckBox(&form);
        check->setObjectName("Check1");
        TIniFile ini(file);
        qv::ReadFormPlacement(&form, &ini, "F", true, true);

        auto* storage = new qv::TFormStorage(&form);
        storage->SetIniFileName(file);
        storage->SetIniSection("F");
        storage->SetStoredProps({"Edit1.Text", "Spin1.Value", "Check1.Checked", "F.Caption", "F.Left"});
        storage->SetStoredValue("V", "x");
        storage->StoredValues()->Items(0)->KeyString = "k";
        try {
            storage->RestoreFormPlacement();
        } catch (const Exception&) {
        }
    }
    std::remove(file.c_str());
    return 0;
}
