// An in-process source manager with one scripted source: it records every
// triplet (and each MSG_SET container's bytes), answers capabilities from a
// table (anything else as a one value 0), fails the triplets it is told to,
// and transfers small 24-bit native pages.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "imaging/format/ietwain.h"
#include "platform/scan/Messages.h"
#include "platform/scan/TwainMemory.h"
#include "platform/scan/dsm/SourceManager.h"

// Stands in for a TWAIN source manager entry point so the acquisition code can be driven without a
// real scanner. A test constructs one FakeDsm, which makes it the process-wide current instance,
// and calls Install to point a TIETWainShared at the static Entry. Entry then routes every triplet
// to that instance, except status queries and PROCESSEVENT, which are answered but not logged. The
// public fields work both ways: tests fill Fail, Caps, Sources, OnEnable and Pages beforehand and
// afterwards read Calls, Sets, OpenedWith, AppIdentity, Ui and WindowsEnabledAtEnable.
struct FakeDsm {
    struct Sent {
        // One MSG_SET capability as received: its id, container type and a copy of the whole
        // container memory.
        uint16_t Cap, ConType;
        std::vector<uint8_t> Bytes;
    };
    struct Answer {
        // A scripted reply for MSG_GET on one capability; Bytes are copied into a fresh global
        // handle on every request.
        uint16_t ConType;
        std::vector<uint8_t> Bytes;
    };
    // Triplet names in call order, as built by Name.
    std::vector<std::string> Calls;
    // Keyed by a name from Name; the value is returned in place of the normal handling, except
    // TWRC_CHECKSTATUS, which still carries the triplet out.
    std::map<std::string, uint16_t> Fail;
    std::map<uint16_t, Answer> Caps;
    std::vector<Sent> Sets;
    std::vector<std::string> Sources = {"Alpha", "Beta"};
    TW_IDENTITY OpenedWith{};
    TW_IDENTITY AppIdentity{};
    // What ENABLEDS posts, in order (MSG_XFERREADY, MSG_CLOSEDSREQ, or a
    // window message number such as WM_TIMER or WM_QUIT with the high bit).
    std::vector<uint32_t> OnEnable = {MSG_XFERREADY};
    // Pages announced as pending: MSG_ENDXFER reports more while PagesDone is below this.
    int Pages = 1;
    int PagesDone = 0;
    bool WindowsEnabledAtEnable = true;
    // The window passed as hParent at ENABLEDS; the posts in OnEnable go to it.
    scan::MsgWindow* Target = nullptr;
    // Reported by DAT_STATUS; a failing triplet sets it to TWCC_BUMMER unless a test chose another
    // code first.
    uint16_t Condition = TWCC_SUCCESS;
    TW_USERINTERFACE Ui{};

    // One slot shared by the static Entry; it holds the newest instance and is cleared by that
    // instance's destructor, so only one FakeDsm should be alive at a time, and one must be alive
    // whenever Entry is called.
    static FakeDsm*& Current()
    {
        static FakeDsm* c = nullptr;
        return c;
    }
    FakeDsm() { Current() = this; }
    ~FakeDsm() { Current() = nullptr; }

    // Makes Shared use this manager as if loaded already.
    void Install(TIETWainShared& Shared)
    {
        // Both the module and the entry point are set to Entry, so nothing is loaded from disk.
        Shared.ManagerModule = reinterpret_cast<void*>(&Entry);
        Shared.ManagerEntry = reinterpret_cast<void*>(&Entry);
    }

    // The calls without capability traffic.
    std::vector<std::string> Main() const
    {
        std::vector<std::string> out;
        for (const std::string& c : Calls)
            if (c.rfind("GETCAP", 0) != 0 && c.rfind("SETCAP", 0) != 0)
                out.push_back(c);
        return out;
    }

