// The QV library's string table: its texts by number, English.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

constexpr int32_t SDetails = 61254;
constexpr int32_t SLoadLibError = 61255;
constexpr int32_t SNotExeFile = 61256;
constexpr int32_t SNotImplemented = 61257;
constexpr int32_t SPrevMonth = 61258;
constexpr int32_t SPrevYear = 61259;
constexpr int32_t SNextMonth = 61260;
constexpr int32_t SNextYear = 61261;
constexpr int32_t SDateDlgTitle = 61262;
constexpr int32_t SDefaultFilter = 61263;
constexpr int32_t SBrowse = 61264;

// The text of a string number; empty when the table has none.
std::string LoadStr(int32_t Ident);

}  // namespace qv
