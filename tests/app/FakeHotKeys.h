// A recording stand-in for the system's hot-key and atom calls.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/OptionsForm.h"

// Records every hot-key and atom call.
struct TFakeHotKeys {
    // One recorded call; unregister and delete calls store 0 for Mod and Vk, so comparisons with
    // expected calls must use 0 there.
    struct TCall {
        std::string What;
        int Id;
        unsigned Mod;
        unsigned Vk;
        bool operator==(const TCall&) const = default;
        friend void PrintTo(const TCall& C, std::ostream* Out)
        {
            *Out << C.What << "(" << C.Id << ", " << C.Mod << ", " << C.Vk << ")";
        }
    };
    std::vector<TCall> Calls;
    // Each GlobalAddAtom returns this value and then increments it, so atoms run 0xC000, 0xC001,
    // …; adding an atom is not recorded in Calls.
    int NextAtom = 0xC000;
    THotKeySystem Saved;

    TFakeHotKeys()
    {
        // Saved before any replacement so the destructor can put the real functions back.
        Saved = HotKeySystem();
        // The lambdas capture this, so the fake must stay alive while the hooks can be called.
        HotKeySystem().RegisterHotKey = [this](QWidget*, int Id, unsigned Mod, unsigned Vk) {
            Calls.push_back({"register", Id, Mod, Vk});
            return true;
        };
        HotKeySystem().UnregisterHotKey = [this](QWidget*, int Id) {
            Calls.push_back({"unregister", Id, 0, 0});
            return true;
        };
        HotKeySystem().GlobalAddAtom = [this](const std::string&) { return NextAtom++; };
        HotKeySystem().GlobalDeleteAtom = [this](int Atom) { Calls.push_back({"delete", Atom, 0, 0}); };
    }
    ~TFakeHotKeys() { HotKeySystem() = Saved; }
};
