// The open and save dialogs: the filter text, the Qt file dialog's run, the
// save dialog's parameter snapshot and Advanced button, and the hook of the
// input/output component.
#include "imaging/dialogs/iefiledlg.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/multi/iemio.h"
#include "imaging/multi/iemio_dialogs.h"
#include "imaging/multi/iemview.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"

namespace {

// Splits on every '|' and keeps empty parts: "a||b" gives three parts and "" gives one empty part,
// so description and pattern pairs keep their positions.
std::vector<std::string> SplitBar(const std::string& Filter)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = Filter.find('|', start);
        parts.push_back(Filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return parts;
}

// ".png" of "*.png;*.x"; "" when the first pattern names no plain extension.
std::string FirstPatternExt(const std::string& Patterns)
{
    // Only the text before the first ';' counts, and the extension runs from its first dot, so
    // "*.tar.gz" gives ".tar.gz" while the wildcard check refuses "*.*".
    const std::string first = Patterns.substr(0, Patterns.find(';'));
    const size_t dot = first.find('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = first.substr(dot);
    if (ext.size() < 2 || ext.find_first_of("*?") != std::string::npos)
        return {};
    return ext;
}

// The 0-based entry of a Qt name filter in the dialog's list; -1 when absent.
int QtFilterIndex(const QFileDialog& Dialog, const QString& Filter)
{
    // The list holds the exact texts IEFilterToQt produced, so the 1-based filter index is this
    // value plus one.
    return static_cast<int>(Dialog.nameFilters().indexOf(Filter));
}

} // namespace

// --- filters ---------------------------------------------------------------------

std::string IEBuildStrFilter(bool Save, const std::string& ExtendedFilters, TMsgLanguage Language)
{
    IEUpdateGIFStatus();
    std::string filter, all;
    const int32_t count = IEFileFormatCount();
    for (int32_t i = 0; i < count; ++i) {
        const PIEFileFormatInfo info = IEFileFormatByIndex(i);
        // Formats that lack the function for this direction are left out, so the entry positions
        // follow only the listed formats.
        if (!info || (Save ? !info->WriteFunction : !info->ReadFunction))
            continue;
        std::string patterns;
        for (int32_t e = 0; e < IEFileFormatGetExtCount(info->FileType); ++e)
            patterns += (e ? ";*." : "*.") + LowerCase(IEFileFormatGetExt(info->FileType, e));
        // Only internal formats join the combined list, and only with their first extension.
        if (info->InternalFormat) {
            all += "*." + LowerCase(IEFileFormatGetExt(info->FileType, 0));
            if (i != count - 1)
                all += ";";
        }
        // Every entry starts with '|'. Saving cuts the leading one off; opening keeps it as the
        // separator after the two fixed entries placed ahead.
        filter += "|" + info->FullName + " (" + patterns + ")|" + patterns;
    }
    all += ";*.avi";
    filter += "|" + iemsg(IEMSG_VIDEOFORWINDOWS, Language) + " (*.avi)|*.avi";
    // AVI is offered both ways, MPEG and WMV only for opening.
    if (!Save) {
        all += ";*.mpg;*.wmv";
        filter += "|Mpeg (*.mpeg;*.mpg)|*.mpeg;*.mpg|Windows Media Video (*.wmv)|*.wmv";
    }
    if (!ExtendedFilters.empty()) {
        filter += "|" + ExtendedFilters;
        const std::vector<std::string> parts = SplitBar(ExtendedFilters);
        std::string patterns;
        // Extended filters are description and pattern pairs, so the odd parts hold the patterns;
        // e.g. "Raw (*.raw)|*.raw" adds "*.raw".
        for (size_t p = 1; p < parts.size(); p += 2)
            patterns += (p > 1 ? ";" : "") + parts[p];
        all += ";" + Trim(patterns);
    }
    if (Save)
        return filter.substr(1);
    // When opening, the combined entry comes first and all files second, so format entries start
    // at index 3.
    return iemsg(IEMSG_COMMONGRAPHICFILES, Language) + " (" + all + ")|" + all + "|" +
           iemsg(IEMSG_ALLFILES, Language) + " (*.*)|*.*" + filter;
}

// Returns a 1-based entry: it finds the extension's first occurrence anywhere in the text and
// counts the bars before it in pairs. E.g. in "A (*.bmp)|*.bmp|B (*.png)|*.png", "png" first comes
// after two bars, giving 2. No extension, or no match, gives 1.
int32_t IEFileName2FilterIndex(const std::string& Filter, const std::string& FileName)
{
    std::string ext = LowerCase(ExtractFileExt(FileName));
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    if (ext.empty())
        return 1;
    const size_t at = Filter.find(ext);
    if (at == std::string::npos)
        return 1;
    int32_t bars = 0;
    for (size_t i = 0; i < at; ++i)
        bars += Filter[i] == '|';
    return bars / 2 + 1;
}

std::string IEFilterPatterns(const std::string& Filter, int32_t Index)
{
    const std::vector<std::string> parts = SplitBar(Filter);
    // Entry N's patterns are part 2N-1. The Index check is tested before at is used, so 0 or a
    // negative index gives an empty string.
    const size_t at = static_cast<size_t>(Index) * 2 - 1;
    return Index >= 1 && at < parts.size() ? parts[at] : std::string();
}

QStringList IEFilterToQt(const std::string& Filter)
{
    QStringList list;
    const std::vector<std::string> parts = SplitBar(Filter);
    // Parts are read two at a time, and an unpaired last part is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string desc = parts[i];
        const std::string& patterns = parts[i + 1];
        const std::string tail = " (" + patterns + ")";
        // A description already ending in " (patterns)" loses that tail so it is not shown twice.
        // Qt reads the space-separated list in parentheses as the patterns; e.g. "PNG (*.png;*.x)"
        // with "*.png;*.x" becomes "PNG (*.png *.x)".
        if (desc.size() >= tail.size() && desc.compare(desc.size() - tail.size(), tail.size(), tail) == 0)
            desc.erase(desc.size() - tail.size());
        std::string qt;
        for (const std::string& p : SplitBar(StringReplaceAll(patterns, ";", "|")))
            if (!Trim(p).empty())
                qt += (qt.empty() ? "" : " ") + Trim(p);
        list << QString::fromStdString(desc + " (" + qt + ")");
    }
    return list;
}

