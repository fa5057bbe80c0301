// Window and system helpers of the QV library: dialog units, libraries,
// message boxes, pending messages and waiting, centring and merging forms,
// bringing windows forward, variants, memory blocks, the environment and the
// command line, small string functions and operating-system errors.
// Positions and sizes are Qt's widget coordinates, like the widgets they move.
#pragma once

#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/base/Exceptions.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/TopLevelWindows.h"

class QMdiArea;
class QWidget;
class QObject;

namespace qv {

// An operating-system error with its code.
class EOSErrorCode : public EOSError {
public:
    EOSErrorCode(std::string Message, int32_t Code) : EOSError(std::move(Message)), ErrorCode(Code) {}
    int32_t ErrorCode;
};

constexpr int WM_QUIT = 18;

uint16_t DialogUnitsToPixelsX(uint16_t DlgUnits);
uint16_t DialogUnitsToPixelsY(uint16_t DlgUnits);
uint16_t PixelsToDialogUnitsX(uint16_t PixUnits);
uint16_t PixelsToDialogUnitsY(uint16_t PixUnits);

// Loads a shared library; raises EOSErrorCode when it cannot be loaded.
void* LoadDLL(const std::string& LibName);
void Beep();
// Shows "Function not yet implemented" and ends the caller with a silent EAbort.
[[noreturn]] void NotImplemented();

// Message box flags and answers in the system's numbering.
constexpr int32_t MB_OK = 0, MB_OKCANCEL = 1, MB_ABORTRETRYIGNORE = 2, MB_YESNOCANCEL = 3, MB_YESNO = 4,
                  MB_RETRYCANCEL = 5;
constexpr int32_t MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONASTERISK = 0x40;
constexpr int32_t IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;
int32_t MsgBox(const std::string& Caption, const std::string& Text, int32_t Flags);

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
// A set of TMsgDlgBtn: bit n for button n.
using TMsgDlgButtons = uint32_t;
constexpr TMsgDlgButtons MsgDlgButton(TMsgDlgBtn B)
{
    return 1u << B;
}
// The modal results: mrOk 1, mrCancel 2, mrAbort 3, mrRetry 4, mrIgnore 5,
// mrYes 6, mrNo 7, mrAll 8, mrNoToAll 9, mrYesToAll 10.
int32_t MsgDlg(const std::string& Msg, TMsgDlgType AType, TMsgDlgButtons AButtons, int32_t HelpCtx);

// Drops the messages of that number waiting for Wnd. The quit request
// (WM_QUIT) is never lost: it is queued again.
void KillMessage(QObject* Wnd, int32_t Msg);
// Processes the application's events until at least MSecs have passed.
void Delay(int32_t MSecs);
// Whether one of the application's windows is the active one.
bool IsForegroundTask();

// (Container - Size) div 2, 0 when negative.
int32_t CenterOffset(int32_t Container, int32_t Size);
void CenterControl(QWidget* Control);
// Window centred on a ScreenWidth x ScreenHeight screen and kept on it: a
// window larger than the screen starts at 0.
TRect CenteredWindowRect(const TRect& Window, int32_t ScreenWidth, int32_t ScreenHeight);
// Centres a top-level window on its screen without resizing it.
void CenterWindow(QWidget* Wnd);

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
// Embeds a form in a control: no frame, parented to the control, placed by
// the alignment (alNone keeps its size and moves it by the control's client
// origin), shown when Show is set.
void MergeForm(QWidget* AControl, QWidget* AForm, TAlign Align, bool Show);
void ShowMDIClientEdge(QMdiArea* ClientHandle, bool ShowEdge);
// The desktop's work area of the primary screen.
TRect ScreenWorkArea();
std::string WindowClassName(const QObject* Wnd);

// Show commands in the system's numbering.
constexpr int32_t SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
                  SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8,
                  SW_RESTORE = 9;
void ShowWinNoAnimate(QWidget* Handle, int32_t CmdShow);
void SwitchToWindow(QWidget* Wnd, bool Restore);
void ActivateWindow(QWidget* Wnd);
// A running program's top-level window by its class (the class part of
// WM_CLASS) and title, either left out when empty; 0 when both are empty
// or no window matches.
TWindowHandle FindPrevInstance(const std::string& MainFormClass, const std::string& ATitle);
// Brings that window (its topmost owner) forward; false when there is none.
bool ActivatePrevInstance(const std::string& MainFormClass, const std::string& ATitle);

// None: Null; one: that value; more: a variant list of them in order.
QVariant MakeVariant(std::span<const QVariant> Values);

// Zero-filled memory blocks that know their size.
void* AllocMemo(int32_t Size);
void* ReallocMemo(void* fpBlock, int32_t Size);
void FreeMemo(void*& fpBlock);
// The size of the block that holds Ptr; 0 when none does.
int32_t GetMemoSize(const void* Ptr);
bool CompareMem(const void* fpBlock1, const void* fpBlock2, size_t Size);
void HugeInc(void*& HugePtr, ptrdiff_t Amount);
void HugeDec(void*& HugePtr, ptrdiff_t Amount);
void* HugeOffset(void* HugePtr, ptrdiff_t Amount);
void HMemCpy(void* DstPtr, const void* SrcPtr, size_t Amount);
void HugeMove(void** Base, int32_t Dst, int32_t Src, int32_t Size);

// Empty when the variable is not set.
std::string GetEnvVar(const std::string& VarName);
// The program name (parameter 0) and the further parameters joined with
// blanks, each quoted when it holds a blank.
void SplitCommandLine(const std::string& CmdLine, std::string& ExeName, std::string& Params);
std::string AnsiUpperFirstChar(const std::string& S);
// A new zero-terminated copy; free it with StrDispose.
char* StrPAlloc(const std::string& S);
void StrDispose(char* P);
char* StringToPChar(std::string& S);
// Drops a leading T or t of a name longer than one character (TForm -> Form).
std::string DropT(const std::string& S);
std::string ResStr(const std::string& Ident);

// Nothing for 0; otherwise raises EOSErrorCode "System Error.  Code: <code>.\r\n<text>".
void RaiseWin32Error(int32_t ErrorCode);
// Raises for the last error (errno) when OK is false.
void CheckWin32(bool OK);
// The running system as "<name> <major>.<minor, 2 digits>.<patch, 3 digits> <rest>".
std::string GetWindowsVersion();

}  // namespace qv
