// ieconvert IN OUT [KEY=VALUE ...]: loads IN through the input/output
// component (by its extension, or by its content when the extension names no
// format), prints the loaded width, height and pixel format, sets the given
// parameters (TIOParamsVals property names, and the icon tables below), and
// saves OUT in the format of OUT's extension (OUT the file IN itself: in place
// of the page or frame loaded, the others kept). Exits 0 on success, 1 with the
// reason on stderr. A setting written @KEY=VALUE is made before the load.
// Options before IN: --plugin=LIBRARY loads a plug-in library of formats
// first (it fails when the library registers none); --no-gui runs without a
// GUI application object (text, as in metafiles, then cannot be drawn);
// --batch=LIST runs the commands of the file LIST, one a line with their
// arguments (IN OUT [KEY=VALUE ...]) separated by tabs, one after the other
// in this one process, and writes LIST.status with a line a command: its exit
// status and, after a tab, its reason of failure. The status lines are
// written as the commands end, so a batch that stops early shows where.
#include <QGuiApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/io/ieextioplugin.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_multi.h"
#include "platform/base/Files.h"

namespace {

const char* PixelFormatName(TIEPixelFormat f)
{
    switch (f) {
    case ienull: return "ienull";
    case ie1g: return "ie1g";
    case ie8p: return "ie8p";
    case ie8g: return "ie8g";
    case ie16g: return "ie16g";
    case ie24RGB: return "ie24RGB";
    case ie32f: return "ie32f";
    case ieCMYK: return "ieCMYK";
    case ie48RGB: return "ie48RGB";
    case ieCIELab: return "ieCIELab";
    }
    return "unknown";
}

// A batch keeps each command's reason for its status file; a single
// command prints it.
std::string* BatchReason = nullptr;

int Fail(const std::string& reason)
{
    if (BatchReason)
        *BatchReason = reason;
    else
        std::fprintf(stderr, "ieconvert: %s\n", reason.c_str());
    return 1;
}

// The icon tables have no property name: ICO_SIZETABLE=32x32,16x16 and
// ICO_BITCOUNTTABLE=8,4 fill their leading entries and clear the rest.
bool SetTable(TIOParamsVals& params, const std::string& key, const std::string& value)
{
    if (key != "ICO_SIZETABLE" && key != "ICO_BITCOUNTTABLE")
        return false;
    std::vector<std::string> items;
    for (size_t at = 0; at <= value.size();) {
        const size_t comma = std::min(value.find(',', at), value.size());
        items.push_back(value.substr(at, comma - at));
        at = comma + 1;
    }
    for (size_t i = 0; i < 16; ++i) {
        const std::string item = i < items.size() ? items[i] : "0x0";
        if (key == "ICO_BITCOUNTTABLE") {
            params.ICO_BITCOUNTTABLE[i] = std::atoi(item.c_str());
        } else {
            const size_t x = item.find('x');
            params.ICO_SIZETABLE[i] = {std::atoi(item.c_str()),
                                       x == std::string::npos ? 0 : std::atoi(item.c_str() + x + 1)};
        }
    }
    return true;
}

int Convert(const std::string& in, const std::string& out, const std::vector<std::string>& settings)
{
    TVivezUzIO io;
    bool finished = false;
    io.OnFinishWork = [&](TObject*) { finished = true; };

    // @KEY=VALUE is set before the load (ICO_IMAGEINDEX and alike).
    for (const std::string& kv : settings) {
        const size_t eq = kv.find('=');
        if (kv.starts_with("@") && eq != std::string::npos)
            io.Params().SetProperty(kv.substr(1, eq - 1), kv.substr(eq + 1));
    }
    if (IEExtToFileFormat(ExtractFileExt(in)) != ioUnknown)
        io.LoadFromFile(in);
    else
        io.LoadFromFileAuto(in);
    if (!finished)
        return Fail(in + ": unknown file format");
    TIEBitmap* b = io.IEBitmap();
    if (io.Aborting() || !b || b->GetWidth() < 1 || b->GetHeight() < 1)
        return Fail(in + ": cannot be read (damaged, or no reader for its format)");
    if (!BatchReason) {
        std::printf("%d %d %s\n", b->GetWidth(), b->GetHeight(), PixelFormatName(b->GetPixelFormat()));
        std::fflush(stdout);
    }

    for (const std::string& kv : settings) {
        if (kv.starts_with("@"))
            continue;
        const size_t eq = kv.find('=');
        if (eq == std::string::npos)
            return Fail(kv + ": not KEY=VALUE");
        if (!SetTable(io.Params(), kv.substr(0, eq), kv.substr(eq + 1)))
            io.Params().SetProperty(kv.substr(0, eq), kv.substr(eq + 1));
    }
    finished = false;
    // Saved onto itself, the image goes back in place of its own page or
    // frame and the file keeps the others.
    std::error_code same;
    if (std::filesystem::equivalent(in, out, same)) {
        if (!SaveToFileKeepingPages(io, out))
            return Fail(out + ": holds several images, and one of them cannot be written back alone");
    } else {
        io.SaveToFile(out);
    }
    if (io.Aborting() || !finished)
        return Fail(out + ": cannot be written (no writer for its extension, or the writer failed)");
    return 0;
}

int ConvertGuarded(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return Fail("a command needs IN and OUT");
    try {
        return Convert(args[0], args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    } catch (const std::exception& e) {
        return Fail(e.what());
    } catch (...) {
        return Fail("unexpected failure");
    }
}

int RunBatch(const std::string& list)
{
    std::ifstream in(list);
    std::ofstream status(list + ".status", std::ios::trunc);
    if (!in || !status)
        return Fail(list + ": cannot read the list or write its status file");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> args;
        for (size_t at = 0; at <= line.size();) {
            const size_t tab = std::min(line.find('\t', at), line.size());
            args.push_back(line.substr(at, tab - at));
            at = tab + 1;
        }
        std::string reason;
        BatchReason = &reason;
        const int rc = ConvertGuarded(args);
        BatchReason = nullptr;
        // One line, and no list separators of the scripts that read it.
        for (char& c : reason)
            if (c == '\n' || c == ';' || c == '[' || c == ']')
                c = ' ';
        status << rc << '\t' << reason << '\n' << std::flush;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> plugins;
    std::string batch;
    bool gui = true;
    int first = 1;
    for (; first < argc && std::string(argv[first]).starts_with("--"); ++first) {
        const std::string option = argv[first];
        if (option.starts_with("--plugin="))
            plugins.push_back(option.substr(9));
        else if (option == "--no-gui")
            gui = false;
        else if (option.starts_with("--batch="))
            batch = option.substr(8);
        else
            break;
    }
    if (batch.empty() ? argc - first < 2 : argc != first) {
        std::fprintf(stderr, "usage: ieconvert [--plugin=LIBRARY ...] [--no-gui] IN OUT [KEY=VALUE ...]\n"
                             "       ieconvert [--plugin=LIBRARY ...] [--no-gui] --batch=LIST\n");
        return 1;
    }
    // A reader of our output that goes away early (the never-crash run
    // starts us in pipelines) must not end us with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // Text is drawn with Qt's fonts, which need a GUI application; no window
    // is ever shown, so no display is needed either.
    std::unique_ptr<QCoreApplication> app;
    if (gui) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    IEInitialize();
    int rc = 0;
    try {
        for (const std::string& p : plugins)
            if (rc == 0 && IEAddExtIOPlugin(p) == 0)
                rc = Fail(p + ": no formats registered (not loadable, incomplete or already loaded)");
        if (rc == 0)
            rc = batch.empty() ? ConvertGuarded(std::vector<std::string>(argv + first, argv + argc)) : RunBatch(batch);
    } catch (const std::exception& e) {
        rc = Fail(e.what());
    } catch (...) {
        rc = Fail("unexpected failure");
    }
    IEFinalize();
    return rc;
}
