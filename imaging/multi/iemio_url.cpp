// Loading every frame of an image at an internet address.
#include <fcntl.h>
#include <unistd.h>

#include "imaging/core/ieutils_streams.h"
#include "imaging/io/ieurl.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/multi/iemio.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Files.h"
#include "platform/base/Streams.h"

namespace {

// Writes Data into a new file of that name; false when the name was taken or
// the bytes did not all go in.
bool WriteNewFile(const std::string& Name, const std::string& Data)
{
    const int fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < Data.size()) {
        const ssize_t n = ::write(fd, Data.data() + done, Data.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && done == Data.size();
}

} // namespace

void TVivezUzMIO::LoadFromURL(const std::string& URL)
{
    SetAborting(false);
    TProgressRec progress = ProgressRec();
    THttpGetResult download;
    if (!IEDownloadURL(URL, {ProxyAddress, ProxyUser, ProxyPassword}, progress, download)) {
        DoFinishWork();
        return;
    }
    const std::string ext = IEContentTypeExt(download.ContentType);
    TStringStream stream(std::move(download.Body));
    switch (FindStreamFormat(stream)) {
    case ioTIFF: LoadFromStreamTIFF(stream); return;
    case ioGIF: LoadFromStreamGIF(stream); return;
    case ioICO: LoadFromStreamICO(stream); return;
    case ioDCX: LoadFromStreamDCX(stream); return;
    default: break;
    }
    // The reserved name, with the extension the loader goes by added; both go
    // when the load is over.
    std::string reserved;
    try {
        reserved = IEGetTempFileName2();
    } catch (const Exception&) {
        SetAborting(true);
        DoFinishWork();
        return;
    }
    const std::string name = reserved + "." + ext;
    struct TRemove {
        std::string A, B;
        ~TRemove()
        {
            DeleteFile(A);
            DeleteFile(B);
        }
    } cleanup{name, reserved};
    if (WriteNewFile(name, stream.DataString())) {
        LoadFromFile(name);
    } else {
        SetAborting(true);
        DoFinishWork();
    }
}
