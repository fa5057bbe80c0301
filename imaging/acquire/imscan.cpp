/*
 * Drives image acquisition through the TWAIN source manager. Each entry point builds a
 * TIETWContext and climbs the state ladder: load the manager, open it, open a source, set
 * capabilities, enable the source. It then climbs back down in reverse order. The modal
 * IETW_Acquire runs its own message loop, using a shared hidden proxy window, until the transfer
 * code marks the image acquired or the loop is stopped. The modeless IETWAINAcquireOpen gives a
 * heap context to a TIEProxyWin child, whose window procedure feeds messages to the source and
 * whose destructor tears everything down. TIETWainShared keeps the manager library and the proxy
 * window alive between acquisitions; only forced unload and destroy release them.
 */
#include "imaging/acquire/imscan.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>

#include <cstdio>
#include <cstring>

#include "imaging/acquire/imscan_context.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_defs.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/vivezuzproc_convert.h"
#include "platform/scan/TwainManager.h"

namespace {

// Optional clock for log timestamps. When set, IETW_Log uses its value, counted in days since
// 1899-12-30, instead of the current time.
std::function<double()> gLogClock;

// Indexed by condition code. A null entry or a code past the end makes IETW_StatusText fall back
// to "Unknown Condition n".
const char* const kStatusTexts[] = {
    "Operation worked.",
    "General failure. Unload Source immediately.",
    "Not enough memory to complete operation.",
    "Source Manager unable to find the specified Source.",
    "Source is connected to maximum supported number of applications.",
    "Source or Source Manager reported an error to the user and handled the error; no application action "
    "required.",
    "Capability not supported by Source or operation (get,set) is not supported on capability, or capability had "
    "dependencies on other capabilities and cannot be operated upon at this time",
    nullptr,
    nullptr,
    "Unrecognized operation triplet.",
    "Data parameter out of supported range.",
    "Illegal operation for current Source Manager Source state.",
    "Unknown destination in DSM_Entry.",
    "Capability not supported by Source.",
    "Operation not supported on capability.",
    "Capability has dependencies on other capabilities and cannot be operated upon at this time.",
    "File System operation is denied (file is protected).",
    "Operation failed because file already exists.",
    "File not found.",
    "Operation failed because directory is not empty.",
    "Transfer failed because of a feeder error",
    "Transfer failed because of a feeder error",
};

// The hidden window of modal acquisitions ("Acquire Proxy"); the source
// manager posts to its message endpoint.
class TIEModalProxy : public QWidget {
public:
    // Never drawn on screen. DisableTaskWindows skips this type, so it stays enabled while the
    // other top-level windows are disabled.
    TIEModalProxy()
    {
        setObjectName("STATIC");
        setWindowTitle("Acquire Proxy");
        setAttribute(Qt::WA_DontShowOnScreen);
    }
    // The window endpoint passed to the manager as parent and to the source at enable.
    // IETW_Acquire clears its Enabled flag while the modal loop runs.
    scan::MsgWindow Msg;
};

}  // namespace

// The modeless acquisition's hidden child control: its window procedure
// routes the source's messages, its destructor ends the acquisition.
class TIEProxyWin : public QWidget {
public:
    // Hidden at once. Every message reaching FMsg goes to WndProc, which forwards it to the source
    // only from state 5.
    TIEProxyWin(QWidget* Parent, TIETWContext* Context) : QWidget(Parent), FContext(Context)
    {
        hide();
        FMsg.WndProc = [this](const scan::MSG& M) { WndProc(M); };
    }
    ~TIEProxyWin() override;
    scan::MsgWindow* Handle() { return &FMsg; }
    TIETWContext* Context() const { return FContext; }

private:
    void WndProc(const scan::MSG& M);
    scan::MsgWindow FMsg;
    TIETWContext* FContext;
    bool FEnding = false;
};

bool IETW_MessageHook(TIETWContext& C, const scan::MSG& M);

// Keeps only the low 16 bits as four upper-case hex digits; for example, 0x12345 gives "2345".
std::string IETW_Hex4(unsigned V)
{
    char b[8];
    std::snprintf(b, sizeof b, "%04X", V & 0xFFFFu);
    return b;
}

// For example, code 7 hits a null entry and gives "Unknown Condition 7", and code 40 is past the
// table and does the same.
std::string IETW_StatusText(uint16_t Code)
{
    if (Code < std::size(kStatusTexts) && kStatusTexts[Code])
        return kStatusTexts[Code];
    return "Unknown Condition " + std::to_string(Code);
}

void IETW_SetLogClock(std::function<double()> NowAsDateTime)
{
    gLogClock = std::move(NowAsDateTime);
}