std::string IEAppendFilterExt(const std::string& FileName, const std::string& Patterns)
{
    // A name that is empty or already has an extension is kept as typed.
    if (FileName.empty() || !ExtractFileExt(FileName).empty())
        return FileName;
    return FileName + FirstPatternExt(Patterns);
}

std::string IEReplaceFilterExt(const std::string& Name, const std::string& Patterns)
{
    const std::string ext = FirstPatternExt(Patterns);
    if (ext.empty())
        return Name;
    const size_t slash = Name.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // Everything from the first dot of the last path part is replaced; e.g. "dir/a.tar.gz" with
    // "*.png" gives "dir/a.png", and a name without a dot just gains the extension.
    return Name.substr(0, Name.find('.', start)) + ext;
}

std::string IEInitialDirOf(const std::string& Dir)
{
    // One trailing slash is dropped, but "/" on its own stays.
    if (Dir.size() > 1 && Dir.back() == '/')
        return Dir.substr(0, Dir.size() - 1);
    return Dir;
}

// --- TIECommonDialog --------------------------------------------------------------

TIECommonDialog::TIECommonDialog(QObject* AOwner) : TComponent(AOwner) {}
TIECommonDialog::~TIECommonDialog() = default;

void TIECommonDialog::DoShow()
{
    if (OnShow)
        OnShow(this);
}

void TIECommonDialog::DoClose()
{
    if (OnClose)
        OnClose(this);
}

// --- TOpenVivezUzDialog -------------------------------------------------------------

