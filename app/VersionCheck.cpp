#include "app/VersionCheck.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QCoreApplication>

#include <cctype>
#include <climits>
#include <cstdlib>

#include "app/OptionsForm.h"
#include "platform/base/Download.h"
#include "platform/gui/Shell.h"

namespace {

const char* const Title = "Dolmarin Capture";
const char* const NewVersionQuestion =
    "New version available for download. Do you want to get new version of Dolmarin Capture?";
const char* const NoNewVersion = "No new versions available.";

// Fetches and reads the list; false on any failure. Only a web address is
// taken: the address goes to the desktop, never to a program of its choice.
bool FetchList(const TVersionCheckHooks& Hooks, TVersionList& List)
{
    std::string text;
    if (!Hooks.Download || !Hooks.Download(VersionListURL(), text))
        return false;
    return ParseVersionList(text, List) && IsWebAddress(List.Address);
}

void Offer(const TVersionList& List, const TVersionCheckHooks& Hooks)
{
    if (Hooks.AskYesNo && Hooks.AskYesNo(NewVersionQuestion)) {
        if (Hooks.OpenAddress)
            Hooks.OpenAddress(List.Address);
        if (Hooks.Terminate)
            Hooks.Terminate();
    }
}

} // namespace

bool ParseVersionList(const std::string& Text, TVersionList& List)
{
    size_t i = 0;
    const size_t n = Text.size();
    auto space = [&](size_t k) { return std::isspace(static_cast<unsigned char>(Text[k])) != 0; };
    while (i < n && space(i))
        ++i;
    bool negative = false;
    if (i < n && (Text[i] == '+' || Text[i] == '-'))
        negative = Text[i++] == '-';
    const size_t digits = i;
    long long value = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(Text[i]))) {
        value = value * 10 + (Text[i++] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (i == digits)
        return false;
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return false;
    while (i < n && space(i))
        ++i;
    const size_t start = i;
    while (i < n && !space(i) && Text[i] != '\0')
        ++i;
    if (i == start || i - start > MaxVersionAddress)
        return false;
    List.Version = static_cast<int>(value);
    List.Address = Text.substr(start, i - start);
    return true;
}

std::string UpdateServer()
{
    const char* env = std::getenv("DOLMARIN_UPDATE_SERVER");
    std::string server = env && *env ? env : DefaultUpdateServer;
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    return server;
}

std::string VersionListURL()
{
    return UpdateServer() + VersionListPath;
}

TVersionCheckHooks DefaultVersionCheckHooks(QWidget* Owner)
{
    TVersionCheckHooks h;
    h.Download = [](const std::string& Url, std::string& Text) { return DownloadToString(Url, Text); };
    // A box placed over a hidden owner (the options dialog when closed)
    // lands at that window's unshown corner: it is centred on the screen then.
    auto shownOwner = [Owner]() -> QWidget* { return Owner && Owner->isVisible() ? Owner : nullptr; };
    h.AskYesNo = [shownOwner](const std::string& Question) {
        return QMessageBox::question(shownOwner(), Title, QString::fromStdString(Question),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    h.Inform = [shownOwner](const std::string& Text) {
        QMessageBox::information(shownOwner(), Title, QString::fromStdString(Text), QMessageBox::Ok);
    };
    h.OpenAddress = [](const std::string& Address) { return OpenURL(Address); };
    // Queued, so that it also ends a program whose event loop has not started.
    // The loop is left without asking the windows: a main window that
    // minimises to the tray on close would refuse a quit.
    h.Terminate = [] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
    return h;
}

void CheckVersionAtStartup(int& LastVersion, const TVersionCheckHooks& Hooks)
{
    TVersionList list;
    if (!FetchList(Hooks, list) || LastVersion >= list.Version)
        return;
    // Each new number is offered once by this check.
    LastVersion = list.Version;
    Offer(list, Hooks);
}

void CheckVersionOnDemand(int OwnVersion, const TVersionCheckHooks& Hooks)
{
    TVersionList list;
    if (!FetchList(Hooks, list))
        return;
    if (OwnVersion < list.Version)
        Offer(list, Hooks);
    else if (Hooks.Inform)
        Hooks.Inform(NoNewVersion);
}

void StartupVersionCheck()
{
    if (!FormOptions)
        return;
    int last = FormOptions->cseLastVersion->Value();
    CheckVersionAtStartup(last, DefaultVersionCheckHooks(FormOptions));
    FormOptions->cseLastVersion->SetValue(last);
}

void UpdateVersionCheck()
{
    if (!FormOptions)
        return;
    CheckVersionOnDemand(FormOptions->cseOwnVersion->Value(), DefaultVersionCheckHooks(FormOptions));
}
