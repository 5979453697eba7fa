#include "importThread.h"

#include "dicomDB.h"
#include "dicomLanguage.h"
#include "importRequest.h"
#include "storeFolders.h"

#include "DebugLog.h"

#include "DCM_MESSAGE.h"
#include "dcmServer.h"

#include "platform/Application.h"
#include "platform/FileUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr size_t kCopyChunkBytes = 1 << 20;

} // namespace

importThread::importThread()
{
    setThreadName("importDcm");
}

void importThread::setStoreRoot(const std::string& root)
{
    _root = root;
    if (cocos2d::Application* application = cocos2d::Application::getInstance()) {
        _language = toDicomLanguage(application->getCurrentLanguage());
    }
}

void importThread::run(NSUI::NSThreadRequest* item)
{
    auto* request = dynamic_cast<importRequest*>(item);
    if (request == nullptr || request->isEndOfImport()) {
        return;
    }
    importResult& result = request->getResult();
    if (result.diskFull) {
        ++result.notTried;
        return;
    }
    importFile(request->getName(), result);
}

void importThread::importFile(const std::string& path, importResult& result)
{
    const size_t slash = path.rfind('/');
    const std::string originalName = slash == std::string::npos ? path : path.substr(slash + 1);
    // A FIFO (or a device) would hold the reader's open, and with it the
    // worker and the exit, for ever.
    std::string why;
    if (!storeFolders::isRegularFile(path, why)) {
        NSUI::debugLog("import: skipped %s: %s", path.c_str(), why.c_str());
        ++result.skipped[why];
        return;
    }
    _reader.setLanguage(_language);
    if (!_reader.setFile(path.c_str())) {
        NSUI::debugLog("import: skipped %s: not a readable DICOM file", path.c_str());
        ++result.notDicom;
        return;
    }
    // A DICOMDIR is an index of other files, not an instance: stored, it
    // would add a fake image to the first patient it lists.
    if (_reader.getTopLevelTag(0x0002, 0x0002) == kDicomDirClassUid) {
        NSUI::debugLog("import: skipped %s: a DICOMDIR", path.c_str());
        ++result.skipped["a DICOMDIR"];
        return;
    }
    auto message = std::make_unique<dcmSDK::DCM_MESSAGE>();
    // The receiving server names and describes its files with the same
    // function, so a received and an imported copy end as one file.
    if (!dcmSDK::dcmServer::makeStoreRecord(_reader, originalName.c_str(), *message)) {
        ++result.notDicom;
        return;
    }
    const std::string targetFolder = _root + message->folder;
    const std::string target = targetFolder + message->fileName;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_size > 0) {
        // Announced again all the same: a row lost with a crash comes back.
        ++result.alreadyPresent;
        dicomDB::postStoredInstance(message.release());
        return;
    }
    int error = 0;
    if (!copyIntoStore(path, targetFolder, target, why, error)) {
        ++result.failed;
        if (result.firstFailure.empty()) {
            result.firstFailure = why;
        }
        if (error == ENOSPC || error == EDQUOT) {
            // Every following file would fail the same way, each after
            // filling what little space is left.
            result.diskFull = true;
            result.firstFailure = std::strerror(error);
            NSUI::debugLog("import: the store's disk is full; the rest of this import is not tried");
        }
        return;
    }
    ++result.imported;
    dicomDB::postStoredInstance(message.release());
}

bool importThread::copyIntoStore(const std::string& source, const std::string& targetFolder,
                                 const std::string& target, std::string& why, int& error)
{
    auto* files = cocos2d::FileUtils::getInstance();
    const std::string staging = _root + kStagingFolder;
    const auto fail = [&](const std::string& what, int code) {
        error = code;
        why = code != 0 ? what + ": " + std::strerror(code) : what;
        NSUI::debugLog("import: skipped %s: %s", source.c_str(), why.c_str());
        return false;
    };
    if (!files->createDirectory(staging) || !files->createDirectory(targetFolder)) {
        return fail("cannot create " + targetFolder, errno);
    }
    const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        return fail("cannot open it", errno);
    }
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return fail("not a regular file", 0);
    }
    // "<pid>-XXXXXX.part": the next start removes it when this process died
    // before the rename.
    std::string temporary = staging + std::to_string(::getpid()) + "-XXXXXX.part";
    const int out = ::mkstemps(&temporary[0], 5);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return fail("cannot create a file in " + staging, code);
    }
    // mkstemp makes the file private; a stored instance is as readable as
    // any other file of the store.
    ::fchmod(out, 0644);
    std::unique_ptr<char[]> chunk(new char[kCopyChunkBytes]);
    long long total = 0;
    std::string what;
    int code = 0;
    for (;;) {
        const ssize_t got = ::read(in, chunk.get(), kCopyChunkBytes);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            what = "read";
            code = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(out, chunk.get() + written, static_cast<size_t>(got - written));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                what = "write";
                code = put < 0 ? errno : ENOSPC;
                break;
            }
            written += put;
        }
        if (!what.empty()) {
            break;
        }
        total += got;
    }
    ::close(in);
    if (::close(out) != 0 && what.empty()) {
        what = "close";
        code = errno;
    }
    if (what.empty() && total == 0) {
        what = "the file is empty";
    }
    if (what.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) {
        what = "rename to " + target;
        code = errno;
    }
    if (what.empty()) {
        return true;
    }
    ::unlink(temporary.c_str());
    return fail(what, code);
}
