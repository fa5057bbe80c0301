/*
 * Grabs keys on the X root window through the application's own X connection and turns matching
 * key presses into posted WM_HOTKEY message events. One process-wide THotKeys object holds every
 * registration; it connects on the first Register and installs itself as a native event filter, so
 * root-window key presses reach nativeEventFilter. Each key is grabbed in four lock-key variants,
 * and the filter strips the same lock bits before comparing. Suspend and Resume ungrab and regrab
 * all entries under a nesting count, and a destroyed window's entries are removed through
 * DropWindow.
 */
#include "platform/gui/HotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

#include <vector>

#include "platform/gui/Messages.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {

// The lock keys a grab must also cover: NumLock's modifier is looked up, the
// others are the usual ones.
unsigned NumLockMask(Display* D)
{
    // Mod2Mask is the answer when the modifier map cannot be read or NumLock has no keycode.
    unsigned mask = Mod2Mask;
    KeyCode numLock = XKeysymToKeycode(D, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(D);
    if (!map)
        return mask;
    // Scans the eight modifier rows (Shift to Mod5), each max_keypermod keycodes wide; the row
    // holding NumLock's keycode gives 1 << row, e.g. row 4 gives 0x10, which is Mod2Mask. If
    // several rows hold it, the last one found wins.
    if (numLock != 0) {
        for (int m = 0; m < 8; ++m)
            for (int k = 0; k < map->max_keypermod; ++k)
                if (map->modifiermap[m * map->max_keypermod + k] == numLock)
                    mask = 1u << m;
    }
    XFreeModifiermap(map);
    return mask;
}

// One registration, found by WindowKey and Id; it keeps the caller's values for the message and
// the X keycode and mask that are grabbed and matched.
struct THotKeyEntry {
    // The QPointer becomes null once the window is destroyed, so the filter never posts to it.
    QPointer<QObject> Window;
    QObject* WindowKey = nullptr; // compared after the window is gone
    int Id = 0;
    unsigned Modifiers = 0; // MOD_* flags
    unsigned VirtualKey = 0;
    xcb_keycode_t KeyCode = 0;
    uint16_t XModifiers = 0; // Shift, Control, Mod1 ... as X reports them
};

class THotKeys : public QObject, public QAbstractNativeEventFilter {
public:
    static THotKeys& Instance()
    {
        static THotKeys* instance = new THotKeys; // lives as long as the process
        return *instance;
    }

    // The checks run in order (connection, duplicate id, key translation, key held by another
    // entry, X grab); any failure returns false with FEntries unchanged.
    bool Register(QObject* Window, int Id, unsigned Modifiers, unsigned VirtualKey)
    {
        if (!Window || !Connect())
            return false;
        for (const auto& e : FEntries)
            if (e.WindowKey == Window && e.Id == Id)
                return false;
        unsigned long sym = VirtualKeyToKeySym(VirtualKey);
        if (!sym)
            return false;
        KeyCode code = XKeysymToKeycode(FDisplay, sym);
        if (code == 0)
            return false;
        uint16_t xmods = 0;
        if (Modifiers & MOD_ALT)
            xmods |= Mod1Mask;
        if (Modifiers & MOD_CONTROL)
            xmods |= ControlMask;
        if (Modifiers & MOD_SHIFT)
            xmods |= ShiftMask;
        if (Modifiers & 8) // the system's MOD_WIN
            xmods |= Mod4Mask;
        for (const auto& e : FEntries)
            if (e.KeyCode == code && e.XModifiers == xmods)
                return false; // one owner per key, as the system has it
        if (!Grab(code, xmods))
            return false;
        // The grab told whether the key is free; it is taken on resuming.
        if (FSuspended > 0)
            Ungrab(code, xmods);
        // Only a window's first entry connects to destroyed, so each window has one connection and
        // one DropWindow call removes all its entries.
        bool known = false;
        for (const auto& e : FEntries)
            known = known || e.WindowKey == Window;
        if (!known)
            QObject::connect(Window, &QObject::destroyed, this, [this, Window] { DropWindow(Window); });
        THotKeyEntry entry;
        entry.Window = Window;
        entry.WindowKey = Window;
        entry.Id = Id;
        entry.Modifiers = Modifiers;
        entry.VirtualKey = VirtualKey;
        entry.KeyCode = code;
        entry.XModifiers = xmods;
        FEntries.push_back(entry);
        return true;
    }

    // FEntries is non-empty only after Connect succeeded, so FConnection is set whenever an entry
    // is found.
    bool Unregister(QObject* Window, int Id)
    {
        for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
            if (it->WindowKey == Window && it->Id == Id) {
                Ungrab(it->KeyCode, it->XModifiers);
                FEntries.erase(it);
                return true;
            }
        }
        return false;
    }

    void Suspend()
    {
        // Only the first Suspend ungrabs; nested calls just count. A null connection means nothing
        // was ever grabbed.
        if (FSuspended++ == 0 && FConnection)
            for (const auto& e : FEntries)
                Ungrab(e.KeyCode, e.XModifiers);
    }

    void Resume()
    {
        // A Resume without a pending Suspend is ignored, and only the last one regrabs; failed
        // grabs are not reported.
        if (FSuspended == 0 || --FSuspended > 0 || !FConnection)
            return;
        // A key that another client took meanwhile stays registered but
        // silent, as a key lost to another program would be.
        for (const auto& e : FEntries)
            Grab(e.KeyCode, e.XModifiers);
    }

    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) override
    {
        // Returning false lets Qt handle the event as usual; returning true consumes it.
        if (EventType != "xcb_generic_event_t" || FEntries.empty())
            return false;
        auto* ev = static_cast<xcb_generic_event_t*>(Message);
        // Masking with 0x7f drops the bit set on events sent by another client, so those presses
        // match too.
        if ((ev->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
        if (key->event != FRoot)
            return false;
        // Drops CapsLock and NumLock and keeps the eight modifier bits, clearing button bits:
        // Control with NumLock on (0x04 | 0x10 = 0x14) becomes 0x04 and matches a Control
        // registration.
        const uint16_t mods = key->state & ~(LockMask | FNumLock) & 0xff;
        for (const auto& e : FEntries) {
            if (e.KeyCode == key->detail && e.XModifiers == mods && e.Window) {
                // LParam packs the virtual key in the high word: VirtualKey 0x41 with MOD_CONTROL
                // gives 0x00410002.
                auto* msg = new TMessageEvent(WM_HOTKEY_EVENT, e.Id,
                                              static_cast<intptr_t>((e.VirtualKey << 16) | (e.Modifiers & 0xffff)));
                msg->Msg = WM_HOTKEY;
                // Qt takes ownership of the posted event; the window handles it later through its
                // event queue.
                QCoreApplication::postEvent(e.Window, msg);
                return true;
            }
        }
        return false;
    }

private:
    // Needs Qt's X11 native interface; without it (or without an application object) Register
    // fails. The filter is installed once, on the first success.
    bool Connect()
    {
        if (FConnection)
            return true;
        auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->display() || !x11->connection())
            return false;
        FDisplay = x11->display();
        FConnection = x11->connection();
        // The filter matches key->event against this same root window, so presses are recognised
        // only on it.
        FRoot = static_cast<xcb_window_t>(DefaultRootWindow(FDisplay));
        FNumLock = static_cast<uint16_t>(NumLockMask(FDisplay));
        QCoreApplication::instance()->installNativeEventFilter(this);
        return true;
    }

    // X matches grabbed modifiers exactly, so each key is grabbed with every combination of
    // NumLock and CapsLock.
    std::vector<uint16_t> Variants(uint16_t Mods) const
    {
        return {Mods, static_cast<uint16_t>(Mods | FNumLock), static_cast<uint16_t>(Mods | LockMask),
                static_cast<uint16_t>(Mods | FNumLock | LockMask)};
    }

    // Each grab is checked on its own, so another client's BadAccess comes
    // back here as the answer instead of reaching anyone's error handler.
    bool Grab(xcb_keycode_t Code, uint16_t Mods)
    {
        // Variants already grabbed; they are released if a later one fails, so a failed Grab
        // leaves no partial grab.
        std::vector<uint16_t> done;
        for (uint16_t m : Variants(Mods)) {
            xcb_void_cookie_t cookie =
                xcb_grab_key_checked(FConnection, 1, FRoot, m, Code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* error = xcb_request_check(FConnection, cookie)) {
                // xcb_request_check hands back an allocated error that the caller must free.
                free(error);
                for (uint16_t d : done)
                    xcb_ungrab_key(FConnection, Code, FRoot, d);
                // xcb_ungrab_key only queues the request; the flush sends it now.
                xcb_flush(FConnection);
                return false;
            }
            done.push_back(m);
        }
        return true;
    }

    void Ungrab(xcb_keycode_t Code, uint16_t Mods)
    {
        for (uint16_t m : Variants(Mods))
            xcb_ungrab_key(FConnection, Code, FRoot, m);
        xcb_flush(FConnection);
    }

    // Runs from the window's destroyed signal; erase's returned iterator lets the scan continue
    // past removed entries.
    void DropWindow(QObject* Window)
    {
        for (auto it = FEntries.begin(); it != FEntries.end();) {
            if (it->WindowKey == Window) {
                Ungrab(it->KeyCode, it->XModifiers);
                it = FEntries.erase(it);
            } else {
                ++it;
            }
        }
    }

    Display* FDisplay = nullptr;
    xcb_connection_t* FConnection = nullptr;
    xcb_window_t FRoot = 0;
    // Holds Mod2Mask until Connect looks up NumLock's real modifier.
    uint16_t FNumLock = Mod2Mask;
    // Depth of nested SuspendHotKeys calls; grabs are held only at zero.
    int FSuspended = 0;
    std::vector<THotKeyEntry> FEntries;
};

} // namespace

