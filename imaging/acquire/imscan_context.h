// The TWAIN conversation shared by the acquisition, negotiation and transfer
// code of this folder.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "imaging/acquire/imscan.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/ietwain_params.h"
#include "platform/scan/Messages.h"

class TIEProxyWin;

enum TIETWTransferMode : uint8_t { ietwNative = 0, ietwMemory = 1, ietwFile = 2 };

struct TIETWContext {
    int32_t State = 1;
    void* ManagerModule = nullptr;
    DSMENTRYPROC ManagerEntry = nullptr;
    scan::MsgWindow* ManagerParent = nullptr;
    uint16_t ReturnCode = TWRC_SUCCESS;
    TW_IDENTITY AppId{};
    TW_IDENTITY SourceId{};
    TW_USERINTERFACE UserInterface{};
    bool HideUI = false;
    TW_PENDINGXFERS PendingXfers{};
    bool MultiPage = false;
    TIEMultiCallBack CallBack;
    bool Done = false;
    TIETWainParams* Params = nullptr;
    // The selected source's name, read before the conversation starts (the
    // source list has a conversation of its own).
    std::string SourceName;
    TObject* IOParams = nullptr;  // a TIOParamsVals, or what the page callback chose
    bool NativePixelFormat = false;
    TIETWTransferMode TransferMode = ietwNative;
    bool Acquired = false;
    bool StopLoop = false;
    TIEBitmap* Bitmap = nullptr;
    TProgressRec* Progress = nullptr;
    TIETWainShared* Shared = nullptr;
    QPointer<QWidget> SavedActive;
    QWidget* ProxyParent = nullptr;
    bool InvertedBlackWhite = false;
    TIEProxyWin* Proxy = nullptr;
    bool Modal = true;
    bool InTransfer = false;
    TIETWCloseCallBack CloseCallBack;
    std::vector<QPointer<QWidget>> DisabledWindows;
    bool WindowsDisabled = false;
    // The first failure's condition code, asked once per context.
    bool ConditionAsked = false;
    uint16_t FailedState = 0, FailedCode = 0, FailedCondition = 0;
    // Transfer bookkeeping: the page of a multi-page acquisition.
    std::unique_ptr<TIEBitmap> PageBitmap;
    std::string PageCaption;
    int32_t FailedPages = 0;  // consecutive failed pages of a modeless run
};

// Four upper-case hexadecimal digits, as the log writes message numbers.
std::string IETW_Hex4(unsigned V);
// The log line "<date> <time> : Text" when the log name is set.
void IETW_Log(const std::string& Text);
void IETW_SetupContext(TIETWContext& C);
void IETW_CopyAppTexts(TIETWContext& C);
// The selected source's name into the context (listing the sources first
// when they have not been).
void IETW_TakeSourceName(TIETWContext& C);
bool IETW_Mgr(TIETWContext& C, uint32_t DG, uint16_t DAT, uint16_t MSG, void* Data);
bool IETW_DS(TIETWContext& C, uint32_t DG, uint16_t DAT, uint16_t MSG, void* Data);
bool IETW_LoadSourceManager(TIETWContext& C);
bool IETW_UnloadSourceManager(TIETWContext& C, bool Force);
bool IETW_OpenSourceManager(TIETWContext& C, scan::MsgWindow* Parent);
bool IETW_CloseSourceManager(TIETWContext& C);
bool IETW_OpenSource(TIETWContext& C);
bool IETW_CloseSource(TIETWContext& C);
bool IETW_DisableSource(TIETWContext& C);
bool IETW_AbortAllPendingXfers(TIETWContext& C);
void IETW_EmptyMessageQueue(TIETWContext& C);
// The proxy window's message endpoint (created on first use).
scan::MsgWindow* IETW_CreateProxyWindow(TIETWContext& C);
void IETW_DestroyProxyWindow(TIETWContext& C, bool Force);
void IETW_ReactivateSaved(TIETWContext& C);

// Negotiation (imscan_caps.cpp).
bool IETW_SetCapabilities(TIETWContext& C);
bool IETW_GetCapabilitiesImpl(TIETWainParams& Params, TIETWSourceCaps& Caps, bool Send, TIETWainShared* Shared,
                              QWidget* Window);
// The text of a capability (CAP_CAPTION), read within the container's size.
bool IETW_GetCapText(TIETWContext& C, uint16_t Cap, std::string& Text);

// Transfers (imscan_xfer.cpp).
void IETW_XferReady(TIETWContext& C);
void IETW_XferReadyMulti(TIETWContext& C);

inline DSMENTRYPROC IETW_Entry(TIETWainShared* S)
{
    return reinterpret_cast<DSMENTRYPROC>(S ? S->ManagerEntry : nullptr);
}
