// The framework's directory list box and drive combo box. The list shows the
// folders from the root down to the current one, then the current one's
// sub-folders; opening an entry (double-click) makes it current. Without
// drives, the combo box offers the file system's root and the user's home
// folder, and choosing one moves its list there.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QPointer>

#include <functional>

class TDirectoryListBox : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(QString Directory READ Directory WRITE SetDirectory)

public:
    explicit TDirectoryListBox(QWidget* Parent = nullptr);

    QString Directory() const { return FDirectory; }
    // Moves to an existing folder (made absolute and clean); nothing for a
    // path that is no folder.
    void SetDirectory(const QString& Value);
    // The folder of an entry.
    QString PathOf(int Index) const;

    std::function<void(QObject* Sender)> OnChange;

private:
    void Fill();
    QString FDirectory;
};

class TDriveComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TDriveComboBox(QWidget* Parent = nullptr);

    // The list the choice moves.
    TDirectoryListBox* DirList() const { return FDirList; }
    void SetDirList(TDirectoryListBox* Value) { FDirList = Value; }

private:
    QPointer<TDirectoryListBox> FDirList;
};
