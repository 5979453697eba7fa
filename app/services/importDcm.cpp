/*
 * Turns a chosen path into a run of requests for one worker and reports when that run is over.
 * import() does the folder listing on the caller's thread, queues a request per file and last a
 * marker. The completion callback set in init() reacts to the marker alone. The live set lets
 * finishAllImports() reach each front at exit.
 */
#include "importDcm.h"

#include "importRequest.h"
#include "importThread.h"

#include "FileUtil.h"

#include "platform/FileUtils.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <vector>

namespace {

// The fronts alive: main loop only.
std::set<importDcm*>& liveImports()
{
    static std::set<importDcm*> fronts;
    return fronts;
}

} // namespace

importDcm* importDcm::create()
{
    auto* front = new importDcm();
    if (!front->init()) {
        delete front;
        return nullptr;
    }
    front->autorelease();
    return front;
}

bool importDcm::init()
{
    _worker = new importThread();
    _worker->setCompletionCallback([](NSUI::NSThreadRequest* finished) {
        auto* request = dynamic_cast<importRequest*>(finished);
        // File requests complete here too and are passed over; a marker is queued only when the
        // caller gave a callback.
        if (request != nullptr && request->isEndOfImport() && request->getWhenDone()) {
            request->getWhenDone()(request->getResult());
        }
    });
    liveImports().insert(this);
    return true;
}

importDcm::~importDcm()
{
    destroy();
}

void importDcm::setStoreRoot(const std::string& root)
{
    _root = root;
    if (_worker != nullptr) {
        _worker->setStoreRoot(root);
    }
}

void importDcm::import(const std::string& path, DoneCallback whenDone)
{
    if (_worker == nullptr) {
        return;
    }
    auto result = std::make_shared<importResult>();
    std::vector<std::string> files;
    // An empty path counts as a file and is then dropped by the loop below, because a request with
    // an empty name would be taken for the end marker.
    const bool folder = !path.empty() && cocos2d::FileUtils::getInstance()->isDirectoryExist(path);
    if (folder) {
        std::vector<NSUI::SkippedEntry> leftOut;
        NSUI::getFilesInDirectory(path, files, true, true, &leftOut);
        for (const NSUI::SkippedEntry& entry : leftOut) {
            ++result->skipped[entry.reason];
        }
    } else {
        files.push_back(path);
    }
    for (const std::string& file : files) {
        if (file.empty()) {
            continue;
        }
        // Only archives found in a folder are set aside; a zip chosen directly is queued like any
        // other file.
        if (folder && isZipName(file)) {
            result->archives.push_back(file);
            continue;
        }
        auto* request = new importRequest(file, result);
        _worker->addRequest(request);
        // Gives up the reference that new created, leaving the request to the worker's queue.
        request->release();
    }
    if (whenDone) {
        auto* end = new importRequest(std::string(), result, std::move(whenDone));
        _worker->addRequest(end);
        end->release();
    }
}

bool importDcm::isZipName(const std::string& path)
{
    constexpr size_t kSuffixLength = 4;
    if (path.size() < kSuffixLength) {
        return false;
    }
    std::string tail = path.substr(path.size() - kSuffixLength);
    // std::tolower needs an unsigned char value: a negative char from a non-ASCII name would be
    // undefined behaviour.
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".zip";
}

void importDcm::destroy()
{
    liveImports().erase(this);
    if (!stopThreadAndWait(_worker)) {
        retain(); // its worker, left behind at quit, still reports here
    }
    _worker = nullptr;
}

void importDcm::finishAllImports()
{
    // Walks a copy, as init() inserts into the live set during the loop.
    const std::set<importDcm*> fronts = liveImports();
    for (importDcm* front : fronts) {
        front->finishFileInHand();
    }
}

void importDcm::finishFileInHand()
{
    if (!stopThreadAndWait(_worker)) {
        retain(); // its worker, left behind at quit, still reports here
    }
    _worker = nullptr;
    // The front stays usable for its owner; what it imports from now on is
    // indexed by the next start's pass.
    init();
    // init() made a new worker that knows no root yet, so the remembered one is handed on.
    setStoreRoot(_root);
}