// Writes nothing unless iegTWainLogName is set. The file is opened in append mode and closed for
// every line. With gLogClock returning 1.5, the value becomes 129600000 ms, which gives 1899-12-31
// 12:00:00.
void IETW_Log(const std::string& Text)
{
    if (iegTWainLogName.empty())
        return;
    QDateTime now = QDateTime::currentDateTime();
    if (gLogClock) {
        // Days since 1899-12-30 and the fraction of the day.
        const double v = gLogClock();
        const qint64 ms = qint64(std::llround(v * 86400000.0));
        now = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(ms);
    }
    const QLocale locale;
    const std::string line = locale.toString(now.date(), QLocale::ShortFormat).toStdString() + " " +
                             locale.toString(now.time(), QLocale::LongFormat).toStdString() + " : " + Text + "\n";
    if (FILE* f = std::fopen(iegTWainLogName.c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

// Puts the context at state 1, with nothing loaded. AppId is filled as version 1.0, English/USA,
// protocol 1.9, with the control and image groups. Each text field holds a single space until
// IETW_CopyAppTexts replaces it. The active window is saved so IETW_ReactivateSaved can restore
// focus afterwards.
void IETW_SetupContext(TIETWContext& C)
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        C.SavedActive = app->activeWindow();
    C.State = 1;
    C.Params = nullptr;
    C.InvertedBlackWhite = C.InTransfer = C.NativePixelFormat = C.Done = false;
    C.DisabledWindows.clear();
    C.WindowsDisabled = false;
    std::memset(&C.AppId, 0, sizeof C.AppId);
    C.AppId.Version.MajorNum = 1;
    C.AppId.Version.MinorNum = 0;
    C.AppId.Version.Language = TWLG_ENGLISH;
    C.AppId.Version.Country = TWCY_USA;
    C.AppId.ProtocolMajor = 1;
    C.AppId.ProtocolMinor = 9;
    C.AppId.SupportedGroups = DG_CONTROL | DG_IMAGE;
    C.AppId.Version.Info[0] = ' ';
    C.AppId.Manufacturer[0] = ' ';
    C.AppId.ProductFamily[0] = ' ';
    C.AppId.ProductName[0] = ' ';
    C.ConditionAsked = false;
    C.FailedState = C.FailedCode = C.FailedCondition = 0;
}

// Requires C.Params to be non-null. Each field is 34 bytes: the field is zero-filled, then at most
// 33 bytes are copied, so it stays terminated. A 40-character name is cut to its first 33
// characters.
void IETW_CopyAppTexts(TIETWContext& C)
{
    auto copy = [](char (&To)[34], const std::string& From) {
        std::memset(To, 0, sizeof To);
        std::memcpy(To, From.data(), std::min<size_t>(From.size(), 33));
    };
    copy(C.AppId.Version.Info, C.Params->GetAppVersionInfo());
    copy(C.AppId.Manufacturer, C.Params->GetAppManufacturer());
    copy(C.AppId.ProductFamily, C.Params->GetAppProductFamily());
    copy(C.AppId.ProductName, C.Params->GetAppProductName());
}

void IETW_TakeSourceName(TIETWContext& C)
{
    // Without a parameters record the name is empty. IETW_OpenSource then opens the source with a
    // zeroed identity.
    C.SourceName = C.Params ? C.Params->GetSourceName(C.Params->GetSelectedSource()) : std::string();
}

namespace {

// Asks the condition code of a failure: of the manager in state 3, of the
// source from state 4.
uint16_t ConditionCode(TIETWContext& C)
{
    // Before state 3 there is no open manager to ask, so the result is TWCC_SEQERROR. From state 4
    // the source is asked; in state 3 the manager is asked, with a null destination. If the status
    // request itself fails or throws, the result is TWCC_BUMMER.
    if (!C.ManagerEntry || C.State < 3)
        return TWCC_SEQERROR;
    TW_STATUS status{};
    uint16_t rc = TWRC_FAILURE;
    try {
        rc = C.ManagerEntry(&C.AppId, C.State >= 4 ? &C.SourceId : nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    } catch (...) {
        rc = TWRC_FAILURE;
    }
    return rc == TWRC_SUCCESS ? status.ConditionCode : TWCC_BUMMER;
}

bool Call(TIETWContext& C, TW_IDENTITY* Dest, const char* Name, uint32_t DG, uint16_t DAT, uint16_t MSG, void* Data)
{
    // Starts as failure, so a missing entry point or a thrown exception reads as failure. The
    // boolean result is true only for TWRC_SUCCESS. Callers that need other codes, such as
    // TWRC_DSEVENT, read C.ReturnCode instead.
    C.ReturnCode = TWRC_FAILURE;
    if (!C.ManagerEntry)
        return false;
    try {
        C.ReturnCode = C.ManagerEntry(&C.AppId, Dest, DG, DAT, MSG, Data);
    } catch (...) {
        C.ReturnCode = TWRC_FAILURE;
    }
    // Only failures and cancellations are failures to report; the event
    // codes, the end of a list and a finished transfer are answers.
    if ((C.ReturnCode == TWRC_FAILURE || C.ReturnCode == TWRC_CANCEL) && C.Params) {
        const uint16_t condition = C.ReturnCode == TWRC_FAILURE ? ConditionCode(C) : TWCC_SUCCESS;
        // Only the first failing OPENDS or ENABLEDS of a context is kept, together with the state
        // at that moment. Failures during the later teardown therefore cannot overwrite it.
        if (!C.ConditionAsked && C.ReturnCode == TWRC_FAILURE && (MSG == MSG_OPENDS || MSG == MSG_ENABLEDS)) {
            C.ConditionAsked = true;
            C.FailedState = uint16_t(C.State);
            C.FailedCode = C.ReturnCode;
            C.FailedCondition = condition;
        }
        // A cancellation is reported as "Operation cancelled." without asking for a condition. A
        // failure reports the text of its condition code. Without Params nothing is recorded or
        // logged.
        C.Params->LastReturnCode = C.ReturnCode;
        C.Params->LastReturnText =
            C.ReturnCode == TWRC_CANCEL ? std::string("Operation cancelled.") : IETW_StatusText(condition);
        IETW_Log(std::string(Name) + " : " + C.Params->LastReturnText);
    }
    return C.ReturnCode == TWRC_SUCCESS;
}

TIEModalProxy* ModalProxy(TIETWContext& C)
{
    // Null when there is no shared record, or when the shared window is not a TIEModalProxy.
    return C.Shared ? dynamic_cast<TIEModalProxy*>(C.Shared->ProxyWindow) : nullptr;
}

// Only visible, enabled top-level widgets are disabled, and they are kept as QPointers.
// EnableTaskWindows re-enables just those and skips any deleted in the meantime. WindowsDisabled
// is set even without a QApplication, so teardown still runs the enable step.
void DisableTaskWindows(TIETWContext& C)
{
    C.DisabledWindows.clear();
    C.WindowsDisabled = true;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isEnabled() && !dynamic_cast<TIEModalProxy*>(w)) {
            w->setEnabled(false);
            C.DisabledWindows.emplace_back(w);
        }
}

void EnableTaskWindows(TIETWContext& C)
{
    for (QPointer<QWidget>& w : C.DisabledWindows)
        if (w)
            w->setEnabled(true);
    C.DisabledWindows.clear();
    C.WindowsDisabled = false;
}

}  // namespace

bool IETW_Mgr(TIETWContext& C, uint32_t DG, uint16_t DAT, uint16_t MSG, void* Data)
{
    // Addressed to the manager itself, with a null destination.
    return Call(C, nullptr, "IETW_Mgr", DG, DAT, MSG, Data);
}

bool IETW_DS(TIETWContext& C, uint32_t DG, uint16_t DAT, uint16_t MSG, void* Data)
{
    // Addressed to the source whose identity IETW_OpenSource stored in C.SourceId.
    return Call(C, &C.SourceId, "IETW_DS", DG, DAT, MSG, Data);
}

bool IETW_LoadSourceManager(TIETWContext& C)
{
    IETW_Log("IETW_LoadSourceManager");
    // Already at state 2 or higher, so nothing is loaded again.
    if (C.State >= 2) {
        IETW_Log("  IETW_LoadSourceManager : already loaded");
        return true;
    }
    // Another context already loaded the library, so its module and entry are reused without
    // loading.
    if (C.Shared && C.Shared->ManagerModule) {
        C.ManagerModule = C.Shared->ManagerModule;
        C.ManagerEntry = IETW_Entry(C.Shared);
        C.State = 2;
        IETW_Log("  IETW_LoadSourceManager : already loaded");
        return true;
    }
    void* module = nullptr;
    DSMENTRYPROC entry = nullptr;
    if (scan::LoadTwainManager(module, entry)) {
        IETW_Log("  IETW_LoadSourceManager : Load OK");
        C.State = 2;
    }
    // These are stored in the shared record even when loading failed, in which case they are null.
    // Later contexts then retry the load instead of reusing a dead entry.
    C.ManagerModule = module;
    C.ManagerEntry = entry;
    if (C.Shared) {
        C.Shared->ManagerModule = module;
        C.Shared->ManagerEntry = reinterpret_cast<void*>(entry);
    }
    return C.State == 2;
}

// Without Force, only this context's pointers are dropped and the library stays in Shared for the
// next acquisition. A context above state 2 is left unchanged and the result is false.
bool IETW_UnloadSourceManager(TIETWContext& C, bool Force)
{
    IETW_Log("IETW_UnloadSourceManager");
    if (Force && C.Shared && C.Shared->ManagerModule) {
        // A fake manager of the tests has an entry but no library.
        if (C.Shared->ManagerModule != C.Shared->ManagerEntry)
            scan::UnloadTwainManager(C.Shared->ManagerModule);
        C.Shared->ManagerModule = nullptr;
        C.Shared->ManagerEntry = nullptr;
        C.ManagerModule = nullptr;
        C.ManagerEntry = nullptr;
        C.State = 1;
        IETW_Log("  IETW_UnloadSourceManager : Unload OK");
    } else if (C.State == 2) {
        C.ManagerModule = nullptr;
        C.ManagerEntry = nullptr;
        C.State = 1;
        IETW_Log("  IETW_UnloadSourceManager not Unloaded, for future uses");
    }
    return C.State == 1;
}

// The modal proxy is created on first use and reused afterwards. Without Shared there is no
// window, and the manager gets a null parent.
scan::MsgWindow* IETW_CreateProxyWindow(TIETWContext& C)
{
    IETW_Log("CreateProxyWindow");
    if (!C.Shared)
        return nullptr;
    if (!ModalProxy(C)) {
        auto* proxy = new TIEModalProxy();
        C.Shared->ProxyWindow = proxy;
    }
    return &ModalProxy(C)->Msg;
}

// Only a forced call deletes the shared window. Acquisitions pass false, so it survives;
// FreeResourcesImpl forces it.
void IETW_DestroyProxyWindow(TIETWContext& C, bool Force)
{
    IETW_Log("DestroyProxyWindow");
    if (Force && C.Shared && C.Shared->ProxyWindow) {
        delete C.Shared->ProxyWindow;
        C.Shared->ProxyWindow = nullptr;
    }
}

bool IETW_OpenSourceManager(TIETWContext& C, scan::MsgWindow* Parent)
{
    IETW_Log("IETW_OpenSourceManager");
    // Works only from state 2. The parent is kept so IETW_CloseSourceManager passes the same
    // window. DAT_PARENT takes a pointer to the window handle.
    if (C.State == 2) {
        C.ManagerParent = Parent;
        scan::MsgWindow* hwnd = Parent;
        if (IETW_Mgr(C, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &hwnd))
            C.State = 3;
    }
    IETW_Log(C.State >= 3 ? "  IETW_OpenSourceManager : Ok" : "  IETW_OpenSourceManager : FAILED!");
    return C.State >= 3;
}

bool IETW_CloseSourceManager(TIETWContext& C)
{
    IETW_Log("IETW_CloseSourceManager");
    // Set first, so a running modal loop ends even if closing fails.
    C.StopLoop = true;
    if (C.State == 3) {
        scan::MsgWindow* hwnd = C.ManagerParent;
        if (IETW_Mgr(C, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &hwnd))
            C.State = 2;
    }
    IETW_Log(C.State <= 2 ? "  IETW_CloseSourceManager : Ok" : "  IETW_CloseSourceManager : FAILED!");
    return C.State <= 2;
}

bool IETW_OpenSource(TIETWContext& C)
{
    IETW_Log("IETW_OpenSource");
    // Works only from state 3, with the manager open and no source open.
    if (C.State != 3) {
        IETW_Log("  IETW_OpenSource : already loaded");
        return false;
    }
    const std::string& name = C.SourceName;
    std::memset(&C.SourceId, 0, sizeof C.SourceId);
    // Walks the manager's identity list until the product name matches, with at most 4096 steps.
    // When the name is never found, the id is zeroed, so MSG_OPENDS receives a zeroed identity.
    if (!name.empty()) {
        TW_IDENTITY id{};
        bool ok = IETW_Mgr(C, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
        // Ends at a match, the end of the list, or a failure.
        for (int guard = 0; ok && guard < 4096; ++guard) {
            if (IETWProductName(id) == name)
                break;
            std::memset(&id, 0, sizeof id);
            ok = IETW_Mgr(C, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id);
        }
        if (!ok)
            std::memset(&id, 0, sizeof id);
        C.SourceId = id;
    }
    if (IETW_Mgr(C, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &C.SourceId))
        C.State = 4;
    IETW_Log(C.State == 4 ? "  IETW_OpenSource : Ok" : "  IETW_OpenSource : FAILED!");
    return C.State == 4;
}

static bool IETW_EnableSource(TIETWContext& C, scan::MsgWindow* Window)
{
    IETW_Log("IETW_EnableSource");
    if (C.State != 4) {
        IETW_Log("  IETW_EnableSource : already enabled");
        return false;
    }
    // ShowUI is all bits set or zero. Task windows are disabled before MSG_ENABLEDS, so the
    // application stays unusable while the source is enabled.
    C.UserInterface.ShowUI = C.HideUI ? 0 : 0xFFFF;
    C.UserInterface.ModalUI = C.Modal ? 0xFFFF : 0;
    C.UserInterface.hParent = Window;
    DisableTaskWindows(C);
    IETW_Log("  IETW_EnableSource : ShowUI=" + std::to_string(C.UserInterface.ShowUI ? -1 : 0) +
             " hParent=" + std::to_string(reinterpret_cast<uintptr_t>(Window)) +
             " ModalUI=" + std::to_string(C.UserInterface.ModalUI ? -1 : 0));
    IETW_DS(C, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &C.UserInterface);
    // Any code other than failure or cancellation counts as enabled here. For example,
    // TWRC_CHECKSTATUS reaches state 5 even though Call returned false.
    if (C.ReturnCode != TWRC_FAILURE && C.ReturnCode != TWRC_CANCEL)
        C.State = 5;
    IETW_Log(C.State == 5 ? "  IETW_EnableSource : Ok" : "  IETW_EnableSource : FAILED!");
    return C.State == 5;
}

bool IETW_DisableSource(TIETWContext& C)
{
    IETW_Log("IETW_DisableSource");
    // Stops the modal loop. The task windows are re-enabled even when disabling fails.
    C.StopLoop = true;
    if (C.State == 5 && IETW_DS(C, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &C.UserInterface))
        C.State = 4;
    if (C.WindowsDisabled)
        EnableTaskWindows(C);
    // After the drop to state 4, IETW_MessageHook no longer offers messages to the source, so
    // pending messages are dispatched normally.
    IETW_EmptyMessageQueue(C);
    IETW_Log(C.State <= 4 ? "  IETW_DisableSource : Ok" : "  IETW_DisableSource : FAILED!");
    return C.State <= 4;
}

bool IETW_CloseSource(TIETWContext& C)
{
    IETW_Log("IETW_CloseSource");
    C.StopLoop = true;
    // Disables first, so one call from state 5 can reach state 3.
    if (C.State == 5)
        IETW_DisableSource(C);
    if (C.State == 4 && IETW_Mgr(C, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &C.SourceId))
        C.State = 3;
    IETW_Log(C.State <= 3 ? "  IETW_CloseSource : Ok" : "  IETW_CloseSource : FAILED!");
    return C.State <= 3;
}

bool IETW_AbortAllPendingXfers(TIETWContext& C)
{
    IETW_Log("IETW_AbortAllPendingXfers");
    C.StopLoop = true;
    // From state 7, ending the transfer leads to state 6 if the source reports more pending
    // transfers, otherwise to state 5. From state 6, a reset discards the rest. For example, Count
    // 2 after MSG_ENDXFER gives state 6, then MSG_RESET gives state 5.
    if (C.State == 7 && IETW_DS(C, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &C.PendingXfers))
        C.State = C.PendingXfers.Count != 0 ? 6 : 5;
    if (C.State == 6 && IETW_DS(C, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &C.PendingXfers))
        C.State = 5;
    IETW_EmptyMessageQueue(C);
    IETW_Log(C.State <= 5 ? "  IETW_AbortAllPendingXfers : Ok" : "  IETW_AbortAllPendingXfers : FAILED!");
    return C.State <= 5;
}

bool IETW_MessageHook(TIETWContext& C, const scan::MSG& M)
{
    IETW_Log("IETW_MessageHook");
    // Below state 5 the source is not asked, and false tells the caller to dispatch the message
    // itself.
    if (C.State < 5)
        return false;
    IETW_Log("IETW_MessageHook : state>=5");
    TW_EVENT event{};
    scan::MSG message = M;
    event.pEvent = &message;
    event.TWMessage = MSG_NULL;
    IETW_DS(C, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    // True only when the source claims the message; callers then must not dispatch it.
    const bool consumed = C.ReturnCode == TWRC_DSEVENT;
    IETW_Log("IETW_MessageHook : event.msg=$" + IETW_Hex4(event.TWMessage));
    switch (event.TWMessage) {
    case MSG_NULL: IETW_Log("  IETW_MessageHook : MSG_NULL"); break;
    case MSG_XFERREADY:
        // Guards against re-entry: a MSG_XFERREADY arriving while a transfer is being handled is
        // ignored. The state becomes 6 before the transfer functions run. When they set Done, the
        // source is disabled.
        if (!C.InTransfer) {
            C.InTransfer = true;
            C.State = 6;
            if (C.MultiPage)
                IETW_XferReadyMulti(C);
            else
                IETW_XferReady(C);
            if (C.Done)
                IETW_DisableSource(C);
            C.InTransfer = false;
            IETW_Log("  IETW_MessageHook : processed MSG_XFERREADY");
        }
        break;
    case MSG_CLOSEDSREQ:
        IETW_Log("  IETW_MessageHook : processed MSG_CLOSEDSREQ");
        IETW_DisableSource(C);
        // A modeless acquisition ends once its window procedure has returned:
        // the proxy control owns this context.
        if (!C.Modal && C.Proxy)
            C.Proxy->deleteLater();
        break;
    default: break;
    }
    if (C.Modal)
        IETW_Log("IETW_MessageHook : end");
    return consumed;
}

void IETW_EmptyMessageQueue(TIETWContext& C)
{
    IETW_Log("IETW_EmptyMessageQueue");
    scan::MSG m;
    // Drains at most 100000 messages, offering each to the source first. WM_QUIT is posted again
    // and stops the drain, so the application's own loop still sees it.
    for (int guard = 0; guard < 100000 && scan::PeekMessage(m, true); ++guard) {
        if (m.message == scan::WM_QUIT) {
            scan::PostQuitMessage(int(m.wParam));
            break;
        }
        if (!IETW_MessageHook(C, m)) {
            scan::TranslateMessage(m);
            scan::DispatchMessage(m);
        }
    }
    IETW_Log("  IETW_EmptyMessageQueue : end");
}

static void IETW_ModalEventLoop(TIETWContext& C)
{
    IETW_Log("IETW_ModalEventLoop");
    // Reset on entry and exit, so a stop request left by an earlier call cannot end this loop at
    // once.
    C.StopLoop = false;
    // Runs while the source is enabled (state above 4), until the transfer sets Acquired or
    // something sets StopLoop.
    while (C.State > 4 && !C.Acquired && !C.StopLoop) {
        scan::MSG m;
        if (!scan::GetMessage(m)) {
            // A quit asked for while the source was enabled stays asked for.
            scan::PostQuitMessage(int(m.wParam));
            break;
        }
        IETW_Log("IETW_ModalEventLoop : event.msg=$" + IETW_Hex4(m.message));
        if (!IETW_MessageHook(C, m)) {
            scan::TranslateMessage(m);
            // Exceptions from dispatch are swallowed, so the loop and the teardown after it keep
            // going.
            try {
                scan::DispatchMessage(m);
            } catch (...) {
            }
        }
    }
    C.StopLoop = false;
    IETW_Log("IETW_ModalEventLoop : end");
}

void IETW_ReactivateSaved(TIETWContext& C)
{
    if (C.SavedActive)
        C.SavedActive->activateWindow();
}

static void SetTransferMode(TIETWContext& C)
{
    TIETWainParams& p = *C.Params;
    // File transfer wins over buffered transfer, and buffered wins over native.
    C.TransferMode = p.GetFileTransfer() ? ietwFile : p.GetBufferedTransfer() ? ietwMemory : ietwNative;
}

bool IETW_Acquire(TIEBitmap* Bitmap, bool MultiPage, const TIEMultiCallBack& CallBack, TIETWainParams* Params,
                  TIOParamsVals* IOParams, TProgressRec* Progress, TIETWainShared* Shared, QWidget* Window,
                  bool NativePixelFormat)
{
    // The context lives on the stack, and everything it opened is closed before returning.
    if (!Params)
        return false;
    TIETWContext c;
    IETW_SetupContext(c);
    c.ProxyParent = Window;
    c.Shared = Shared;
    c.Modal = true;
    c.Acquired = false;
    c.HideUI = !Params->ShowSourceDialog;
    c.MultiPage = MultiPage;
    c.Params = Params;
    IETW_Log("IETW_Acquire");
    c.IOParams = IOParams;
    c.Bitmap = Bitmap;
    c.NativePixelFormat = NativePixelFormat;
    // SkipNegotiation forces file transfer before the mode is chosen.
    if (Params->SkipNegotiation)
        Params->SetFileTransfer(true);
    SetTransferMode(c);
    c.CallBack = CallBack;
    c.Progress = Progress;
    IETW_CopyAppTexts(c);
    IETW_TakeSourceName(c);
    scan::MsgWindow* proxy = IETW_CreateProxyWindow(c);

    // Counts the completed steps: 1 loaded, 2 manager open, 3 source open, 5 enabled. The failure
    // branch undoes exactly the steps reached.
    int reached = 0;
    if (IETW_LoadSourceManager(c)) {
        reached = 1;
        if (IETW_OpenSourceManager(c, proxy)) {
            reached = 2;
            if (IETW_OpenSource(c)) {
                reached = 3;
                if (IETW_SetCapabilities(c) && IETW_EnableSource(c, proxy))
                    reached = 5;
            }
        }
    }
    if (reached == 5) {
        // The proxy endpoint's Enabled flag is cleared during the loop and set again afterwards.
        if (TIEModalProxy* p = ModalProxy(c))
            p->Msg.Enabled = false;
        try {
            IETW_ModalEventLoop(c);
        } catch (...) {
        }
        if (TIEModalProxy* p = ModalProxy(c))
            p->Msg.Enabled = true;
        IETW_DisableSource(c);
        IETW_CloseSource(c);
        IETW_CloseSourceManager(c);
        IETW_UnloadSourceManager(c, false);
        IETW_DestroyProxyWindow(c, false);
        // A 1-bit image is inverted when the transfer marked its black and white as inverted.
        if (c.Bitmap && c.Bitmap->GetPixelFormat() == ie1g && c.InvertedBlackWhite)
            _Negative1BitEx(c.Bitmap);
        IETW_Log("  IETW_Acquire : end");
    } else {
        if (reached >= 3)
            IETW_CloseSource(c);
        if (reached >= 2)
            IETW_CloseSourceManager(c);
        if (reached >= 1)
            IETW_UnloadSourceManager(c, false);
        IETW_DestroyProxyWindow(c, false);
    }
    // An enable that failed may still have disabled the task windows, so they are restored on
    // either branch.
    if (c.WindowsDisabled)
        EnableTaskWindows(c);
    IETW_ReactivateSaved(c);
    return c.Acquired;
}

TIEProxyWin::~TIEProxyWin()
{
    // Tears down in order and forces the manager unload. The close callback is copied before the
    // context is deleted and called last. FContext is cleared first, so a WndProc call from then
    // on only logs.
    if (TIETWContext* c = FContext) {
        IETW_Log("_IETWAINAcquireClose : begin");
        IETW_DisableSource(*c);
        IETW_CloseSource(*c);
        IETW_CloseSourceManager(*c);
        IETW_UnloadSourceManager(*c, true);
        const TIETWCloseCallBack close = c->CloseCallBack;
        FContext = nullptr;
        delete c;
        if (close)
            close();
        IETW_Log("_IETWAINAcquireClose : end");
    }
}

void TIEProxyWin::WndProc(const scan::MSG& M)
{
    if (!FContext) {
        IETW_Log("TIEProxyWin.WndProc. Msg=" + std::to_string(M.message) + " grec=0 grec no assigned!");
        return;
    }
    IETW_Log("TIEProxyWin.WndProc. Msg=" + std::to_string(M.message) +
             " grec=" + std::to_string(reinterpret_cast<uintptr_t>(FContext)) +
             " state=" + std::to_string(FContext->State));
    // Messages are offered to the source only while it is enabled; the result is not used.
    if (FContext->State >= 5)
        IETW_MessageHook(*FContext, M);
}

void* IETWAINAcquireOpen(const TIETWCloseCallBack& CloseCallBack, const TIEMultiCallBack& CallBack,
                         TIETWainParams* Params, TIETWainShared* Shared, TIOParamsVals* IOParams, QWidget* Parent,
                         bool NativePixelFormat)
{
    // Without Params or Parent, the close callback runs at once and null is returned.
    if (!Params || !Parent) {
        if (CloseCallBack)
            CloseCallBack();
        return nullptr;
    }
    // Heap context owned by the proxy control, whose destructor deletes it. A modeless acquisition
    // is always multi-page and has no progress record.
    auto* c = new TIETWContext();
    IETW_SetupContext(*c);
    c->Acquired = false;
    c->HideUI = !Params->ShowSourceDialog;
    c->Params = Params;
    c->NativePixelFormat = NativePixelFormat;
    c->Shared = Shared;
    c->Modal = false;
    c->IOParams = IOParams;
    SetTransferMode(*c);
    c->CallBack = CallBack;
    c->Progress = nullptr;
    c->MultiPage = true;
    c->CloseCallBack = CloseCallBack;
    IETW_CopyAppTexts(*c);
    IETW_TakeSourceName(*c);
    auto* proxy = new TIEProxyWin(Parent, c);
    c->Proxy = proxy;

    int reached = 0;
    if (IETW_LoadSourceManager(*c)) {
        reached = 1;
        if (IETW_OpenSourceManager(*c, proxy->Handle())) {
            reached = 2;
            if (IETW_OpenSource(*c)) {
                reached = 3;
                if (IETW_SetCapabilities(*c) && IETW_EnableSource(*c, proxy->Handle()))
                    reached = 5;
            }
        }
    }
    // On success the context itself is the opaque handle for IETWAINAcquireClose.
    if (reached == 5) {
        IETW_Log("IETWAINAcquireOpen : result=  " + std::to_string(reinterpret_cast<uintptr_t>(c)));
        return c;
    }
    if (reached >= 3)
        IETW_CloseSource(*c);
    if (reached >= 2) {
        IETW_CloseSourceManager(*c);
        IETW_UnloadSourceManager(*c, false);
    } else if (reached >= 1) {
        IETW_UnloadSourceManager(*c, false);
    }
    delete proxy;  // tears the context down and calls the close callback
    return nullptr;
}

void IETWAINAcquireClose(void* Handle)
{
    IETW_Log("IETWAINAcquireClose : begin");
    // Deleting the proxy runs its destructor, which ends the acquisition and frees the context. A
    // null handle does nothing.
    if (auto* c = static_cast<TIETWContext*>(Handle))
        delete c->Proxy;
    IETW_Log("IETWAINAcquireClose : end");
}

bool IETW_SelectImageSource(std::string& Name, TIETWainShared* Shared, QWidget* Window)
{
    TIETWContext c;
    IETW_SetupContext(c);
    c.Shared = Shared;
    c.ProxyParent = Window;
    // Cleared first, so the name stays empty when the user cancels or the manager fails. The
    // result is true only when the manager returns a selection.
    Name.clear();
    scan::MsgWindow* proxy = IETW_CreateProxyWindow(c);
    bool ok = false;
    if (IETW_LoadSourceManager(c)) {
        if (IETW_OpenSourceManager(c, proxy)) {
            TW_IDENTITY id{};
            ok = IETW_Mgr(c, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &id);
            if (ok)
                Name = IETWProductName(id);
            IETW_CloseSourceManager(c);
        }
        IETW_UnloadSourceManager(c, false);
    }
    IETW_DestroyProxyWindow(c, false);
    IETW_ReactivateSaved(c);
    return ok;
}

namespace {

// Appends one identity per source to List without clearing it first. The walk stops at the end of
// the list, at a failure, or after 4096 entries.
void GetSourceListImpl(std::vector<TW_IDENTITY>& List, TIETWainShared* Shared, QWidget* Window)
{
    TIETWContext c;
    IETW_SetupContext(c);
    c.Shared = Shared;
    c.ProxyParent = Window;
    scan::MsgWindow* proxy = IETW_CreateProxyWindow(c);
    if (IETW_LoadSourceManager(c)) {
        if (IETW_OpenSourceManager(c, proxy)) {
            TW_IDENTITY id{};
            bool ok = IETW_Mgr(c, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
            for (int guard = 0; ok && guard < 4096; ++guard) {
                List.push_back(id);
                std::memset(&id, 0, sizeof id);
                ok = IETW_Mgr(c, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id);
            }
            IETW_CloseSourceManager(c);
        }
        IETW_UnloadSourceManager(c, false);
    }
    IETW_DestroyProxyWindow(c, false);
}

// Returns an empty name when the manager cannot be loaded or opened, or reports no default source.
std::string GetDefaultSourceImpl(TIETWainShared* Shared, QWidget* Window)
{
    TIETWContext c;
    IETW_SetupContext(c);
    c.Shared = Shared;
    c.ProxyParent = Window;
    scan::MsgWindow* proxy = IETW_CreateProxyWindow(c);
    std::string name;
    if (IETW_LoadSourceManager(c)) {
        if (!IETW_OpenSourceManager(c, proxy)) {
            IETW_DestroyProxyWindow(c, false);
            return name;
        }
        TW_IDENTITY id{};
        if (IETW_Mgr(c, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &id))
            name = IETWProductName(id);
        IETW_CloseSourceManager(c);
        IETW_UnloadSourceManager(c, false);
    }
    IETW_DestroyProxyWindow(c, false);
    return name;
}

// Frees only what the shared record holds: a forced destroy of the proxy window and a forced
// unload of the manager library.
void FreeResourcesImpl(TIETWainShared* Shared, QWidget* Window)
{
    TIETWContext c;
    IETW_SetupContext(c);
    c.Shared = Shared;
    c.ProxyParent = Window;
    if (Shared && Shared->ProxyWindow)
        IETW_DestroyProxyWindow(c, true);
    if (Shared && Shared->ManagerModule)
        IETW_UnloadSourceManager(c, true);
}

}  // namespace

void IETW_InstallDriver()
{
    // After this call, the driver record routes source listing, default-source lookup, resource
    // release and capability queries to these functions.
    TIETWainDriver& d = IETWainDriver();
    d.GetSourceList = GetSourceListImpl;
    d.GetDefaultSource = GetDefaultSourceImpl;
    d.FreeResources = FreeResourcesImpl;
    d.GetCapabilities = IETW_GetCapabilitiesImpl;
}