namespace {

// The Qt dialog with OnCanClose asked before it accepts.
class TIEQFileDialog : public QFileDialog {
public:
    TIEQFileDialog(QWidget* Parent, std::function<bool()> CanClose)
        : QFileDialog(Parent), FCanClose(std::move(CanClose))
    {
    }
    void accept() override
    {
        // Returning without the base call keeps the dialog open, which is how OnCanClose refuses a
        // choice.
        if (FCanClose && !FCanClose())
            return;
        QFileDialog::accept();
    }

protected:
    void showEvent(QShowEvent* Event) override
    {
        // Fitting waits until after the base handler on the first show and then runs only once, so
        // showing the dialog again does not refit.
        QFileDialog::showEvent(Event);
        if (!FColumnsFitted) {
            FColumnsFitted = true;
            FitColumns();
        }
    }

private:
    // Qt sizes the detail view's columns for bare sample texts, so that the
    // headers, sizes, types and dates come out cut short: each column gets
    // room for its header and a typical entry, and the dialog is widened
    // (within the screen) until the four fit side by side.
    void FitColumns()
    {
        // The view is found by its object name in Qt's widget-based dialog; without it, or with
        // fewer than four columns, nothing is changed.
        auto* tree = findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!tree)
            return;
        QHeaderView* header = tree->header();
        if (header->count() < 4)
            return;
        const QFontMetrics fm(tree->font());
        // An item's text has the style's margins and a character's room around it.
        const int room = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) +
                         fm.averageCharWidth();
        const QLocale locale = QLocale::system();
        // Samples sized for wide values in the current locale: a long name, a size of 999 MiB plus
        // 999 KiB, a long type and a date with two-digit day and month and a late time.
        const QString samples[4] = {
            QStringLiteral("Desktop capture 0012.png"),
            locale.formattedDataSize(qint64(999) * 1024 * 1024 + 999 * 1024),
            QStringLiteral("Windows BMP image"),
            locale.toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat)};
        // An invalid icon size falls back to the style's small-icon metric; only the name column
        // reserves room for the icon.
        const int iconSide = tree->iconSize().isValid()
                                 ? tree->iconSize().width()
                                 : tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
        int want[4];
        for (int c = 0; c < 4; ++c) {
            // The name column takes what the others leave; they keep a width the user chose.
            const int icon = c == 0 ? iconSide + fm.averageCharWidth() : 0;
            want[c] = std::max({c == 0 ? 0 : header->sectionSize(c), header->sectionSizeHint(c),
                                fm.horizontalAdvance(samples[c]) + icon + room});
        }
        for (int c = 1; c < 4; ++c)
            header->resizeSection(c, want[c]);
        const int others = want[1] + want[2] + want[3];
        const int scrollBar = tree->verticalScrollBar()->sizeHint().width();
        const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
        // Laid out again after each widening: part of the added width can go
        // to the dialog's other panes.
        for (int i = 0; i < 4; ++i) {
            const int viewport = tree->width() - 2 * tree->frameWidth() - scrollBar;
            // E.g. wanting 900 pixels in a 700-pixel viewport with the dialog 800 wide asks for
            // 1000, capped at the screen width. The loop stops once nothing is missing or the
            // dialog already spans the screen, after at most four passes.
            const int missing = want[0] + others - viewport;
            if (missing <= 0 || (!screen.isEmpty() && width() >= screen.width()))
                break;
            int w = width() + missing;
            if (!screen.isEmpty())
                w = std::min(w, screen.width());
            resize(w, height());
            if (layout())
                layout()->activate();
        }
        // On a screen too narrow for that the name column gives way, down to
        // a short name.
        const int viewport = tree->width() - 2 * tree->frameWidth() - scrollBar;
        const int shortName = fm.horizontalAdvance(QStringLiteral("Capture 0012.png")) + iconSide +
                              fm.averageCharWidth() + room;
        // The name column gets what the viewport leaves, but never less than the width of a short
        // name.
        header->resizeSection(0, std::max(shortName, viewport - others));
    }

    // Asked on every accept; when empty, the dialog accepts at once.
    std::function<bool()> FCanClose;
    bool FColumnsFitted = false;
};

} // namespace

TOpenVivezUzDialog::TOpenVivezUzDialog(QObject* AOwner) : TIECommonDialog(AOwner) {}
TOpenVivezUzDialog::~TOpenVivezUzDialog() = default;

void TOpenVivezUzDialog::SetAlwaysAnimate(bool Value)
{
    // Turning it on also turns on ShowAllFrames; turning it off leaves ShowAllFrames as it was.
    FAlwaysAnimate = Value;
    if (Value)
        ShowAllFrames = true;
}

