// The shell's services: opening an address in the desktop's browser, the
// folder browser and the tray.
#pragma once

#include <string>

class QWidget;

// True for an address that starts with http:// or https:// (any case) and
// holds neither blanks nor control characters.
bool IsWebAddress(const std::string& Address);
// Opens a web address (IsWebAddress) in the desktop's browser; anything else
// is refused with false, so no local program or file is ever started.
bool OpenURL(const std::string& Address);
// Opens a local file (the help) with the desktop's program for it.
bool OpenLocalFile(const std::string& Path);

// The folder browser: a folder chooser owned by Owner with the given title,
// starting at Folder. True with the chosen folder in Folder; false and Folder
// untouched when cancelled.
bool BrowseForFolder(QWidget* Owner, const std::string& Title, std::string& Folder);

// Whether a tray host (system tray) is running on the display.
bool IsTrayAvailable();
