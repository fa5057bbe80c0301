/*
 * Runs file and folder dialogs through a replaceable answer function. Each Run function calls the
 * installed answer when one is set, and otherwise a non-native Qt dialog. The answers live in
 * function-local statics that the Set functions overwrite. FilterToNameFilters turns the
 * framework's '|'-separated filter into Qt name filters, and QtFileDialog converts between the
 * 1-based FilterIndex and a position in that list.
 */
#include "platform/gui/FileDialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace {

TFileDialogAnswer& FileAnswer()
{
    static TFileDialogAnswer answer;
    return answer;
}

TDirDialogAnswer& DirAnswer()
{
    static TDirDialogAnswer answer;
    return answer;
}

std::vector<std::string> Split(const std::string& S, char Sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = S.find(Sep, start);
        // Empty pieces are kept. For example, "a||b" gives "a", "" and "b", and an empty string
        // gives one empty piece.
        parts.push_back(S.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

TFileDialogResult QtFileDialog(const TFileDialogRequest& R)
{
    const bool save = R.Mode == TFileDialogMode::Save || R.Mode == TFileDialogMode::SavePicture;
    QFileDialog dialog(R.Owner, QString::fromStdString(R.Title), QString::fromStdString(R.InitialDir));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile
                            : (R.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    QStringList filters;
    for (const std::string& f : FilterToNameFilters(R.Filter))
        filters << QString::fromStdString(f);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex is 1-based. An index outside the list (zero, negative or too large) selects
        // the first filter.
        dialog.selectNameFilter(filters.value(R.FilterIndex - 1, filters.first()));
    }
    if (!R.DefaultExt.empty())
        dialog.setDefaultSuffix(QString::fromStdString(R.DefaultExt));
    if (!R.FileName.empty())
        dialog.selectFile(QString::fromStdString(R.FileName));
    TFileDialogResult result;
    // A cancelled dialog returns Ok false, no files and the requested FilterIndex.
    result.FilterIndex = R.FilterIndex;
    if (dialog.exec() != QDialog::Accepted)
        return result;
    for (const QString& f : dialog.selectedFiles())
        result.Files.push_back(f.toStdString());
    result.Ok = !result.Files.empty();
    // This converts back to 1-based. When the chosen filter is not in the list, indexOf gives -1,
    // and the request's index is kept instead.
    result.FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (result.FilterIndex < 1)
        result.FilterIndex = R.FilterIndex;
    return result;
}

}  // namespace

void SetFileDialogAnswer(TFileDialogAnswer Answer)
{
    FileAnswer() = std::move(Answer);
}

void SetDirDialogAnswer(TDirDialogAnswer Answer)
{
    DirAnswer() = std::move(Answer);
}

TFileDialogResult RunFileDialog(const TFileDialogRequest& Request)
{
    // The answer is checked on every call, so a test can install or remove one between runs.
    return FileAnswer() ? FileAnswer()(Request) : QtFileDialog(Request);
}

bool RunDirDialog(const TDirDialogRequest& Request, std::string& Directory)
{
    std::string chosen;
    if (DirAnswer())
        chosen = DirAnswer()(Request);
    else
        chosen = QFileDialog::getExistingDirectory(Request.Owner, QString::fromStdString(Request.Title),
                                                   QString::fromStdString(Request.Directory),
                                                   QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog)
                     .toStdString();
    // An empty choice, from a cancelled dialog or from an answer that returns empty, leaves
    // Directory as it was.
    if (chosen.empty())
        return false;
    Directory = chosen;
    return true;
}

std::vector<std::string> FilterToNameFilters(const std::string& Filter)
{
    std::vector<std::string> result;
    if (Filter.empty())
        return result;
    const std::vector<std::string> parts = Split(Filter, '|');
    for (size_t i = 0; i < parts.size(); i += 2) {
        // A description without a patterns piece, as in an odd count of pieces, serves as its own
        // patterns: "*.txt" alone gives "*.txt (*.txt)".
        const std::string patterns = i + 1 < parts.size() ? parts[i + 1] : parts[i];
        std::string qtPatterns;
        for (std::string p : Split(patterns, ';')) {
            while (!p.empty() && p.front() == ' ')
                p.erase(p.begin());
            while (!p.empty() && p.back() == ' ')
                p.pop_back();
            if (p.empty())
                continue;
            // In Qt's wildcards "*.*" needs a dot in the name, so it becomes "*" to match every
            // file.
            if (p == "*.*")
                p = "*";
            // Patterns are trimmed and joined by single spaces. For example, "Text|*.txt; *.log"
            // gives "Text (*.txt *.log)".
            qtPatterns += (qtPatterns.empty() ? "" : " ") + p;
        }
        // A pair whose patterns are all blank is left out of the list.
        if (qtPatterns.empty())
            continue;
        result.push_back(parts[i] + " (" + qtPatterns + ")");
    }
    return result;
}
