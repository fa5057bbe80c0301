/*
 * Window, dialog, message box, memory and string helpers built on Qt and the C library.
 * DialogBaseUnits drives the four dialog-unit conversions. MsgBox and MsgDlg turn button-set codes
 * into QMessageBox standard buttons and map the pressed one back to a number. AllocMemo,
 * ReallocMemo, FreeMemo and GetMemoSize share an address-ordered map of blocks and sizes, guarded
 * by GMemoLock, so every block must come from AllocMemo and go back through FreeMemo.
 * CommandLineParams serves SplitCommandLine, and FindPrevInstance serves ActivatePrevInstance.
 */
#include "qv/qvVclutils_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <sys/utsname.h>
#include <vector>

#include "platform/base/DynamicLibrary.h"
#include "platform/base/Strings.h"
#include "platform/gui/Cursors.h"
#include "qv/QvCConst.h"

namespace qv {

namespace {

// The dialog base units: the average width of the application font's letters
// and its height.
QSize DialogBaseUnits()
{
    QFontMetrics fm(QApplication::font());
    // Measured again on every call, so changes to the application font show at once; an advance of
    // 364 gives a width of 7.
    int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    // Both units are at least 1, so the pixel-to-unit divisions never divide by zero.
    return QSize(width > 0 ? width : 1, fm.height() > 0 ? fm.height() : 1);
}

// Blocks of AllocMemo by start address, with their sizes.
std::mutex GMemoLock;
std::map<const char*, size_t>& MemoBlocks()
{
    // Created on first use; read and written only under GMemoLock. Address order lets GetMemoSize
    // find the block around an interior pointer.
    static std::map<const char*, size_t> blocks;
    return blocks;
}

std::vector<std::string> CommandLineParams(const std::string& Line)
{
    std::vector<std::string> params;
    size_t i = 0, n = Line.size();
    auto code = [&](size_t k) { return static_cast<unsigned char>(Line[k]); };
    while (true) {
        // Blanks, control characters and empty quote pairs separate parameters.
        while (i < n) {
            // Codes 1 to 32 count as blanks.
            if (code(i) >= 1 && code(i) <= 32)
                i++;
            else if (Line[i] == '"' && i + 1 < n && Line[i + 1] == '"')
                i += 2;
            else
                break;
        }
        std::string param;
        while (i < n && code(i) > 32) {
            // A quote switches blanks into the parameter, and an unclosed quote runs to the end of
            // the line: a "b c"d gives "a" and "b cd".
            if (Line[i] == '"') {
                i++;
                while (i < n && Line[i] != '"')
                    param += Line[i++];
                if (i < n)
                    i++;
            } else {
                param += Line[i++];
            }
        }
        // The first empty parameter ends the list.
        if (param.empty())
            return params;
        params.push_back(std::move(param));
    }
}

QMessageBox::Icon MsgDlgIcon(TMsgDlgType AType)
{
    switch (AType) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

std::string MsgDlgCaption(TMsgDlgType AType)
{
    switch (AType) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirm";
    // Any other type uses the application's name as the caption.
    default: return QApplication::applicationName().toStdString();
    }
}

}  // namespace

uint16_t DialogUnitsToPixelsX(uint16_t DlgUnits)
{
    // Four horizontal units per base width: with a base width of 7, 10 units give 17 pixels.
    return static_cast<uint16_t>(uint32_t(DlgUnits) * uint32_t(DialogBaseUnits().width()) / 4);
}

uint16_t DialogUnitsToPixelsY(uint16_t DlgUnits)
{
    return static_cast<uint16_t>(uint32_t(DlgUnits) * uint32_t(DialogBaseUnits().height()) / 8);
}

uint16_t PixelsToDialogUnitsX(uint16_t PixUnits)
{
    // Truncates, so a round trip can lose a unit: 17 pixels at a base width of 7 give 9 units, not
    // 10.
    return static_cast<uint16_t>(uint32_t(PixUnits) * 4 / uint32_t(DialogBaseUnits().width()));
}

uint16_t PixelsToDialogUnitsY(uint16_t PixUnits)
{
    return static_cast<uint16_t>(uint32_t(PixUnits) * 8 / uint32_t(DialogBaseUnits().height()));
}

void* LoadDLL(const std::string& LibName)
{
    void* module = LoadLibrary(LibName);
    if (!module)
        throw EOSErrorCode("System Error.  Code: " + IntToStr(ENOENT) + ".\r\n" + "Cannot load library " + LibName,
                           ENOENT);
    return module;
}

void Beep()
{
    QApplication::beep();
}

void NotImplemented()
{
    // The default cursor is restored so the message is not shown under a wait cursor.
    SetScreenCursor(crDefault);
    QMessageBox::information(QApplication::activeWindow(), QApplication::applicationName(),
                             QString::fromStdString(ResStr(LoadStr(SNotImplemented))));
    // Always throws, so the caller never continues past this call.
    throw EAbort("");
}

int32_t MsgBox(const std::string& Caption, const std::string& Text, int32_t Flags)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(Caption));
    box.setText(QString::fromStdString(Text));
    // The high nibble chooses the icon; any other value leaves the box without one.
    switch (Flags & 0xF0) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    static const std::vector<std::vector<std::pair<QMessageBox::StandardButton, int32_t>>> Sets = {
        {{QMessageBox::Ok, IDOK}},
        {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}},
        {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}},
        {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}},
        {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}},
        {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}},
    };
    // The low nibble chooses the button set; values past the table fall back to OK alone.
    size_t set = static_cast<size_t>(Flags & 0x0F);
    const auto& buttons = Sets[set < Sets.size() ? set : 0];
    for (const auto& [button, id] : buttons)
        box.addButton(button);
    int pressed = box.exec();
    for (const auto& [button, id] : buttons)
        if (pressed == button)
            return id;
    // Closing the box without pressing a listed button counts as Cancel.
    return IDCANCEL;
}

