// The output formats the program offers for its captures (options dialog,
// setup wizard, automatic save): the library's formats that the program has
// a text for, in the library's table order. An option's item index is its
// place in this list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TOutputFormat {
    int32_t FileType;
    std::string Text;       // as the options dialog and the wizard show it
    std::string Extension;  // the format's first, lower case, with its dot
};

const std::vector<TOutputFormat>& OutputFormats();
// The wizard's buttons top to bottom, as indices into OutputFormats(): the
// recommended format first, then the others in their order.
const std::vector<int>& WizardOutputFormats();