bool TOpenVivezUzDialog::Execute()
{
    // The open dialog always previews; the save dialog follows sdShowPreview instead.
    FPreviewEnabled = true;
    if (AutoSetFilter)
        Filter = BuildStrFilter();
    return DoExecute(false);
}

std::string TOpenVivezUzDialog::GetFileName() const
{
    // While the dialog runs, this is the highlighted path; otherwise it is the stored FileName.
    return FDialog ? FSelected : FileName;
}

int32_t TOpenVivezUzDialog::GetFilterIndex() const
{
    if (!FDialog)
        return FilterIndex;
    // While the dialog runs, this is the Qt filter's position plus one, or the stored index when
    // Qt's text is not in the list.
    const int i = QtFilterIndex(*FDialog, FDialog->selectedNameFilter());
    return i >= 0 ? i + 1 : FilterIndex;
}

bool TOpenVivezUzDialog::DoCanClose()
{
    // Stays true unless an OnCanClose handler clears it.
    bool can = true;
    if (OnCanClose)
        OnCanClose(this, can);
    return can;
}

void TOpenVivezUzDialog::DoFolderChange()
{
    if (OnFolderChange)
        OnFolderChange(this);
}

void TOpenVivezUzDialog::DoTypeChange()
{
    if (OnTypeChange)
        OnTypeChange(this);
}

void TOpenVivezUzDialog::GetFileNames()
{
    // Cleared first, so outside a running dialog Files ends up empty.
    Files.clear();
    if (!FDialog)
        return;
    for (const QString& f : FDialog->selectedFiles())
        Files.push_back(f.toStdString());
}

bool TOpenVivezUzDialog::DoExecute(bool Save)
{
    FSave = Save;
    // Per-run results are reset, so a cancelled run leaves no earlier selection behind.
    SelectedFrameIndex = 0;
    Files.clear();
    FSelected.clear();
    // Zero means unset, and it is replaced with the index FileName2FilterIndex gives for the
    // initial name.
    if (FilterIndex == 0)
        FilterIndex = FileName2FilterIndex(FileName);

    QWidget* owner = QApplication::activeWindow();
    // The file list is refreshed before OnCanClose, so the handler sees what is about to be
    // accepted.
    TIEQFileDialog dialog(owner, [this] {
        GetFileNames();
        return DoCanClose();
    });
    // Qt's own widget dialog is required, because FitColumns and the save dialog find its child
    // widgets by name.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Multiple selection wins over the must-exist option, which applies only to opening.
    if (Options & IEOpenBit(ofAllowMultiSelect))
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else if (!Save && (Options & IEOpenBit(ofFileMustExist)))
        dialog.setFileMode(QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting only when ofOverwritePrompt is set.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Options & IEOpenBit(ofOverwritePrompt)));
    dialog.setOption(QFileDialog::DontResolveSymlinks, (Options & IEOpenBit(ofNoDereferenceLinks)) != 0);
    if (!Title.empty())
        dialog.setWindowTitle(QString::fromStdString(Title));
    const QStringList filters = IEFilterToQt(Filter);
    dialog.setNameFilters(filters);
    // An index outside the list leaves Qt's default filter selected.
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[FilterIndex - 1]);
    // Kept within 1..number of filters; e.g. 9 with five filters gives 5, and the result is 1 even
    // when there are no filters.
    FLastFilterIndex = std::max<int32_t>(1, std::min<int32_t>(FilterIndex, static_cast<int32_t>(filters.size())));
    FFilterPattern = IEFilterPatterns(Filter, FLastFilterIndex);
    // DefaultExt wins over the filter's first extension. Qt's default suffix takes no dot, so
    // ".png" becomes "png".
    std::string ext = DefaultExt;
    if (ext.empty())
        ext = FirstPatternExt(FFilterPattern);
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    dialog.setDefaultSuffix(QString::fromStdString(ext));
    if (!FInitialDir.empty())
        dialog.setDirectory(QString::fromStdString(FInitialDir));
    // A set initial folder wins over the folder of FileName; only the name part is preselected.
    if (!FileName.empty()) {
        const std::string path = ExtractFilePath(FileName);
        if (!path.empty() && FInitialDir.empty())
            dialog.setDirectory(QString::fromStdString(path));
        dialog.selectFile(QString::fromStdString(ExtractFileName(FileName)));
    }

    // FDialog points at this stack object only during exec and is cleared at the end, so the
    // getters switch back to the stored fields.
    FDialog = &dialog;
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, [this](const QString& Path) {
        FSelected = Path.toStdString();
        DoSelectionChange();
    });
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [this](const QString&) {
        DoFolderChange();
    });
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [this](const QString& F) {
        if (!FDialog)
            return;
        const int i = QtFilterIndex(*FDialog, F);
        if (i < 0)
            return;
        // Qt's filter text is mapped back to its 1-based index. OnTypeChange fires only when that
        // index differs from the last one seen.
        FFilterPattern = IEFilterPatterns(Filter, i + 1);
        const std::string e = FirstPatternExt(FFilterPattern);
        FDialog->setDefaultSuffix(QString::fromStdString(e.empty() ? e : e.substr(1)));
        if (i + 1 != FLastFilterIndex) {
            FLastFilterIndex = i + 1;
            DoTypeChange();
        }
    });
    CreatePanel(Save);
    DoShow();
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (ok) {
        // After acceptance, the first selected file becomes FileName and the chosen filter becomes
        // FilterIndex.
        GetFileNames();
        if (!Files.empty())
            FileName = Files.front();
        const int i = QtFilterIndex(dialog, dialog.selectedNameFilter());
        if (i >= 0)
            FilterIndex = i + 1;
        // ofExtensionDifferent is set only when DefaultExt is given and the chosen name's
        // extension does not match it by SameText; otherwise it is cleared.
        if (!DefaultExt.empty() && !SameText(ExtractFileExt(FileName), "." + DefaultExt))
            Options |= IEOpenBit(ofExtensionDifferent);
        else
            Options &= ~IEOpenBit(ofExtensionDifferent);
    }
    // DoClose runs whether or not the user accepted.
    DoClose();
    FDialog = nullptr;
    return ok;
}

