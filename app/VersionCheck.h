// The version check: this build's number against the number in the version
// list on the product's web server, offering a newer version for download.
#pragma once

#include <functional>
#include <string>

class QWidget;

// Where the list lives on the server.
inline constexpr const char* VersionListPath = "/updates/dolmarincapture.lst";
// The server when DOLMARIN_UPDATE_SERVER is not set: a name that never
// resolves, so the check ends silently.
inline constexpr const char* DefaultUpdateServer = "https://dolmarin-capture.invalid";
// The longest address the list may give.
constexpr size_t MaxVersionAddress = 1023;

struct TVersionList {
    int Version = 0;
    std::string Address;
};

// Reads "<number> <address>" as the list gives them (anything after is
// ignored). False when the text does not begin with a number, the number is
// out of range, or the address is missing or longer than MaxVersionAddress.
bool ParseVersionList(const std::string& Text, TVersionList& List);
// The server (scheme, host and port) from DOLMARIN_UPDATE_SERVER, else the
// default; a trailing "/" is dropped.
std::string UpdateServer();
std::string VersionListURL();

// What the check needs of the world, replaceable in tests.
struct TVersionCheckHooks {
    std::function<bool(const std::string& Url, std::string& Text)> Download;
    std::function<bool(const std::string& Question)> AskYesNo;
    std::function<void(const std::string& Text)> Inform;
    std::function<bool(const std::string& Address)> OpenAddress;
    std::function<void()> Terminate;
};
// The program's own: the bounded download, message boxes captioned with the
// application title owned by Owner while it is shown (else centred on the
// screen), the desktop's browser, and the end of the
// program once its event loop runs.
TVersionCheckHooks DefaultVersionCheckHooks(QWidget* Owner = nullptr);

// At start-up: a listed number above LastVersion becomes LastVersion and is
// offered. Any failure ends the check silently with LastVersion unchanged.
void CheckVersionAtStartup(int& LastVersion, const TVersionCheckHooks& Hooks);
// The Update command: a listed number above OwnVersion is offered, otherwise
// "No new versions available." Any failure ends the check silently.
void CheckVersionOnDemand(int OwnVersion, const TVersionCheckHooks& Hooks);

// The two checks on the options dialog's fields (cseLastVersion, cseOwnVersion).
void StartupVersionCheck();
void UpdateVersionCheck();