int32_t MsgDlg(const std::string& Msg, TMsgDlgType AType, TMsgDlgButtons AButtons, int32_t /*HelpCtx*/)
{
    // Indexed by the TMsgDlgBtn value, so the order must follow that enumeration; the second
    // member of each pair is the number returned.
    static const std::pair<QMessageBox::StandardButton, int32_t> Buttons[] = {
        {QMessageBox::Yes, 6},   {QMessageBox::No, 7},       {QMessageBox::Ok, 1},
        {QMessageBox::Cancel, 2}, {QMessageBox::Abort, 3},   {QMessageBox::Retry, 4},
        {QMessageBox::Ignore, 5}, {QMessageBox::YesToAll, 8}, {QMessageBox::NoToAll, 9},
        {QMessageBox::YesToAll, 10}, {QMessageBox::Help, 0},
    };
    QMessageBox box(MsgDlgIcon(AType), QString::fromStdString(MsgDlgCaption(AType)), QString::fromStdString(Msg),
                    QMessageBox::NoButton, QApplication::activeWindow());
    std::vector<std::pair<QAbstractButton*, int32_t>> added;
    for (int b = mbYes; b <= mbHelp; b++)
        if (AButtons & MsgDlgButton(static_cast<TMsgDlgBtn>(b))) {
            // "All" has no standard button of its own: a plain one stands for it.
            QAbstractButton* button = b == mbAll ? box.addButton(QStringLiteral("&All"), QMessageBox::AcceptRole)
                                                 : box.addButton(Buttons[b].first);
            added.emplace_back(button, b == mbAll ? 8 : Buttons[b].second);
        }
    box.exec();
    for (const auto& [button, result] : added)
        if (box.clickedButton() == button)
            return result;
    // Closing without pressing an added button returns 2.
    return 2;
}