// --- TSaveVivezUzDialog --------------------------------------------------------------

TSaveVivezUzDialog::TSaveVivezUzDialog(QObject* AOwner)
    : TOpenVivezUzDialog(AOwner), FSavedParams(std::make_unique<TIOParamsVals>())
{
    FWatchTimer = new QTimer(this);
    // The Advanced button is checked again every 100 ms while the dialog is shown, because typing
    // in the name box can change the format and no signal from that box is connected.
    FWatchTimer->setInterval(100);
    QObject::connect(FWatchTimer, &QTimer::timeout, this, [this] { EnableDisableAdvanced(); });
}

TSaveVivezUzDialog::~TSaveVivezUzDialog() = default;

void TSaveVivezUzDialog::SetAttachedVivezUzIO(QObject* Value)
{
    // A null value keeps the current attachment, and objects other than the four accepted kinds
    // are ignored. Only a directly attached IO passes on its MsgLanguage.
    if (!Value)
        return;
    if (auto* io = dynamic_cast<TVivezUzIO*>(Value)) {
        MsgLanguage = io->MsgLanguage;
    } else if (!dynamic_cast<TVivezUzMIO*>(Value) && !dynamic_cast<TVivezUzMView*>(Value) &&
               !dynamic_cast<TVivezUzView*>(Value)) {
        return;
    }
    FAttached = Value;
}

TVivezUzIO* TSaveVivezUzDialog::AttachedIO() const
{
    if (auto* io = dynamic_cast<TVivezUzIO*>(FAttached.data()))
        return io;
    // A view is followed to its IO; anything else gives null.
    if (auto* view = dynamic_cast<TVivezUzView*>(FAttached.data()))
        return view->GetVivezUzIO();
    return nullptr;
}

TVivezUzMIO* TSaveVivezUzDialog::AttachedMIO() const
{
    // A multi view is followed to its multi IO.
    if (auto* mview = dynamic_cast<TVivezUzMView*>(FAttached.data()))
        return mview->GetVivezUzMIO();
    return dynamic_cast<TVivezUzMIO*>(FAttached.data());
}

