// System-wide hot keys on X11: a registered key is grabbed on the root window
// (also with NumLock and CapsLock on) and each press reaches the registering
// window as a WM_HOTKEY message. Without an X display nothing is grabbed.
#pragma once

#include <QEvent>

#include <cstdint>

class QObject;

constexpr unsigned MOD_ALT = 1;
constexpr unsigned MOD_CONTROL = 2;
constexpr unsigned MOD_SHIFT = 4;

constexpr int WM_HOTKEY = 0x0312;
// The Qt event type that carries WM_HOTKEY (Qt keeps the types below
// QEvent::User for itself). The event is a TMessageEvent (Messages.h) whose
// Msg is WM_HOTKEY, WParam the id and LParam the modifiers in the low word
// and the virtual key in the high word, as the system packs them.
constexpr int WM_HOTKEY_EVENT = QEvent::User + WM_HOTKEY;

// Registers the key VirtualKey with the MOD_* flags in Modifiers under Id for
// Window. False when the key has no X key, there is no X display, the id is
// already registered for the window, or another client holds the key (its
// X error is swallowed). Unregistered at the latest when Window is destroyed.
bool RegisterHotKey(QObject* Window, int Id, unsigned Modifiers, unsigned VirtualKey);
// Releases the key registered under Id for Window; false when there is none.
bool UnregisterHotKey(QObject* Window, int Id);

// While suspended (calls nest), the registered keys are not grabbed, so they
// reach the focused window like any other key: a hot-key box that has the
// focus takes them. Keys registered meanwhile are grabbed on resuming.
void SuspendHotKeys();
void ResumeHotKeys();

// The X keysym of a virtual-key code ('1' 0x31 gives XK_1, 'A' XK_a, VK_F1
// XK_F1, ...); 0 when it has none.
unsigned long VirtualKeyToKeySym(unsigned VirtualKey);
