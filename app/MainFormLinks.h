// What the main window asks of the options dialog, the version check, the
// help and the printer.
#pragma once

struct TCaptureOptions;
class TMDIChild;

void ShowOptionsDialog();
void RunVersionCheckCommand();
void OpenHelpContents();
// Prints the child's image on the options' printer at their position and
// size; false when it could not be printed.
bool PrintCapture(TMDIChild* Child, const TCaptureOptions& Options);
