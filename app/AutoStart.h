// Starting the program with the desktop session: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<Name>.desktop (~/.config when the variable is
// unset or not absolute), whose Exec line runs the given program.
#pragma once

#include <string>

// The autostart folder and the entry's file for Name.
std::string AutoStartDirectory();
std::string AutoStartFileName(const std::string& Name);

// Writes (or rewrites) the entry Name so that the session starts Path. The
// old entry stays when the new one cannot be written; raises EFCreateError
// or EWriteError then.
void AddAppToStartup(const std::string& Name, const std::string& Path);
// Removes the entry Name; an entry that does not exist is no error.
void RemoveAppFromStartup(const std::string& Name);

// The full path of the running program's executable.
std::string ApplicationExeName();

// The Exec value for Path: quoted and escaped as desktop entries ask.
std::string DesktopExecValue(const std::string& Path);
