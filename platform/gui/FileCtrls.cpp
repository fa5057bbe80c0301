/*
 * Provides a directory list box and a drive combo box on Qt widgets. Each list entry keeps its
 * absolute folder path under Qt::UserRole, while its shown text is only an indented name.
 * Double-clicking an entry and choosing in a linked combo box both go through SetDirectory, which
 * rebuilds the list with Fill and then calls OnChange.
 */
#include "platform/gui/FileCtrls.h"

#include <QDir>
#include <QFileInfo>

TDirectoryListBox::TDirectoryListBox(QWidget* Parent) : QListWidget(Parent)
{
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* Item) {
        SetDirectory(Item->data(Qt::UserRole).toString());
    });
    // The list starts at the process's working folder. OnChange is still empty at this point, so
    // this first move notifies no one.
    SetDirectory(QDir::currentPath());
}

void TDirectoryListBox::SetDirectory(const QString& Value)
{
    const QFileInfo info(Value);
    if (Value.isEmpty() || !info.isDir())
        return;
    const QString dir = QDir::cleanPath(info.absoluteFilePath());
    // Equal clean paths count as no change: there is no rebuild and no OnChange call.
    if (dir == FDirectory)
        return;
    FDirectory = dir;
    Fill();
    if (OnChange)
        OnChange(this);
}

QString TDirectoryListBox::PathOf(int Index) const
{
    const QListWidgetItem* i = item(Index);
    return i ? i->data(Qt::UserRole).toString() : QString();
}

void TDirectoryListBox::Fill()
{
    clear();
    // The open folders from the root down, each indented one step more.
    QStringList parts = FDirectory.split('/', Qt::SkipEmptyParts);
    QString path = "/";
    int depth = 0;
    const auto add = [this](const QString& Text, const QString& Path, int Depth) {
        auto* i = new QListWidgetItem(QString(Depth * 2, ' ') + Text, this);
        i->setData(Qt::UserRole, Path);
        return i;
    };
    QListWidgetItem* current = add("/", path, depth);
    for (const QString& part : parts) {
        // Paths build up from the root. For example, "/usr/lib" gives the entries "/", "/usr" and
        // "/usr/lib" at depths 0, 1 and 2.
        path = path == "/" ? path + part : path + '/' + part;
        current = add(part, path, ++depth);
    }
    const QDir d(FDirectory);
    // At the root, sub-folder paths start with "/x" rather than "//x".
    const QString base = FDirectory == "/" ? QString() : FDirectory;
    for (const QString& sub : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        add(sub, base + '/' + sub, depth + 1);
    // The current folder's own entry is selected, not its first sub-folder.
    setCurrentItem(current);
}

TDriveComboBox::TDriveComboBox(QWidget* Parent) : QComboBox(Parent)
{
    addItem("/", QString("/"));
    const QString home = QDir::homePath();
    if (home != "/")
        addItem(home, home);
    connect(this, &QComboBox::activated, this, [this](int Index) {
        // FDirList is a QPointer, so a destroyed list reads as null and the choice is ignored.
        if (FDirList)
            FDirList->SetDirectory(itemData(Index).toString());
    });
}
