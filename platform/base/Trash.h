// The desktop's trash (the recycle bin): files moved into
// $XDG_DATA_HOME/Trash (else ~/.local/share/Trash) with an info file that
// records where each came from and when, so file managers can restore them.
#pragma once

#include <string>

// The trash folder in use; no trailing delimiter.
std::string TrashDirectory();
// Moves the file or folder into the trash; false (and nothing moved) when it
// does not exist or the trash cannot take it (it lies on another file system).
bool MoveToTrash(const std::string& Path);
