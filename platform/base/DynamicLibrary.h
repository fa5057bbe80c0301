// Libraries loaded while the program runs.
#pragma once

// Unloads a library loaded at run time; nothing for nullptr.
void FreeLibrary(void* Module);
