// The framework's file and folder dialogs on Qt's standard dialogs. Each run
// goes through one answer function: Qt's dialog normally, a scripted answer
// where a test installs one.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

enum class TFileDialogMode { Open, Save, OpenPicture, SavePicture };

struct TFileDialogRequest {
    TFileDialogMode Mode = TFileDialogMode::Open;
    std::string Title;
    // The framework's filter: "description|patterns|description|patterns",
    // patterns separated by ";".
    std::string Filter;
    int FilterIndex = 1;  // 1-based
    std::string InitialDir;
    std::string FileName;
    std::string DefaultExt;
    bool MultiSelect = false;
    QWidget* Owner = nullptr;
};

struct TFileDialogResult {
    bool Ok = false;
    std::vector<std::string> Files;  // the chosen files, the first one being FileName
    int FilterIndex = 1;
};

struct TDirDialogRequest {
    std::string Title;
    std::string Directory;  // where the dialog starts
    QWidget* Owner = nullptr;
};

using TFileDialogAnswer = std::function<TFileDialogResult(const TFileDialogRequest&)>;
// Empty when cancelled.
using TDirDialogAnswer = std::function<std::string(const TDirDialogRequest&)>;

// Replaces the dialogs (tests); an empty function brings Qt's back.
void SetFileDialogAnswer(TFileDialogAnswer Answer);
void SetDirDialogAnswer(TDirDialogAnswer Answer);

TFileDialogResult RunFileDialog(const TFileDialogRequest& Request);
// True with the chosen folder in Directory; Directory untouched when cancelled.
bool RunDirDialog(const TDirDialogRequest& Request, std::string& Directory);

// "Text (*.txt)|*.txt;*.log|All files (*.*)|*.*" as Qt's name filters; "*.*"
// means every file, as on the system the filters come from.
std::vector<std::string> FilterToNameFilters(const std::string& Filter);