TIOParamsVals* TSaveVivezUzDialog::AttachedParams(bool& Empty) const
{
    Empty = false;
    if (TVivezUzIO* io = AttachedIO())
        return &io->Params();
    TVivezUzMIO* mio = AttachedMIO();
    if (!mio)
        return nullptr;
    // A multi IO without parameters sets Empty, which makes Execute give up without showing the
    // dialog.
    if (mio->GetParamsCount() == 0) {
        Empty = true;
        return nullptr;
    }
    // The first parameters stand for the whole multi IO.
    return &mio->Params(0);
}

bool TSaveVivezUzDialog::Execute()
{
    FPreviewEnabled = (ExOptions & IESaveBit(sdShowPreview)) != 0;
    if (AutoSetFilter)
        Filter = BuildStrFilter();
    bool empty = false;
    // The attached parameters are copied before the dialog is shown, because choosing a type or
    // running Advanced writes into them; a cancelled run copies them back.
    if (TIOParamsVals* p = AttachedParams(empty))
        FSavedParams->Assign(p);
    else if (empty)
        return false;
    // The button state is set before the dialog appears, since the timer only starts in DoShow.
    EnableDisableAdvanced();
    const bool ok = DoExecute(true);
    FWatchTimer->stop();
    if (!ok)
        if (TIOParamsVals* p = AttachedParams(empty))
            p->Assign(FSavedParams.get());
    // A name without an extension gets the first extension of the last selected filter.
    FileName = IEAppendFilterExt(FileName, FFilterPattern);
    return ok;
}

void TSaveVivezUzDialog::DoShow()
{
    if (AdvancedButton) {
        // Visible only with sdShowAdvanced, and a click runs DoAdvanced.
        AdvancedButton->setVisible((ExOptions & IESaveBit(sdShowAdvanced)) != 0);
        QObject::connect(AdvancedButton, &QPushButton::clicked, this, [this] { DoAdvanced(); });
    }
    // Polling starts here and stops when Execute returns from DoExecute.
    FWatchTimer->start();
    TOpenVivezUzDialog::DoShow();
}

TPreviewParams TSaveVivezUzDialog::GetAdvancedType(int32_t& FileType) const
{
    std::string name = FileName;
    // While the dialog runs, the text in Qt's name box is used, so the type follows typing before
    // acceptance; without that box, the highlighted path is used.
    if (FDialog) {
        const auto* edit = FDialog->findChild<QLineEdit*>("fileNameEdit");
        name = edit ? edit->text().toStdString() : FSelected;
    }
    // The lookup falls back from the name's extension to DefaultExt, then to the selected filter's
    // first extension. No match gives ioUnknown and page 0.
    PIEFileFormatInfo info = IEFileFormatGetInfo2(ExtractFileExt(name));
    if (!info && !DefaultExt.empty())
        info = IEFileFormatGetInfo2(DefaultExt);
    if (!info)
        info = IEFileFormatGetInfo2(FirstPatternExt(FFilterPattern));
    FileType = info ? info->FileType : ioUnknown;
    return info ? info->DialogPage : 0;
}

void TSaveVivezUzDialog::EnableDisableAdvanced()
{
    int32_t type = ioUnknown;
    const TPreviewParams pages = GetAdvancedType(type);
    // A format with no dialog pages disables the button.
    if (AdvancedButton)
        AdvancedButton->setEnabled(pages != 0);
    // The file type is written only when the attachment is itself an IO, not a view.
    if (pages != 0)
        if (auto* io = dynamic_cast<TVivezUzIO*>(FAttached.data()))
            io->Params().FILETYPE = type;
}

void TSaveVivezUzDialog::DoAdvanced()
{
    int32_t type = ioUnknown;
    const TPreviewParams pages = GetAdvancedType(type);
    if (pages == 0)
        return;
    // An IO is tried before a multi IO, and the IO gets the file type before its pages are shown.
    if (TVivezUzIO* io = AttachedIO()) {
        io->Params().FILETYPE = type;
        io->DoPreviews(pages);
    } else if (TVivezUzMIO* mio = AttachedMIO()) {
        mio->DoPreviews(-1, pages);
    }
}

