// String functions on 8-bit strings (characters are bytes, positions count
// from 1): cleaning and padding, words and fields under a set of delimiter
// characters, numbers in any base and in Roman numerals, wildcard matching,
// repeating-key XOR with a hexadecimal text form (obfuscation, not
// encryption) and command-line switches.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A set of characters, indexed by byte value.
using TCharSet = std::bitset<256>;
TCharSet CharSet(std::string_view Chars);
inline bool InSet(const TCharSet& Set, char C)
{
    return Set.test(static_cast<unsigned char>(C));
}

// ANSI (Windows-1252) to OEM (code page 850) and back, one character for one;
// a character the other page lacks becomes "?".
std::string StrToOem(std::string_view AnsiStr);
std::string OemToAnsiStr(std::string_view OemStr);

bool IsEmptyStr(std::string_view S, const TCharSet& EmptyChars);
std::string ReplaceStr(std::string_view S, std::string_view Srch, std::string_view Replace);
std::string DelSpace(std::string_view S);
std::string DelChars(std::string_view S, char Chr);
std::string DelBSpace(std::string_view S);
std::string DelESpace(std::string_view S);
std::string DelRSpace(std::string_view S);
std::string DelSpace1(std::string_view S);
std::string Tab2Space(std::string_view S, uint8_t Numb);
std::string MakeStr(char C, int32_t N);
std::string MS(char C, int32_t N);
// The position of the N-th occurrence of C in S (occurrences may overlap), 0 when none.
int32_t NPos(std::string_view C, std::string_view S, int32_t N);
std::string AddChar(char C, std::string_view S, int32_t N);
std::string AddCharR(char C, std::string_view S, int32_t N);
std::string LeftStr(std::string_view S, int32_t N);
std::string RightStr(std::string_view S, int32_t N);
std::string CenterStr(std::string_view S, int32_t Len);
// -1, 0 or 1 by the user's locale.
int32_t CompStr(std::string_view S1, std::string_view S2);
int32_t CompText(std::string_view S1, std::string_view S2);
std::string Copy2Symb(std::string_view S, char Symb);
std::string Copy2SymbDel(std::string& S, char Symb);
std::string Copy2Space(std::string_view S);
std::string Copy2SpaceDel(std::string& S);
std::string AnsiProperCase(std::string_view S, const TCharSet& WordDelims);

int32_t WordCount(std::string_view S, const TCharSet& WordDelims);
int32_t WordPosition(int32_t N, std::string_view S, const TCharSet& WordDelims);
std::string ExtractWord(int32_t N, std::string_view S, const TCharSet& WordDelims);
std::string ExtractWordPos(int32_t N, std::string_view S, const TCharSet& WordDelims, int32_t& Pos);
std::string ExtractDelimited(int32_t N, std::string_view S, const TCharSet& Delims);
std::string ExtractSubstr(std::string_view S, int32_t& Pos, const TCharSet& Delims);
bool IsWordPresent(std::string_view W, std::string_view S, const TCharSet& WordDelims);
std::string QuotedString(std::string_view S, char Quote);
std::string ExtractQuotedString(std::string_view S, char Quote);

std::string Numb2USA(std::string_view S);
std::string Dec2Hex(int32_t N, uint8_t A);
std::string D2H(int32_t N, uint8_t A);
int32_t Hex2Dec(std::string_view S);
int32_t H2D(std::string_view S);
// N as unsigned 32-bit in base B (2 to 36; empty for any other base), padded
// with "0" to A digits.
std::string Dec2Numb(int32_t N, uint8_t A, uint8_t B);
// No check of the digits against the base; wraps around on 32-bit overflow.
int32_t Numb2Dec(std::string_view S, uint8_t B);
int32_t RomanToInt(std::string_view S);
std::string IntToRoman(int32_t Value);
// The low Digits bits (at most 32), a blank before every run of Spaces bits;
// Spaces below 1 writes the bits without blanks.
std::string IntToBin(int32_t Value, int32_t Digits, int32_t Spaces);

int32_t FindPart(std::string_view HelpWilds, std::string_view InputStr);
bool IsWild(std::string_view InputStr, std::string_view Wilds, bool IgnoreCase);
std::string XorString(std::string_view Key, std::string_view Src);
std::string XorEncode(std::string_view Key, std::string_view Source);
std::string XorDecode(std::string_view Key, std::string_view Source);

// The argument after the switch "<switch char><Switch>" (case ignored) on the
// process's command line; empty when there is none.
std::string GetCmdLineArg(std::string_view Switch, const TCharSet& SwitchChars);
// The same over a given argument list (program name first).
std::string GetCmdLineArg(const std::vector<std::string>& Args, std::string_view Switch,
                          const TCharSet& SwitchChars);

}  // namespace qv
