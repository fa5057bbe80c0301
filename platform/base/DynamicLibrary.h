// Libraries loaded while the program runs.
#pragma once

#include <string>

// Loads a shared library (its symbols resolved now, kept to itself); nullptr
// when it cannot be loaded. Each successful call must be matched by one
// FreeLibrary.
void* LoadLibrary(const std::string& FileName);
// The address of an exported symbol; nullptr when the library has none.
void* GetProcAddress(void* Module, const char* Name);
// Unloads a library loaded at run time; nothing for nullptr.
void FreeLibrary(void* Module);
