// What the main window asks of the options dialog, the version check, the
// help and the printer.
#pragma once

#include <string>

struct TCaptureOptions;
class TMDIChild;

void ShowOptionsDialog();
void RunVersionCheckCommand();
// Opens the help page in the desktop's browser; empty when it opened, else
// the message saying which file could not be opened.
std::string OpenHelpContents();
// Prints the child's image on the options' printer at their position and
// size; false when it could not be printed.
bool PrintCapture(TMDIChild* Child, const TCaptureOptions& Options);