void KillMessage(QObject* Wnd, int32_t Msg)
{
    if (Msg == WM_QUIT) {
        // Dropping and queueing it again keeps the quit request alive.
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        return;
    }
    if (Wnd && Msg > 0)
        QCoreApplication::removePostedEvents(Wnd, Msg);
}

void Delay(int32_t MSecs)
{
    QElapsedTimer timer;
    timer.start();
    // Events are handled while waiting, so other code may run before Delay returns; zero or
    // negative waits return at once.
    while (timer.elapsed() < MSecs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool IsForegroundTask()
{
    return QApplication::activeWindow() != nullptr;
}

int32_t CenterOffset(int32_t Container, int32_t Size)
{
    // Computed in 64 bits to avoid overflow; a child larger than its container is pinned at 0: 800
    // and 300 give 250, and 800 and 900 give 0.
    int64_t v = (int64_t(Container) - Size) / 2;
    return v < 0 ? 0 : static_cast<int32_t>(v);
}

void CenterControl(QWidget* Control)
{
    if (!Control)
        return;
    QSize container;
    auto* mdi = qobject_cast<QMdiSubWindow*>(Control->parentWidget());
    // An MDI child's frame window is centred in the area's viewport.
    if (mdi && mdi->mdiArea()) {
        container = mdi->mdiArea()->viewport()->size();
        mdi->move(CenterOffset(container.width(), mdi->width()), CenterOffset(container.height(), mdi->height()));
        return;
    }
    if (Control->isWindow()) {
        QScreen* screen = Control->screen() ? Control->screen() : QGuiApplication::primaryScreen();
        if (screen)
            container = screen->geometry().size();
    } else if (QWidget* parent = Control->parentWidget()) {
        container = parent->contentsRect().size();
    } else {
        // With neither a parent nor a window of its own, the control is only kept at non-negative
        // coordinates.
        Control->move(std::max(0, Control->x()), std::max(0, Control->y()));
        return;
    }
    Control->move(CenterOffset(container.width(), Control->width()),
                  CenterOffset(container.height(), Control->height()));
}

TRect CenteredWindowRect(const TRect& Window, int32_t ScreenWidth, int32_t ScreenHeight)
{
    int32_t w = Window.Width(), h = Window.Height();
    int32_t left = static_cast<int32_t>((int64_t(ScreenWidth) - w) / 2);
    int32_t top = static_cast<int32_t>((int64_t(ScreenHeight) - h) / 2);
    // The clamps keep the rectangle on screen and pin it at 0 when it is larger: 300 x 200 on 1024
    // x 768 gives (362, 284).
    if (int64_t(left) + w > ScreenWidth)
        left = ScreenWidth - w;
    if (left < 0)
        left = 0;
    if (int64_t(top) + h > ScreenHeight)
        top = ScreenHeight - h;
    if (top < 0)
        top = 0;
    return Rect(left, top, left + w, top + h);
}

void CenterWindow(QWidget* Wnd)
{
    if (!Wnd)
        return;
    QScreen* screen = Wnd->screen() ? Wnd->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame geometry includes the window decoration.
    QRect frame = Wnd->frameGeometry(), area = screen->geometry();
    TRect r = CenteredWindowRect(Rect(0, 0, frame.width(), frame.height()), area.width(), area.height());
    // Adds the screen's origin so the window lands on its own screen.
    Wnd->move(area.left() + r.Left, area.top() + r.Top);
}

void MergeForm(QWidget* AControl, QWidget* AForm, TAlign Align, bool Show)
{
    if (!AControl || !AForm)
        return;
    // Hidden while it is reparented and placed, then shown according to Show.
    AForm->hide();
    AForm->setParent(AControl, Qt::Widget);
    QRect client = AControl->contentsRect();
    QRect r = AForm->geometry();
    switch (Align) {
    case alNone: r.moveTo(r.topLeft() + client.topLeft()); break;
    case alTop: r = QRect(client.left(), client.top(), client.width(), r.height()); break;
    // QRect::bottom() is inclusive, hence the + 1; alRight does the same with right().
    case alBottom: r = QRect(client.left(), client.bottom() + 1 - r.height(), client.width(), r.height()); break;
    case alLeft: r = QRect(client.left(), client.top(), r.width(), client.height()); break;
    case alRight: r = QRect(client.right() + 1 - r.width(), client.top(), r.width(), client.height()); break;
    case alClient: r = client; break;
    }
    AForm->setGeometry(r);
    AForm->setVisible(Show);
}

void ShowMDIClientEdge(QMdiArea* ClientHandle, bool ShowEdge)
{
    if (!ClientHandle)
        return;
    QFrame::Shape shape = ShowEdge ? QFrame::StyledPanel : QFrame::NoFrame;
    // An unchanged shape skips the frame update.
    if (ClientHandle->frameShape() == shape)
        return;
    ClientHandle->setFrameShape(shape);
    ClientHandle->setFrameShadow(QFrame::Sunken);
}

TRect ScreenWorkArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    QRect r = screen->availableGeometry();
    if (r.isEmpty())
        r = screen->geometry();
    // Turns Qt's inclusive rectangle into an exclusive TRect by adding the width and height.
    return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

std::string WindowClassName(const QObject* Wnd)
{
    if (!Wnd)
        return {};
    // The Qt meta-object class name, cut to 255 characters.
    return std::string(Wnd->metaObject()->className()).substr(0, 255);
}

void ShowWinNoAnimate(QWidget* Handle, int32_t CmdShow)
{
    // X window managers animate nothing on request, so the command is all.
    if (!Handle)
        return;
    switch (CmdShow) {
    case SW_HIDE: Handle->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: Handle->showMinimized(); break;
    case SW_SHOWMAXIMIZED: Handle->showMaximized(); break;
    case SW_SHOWNORMAL:
    case SW_RESTORE: Handle->showNormal(); break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA: {
        // The attribute is set only for this one show, so later shows activate as before.
        bool old = Handle->testAttribute(Qt::WA_ShowWithoutActivating);
        Handle->setAttribute(Qt::WA_ShowWithoutActivating, true);
        Handle->show();
        Handle->setAttribute(Qt::WA_ShowWithoutActivating, old);
        break;
    }
    default: Handle->show(); break;
    }
}

void SwitchToWindow(QWidget* Wnd, bool Restore)
{
    if (!Wnd || !Wnd->isEnabled())
        return;
    Wnd->raise();
    Wnd->activateWindow();
    if (Restore && Wnd->isVisible()) {
        // A maximized window stays maximized.
        if (!Wnd->isMaximized())
            Wnd->showNormal();
        Wnd->setFocus();
    }
}

void ActivateWindow(QWidget* Wnd)
{
    if (!Wnd)
        return;
    ShowWinNoAnimate(Wnd, SW_SHOW);
    Wnd->raise();
    Wnd->activateWindow();
}

TWindowHandle FindPrevInstance(const std::string& MainFormClass, const std::string& ATitle)
{
    // An empty criterion matches any window, but both empty match none.
    if (MainFormClass.empty() && ATitle.empty())
        return 0;
    for (const TTopLevelWindow& w : TopLevelWindows())
        if ((MainFormClass.empty() || SameText(w.ClassName, MainFormClass)) &&
            (ATitle.empty() || w.Title == ATitle))
            return w.Handle;
    return 0;
}

bool ActivatePrevInstance(const std::string& MainFormClass, const std::string& ATitle)
{
    TWindowHandle wnd = FindPrevInstance(MainFormClass, ATitle);
    if (wnd == 0)
        return false;
    // Up through the owners to the window that has none; a loop of owners
    // ends where it closes.
    std::vector<TTopLevelWindow> windows = TopLevelWindows();
    // Bounded by the window count, so an ownership loop cannot spin forever; an owner handle not
    // in the list also stops the walk.
    for (size_t steps = 0; steps < windows.size(); steps++) {
        auto it = std::find_if(windows.begin(), windows.end(), [&](const TTopLevelWindow& w) { return w.Handle == wnd; });
        if (it == windows.end() || it->Owner == 0)
            break;
        wnd = it->Owner;
    }
    return ActivateTopLevelWindow(wnd);
}

QVariant MakeVariant(std::span<const QVariant> Values)
{
    // No values give a null variant, one value comes back as itself, and more become a list.
    if (Values.empty())
        return QVariant::fromValue(nullptr);
    if (Values.size() == 1)
        return Values[0];
    return QVariantList(Values.begin(), Values.end());
}

void* AllocMemo(int32_t Size)
{
    if (Size <= 0)
        return nullptr;
    // calloc zero-fills the block; the block is registered under the lock only once it exists.
    auto* p = static_cast<char*>(std::calloc(static_cast<size_t>(Size), 1));
    if (!p)
        OutOfMemoryError();
    std::lock_guard<std::mutex> lock(GMemoLock);
    MemoBlocks()[p] = static_cast<size_t>(Size);
    return p;
}

void* ReallocMemo(void* fpBlock, int32_t Size)
{
    if (!fpBlock)
        return AllocMemo(Size);
    if (Size <= 0) {
        FreeMemo(fpBlock);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(GMemoLock);
    auto it = MemoBlocks().find(static_cast<char*>(fpBlock));
    // An unknown pointer throws before any memory is touched.
    if (it == MemoBlocks().end())
        throw EInvalidArgument("Not a memory block of AllocMemo");
    size_t old = it->second;
    auto* p = static_cast<char*>(std::realloc(fpBlock, static_cast<size_t>(Size)));
    if (!p)
        OutOfMemoryError();
    // The old key goes because realloc may move the block.
    MemoBlocks().erase(it);
    if (static_cast<size_t>(Size) > old)
        std::memset(p + old, 0, static_cast<size_t>(Size) - old);
    MemoBlocks()[p] = static_cast<size_t>(Size);
    return p;
}

void FreeMemo(void*& fpBlock)
{
    if (!fpBlock)
        return;
    {
        std::lock_guard<std::mutex> lock(GMemoLock);
        // An unknown pointer throws and is not freed.
        if (MemoBlocks().erase(static_cast<char*>(fpBlock)) == 0)
            throw EInvalidArgument("Not a memory block of AllocMemo");
    }
    std::free(fpBlock);
    // The caller's pointer is cleared, so a second FreeMemo on it does nothing.
    fpBlock = nullptr;
}

int32_t GetMemoSize(const void* Ptr)
{
    if (!Ptr)
        return 0;
    std::lock_guard<std::mutex> lock(GMemoLock);
    auto& blocks = MemoBlocks();
    // Stepping back from upper_bound gives the block with the greatest start at or below Ptr.
    auto it = blocks.upper_bound(static_cast<const char*>(Ptr));
    if (it == blocks.begin())
        return 0;
    --it;
    // Only a pointer inside the block counts.
    if (std::less_equal<const char*>()(it->first + it->second, static_cast<const char*>(Ptr)))
        return 0;
    return static_cast<int32_t>(it->second);
}

bool CompareMem(const void* fpBlock1, const void* fpBlock2, size_t Size)
{
    // A zero size is equal without touching either pointer.
    return Size == 0 || std::memcmp(fpBlock1, fpBlock2, Size) == 0;
}

void HugeInc(void*& HugePtr, ptrdiff_t Amount)
{
    HugePtr = static_cast<char*>(HugePtr) + Amount;
}

void HugeDec(void*& HugePtr, ptrdiff_t Amount)
{
    HugePtr = static_cast<char*>(HugePtr) - Amount;
}

void* HugeOffset(void* HugePtr, ptrdiff_t Amount)
{
    return static_cast<char*>(HugePtr) + Amount;
}

void HMemCpy(void* DstPtr, const void* SrcPtr, size_t Amount)
{
    // memmove, so overlapping ranges copy correctly.
    if (Amount)
        std::memmove(DstPtr, SrcPtr, Amount);
}

void HugeMove(void** Base, int32_t Dst, int32_t Src, int32_t Size)
{
    // Dst, Src and Size count pointer-sized slots, not bytes.
    if (Size > 0)
        std::memmove(Base + Dst, Base + Src, static_cast<size_t>(Size) * sizeof(void*));
}

std::string GetEnvVar(const std::string& VarName)
{
    const char* v = std::getenv(VarName.c_str());
    // An unset variable and an empty one both give an empty string.
    return v ? std::string(v) : std::string();
}

void SplitCommandLine(const std::string& CmdLine, std::string& ExeName, std::string& Params)
{
    ExeName.clear();
    Params.clear();
    std::vector<std::string> params = CommandLineParams(CmdLine);
    if (params.empty())
        return;
    ExeName = params[0];
    for (size_t i = 1; i < params.size(); i++) {
        if (i > 1)
            Params += ' ';
        // Parameters are rejoined with single blanks, and those with a blank are quoted again:
        // prog "a b" c gives ExeName prog and Params "a b" c.
        Params += params[i].find(' ') != std::string::npos ? '"' + params[i] + '"' : params[i];
    }
}

std::string AnsiUpperFirstChar(const std::string& S)
{
    // Everything is lowered first, so "hELLO" becomes "Hello".
    std::string out = LowerCase(S);
    if (!out.empty())
        out[0] = UpperCase(out.substr(0, 1))[0];
    return out;
}

char* StrPAlloc(const std::string& S)
{
    // Allocated with new[] and ending in a terminator; release it with StrDispose.
    auto* p = new char[S.size() + 1];
    std::memcpy(p, S.c_str(), S.size() + 1);
    return p;
}

void StrDispose(char* P)
{
    delete[] P;
}

char* StringToPChar(std::string& S)
{
    // Points into S's own buffer, so it stays valid only while S lives and is not resized.
    return S.data();
}

std::string DropT(const std::string& S)
{
    // Only strings longer than one character lose the T: "TForm" gives "Form", while "T" stays.
    if (S.size() > 1 && (S[0] == 'T' || S[0] == 't'))
        return S.substr(1);
    return S;
}

std::string ResStr(const std::string& Ident)
{
    return Ident;
}

void RaiseWin32Error(int32_t ErrorCode)
{
    // Code 0 means no error and raises nothing.
    if (ErrorCode == 0)
        return;
    throw EOSErrorCode("System Error.  Code: " + IntToStr(ErrorCode) + ".\r\n" + SysErrorMessage(ErrorCode),
                       ErrorCode);
}

void CheckWin32(bool OK)
{
    if (!OK)
        RaiseWin32Error(errno != 0 ? errno : EINVAL);
}

std::string GetWindowsVersion()
{
    utsname u{};
    if (uname(&u) != 0)
        return {};
    int major = 0, minor = 0, patch = 0, used = 0;
    // %n records how many characters were parsed; when the three-part form does not match, the
    // two-part form is tried and the patch stays 0.
    std::sscanf(u.release, "%d.%d.%d%n", &major, &minor, &patch, &used);
    if (used == 0)
        std::sscanf(u.release, "%d.%d%n", &major, &minor, &used);
    char text[512];
    // The release 3.4.5x comes out as 3.04.005 followed by x; Trim removes the trailing blank when
    // nothing follows.
    std::snprintf(text, sizeof text, "%s %d.%.2d.%.3d %s", u.sysname, major, minor, patch, u.release + used);
    return Trim(text);
}

}  // namespace qv