void TSaveVivezUzDialog::DoTypeChange()
{
    if (FDialog) {
        // The typed name's extension is swapped for the new filter's before Advanced is checked
        // again and OnTypeChange fires.
        if (auto* edit = FDialog->findChild<QLineEdit*>("fileNameEdit")) {
            const std::string typed = edit->text().toStdString();
            if (!typed.empty())
                edit->setText(QString::fromStdString(IEReplaceFilterExt(typed, FFilterPattern)));
        }
    }
    EnableDisableAdvanced();
    TOpenVivezUzDialog::DoTypeChange();
}

// --- the input/output component's file dialogs ----------------------------------------

namespace {

// The component's settings as the dialogs take them.
struct TFileDialogSetup {
    QObject* Owner = nullptr;  // also what a save dialog is attached to
    bool AutoAdjustDPI = false;
    bool FilteredAdjustDPI = false;
    TMsgLanguage Language = msSystem;
};

std::unique_ptr<TOpenVivezUzDialog> RunFileDialog(const TFileDialogSetup& S, bool Save, const std::string& InitialDir,
                                                  const std::string& InitialFileName, bool AlwaysAnimate,
                                                  int32_t FilterIndex, const std::string& ExtendedFilters)
{
    std::unique_ptr<TOpenVivezUzDialog> dialog;
    if (Save) {
        auto save = std::make_unique<TSaveVivezUzDialog>(S.Owner);
        // Save dialogs are attached to the owner, so Advanced and the parameter snapshot act on
        // that component.
        save->SetAttachedVivezUzIO(S.Owner);
        dialog = std::move(save);
    } else {
        dialog = std::make_unique<TOpenVivezUzDialog>(S.Owner);
    }
    dialog->SetInitialDir(InitialDir);
    dialog->FileName = InitialFileName;
    dialog->SetAlwaysAnimate(AlwaysAnimate);
    // Sizing is always enabled, and the crop-shadow preview border is always used.
    dialog->Options |= IEOpenBit(ofEnableSizing);
    dialog->SetPreviewBorderStyle(iepsCropShadow);
    dialog->FilterIndex = FilterIndex;
    dialog->AutoAdjustDPI = S.AutoAdjustDPI;
    dialog->FilteredAdjustDPI = S.FilteredAdjustDPI;
    dialog->ExtendedFilters = ExtendedFilters;
    dialog->MsgLanguage = S.Language;
    // A cancelled dialog is discarded, so callers get null.
    if (!dialog->Execute())
        dialog.reset();
    return dialog;
}

std::string RunIOFileDialog(TVivezUzIO& IO, bool Save, const std::string& InitialDir,
                            const std::string& InitialFileName, bool AlwaysAnimate, int32_t FilterIndex,
                            const std::string& ExtendedFilters)
{
    const auto dialog = RunFileDialog({&IO, IO.AutoAdjustDPI(), IO.FilteredAdjustDPI(), IO.MsgLanguage}, Save,
                                      InitialDir, InitialFileName, AlwaysAnimate, FilterIndex, ExtendedFilters);
    if (!dialog)
        return {};
    // When opening, the frame chosen in the dialog becomes the IO's image index; a cancel gives an
    // empty name.
    if (!Save)
        IO.Params().SetImageIndex(dialog->SelectedFrameIndex);
    return dialog->FileName;
}

std::string RunMultiFileDialog(TVivezUzMIO& MIO, bool Save, const std::string& InitialDir,
                               const std::string& InitialFileName, bool AlwaysAnimate, int32_t FilterIndex,
                               const std::string& ExtendedFilters)
{
    const auto dialog = RunFileDialog({&MIO, MIO.AutoAdjustDPI, MIO.FilteredAdjustDPI, MIO.MsgLanguage}, Save,
                                      InitialDir, InitialFileName, AlwaysAnimate, FilterIndex, ExtendedFilters);
    return dialog ? dialog->FileName : std::string();
}

struct TFileDialogRegistrar {
    // Installs both hooks during this file's static initialization, replacing whatever was set
    // before.
    TFileDialogRegistrar()
    {
        IEIODialogs().FileDialog = RunIOFileDialog;
        IEMIODialogs().FileDialog = RunMultiFileDialog;
    }
} gFileDialogRegistrar;

} // namespace
