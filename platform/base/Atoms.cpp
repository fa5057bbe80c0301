/*
 * Keeps a process-wide map from 16-bit atom numbers to a name and a reference count, and every
 * public function holds one mutex while using it. Name lookups lower-case both sides and scan the
 * whole map, so a name keeps the spelling it was first added with. A new name takes the lowest
 * unused number from FirstAtom upward, and a delete frees it at count zero.
 */
#include "platform/base/Atoms.h"

#include <cctype>
#include <map>
#include <mutex>

namespace {

constexpr ATOM FirstAtom = 0xC000;
constexpr size_t MaxAtomName = 255;

struct TAtomEntry {
    std::string Name;
    unsigned References = 0;
};

std::mutex gAtomsLock;
std::map<ATOM, TAtomEntry> gAtoms;

std::string Folded(const std::string& Name)
{
    std::string s = Name;
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The atom of Name, 0 when there is none (lock held).
ATOM Find(const std::string& Name)
{
    const std::string key = Folded(Name);
    for (const auto& [atom, entry] : gAtoms)
        if (Folded(entry.Name) == key)
            return atom;
    return 0;
}

} // namespace

ATOM GlobalAddAtom(const std::string& Name)
{
    if (Name.empty() || Name.size() > MaxAtomName)
        return 0;
    std::lock_guard<std::mutex> guard(gAtomsLock);
    if (ATOM atom = Find(Name)) {
        gAtoms[atom].References++;
        return atom;
    }
    // The lowest free number, so freed atoms are used again.
    for (unsigned a = FirstAtom; a <= 0xFFFF; ++a) {
        if (!gAtoms.count(static_cast<ATOM>(a))) {
            gAtoms[static_cast<ATOM>(a)] = TAtomEntry{Name, 1};
            return static_cast<ATOM>(a);
        }
    }
    return 0;
}

ATOM GlobalDeleteAtom(ATOM Atom)
{
    std::lock_guard<std::mutex> guard(gAtomsLock);
    auto it = gAtoms.find(Atom);
    if (it == gAtoms.end())
        return Atom;
    if (--it->second.References == 0)
        gAtoms.erase(it);
    return 0;
}

ATOM GlobalFindAtom(const std::string& Name)
{
    if (Name.empty() || Name.size() > MaxAtomName)
        return 0;
    std::lock_guard<std::mutex> guard(gAtomsLock);
    return Find(Name);
}

std::string GlobalGetAtomName(ATOM Atom)
{
    std::lock_guard<std::mutex> guard(gAtomsLock);
    auto it = gAtoms.find(Atom);
    return it == gAtoms.end() ? std::string() : it->second.Name;
}
