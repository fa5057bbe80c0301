// Global atoms: a process-wide table of names and 16-bit numbers. As with the
// system's string atoms the numbers run from 0xC000, names compare without
// regard to case, and each add counts a reference that a delete takes back.
#pragma once

#include <cstdint>
#include <string>

using ATOM = uint16_t;

// The atom of Name (a new one, or the existing one with one more reference);
// 0 for an empty name, a name over 255 characters or a full table.
ATOM GlobalAddAtom(const std::string& Name);
// Takes one reference away; the atom is freed at the last. Returns 0 on
// success and the atom itself when it does not exist.
ATOM GlobalDeleteAtom(ATOM Atom);
// The atom of Name without adding a reference; 0 when there is none.
ATOM GlobalFindAtom(const std::string& Name);
// The name of the atom as first added; empty when there is none.
std::string GlobalGetAtomName(ATOM Atom);
