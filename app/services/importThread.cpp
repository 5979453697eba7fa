#include "importThread.h"

#include "dicomDB.h"
#include "importRequest.h"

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
        _language = static_cast<dcmSDK::LanguageType>(static_cast<int>(application->getCurrentLanguage()));
    }
}

void importThread::run(NSUI::NSThreadRequest* item)
{
    auto* request = dynamic_cast<importRequest*>(item);
    if (request == nullptr || request->isEndOfImport()) {
        return;
    }
    importFile(request->getName());
}

bool importThread::importFile(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string originalName = slash == std::string::npos ? path : path.substr(slash + 1);
    _reader.setLanguage(_language);
    if (!_reader.setFile(path.c_str())) {
        NSUI::debugLog("import: skipped %s: not a readable DICOM file", path.c_str());
        return false;
    }
    // A DICOMDIR is an index of other files, not an instance: stored, it
    // would add a fake image to the first patient it lists.
    if (_reader.getTopLevelTag(0x0002, 0x0002) == kDicomDirClassUid) {
        NSUI::debugLog("import: skipped %s: a DICOMDIR", path.c_str());
        return false;
    }
    auto message = std::make_unique<dcmSDK::DCM_MESSAGE>();
    // The receiving server names and describes its files with the same
    // function, so a received and an imported copy end as one file.
    if (!dcmSDK::dcmServer::makeStoreRecord(_reader, originalName.c_str(), *message)) {
        return false;
    }
    const std::string targetFolder = _root + message->folder;
    if (!copyIntoStore(path, targetFolder, targetFolder + message->fileName)) {
        return false;
    }
    dicomDB::postStoredInstance(message.release());
    return true;
}

bool importThread::copyIntoStore(const std::string& source, const std::string& targetFolder,
                                 const std::string& target)
{
    auto* files = cocos2d::FileUtils::getInstance();
    const std::string staging = _root + kStagingFolder;
    if (!files->createDirectory(staging) || !files->createDirectory(targetFolder)) {
        NSUI::debugLog("import: skipped %s: cannot create %s", source.c_str(), targetFolder.c_str());
        return false;
    }
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        NSUI::debugLog("import: skipped %s: cannot open it: %s", source.c_str(), std::strerror(errno));
        return false;
    }
    std::string temporary = staging + "partXXXXXX";
    const int out = ::mkstemp(&temporary[0]);
    if (out < 0) {
        NSUI::debugLog("import: skipped %s: cannot create a file in %s: %s", source.c_str(), staging.c_str(),
                       std::strerror(errno));
        ::close(in);
        return false;
    }
    // mkstemp makes the file private; a stored instance is as readable as
    // any other file of the store.
    ::fchmod(out, 0644);
    std::unique_ptr<char[]> chunk(new char[kCopyChunkBytes]);
    long long total = 0;
    bool ok = true;
    std::string why;
    for (;;) {
        const ssize_t got = ::read(in, chunk.get(), kCopyChunkBytes);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ok = false;
            why = std::string("read: ") + std::strerror(errno);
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
                ok = false;
                why = std::string("write: ") + std::strerror(errno);
                break;
            }
            written += put;
        }
        if (!ok) {
            break;
        }
        total += got;
    }
    ::close(in);
    if (::close(out) != 0 && ok) {
        ok = false;
        why = std::string("close: ") + std::strerror(errno);
    }
    if (ok && total == 0) {
        ok = false;
        why = "the file is empty";
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        why = std::string("rename to ") + target + ": " + std::strerror(errno);
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        NSUI::debugLog("import: skipped %s: %s", source.c_str(), why.c_str());
    }
    return ok;
}