    static std::string Name(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, void* Data)
    {
        char hex[8];
        if (DAT == DAT_CAPABILITY) {
            // The capability id becomes four hex digits, e.g. cap 0x0001 under MSG_GET gives
            // "GETCAP0001"; a 16-bit value always fits the buffer.
            std::snprintf(hex, sizeof hex, "%04X", static_cast<TW_CAPABILITY*>(Data)->Cap);
            return std::string(MSG == MSG_SET ? "SETCAP" : "GETCAP") + hex;
        }
        if (DG == DG_IMAGE)
            return DAT == DAT_IMAGEINFO ? "IMAGEINFO" : DAT == DAT_IMAGENATIVEXFER ? "NATIVE" : DAT == DAT_IMAGEMEMXFER ? "MEMORY" : "IMAGE";
        switch (MSG) {
        case MSG_OPENDSM: return "OPENDSM";
        case MSG_CLOSEDSM: return "CLOSEDSM";
        case MSG_OPENDS: return "OPENDS";
        case MSG_CLOSEDS: return "CLOSEDS";
        case MSG_GETFIRST: return "GETFIRST";
        case MSG_GETNEXT: return "GETNEXT";
        case MSG_GETDEFAULT: return "GETDEFAULT";
        case MSG_USERSELECT: return "USERSELECT";
        case MSG_ENABLEDS: return "ENABLEDS";
        case MSG_DISABLEDS: return "DISABLEDS";
        case MSG_ENDXFER: return "ENDXFER";
        case MSG_RESET: return "RESET";
        case MSG_PROCESSEVENT: return "PROCESSEVENT";
        }
        return "OTHER";
    }