bool RegisterHotKey(QObject* Window, int Id, unsigned Modifiers, unsigned VirtualKey)
{
    return THotKeys::Instance().Register(Window, Id, Modifiers, VirtualKey);
}

bool UnregisterHotKey(QObject* Window, int Id)
{
    return THotKeys::Instance().Unregister(Window, Id);
}

void SuspendHotKeys()
{
    THotKeys::Instance().Suspend();
}

void ResumeHotKeys()
{
    THotKeys::Instance().Resume();
}

unsigned long VirtualKeyToKeySym(unsigned VirtualKey)
{
    // A code above 0xff gives 0 instead of being cut down to its low byte.
    const unsigned vk = VirtualKey & 0xff;
    if (VirtualKey > 0xff)
        return 0;
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    // Letters map by offset to lowercase keysyms: 'C' (0x43) gives XK_a + 2, which is XK_c.
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    // 0x65 gives XK_KP_5.
    if (vk >= 0x60 && vk <= 0x69) // numeric pad digits
        return XK_KP_0 + (vk - 0x60);
    // The 24 codes 0x70 to 0x87 map in order; 0x7B gives XK_F12.
    if (vk >= 0x70 && vk <= 0x87) // F1 .. F24
        return XK_F1 + (vk - 0x70);
    switch (vk) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0C: return XK_Clear;
    case 0x0D: return XK_Return;
    case 0x13: return XK_Pause;
    case 0x14: return XK_Caps_Lock;
    case 0x1B: return XK_Escape;
    case 0x20: return XK_space;
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2C: return XK_Print;
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    case 0x5D: return XK_Menu;
    case 0x6A: return XK_KP_Multiply;
    case 0x6B: return XK_KP_Add;
    case 0x6C: return XK_KP_Separator;
    case 0x6D: return XK_KP_Subtract;
    case 0x6E: return XK_KP_Decimal;
    case 0x6F: return XK_KP_Divide;
    case 0x90: return XK_Num_Lock;
    case 0x91: return XK_Scroll_Lock;
    case 0xBA: return XK_semicolon;
    case 0xBB: return XK_equal;
    case 0xBC: return XK_comma;
    case 0xBD: return XK_minus;
    case 0xBE: return XK_period;
    case 0xBF: return XK_slash;
    case 0xC0: return XK_grave;
    case 0xDB: return XK_bracketleft;
    case 0xDC: return XK_backslash;
    case 0xDD: return XK_bracketright;
    case 0xDE: return XK_apostrophe;
    default: return 0;
    }
}
