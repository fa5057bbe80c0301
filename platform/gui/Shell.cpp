/*
 * Thin wrappers over Qt's desktop services. OpenURL checks an address twice before the desktop
 * sees it: first a byte scan in IsWebAddress, then a strict QUrl parse that must yield an http or
 * https scheme and a host. The folder chooser writes back into Folder only when the user picks a
 * folder.
 */
#include "platform/gui/Shell.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QSystemTrayIcon>
#include <QUrl>

#include <cctype>

bool IsWebAddress(const std::string& Address)
{
    std::string lower;
    for (char c : Address) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes up to space (0x20), and DEL, count as blanks or control characters. Casting to
        // unsigned char keeps std::tolower defined for UTF-8 bytes above 0x7f.
        if (u <= 0x20 || u == 0x7f)
            return false;
        lower += static_cast<char>(std::tolower(u));
    }
    for (const char* scheme : {"http://", "https://"}) {
        const std::string s = scheme;
        if (lower.size() > s.size() && lower.compare(0, s.size(), s) == 0)
            return true;
    }
    return false;
}

bool OpenURL(const std::string& Address)
{
    if (!IsWebAddress(Address))
        return false;
    const QUrl url(QString::fromStdString(Address), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

bool OpenLocalFile(const std::string& Path)
{
    if (Path.empty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(Path)));
}

bool BrowseForFolder(QWidget* Owner, const std::string& Title, std::string& Folder)
{
    const QString chosen = QFileDialog::getExistingDirectory(Owner, QString::fromStdString(Title),
                                                             QString::fromStdString(Folder),
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (chosen.isEmpty())
        return false;
    Folder = chosen.toStdString();
    return true;
}

bool IsTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}