    static TW_UINT16 Entry(TW_IDENTITY* Origin, TW_IDENTITY*, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                           TW_MEMREF Data)
    {
        FakeDsm& f = *Current();
        // Status queries are answered before logging and before Fail is checked, so they cannot be
        // failed and do not show up in Calls.
        if (DAT == DAT_STATUS) {
            static_cast<TW_STATUS*>(Data)->ConditionCode = f.Condition;
            return TWRC_SUCCESS;
        }
        const std::string name = Name(DG, DAT, MSG, Data);
        // The event is answered by the message number alone: a source message hands its wParam
        // back as TWMessage; anything else is not a source event. None of this is logged.
        if (MSG == MSG_PROCESSEVENT) {
            auto* ev = static_cast<TW_EVENT*>(Data);
            const auto* m = static_cast<const scan::MSG*>(ev->pEvent);
            if (m->message == scan::kSourceMessage) {
                ev->TWMessage = TW_UINT16(m->wParam);
                return TWRC_DSEVENT;
            }
            ev->TWMessage = MSG_NULL;
            return TWRC_NOTDSEVENT;
        }
        f.Calls.push_back(name);
        if (MSG == MSG_OPENDS)
            f.AppIdentity = *Origin;
        // TWRC_CHECKSTATUS is a success with a remark: carried out too.
        uint16_t remark = TWRC_SUCCESS;
        // it is declared in the if and is still in scope in the else branch.
        if (auto it = f.Fail.find(name); it != f.Fail.end() && it->second == TWRC_CHECKSTATUS)
            remark = TWRC_CHECKSTATUS;
        else if (it != f.Fail.end()) {
            if (f.Condition == TWCC_SUCCESS)
                f.Condition = TWCC_BUMMER;
            return it->second;
        }
        switch (MSG) {
        case MSG_GETFIRST:
        case MSG_GETNEXT: {
            // The cursor persists across calls and is reset by GETFIRST; with the two default
            // names, GETFIRST and GETNEXT give Ids 1 and 2 and a third call ends the list.
            static size_t next = 0;
            if (MSG == MSG_GETFIRST)
                next = 0;
            if (next >= f.Sources.size())
                return TWRC_ENDOFLIST;
            auto* id = static_cast<TW_IDENTITY*>(Data);
            std::memset(id, 0, sizeof *id);
            id->Id = uint32_t(next + 1);
            std::strncpy(id->ProductName, f.Sources[next].c_str(), 33);
            ++next;
            return TWRC_SUCCESS;
        }
        case MSG_OPENDS:
            f.OpenedWith = *static_cast<TW_IDENTITY*>(Data);
            // The opened source is always given Id 77, which also goes out as lParam on ENABLEDS
            // posts.
            static_cast<TW_IDENTITY*>(Data)->Id = 77;
            return TWRC_SUCCESS;
        case MSG_ENABLEDS: {
            f.Ui = *static_cast<TW_USERINTERFACE*>(Data);
            f.Target = static_cast<scan::MsgWindow*>(f.Ui.hParent);
            // Records false if any visible top-level widget was disabled while the source was
            // being enabled.
            f.WindowsEnabledAtEnable = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && !w->isEnabled())
                    f.WindowsEnabledAtEnable = false;
            for (uint32_t m : f.OnEnable) {
                // A set high bit marks a plain window message, posted with its low 16 bits; other
                // entries go out as source messages whose wParam is the TWAIN message that
                // PROCESSEVENT will report.
                if (m & 0x80000000u)
                    scan::PostMessage(f.Target, m & 0xFFFF, 0, 0);
                else
                    f.Target->Post(f.Target, scan::kSourceMessage, m, 77);
            }
            // Returns TWRC_CHECKSTATUS when that was scripted, after the posts have been made.
            return remark;
        }
        case MSG_GET:
            if (DAT == DAT_CAPABILITY) {
                auto* cap = static_cast<TW_CAPABILITY*>(Data);
                auto it = f.Caps.find(cap->Cap);
                // Capabilities missing from Caps get a one-value container of six bytes, the first
                // set to TWTY_UINT16 and the rest zero.
                const Answer a = it != f.Caps.end() ? it->second : Answer{TWON_ONEVALUE, {TWTY_UINT16, 0, 0, 0, 0, 0}};
                cap->ConType = a.ConType;
                cap->hContainer = scan::GlobalAlloc(a.Bytes.size());
                std::memcpy(scan::GlobalLock(cap->hContainer), a.Bytes.data(), a.Bytes.size());
                return TWRC_SUCCESS;
            }
            if (DAT == DAT_IMAGEINFO) {
                auto* info = static_cast<TW_IMAGEINFO*>(Data);
                std::memset(info, 0, sizeof *info);
                // Non-whole resolutions let tests check how Fix32 values are converted and
                // rounded.
                info->XResolution = TwainDoubleToFix32(299.5);
                info->YResolution = TwainDoubleToFix32(300.5);
                info->ImageWidth = 4;
                info->ImageLength = 3;
                info->SamplesPerPixel = 3;
                info->BitsPerPixel = 24;
                info->PixelType = TWPT_RGB;
                return TWRC_SUCCESS;
            }
            if (DAT == DAT_IMAGENATIVEXFER) {
                // A 4 x 3 24-bit DIB whose pixels carry the page number in red.
                const int page = ++f.PagesDone;
                // 40-byte header plus three rows of 12 bytes; 4 pixels of 3 bytes already fill a
                // 4-byte row, so no padding is needed.
                std::vector<uint8_t> dib(40 + 12 * 3, 0);
                const uint32_t v40 = 40, w = 4, h = 3;
                const uint16_t planes = 1, bits = 24;
                std::memcpy(&dib[0], &v40, 4);
                std::memcpy(&dib[4], &w, 4);
                std::memcpy(&dib[8], &h, 4);
                std::memcpy(&dib[12], &planes, 2);
                std::memcpy(&dib[14], &bits, 2);
                for (size_t i = 40; i + 2 < dib.size(); i += 3)
                    dib[i + 2] = uint8_t(page * 10);
                TW_HANDLE hd = scan::GlobalAlloc(dib.size());
                std::memcpy(scan::GlobalLock(hd), dib.data(), dib.size());
                *static_cast<TW_HANDLE*>(Data) = hd;
                return TWRC_XFERDONE;
            }
            return TWRC_FAILURE;
        case MSG_SET:
            if (DAT == DAT_CAPABILITY) {
                auto* cap = static_cast<TW_CAPABILITY*>(Data);
                const auto* p = static_cast<const uint8_t*>(scan::GlobalLock(cap->hContainer));
                f.Sets.push_back({cap->Cap, cap->ConType, std::vector<uint8_t>(p, p + scan::GlobalSize(cap->hContainer))});
            }
            return TWRC_SUCCESS;
        case MSG_ENDXFER:
            // With Pages = 2, the first ENDXFER after a transfer reports 0xFFFF pending and the
            // second reports 0.
            static_cast<TW_PENDINGXFERS*>(Data)->Count = f.PagesDone < f.Pages ? 0xFFFF : 0;
            return TWRC_SUCCESS;
        default: return TWRC_SUCCESS;
        }
    }
};

// Container bytes.
inline std::vector<uint8_t> OneValueBytes(uint16_t Type, uint32_t Item)
{
    // Six bytes, the same layout as the default answer: the 2-byte type, then the 4-byte item in
    // host byte order.
    std::vector<uint8_t> b(6);
    std::memcpy(&b[0], &Type, 2);
    std::memcpy(&b[2], &Item, 4);
    return b;
}
